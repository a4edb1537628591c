#include "support/DevService.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The real console binary gets as far as the login dialog: the dialog names
// its remembered-user file in the day's log, and nothing ends the start-up
// before it. On its way the start-up readies the application: Qt's own texts
// in Chinese, the forms' font, the style sheet and the service's addresses.
// Ctrl-C, TERM or a hang-up there end it as closing does: its log tells the
// signal, and it ends by that signal.
class tst_loginstart : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheLoginDialog();
    void signalAtTheLoginEndsTheConsoleByIt_data();
    void signalAtTheLoginEndsTheConsoleByIt();
};

namespace {

// Every day's log below `dir`, as one text.
QByteArray logText(const QString& dir)
{
    const QString logDir = dir + "/SystemLog/network_log";
    QByteArray text;
    for (const QString& name : QDir(logDir).entryList({"*_log.txt"}, QDir::Files)) {
        QFile file(logDir + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// The console runs in `workDir`, offscreen, with its own key folder.
void prepareConsole(QProcess& console, const QString& workDir, const QString& configDir)
{
    console.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", configDir);
    console.setProcessEnvironment(env);
}

} // namespace

void tst_loginstart::startUpShowsTheLoginDialog()
{
    // The self-update asks the service first; with nothing new it goes on.
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    TempWorkDir dir;
    service.writeConsoleIni(dir.path());
    QVERIFY(dir.writeFile("data/qss/white.css", "QWidget { color: #333333; }"));
    QTemporaryDir config;
    QProcess console;
    prepareConsole(console, dir.path(), config.path());
    console.start(testpaths::binDir() + "/movane-console", QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));

    QTRY_VERIFY_WITH_TIMEOUT(logText(dir.path()).contains("_mv_pc.dat"), 30000);
    // Waiting for the user, not ended.
    QCOMPARE(console.state(), QProcess::Running);
    console.kill();
    console.waitForFinished(10000);
    QVERIFY(logText(dir.path()).contains(QString(dir.path() + "/data/users/").toUtf8()));
    const QString readied = QStringLiteral("start-up: Qt texts zh_CN, font 微软雅黑 as microsoft yahei/wenquanyi micro hei/"
                                           "noto sans cjk sc/pingfang sc, style sheet data/qss/white.css, service %1")
                                .arg(service.baseUrl());
    QVERIFY2(logText(dir.path()).contains(readied.toUtf8()), logText(dir.path()).constData());
    // The self-update asked the service named in data/console.ini.
    QVERIFY(!service.journal("mvtool.php").isEmpty());
}

void tst_loginstart::signalAtTheLoginEndsTheConsoleByIt_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("name");
    QTest::newRow("Ctrl-C") << int(SIGINT) << "SIGINT";
    QTest::newRow("TERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("terminal closed") << int(SIGHUP) << "SIGHUP";
}

void tst_loginstart::signalAtTheLoginEndsTheConsoleByIt()
{
    QFETCH(int, sig);
    QFETCH(QString, name);

    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    TempWorkDir dir;
    service.writeConsoleIni(dir.path());
    QTemporaryDir config;
    QProcess console;
    prepareConsole(console, dir.path(), config.path());
    // As from a terminal, whatever this test was started with.
    console.start("env", {"--default-signal=HUP,INT,TERM", testpaths::binDir() + "/movane-console"});
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));

    QTRY_VERIFY_WITH_TIMEOUT(logText(dir.path()).contains("_mv_pc.dat"), 30000);
    QCOMPARE(console.state(), QProcess::Running);
    ::kill(pid_t(console.processId()), sig);
    QVERIFY(console.waitForFinished(kPatienceMs));
    // Ended by the signal, as its starter expects, once the log has told it.
    QCOMPARE(console.exitStatus(), QProcess::CrashExit);
    QCOMPARE(console.exitCode(), sig);
    const QByteArray log = logText(dir.path());
    QVERIFY2(log.contains(QString(name + " received").toUtf8()), log.right(2000).constData());
    QVERIFY2(log.contains(QString("ends by " + name).toUtf8()), log.right(2000).constData());
}

QTEST_GUILESS_MAIN(tst_loginstart)
#include "tst_loginstart.moc"
