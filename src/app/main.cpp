// Start-up of the console: prune old logs, install the crash and log handlers,
// create the application, apply the style sheet, then the self-update, the
// login and the main window as they are built.

#include "foundation/widgets/UiFonts.h"
#include "shell/CrashDump.h"
#include "shell/DebugLog.h"
#include "shell/LoginDialog.h"
#include "shell/StyleSheet.h"

#include "foundation/ServerUrls.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    // A crashed console starts a second copy of itself just to show the notice.
    if (qEnvironmentVariableIsSet(kCrashNoticeVariable)) {
        QApplication app(argc, argv);
        showCrashNotice();
        return 0;
    }

    removeOldLogs(logFolder(), 7);
    installCrashHandlers(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    qInstallMessageHandler(debugLogHandler);

    QApplication app(argc, argv);
    installFontSubstitutions();
    loadStyleSheet();
    qDebug() << QStringLiteral("console 2.1.5 started in %1").arg(QDir::currentPath());
    // The service's addresses (data/console.ini), before anything asks the service.
    loadServerSettings();

    // Login: only an accepted dialog with status "0" goes on to the main window.
    int result = 0;
    {
        LoginDialog login;
        login.exec();
        if (login.result() == QDialog::Accepted && login.status() == QLatin1String("0")) {
            qDebug() << QStringLiteral("signed in: account %1").arg(login.accountId());
            // The main window is built here from login.accountId(), login.level(),
            // login.name(), login.ip() and login.date(), shown, and the event loop
            // runs until it closes: result = app.exec();
        }
    }
    return result;
}
