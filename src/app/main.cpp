// Start-up of the console: prune old logs, install the crash and log handlers,
// create the application, let the ending signals end it as closing it does,
// load Qt's Chinese texts, apply the style sheet, then the self-update, the
// login and the main window as they are built.

#include "shell/AdminmgrMainWin.h"
#include "shell/ApplicationStart.h"
#include "shell/CrashDump.h"
#include "shell/DebugLog.h"
#include "shell/LoginDialog.h"
#include "shell/QtTranslations.h"
#include "shell/TerminationSignals.h"
#include "shell/tool_update.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

// Builds the main window from the results of an accepted login (id, level,
// name, IP, date), shows it and runs the event loop until it closes. The
// login step calls it once its dialog is accepted with status "0".
static int runMainWindow(QApplication& app, int id, int lvl, const QString& nm, const QString& ip,
                         const QString& date)
{
    AdminmgrMainWin window(id, lvl, nm, ip, date, QString());
    window.showNormal();
    window.show();
    // The event loop would start afresh, deaf to a signal that already came
    // to end the console.
    if (TerminationSignals::received())
        return 0;
    return app.exec();
}

// The self-update, the login and the main window; returns the console's exit
// status.
static int runConsole(QApplication& app)
{
    // Self-update of the helper tools, before the login. It ends the console
    // when its request fails or a new console build is to be installed.
    {
        tool_update updater;
        updater.check();
        updater.apply();
        if (updater.exitFlag)
            return 0;
    }
    qDebug() << QStringLiteral("self-update done");

    // Login: only an accepted dialog with status "0" goes on to the main window.
    int result = 0;
    {
        LoginDialog login;
        login.exec();
        if (login.result() == QDialog::Accepted && login.status() == QLatin1String("0")) {
            qDebug() << QStringLiteral("signed in: account %1").arg(login.accountId());
            // The dialog stays alive until the main window has closed.
            result = runMainWindow(app, login.accountId(), login.level(), login.name(), login.ip(), login.date());
        }
    }
    return result;
}

int main(int argc, char* argv[])
{
    // A crashed console starts a second copy of itself just to show the notice.
    if (qEnvironmentVariableIsSet(kCrashNoticeVariable)) {
        QApplication app(argc, argv);
        installQtTranslations();
        showCrashNotice();
        return 0;
    }

    removeOldLogs(logFolder(), 7);
    installCrashHandlers(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    qInstallMessageHandler(debugLogHandler);

    QApplication app(argc, argv);
    prepareApplication();
    qDebug() << QStringLiteral("console 2.1.5 started in %1").arg(QDir::currentPath());

    const int result = runConsole(app);
    // Ended by a signal: its windows and their tools are gone, the signal ends the rest.
    TerminationSignals::endByReceivedSignal();
    return result;
}
