#pragma once

#include <QString>

// Addresses of the service's scripts. Before the login only the tool script,
// the web site, the macOS version report and the SDK guide hold values
// (loadServerSettings); each login attempt assigns the rest from the default or
// the alternate set. Written in the GUI thread before any page or worker exists,
// read-only afterwards.

extern QString g_urlUploadFile;
extern QString g_urlMvota;
extern QString g_urlMvota3;
extern QString g_urlMergeUnion;
extern QString g_urlLogin;
extern QString g_urlMvbasic;
extern QString g_urlMvbasic2;
extern QString g_urlSdkFasten;
extern QString g_urlSdkFasten2;
extern QString g_urlSdkTrial;
extern QString g_urlSdkTrialIos;
extern QString g_urlCrashLog;
extern QString g_urlStatistics;
extern QString g_urlMvtool;
extern QString g_urlSdkComIos;
extern QString g_urlIosChannel;
extern QString g_urlSdkComanUnity;
extern QString g_urlSdkComanCocos;
extern QString g_urlSite;
extern QString g_urlUploadMacosVersion;
extern QString g_urlSdkGuide;
// The page showip.php on the two hosts of the SDK web site, which tells a phone
// its own IP address; accounts from 80000 on use the second host. Settings
// ([servers] show_ip, show_ip_high), read by loadServerSettings.
extern QString g_urlShowIp;
extern QString g_urlShowIpHigh;

// The four base addresses, read from the settings file data/console.ini
// (section [servers]). The alternate API base must contain "net" and the
// default one must not: the channel list tells the sets apart by it.
struct ServerBases {
    QString apiDefault;
    QString apiAlternate;
    QString siteDefault;
    QString siteAlternate;
};

// The settings file below the current directory.
QString consoleSettingsPath();

// Reads the base addresses (built-in defaults for missing keys) and gives the
// pre-login globals their values: g_urlMvtool, g_urlUploadMacosVersion,
// g_urlSite and g_urlSdkGuide. The other script globals are emptied. Also
// reads the [network] limits (foundation/net/NetworkSettings.h).
void loadServerSettings(const QString& settingsPath = consoleSettingsPath());

const ServerBases& serverBases();

// Assign every script global (not g_urlUploadMacosVersion) from the default API
// base, and g_urlSite from the default site.
void useDefaultServers();
// The same from the alternate API base, and g_urlSite from the alternate site.
void useAlternateServers();
