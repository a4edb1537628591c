// The real console binary at the forced build's box of its start-up
// self-update, against the local stand-in service: Ctrl-C, TERM or a closed
// terminal end it by that signal and open nothing.

#include "SelfUpdateFixture.h"

#include "support/XvfbSession.h"

#include <QFileInfo>

#include <csignal>

using namespace selfupdate;

namespace {

// The processes whose working directory is `dir`: the console's, and what it
// started there (an opener's child keeps it).
QList<qint64> processesIn(const QString& dir)
{
    QList<qint64> found;
    const QString target = QFileInfo(dir).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid())
            continue;
        const QString cwd = QFile::symLinkTarget("/proc/" + entry + "/cwd");
        if (!cwd.isEmpty() && (cwd == target || cwd == target + " (deleted)"))
            found << pid;
    }
    return found;
}

} // namespace

class tst_selfupdate_signals : public QObject, protected SelfUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }

    void signalAtTheForcedBoxOpensNothing_data();
    void signalAtTheForcedBoxOpensNothing();
};

void tst_selfupdate_signals::signalAtTheForcedBoxOpensNothing_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("TERM") << int(SIGTERM);
    QTest::newRow("terminal closed") << int(SIGHUP);
}

// Ctrl-C, TERM or a closed terminal while the forced build's box stands: the
// console ends by that signal, and nobody saw the box, so no browser is
// started (it would outlive the run).
void tst_selfupdate_signals::signalAtTheForcedBoxOpensNothing()
{
    QFETCH(int, sig);

    XvfbSession x;
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    TempWorkDir dir;
    QVERIFY(m_service->writeConsoleIni(dir.path()));
    QVERIFY(!m_service->admin({"offer-update", "build-forced"}).isEmpty());
    QProcessEnvironment env = x.environment();
    env.insert("PATH", fakeBrowser(dir) + ":" + env.value("PATH"));
    QProcess console;
    console.setWorkingDirectory(dir.path());
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    // As from a terminal, whatever this test was started with.
    console.start("env", {"--default-signal=HUP,INT,TERM", testpaths::binDir() + "/movane-console"});
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));
    auto killConsole = qScopeGuard([&console] {
        console.kill();
        console.waitForFinished(10000);
    });

    QVERIFY2(!x.waitForWindow(kWindowClass, kWaitMs).isEmpty(), "no box appeared");
    ::kill(pid_t(console.processId()), sig);
    QVERIFY2(console.waitForFinished(kWaitMs), "the console did not end by the signal");
    killConsole.dismiss();
    QCOMPARE(console.exitStatus(), QProcess::CrashExit);
    QCOMPARE(console.exitCode(), sig);
    QVERIFY(!logs(dir.path()).contains(kGoesOn.toUtf8()));
    // An opener started before the console ended runs in the console's
    // folder until it has written its file: neither may be found.
    QCOMPARE(processesIn(dir.path()), QList<qint64>());
    QVERIFY(!QFile::exists(dir.filePath("opened.txt")));
}

QTEST_GUILESS_MAIN(tst_selfupdate_signals)
#include "tst_selfupdate_signals.moc"
