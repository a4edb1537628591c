#include "support/SignedIn.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "support/DevService.h"

#include <QDir>

namespace {

bool signIn(const DevService& service, bool ios, const QMap<QString, QString>& values, int role, int rightBits)
{
    if (!service.isRunning() || !service.writeConsoleIni(QDir::currentPath()))
        return false;
    loadServerSettings(consoleSettingsPath());
    useDefaultServers();
    g_pubkeyPath = (ios ? service.iosDemoAccount() : service.demoAccount()).publicKeyPath;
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
