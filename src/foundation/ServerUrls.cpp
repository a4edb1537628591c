/*
 * Holds the service's base addresses and builds the script addresses from them. loadServerSettings
 * reads the bases from the settings file into one static ServerBases and fills the few addresses
 * that hold values before a login. useDefaultServers or useAlternateServers then rebuilds the
 * script addresses from the chosen base. Loading has to come first, because it empties most script
 * addresses again.
 */
#include "foundation/ServerUrls.h"

#include "foundation/net/NetworkSettings.h"

#include <QDir>
#include <QSettings>

QString g_urlUploadFile;
QString g_urlMvota;
QString g_urlMvota3;
QString g_urlMergeUnion;
QString g_urlLogin;
QString g_urlMvbasic;
QString g_urlMvbasic2;
QString g_urlSdkFasten;
QString g_urlSdkFasten2;
QString g_urlSdkTrial;
QString g_urlSdkTrialIos;
QString g_urlCrashLog;
QString g_urlStatistics;
QString g_urlMvtool;
QString g_urlSdkComIos;
QString g_urlIosChannel;
QString g_urlSdkComanUnity;
QString g_urlSdkComanCocos;
QString g_urlSite;
QString g_urlUploadMacosVersion;
QString g_urlSdkGuide;
QString g_urlShowIp;
QString g_urlShowIpHigh;

namespace {

// Built on first use with the built-in addresses, so choosing a server set before any load still
// finds bases to work with.
ServerBases& bases()
{
    static ServerBases value {
        QStringLiteral("https://api.movane.cn"),
        QStringLiteral("https://api.movane.net"),
        QStringLiteral("https://www.movane.cn"),
        QStringLiteral("https://www.movane.net"),
    };
    return value;
}

// Later joins add their own slash: "host//" becomes "host" here, and assignScripts then puts
// exactly one slash before the script name.
QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

void assignScripts(const QString& base)
{
    const QString b = base + QLatin1Char('/');
    g_urlUploadFile = b + QStringLiteral("uploadfile.php");
    g_urlMvota = b + QStringLiteral("mvota.php");
    // Both names share one script, so this copy has to follow the assignment above it.
    g_urlMvota3 = g_urlMvota;
    g_urlMergeUnion = b + QStringLiteral("mergeunion.php");
    g_urlLogin = b + QStringLiteral("login.php");
    g_urlMvbasic = b + QStringLiteral("mvbasic.php");
    g_urlMvbasic2 = g_urlMvbasic;
    g_urlSdkFasten = b + QStringLiteral("sdkfasten.php");
    g_urlSdkFasten2 = g_urlSdkFasten;
    g_urlSdkTrial = b + QStringLiteral("sdktrial.php");
    g_urlSdkTrialIos = b + QStringLiteral("sdktrialios.php");
    g_urlCrashLog = b + QStringLiteral("crashlog.php");
    g_urlStatistics = b + QStringLiteral("statistics.php");
    g_urlMvtool = b + QStringLiteral("mvtool.php");
    g_urlSdkComIos = b + QStringLiteral("sdkcomios.php");
    g_urlIosChannel = b + QStringLiteral("ioschannel.php");
    g_urlSdkComanUnity = b + QStringLiteral("sdkcomanunity.php");
    g_urlSdkComanCocos = b + QStringLiteral("sdkcomancosos.php");
}

} // namespace

QString consoleSettingsPath()
{
    return QDir::currentPath() + QStringLiteral("/data/console.ini");
}

void loadServerSettings(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    ServerBases& b = bases();
    // The value already held is the fallback for a missing key; at the first load that is the
    // built-in address.
    b.apiDefault = withoutTrailingSlash(settings.value(QStringLiteral("servers/api_default"), b.apiDefault).toString());
    b.apiAlternate =
        withoutTrailingSlash(settings.value(QStringLiteral("servers/api_alternate"), b.apiAlternate).toString());
    b.siteDefault =
        withoutTrailingSlash(settings.value(QStringLiteral("servers/site_default"), b.siteDefault).toString());
    b.siteAlternate =
        withoutTrailingSlash(settings.value(QStringLiteral("servers/site_alternate"), b.siteAlternate).toString());

    // g_urlMvtool is not among the emptied ones because it gets its pre-login value just below.
    for (QString* url : {&g_urlUploadFile, &g_urlMvota, &g_urlMvota3, &g_urlMergeUnion, &g_urlLogin, &g_urlMvbasic,
                         &g_urlMvbasic2, &g_urlSdkFasten, &g_urlSdkFasten2, &g_urlSdkTrial, &g_urlSdkTrialIos,
                         &g_urlCrashLog, &g_urlStatistics, &g_urlSdkComIos, &g_urlIosChannel, &g_urlSdkComanUnity,
                         &g_urlSdkComanCocos})
        url->clear();
    g_urlMvtool = b.apiDefault + QStringLiteral("/mvtool.php");
    g_urlUploadMacosVersion = b.apiDefault + QStringLiteral("/uploadMacosVersion.php");
    g_urlSite = b.siteDefault;
    g_urlSdkGuide = b.siteDefault + QLatin1Char('/');
    // Taken as written, without trimming slashes, since it is a whole page address and nothing is
    // appended to it here.
    g_urlShowIp =
        settings.value(QStringLiteral("servers/show_ip"), QStringLiteral("https://sdk.movane.cn/showip.php")).toString();
    g_urlShowIpHigh = settings
                          .value(QStringLiteral("servers/show_ip_high"),
                                 QStringLiteral("https://sdk2.movane.cn/showip.php"))
                          .toString();

    loadNetworkSettings(settingsPath);
}

const ServerBases& serverBases()
{
    // The reference is to the static bases themselves, so a later loadServerSettings shows through
    // it.
    return bases();
}

void useDefaultServers()
{
    assignScripts(bases().apiDefault);
    // An earlier attempt may have chosen the alternate set; the registration
    // link must then lead to the default site again.
    g_urlSite = bases().siteDefault;
}

void useAlternateServers()
{
    // g_urlMvtool moves to the alternate base too, while g_urlSdkGuide and the showip addresses
    // keep what loadServerSettings gave them.
    assignScripts(bases().apiAlternate);
    g_urlSite = bases().siteAlternate;
}
