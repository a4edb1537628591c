#include "support/SignedIn.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "support/DevService.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// The demo account's key below a service's state folder, asked of the
// stand-in's admin once: tests sign in again for every test function, and
// each run of the admin is a process of its own.
QString demoKeyPath(const DevService& service, bool ios)
{
    static QHash<QString, QString> known;
    const QString state = service.statePath() + (ios ? QStringLiteral(" ios") : QStringLiteral(" android"));
    const QString path = known.value(state);
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    const QString asked = (ios ? service.iosDemoAccount() : service.demoAccount()).publicKeyPath;
    known.insert(state, asked);
    return asked;
}

bool signIn(const DevService& service, bool ios, const QMap<QString, QString>& values, int role, int rightBits)
{
    if (!service.isRunning() || !service.writeConsoleIni(QDir::currentPath()))
        return false;
    loadServerSettings(consoleSettingsPath());
    useDefaultServers();
    g_pubkeyPath = demoKeyPath(service, ios);
    clearLoginValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setLoginValue(it.key(), it.value());
    g_userRole = role;
    g_userRights = rightBits;
    return true;
}

} // namespace

bool signInForTest(const DevService& service, const QMap<QString, QString>& values, int role, int rightBits)
{
    return signIn(service, false, values, role, rightBits);
}

bool signInIosForTest(const DevService& service, const QMap<QString, QString>& values, int role, int rightBits)
{
    return signIn(service, true, values, role, rightBits);
}
