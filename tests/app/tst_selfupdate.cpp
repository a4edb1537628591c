// The real console binary through the self-update of its start-up, against
// the local stand-in service: what ends the start-up after its box (a forced
// build, a failed request) and what lets it go on to the login. A signal at
// the forced build's box is tst_selfupdate_signals.

#include "SelfUpdateFixture.h"

#include "support/XvfbSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>

using namespace selfupdate;

namespace {

quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_selfupdate : public QObject, protected SelfUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }

    void startUpEnds_data();
    void startUpEnds();
    void nothingNewGoesOnToTheLogin();
    void toolsAreInstalledBeforeTheLogin();
};

void tst_selfupdate::startUpEnds_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("browserOpened");

    QTest::newRow("forced build, Ok") << "forced" << "Return" << true;
    QTest::newRow("forced build, box closed") << "forced" << "Escape" << true;
    QTest::newRow("request failed") << "dead" << "Return" << false;
}

// A forced console build, and a self-update request that fails, end the
// start-up with 0 after their box: the login is never reached.
void tst_selfupdate::startUpEnds()
{
    QFETCH(QString, situation);
    QFETCH(QString, key);
    QFETCH(bool, browserOpened);

    XvfbSession x;
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    TempWorkDir dir;
    QVERIFY(m_service->writeConsoleIni(dir.path()));
    if (situation == "forced") {
        QVERIFY(!m_service->admin({"offer-update", "build-forced"}).isEmpty());
    } else {
        QSettings ini(dir.filePath("data/console.ini"), QSettings::IniFormat);
        ini.setValue("servers/api_default", QStringLiteral("http://127.0.0.1:%1").arg(deadPort()));
    }

    QProcessEnvironment env = x.environment();
    env.insert("PATH", fakeBrowser(dir) + ":" + env.value("PATH"));
    QProcess console;
    startConsole(console, dir, env);

    const QString box = x.waitForWindow(kWindowClass, kWaitMs);
    QVERIFY2(!box.isEmpty(), "no box appeared");
    QCOMPARE(x.visibleWindows(kWindowClass).size(), 1);
    QVERIFY(x.pressKey(box, key));
    QVERIFY2(console.waitForFinished(kWaitMs), "the console did not end after the box");
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);

    QVERIFY(!logs(dir.path()).contains(kGoesOn.toUtf8()));
    if (browserOpened) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("opened.txt")), 20000);
        QCOMPARE(readAll(dir.filePath("opened.txt")).trimmed(),
                 m_service->url("files/movane-console-setup.html").toUtf8());
        QSettings ini(dir.filePath("data/tools/tool_update.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("tool_update_md5").toString(), QStringLiteral("0"));
        QCOMPARE(ini.value("script_update_md5").toString(), QStringLiteral("0"));
    } else {
        // The console has ended: a browser it started would still run now or
        // would have written its file.
        QProcess browsers;
        browsers.start("pgrep", {"-f", dir.filePath("fakebin/xdg-open")});
        QVERIFY(browsers.waitForFinished(20000));
        QCOMPARE(browsers.readAllStandardOutput().trimmed(), QByteArray());
        QVERIFY(!QFile::exists(dir.filePath("opened.txt")));
    }
}

// Nothing new: no window, and the start-up goes on.
void tst_selfupdate::nothingNewGoesOnToTheLogin()
{
    TempWorkDir dir;
    QVERIFY(m_service->writeConsoleIni(dir.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess console;
    startConsole(console, dir, env);

    QTRY_VERIFY_WITH_TIMEOUT(logs(dir.path()).contains(kGoesOn.toUtf8()), kWaitMs);
    // Later start-up steps wait for the user; this test has seen what it needs.
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished(10000);
    }
    const QList<QJsonObject> requests = m_service->journal("mvtool.php");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("action").toString(), QStringLiteral("wexlorupdate"));
    QVERIFY(m_service->journal("files").isEmpty());
}

// The console as scripts/run starts it with SELFUPDATE=tools: the archive
// built from the tool stand-ins is fetched, checked and installed, and the
// start-up goes on.
void tst_selfupdate::toolsAreInstalledBeforeTheLogin()
{
    const QJsonObject offered = QJsonDocument::fromJson(
                                    m_service->admin({"offer-update", "tools", "--from", testpaths::workDir()}))
                                    .object();
    QVERIFY(!offered.value("script_md5").toString().isEmpty());
    TempWorkDir dir;
    QVERIFY(m_service->writeConsoleIni(dir.path()));
    QVERIFY(dir.writeFile("data/CheckApk/py_script", "old py_script"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess console;
    startConsole(console, dir, env);

    QTRY_VERIFY_WITH_TIMEOUT(logs(dir.path()).contains(kGoesOn.toUtf8()), kWaitMs);
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished(10000);
    }
    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")),
             readAll(testpaths::workDir() + QStringLiteral("/data/CheckApk/py_script")));
    QSettings ini(dir.filePath("data/tools/tool_update.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("script_update_md5").toString(), offered.value("script_md5").toString());
    // Nothing drops the connection: each line of the journal is a download.
    QCOMPARE(m_service->journal("files").size(), 1);
}

QTEST_GUILESS_MAIN(tst_selfupdate)
#include "tst_selfupdate.moc"
