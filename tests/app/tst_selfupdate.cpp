// The real console binary through the self-update of its start-up, against
// the local stand-in service: what ends the start-up and what lets it go on
// to the login.

#include "support/DevService.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kWaitMs = 90000;
const QString kWindowClass = QStringLiteral("movane-console");
// What the start-up writes once the self-update let it go on to the login.
const QString kGoesOn = QStringLiteral("self-update done");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every daily log of the working directory, joined.
QByteArray logs(const QString& workDir)
{
    QByteArray all;
    QDirIterator it(workDir + QStringLiteral("/SystemLog/network_log"), {QStringLiteral("*_log.txt")}, QDir::Files);
    while (it.hasNext())
        all += readAll(it.next());
    return all;
}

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

quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_selfupdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startUpEnds_data();
    void startUpEnds();
    void signalAtTheForcedBoxOpensNothing_data();
    void signalAtTheForcedBoxOpensNothing();
    void nothingNewGoesOnToTheLogin();
    void toolsAreInstalledBeforeTheLogin();

private:
    // A fake browser: "xdg-open" that notes the address it is given.
    QString fakeBrowser(const TempWorkDir& dir) const;
    void startConsole(QProcess& console, const TempWorkDir& dir, const QProcessEnvironment& env);

    std::unique_ptr<DevService> m_service;
};

void tst_selfupdate::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(QFile::exists(testpaths::binDir() + QStringLiteral("/movane-console")));
}

void tst_selfupdate::init()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    QVERIFY(!m_service->admin({"offer-update", "none"}).isEmpty());
}

QString tst_selfupdate::fakeBrowser(const TempWorkDir& dir) const
{
    const QString bin = dir.filePath("fakebin");
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(dir.filePath("opened.txt")).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return bin;
}

void tst_selfupdate::startConsole(QProcess& console, const TempWorkDir& dir, const QProcessEnvironment& env)
{
    console.setWorkingDirectory(dir.path());
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(testpaths::binDir() + QStringLiteral("/movane-console"), QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));
}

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

void tst_selfupdate::signalAtTheForcedBoxOpensNothing_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("TERM") << int(SIGTERM);
    QTest::newRow("terminal closed") << int(SIGHUP);
}

// Ctrl-C, TERM or a closed terminal while the forced build's box stands: the
// console ends by that signal, and nobody saw the box, so no browser is
// started (it would outlive the run).
void tst_selfupdate::signalAtTheForcedBoxOpensNothing()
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
