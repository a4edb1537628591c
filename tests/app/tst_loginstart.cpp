#include "support/DevService.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real console binary gets as far as the login dialog: the dialog names
// its remembered-user file in the day's log, and nothing ends the start-up
// before it.
class tst_loginstart : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheLoginDialog();
};

void tst_loginstart::startUpShowsTheLoginDialog()
{
    // The self-update asks the service first; with nothing new it goes on.
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    TempWorkDir dir;
    service.writeConsoleIni(dir.path());
    QTemporaryDir config;
    QProcess console;
    console.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    console.setProcessEnvironment(env);
    console.start(testpaths::binDir() + "/movane-console", QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));

    const QString logDir = dir.filePath("SystemLog/network_log");
    auto logText = [&logDir] {
        QByteArray text;
        for (const QString& name : QDir(logDir).entryList({"*_log.txt"}, QDir::Files)) {
            QFile file(logDir + "/" + name);
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("_mv_pc.dat"), 30000);
    // Waiting for the user, not ended.
    QCOMPARE(console.state(), QProcess::Running);
    console.kill();
    console.waitForFinished(10000);
    QVERIFY(logText().contains(QString(dir.path() + "/data/users/").toUtf8()));
}

QTEST_GUILESS_MAIN(tst_loginstart)
#include "tst_loginstart.moc"
