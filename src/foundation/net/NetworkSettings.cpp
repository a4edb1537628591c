/*
 * Holds four process-wide network limits in atomics, so one thread can read them while another
 * sets them. loadNetworkSettings reads each from an INI file and passes it to its setter; the
 * setters turn out-of-range values into the defaults, so the getters never return one.
 */
#include "foundation/net/NetworkSettings.h"

#include <QAtomicInt>
#include <QSettings>

namespace {

QAtomicInt g_postTimeoutMs(kDefaultPostTimeoutMs);
QAtomicInt g_pieceTimeoutMs(kDefaultPieceTimeoutMs);
QAtomicInt g_pieceRetries(kDefaultPieceRetries);
QAtomicInt g_pieceRetryDelayMs(kDefaultPieceRetryDelayMs);

int readInt(const QSettings& settings, const char* key, int fallback)
{
    bool ok = false;
    // A missing key or a text such as "60s" fails the conversion and gives the fallback.
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

void loadNetworkSettings(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(QStringLiteral("network/post_timeout_ms")).toInt(&ok);
    setPostTimeoutMs(ok ? value : 0);
    setPieceTimeoutMs(readInt(settings, "network/piece_timeout_ms", 0));
    // The fallback is -1 here because 0 is a valid setting, no further attempts. For the times 0
    // is already out of range and makes the setter take the default.
    setPieceRetries(readInt(settings, "network/piece_retries", -1));
    setPieceRetryDelayMs(readInt(settings, "network/piece_retry_delay_ms", 0));
}

int postTimeoutMs()
{
    return g_postTimeoutMs.loadAcquire();
}

void setPostTimeoutMs(int milliseconds)
{
    g_postTimeoutMs.storeRelease(milliseconds > 0 ? milliseconds : kDefaultPostTimeoutMs);
}

int pieceTimeoutMs()
{
    return g_pieceTimeoutMs.loadAcquire();
}

void setPieceTimeoutMs(int milliseconds)
{
    g_pieceTimeoutMs.storeRelease(milliseconds > 0 ? milliseconds : kDefaultPieceTimeoutMs);
}

int pieceRetries()
{
    return g_pieceRetries.loadAcquire();
}

void setPieceRetries(int retries)
{
    g_pieceRetries.storeRelease(retries >= 0 ? retries : kDefaultPieceRetries);
}

int pieceRetryDelayMs()
{
    return g_pieceRetryDelayMs.loadAcquire();
}

void setPieceRetryDelayMs(int milliseconds)
{
    g_pieceRetryDelayMs.storeRelease(milliseconds > 0 ? milliseconds : kDefaultPieceRetryDelayMs);
}
