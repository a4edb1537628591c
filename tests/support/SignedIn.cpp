#include "support/SignedIn.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "support/DevService.h"

#include <QDir>

bool signInForTest(const DevService& service, const QMap<QString, QString>& values, int role, int rightBits)
{
    if (!service.isRunning() || !service.writeConsoleIni(QDir::currentPath()))
        return false;
    loadServerSettings(consoleSettingsPath());
    useDefaultServers();
    g_pubkeyPath = service.demoAccount().publicKeyPath;
    clearLoginValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setLoginValue(it.key(), it.value());
    g_userRole = role;
    g_userRights = rightBits;
    return true;
}
