#include "foundation/net/NetworkSettings.h"

#include <QAtomicInt>
#include <QSettings>

namespace {

QAtomicInt g_postTimeoutMs(kDefaultPostTimeoutMs);

} // namespace

void loadNetworkSettings(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(QStringLiteral("network/post_timeout_ms")).toInt(&ok);
    setPostTimeoutMs(ok ? value : 0);
}

int postTimeoutMs()
{
    return g_postTimeoutMs.loadAcquire();
}

void setPostTimeoutMs(int milliseconds)
{
    g_postTimeoutMs.storeRelease(milliseconds > 0 ? milliseconds : kDefaultPostTimeoutMs);
}
