#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Starts the real console binary in a temporary working directory. The clock
// of the console is moved forward with libfaketime, so that a log written now
// is as old, to the console, as the case needs.
class tst_startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oldLogsGoAndTheDaysLogAppears_data();
    void oldLogsGoAndTheDaysLogAppears();
};

namespace {

// libfaketime itself: the faketime command forks the program it runs, and
// killing the command would leave the console running.
QString fakeTimeLibrary()
{
    for (const QString& dir : QDir("/usr/lib").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = "/usr/lib/" + dir + "/faketime/libfaketime.so.1";
        if (QFile::exists(path))
            return path;
    }
    return QFile::exists("/usr/lib/faketime/libfaketime.so.1") ? QString("/usr/lib/faketime/libfaketime.so.1")
                                                                : QString();
}

// Processes other than this one whose working directory is `dir` (from /proc).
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

void tst_startup::initTestCase()
{
    if (fakeTimeLibrary().isEmpty())
        QFAIL("libfaketime is missing: run scripts/install-deps");
}

void tst_startup::oldLogsGoAndTheDaysLogAppears_data()
{
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<bool>("oldLogKept");
    QTest::newRow("seven days later") << 7 << true;
    QTest::newRow("eight days later") << 8 << false;
}

void tst_startup::oldLogsGoAndTheDaysLogAppears()
{
    QFETCH(int, daysAhead);
    QFETCH(bool, oldLogKept);

    TempWorkDir dir;
    QVERIFY(dir.writeFile("SystemLog/network_log/2000_01_01_log.txt", "old\r\n"));
    QVERIFY(dir.writeFile("SystemLog/network_log/notes.md", "not a log"));

    // Early in the morning, so that the faked date is exactly daysAhead days on.
    const QDate fakeDate = QDate::currentDate().addDays(daysAhead);
    const QString fakeNow = QDateTime(fakeDate, QTime(0, 30)).toString("yyyy-MM-dd HH:mm:ss");

    // The console is the process started here, so that ending it ends it,
    // also when a check below fails (QProcess kills it when it goes).
    QProcess console;
    console.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", fakeTimeLibrary());
    env.insert("FAKETIME", "@" + fakeNow);
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    console.setProcessEnvironment(env);
    console.start(testpaths::binDir() + "/movane-console", QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));

    const QString todaysLog =
        dir.filePath("SystemLog/network_log/" + fakeDate.toString("yyyy_MM_dd") + "_log.txt");
    // The day's log is there once start-up has written its first line.
    const auto logSays = [&todaysLog](const QByteArray& text) {
        QFile log(todaysLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    };
    // Waits for that line, or for the console's end without it: then what it
    // said tells why at once (a console that cannot start, such as a
    // sanitized one that refuses the preloaded library, writes no log).
    const auto ended = [&console] { return console.state() == QProcess::NotRunning; };
    QTRY_VERIFY_WITH_TIMEOUT(logSays("started in") || ended(), kPatienceMs);
    QVERIFY2(logSays("started in"),
             qPrintable(ended() ? QStringLiteral("the console ended before its first log line (%1): %2")
                                      .arg(console.exitStatus() == QProcess::CrashExit
                                               ? QStringLiteral("crashed")
                                               : QStringLiteral("exit code %1").arg(console.exitCode()),
                                           QString::fromLocal8Bit(console.readAllStandardError()))
                                : QStringLiteral("no \"started in\" line in %1").arg(todaysLog)));
    // Later start-up steps wait for the user; this test has seen what it needs.
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished(10000);
    }
    // Nothing this test started is left running in its folder.
    QTRY_COMPARE_WITH_TIMEOUT(processesIn(dir.path()), QList<qint64> {}, kPatienceMs);

    QCOMPARE(QFile::exists(dir.filePath("SystemLog/network_log/2000_01_01_log.txt")), oldLogKept);
    QVERIFY(QFile::exists(dir.filePath("SystemLog/network_log/notes.md")));
    QFile log(todaysLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("started in"));
}

QTEST_GUILESS_MAIN(tst_startup)
#include "tst_startup.moc"
