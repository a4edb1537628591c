// Start-up of the console: prune old logs, install the crash and log handlers,
// create the application, apply the style sheet, then the self-update, the
// login and the main window as they are built.

#include "foundation/widgets/UiFonts.h"
#include "shell/CrashDump.h"
#include "shell/AdminmgrMainWin.h"
#include "shell/DebugLog.h"
#include "shell/StyleSheet.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

// Builds the main window from the results of an accepted login (id, level,
// name, IP, date), shows it and runs the event loop until it closes. The
// login step calls it once its dialog is accepted with status "0".
[[maybe_unused]] static int runMainWindow(QApplication& app, int id, int lvl, const QString& nm, const QString& ip,
                                          const QString& date)
{
    AdminmgrMainWin window(id, lvl, nm, ip, date, QString());
    window.showNormal();
    window.show();
    return app.exec();
}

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

    return 0;
}
