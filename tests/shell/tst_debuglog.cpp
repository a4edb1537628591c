/*
 * Checks the handler that writes Qt's messages to a daily log file, and the removal of old logs.
 * Each test makes a TempWorkDir first, which becomes the current directory, and todaysLog builds
 * its path from there. The handler takes its time from fixedClock, so the file's name is known in
 * advance: init sets the date that todaysLog spells out, and cleanup takes the clock out again.
 * Most messages go straight to the handler, and one test sends them through qDebug. The removal
 * tests depend on the file system's real time instead, so they count from today's date.
 */
#include "shell/DebugLog.h"
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QDateTime g_fixedNow;
QDateTime fixedClock()
{
    return g_fixedNow;
}

// A missing file and an empty one both give an empty array, so a test that means "no file" has to
// ask QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Calls the handler without qDebug in between, so the text arrives exactly as given and the quotes
// in it are the test's own.
void logDebug(const QString& text)
{
    debugLogHandler(QtDebugMsg, QMessageLogContext(), text);
}

} // namespace

class tst_debuglog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void infoAndEmptyMessagesAreNotWritten();
    void warningsAndCriticalsAreKeptMarked_data();
    void warningsAndCriticalsAreKeptMarked();
    void messagesOnTwoDatesGoToTwoFiles();
    void twoThreadsWriteWholeLines();
    void qDebugQuotesAreDropped();

    void removeOldLogsAtTheBoundary_data();
    void removeOldLogsAtTheBoundary();
    void removeOldLogsLeavesOtherEntries();
    void removeOldLogsOfMissingFolder();

private:
    QString todaysLog() const;
};

void tst_debuglog::init()
{
    // The date has to match the file name in todaysLog.
    g_fixedNow = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    setLogClockForTesting(fixedClock);
}

void tst_debuglog::cleanup()
{
    setLogClockForTesting(nullptr);
}

QString tst_debuglog::todaysLog() const
{
    return QDir::currentPath() + "/SystemLog/network_log/2026_12_13_log.txt";
}

void tst_debuglog::entries_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("entry");

    QTest::newRow("quoted text") << QString("\"hello\"") << QByteArray("hello\r\n");
    // Two quotes are not an empty message: a bare line end is written, while an empty string
    // writes nothing at all (infoAndEmptyMessagesAreNotWritten).
    QTest::newRow("quoted empty text") << QString("\"\"") << QByteArray("\r\n");
    // Only quotes are dropped: the text of a message without them is kept whole.
    QTest::newRow("no quotes around") << QString("[x]") << QByteArray("[x]\r\n");
    QTest::newRow("one character") << QString("a") << QByteArray("a\r\n");
    QTest::newRow("two characters") << QString("ab") << QByteArray("ab\r\n");
    // The one quote is both the first and the last character, yet it is no pair and has to stay.
    QTest::newRow("a lone quote") << QString("\"") << QByteArray("\"\r\n");
    QTest::newRow("quote at one end only") << QString("\"key\" 3") << QByteArray("\"key\" 3\r\n");
    QTest::newRow("chinese as utf-8") << QString::fromUtf8("\"登录成功\"") << QString::fromUtf8("登录成功\r\n").toUtf8();
    // The length 7 is given because the conversion would otherwise stop at the zero. The quotes go
    // first, leaving ab, the zero and cd, and then the cut leaves ab; cut first, the text would
    // keep its opening quote.
    QTest::newRow("cut at a zero") << QString::fromLatin1("\"ab\0cd\"", 7) << QByteArray("ab\r\n");
    QTest::newRow("line ends kept raw") << QString("\"a\nb\"") << QByteArray("a\nb\r\n");
}

void tst_debuglog::entries()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, entry);
    TempWorkDir dir;
    logDebug(message);
    QCOMPARE(readAll(todaysLog()), entry);
    // The second call shows that the handler appends to the day's file and does not start it anew.
    logDebug(message);
    QCOMPARE(readAll(todaysLog()), entry + entry);
}

void tst_debuglog::infoAndEmptyMessagesAreNotWritten()
{
    TempWorkDir dir;
    debugLogHandler(QtInfoMsg, QMessageLogContext(), "\"info\"");
    logDebug(QString());
    debugLogHandler(QtWarningMsg, QMessageLogContext(), QString());
    QVERIFY(!QFile::exists(todaysLog()));
    logDebug("\"kept\"");
    QCOMPARE(readAll(todaysLog()), QByteArray("kept\r\n"));
}

void tst_debuglog::warningsAndCriticalsAreKeptMarked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("entry");  // in the day's log, also on stderr

    // The entries stand here without a line end, since the log ends them with CR LF and stderr
    // with LF alone.
    QTest::newRow("warning") << int(QtWarningMsg) << "SDK package check failed: 超时"
                             << QString("[warning] SDK package check failed: 超时").toUtf8();
    QTest::newRow("quoted warning") << int(QtWarningMsg) << "\"switch not changed\""
                                    << QByteArray("[warning] switch not changed");
    QTest::newRow("critical") << int(QtCriticalMsg) << "httpdownload error2: timeout"
                              << QByteArray("[critical] httpdownload error2: timeout");
    // The three bytes are "…" in UTF-8. They replace chid=8&key=abc, from the question mark up to
    // the next blank, and the rest of the message stays.
    QTest::newRow("address keeps no query")
        << int(QtWarningMsg) << "Error transferring http://h:8/mvota.php?chid=8&key=abc - server replied: Bad"
        << QByteArray("[warning] Error transferring http://h:8/mvota.php?\xe2\x80\xa6 - server replied: Bad");
    QTest::newRow("form body is cut")
        << int(QtCriticalMsg) << "posted data=eyJjaGlkIjoiODAwMDEi&x=1 failed"
        << QByteArray("[critical] posted data=\xe2\x80\xa6&x=1 failed");
}

void tst_debuglog::warningsAndCriticalsAreKeptMarked()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QByteArray, entry);
    TempWorkDir dir;

    // stderr goes to a file while the handler runs.
    const QString errPath = dir.filePath("stderr.txt");
    // What is still buffered has to reach the real stderr before descriptor 2 is turned to the
    // file.
    std::fflush(stderr);
    const int saved = ::dup(2);
    QVERIFY(saved >= 0);
    const int file = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(file >= 0);
    ::dup2(file, 2);
    ::close(file);
    // No check stands between the two dup2 calls: a failing one would return at once and leave
    // stderr in the file.
    debugLogHandler(QtMsgType(type), QMessageLogContext(), message);
    // Flushed before descriptor 2 is put back, or buffered text would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);

    QCOMPARE(readAll(todaysLog()), entry + "\r\n");
    QCOMPARE(readAll(errPath), entry + "\n");
}

void tst_debuglog::messagesOnTwoDatesGoToTwoFiles()
{
    TempWorkDir dir;
    // The two messages are two seconds apart across midnight, so the file has to be chosen anew
    // for the second one.
    g_fixedNow = QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59));
    logDebug("\"late\"");
    g_fixedNow = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1));
    logDebug("\"early\"");
    QCOMPARE(readAll(todaysLog()), QByteArray("late\r\n"));
    QCOMPARE(readAll(dir.filePath("SystemLog/network_log/2026_12_14_log.txt")), QByteArray("early\r\n"));
}

void tst_debuglog::twoThreadsWriteWholeLines()
{
    TempWorkDir dir;
    const int perThread = 400;
    auto writer = [](char tag) {
        return QThread::create([tag] {
            for (int i = 0; i < perThread; ++i)
                logDebug(QStringLiteral("\"%1-%2-padding-padding-padding\"").arg(QChar(tag)).arg(i));
        });
    };
    QScopedPointer<QThread> a(writer('a'));
    QScopedPointer<QThread> b(writer('b'));
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));

    const QList<QByteArray> lines = readAll(todaysLog()).split('\n');
    // 2 * 400 entries give 801 pieces, because the split leaves an empty one after the last line
    // end.
    QCOMPARE(lines.size(), 2 * perThread + 1);
    QVERIFY(lines.last().isEmpty());
    int a_count = 0, b_count = 0;
    for (int i = 0; i < lines.size() - 1; ++i) {
        // The split takes the LF and leaves the CR. A line torn by the other thread would fail
        // here or upset the counts below.
        QVERIFY2(lines[i].endsWith("-padding-padding-padding\r"), lines[i].constData());
        (lines[i].startsWith("a-") ? a_count : b_count)++;
    }
    QCOMPARE(a_count, perThread);
    QCOMPARE(b_count, perThread);
}

void tst_debuglog::qDebugQuotesAreDropped()
{
    TempWorkDir dir;
    qInstallMessageHandler(debugLogHandler);
    qDebug() << QStringLiteral("FUNCTION:Get_List");
    qInfo() << "not written";
    // What QDebug does not quote is written whole.
    qDebug() << "Load_App";
    qDebug().noquote() << QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    qDebug().noquote() << QStringLiteral("/work/游戏/game.apk");
    qDebug() << 42;
    // QDebug quotes the QString but not the number, so the message ends in 1 and not in a quote,
    // and its quotes are kept.
    qDebug() << QStringLiteral("main_chid") << 80001;
    // Taken out before the comparison, which returns from the test when it fails.
    qInstallMessageHandler(nullptr);
    QCOMPARE(readAll(todaysLog()), QString("FUNCTION:Get_List\r\n"
                                           "Load_App\r\n"
                                           "0cc175b9c0f1b6a831c399e269772661\r\n"
                                           "/work/游戏/game.apk\r\n"
                                           "42\r\n"
                                           "\"main_chid\" 80001\r\n")
                                       .toUtf8());
}

void tst_debuglog::removeOldLogsAtTheBoundary_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("kept");

    const QDate today = QDate::currentDate();
    // A file made today is "created on the 1st"; with 7 days it stays on the 8th.
    QTest::newRow("same day") << QDateTime(today, QTime(23, 59)) << true;
    // This row and the next are two minutes apart, 23:59 and 00:01: dates are counted, not spans
    // of 24 hours.
    QTest::newRow("seven midnights later") << QDateTime(today.addDays(7), QTime(23, 59)) << true;
    QTest::newRow("eight midnights later") << QDateTime(today.addDays(8), QTime(0, 1)) << false;
    QTest::newRow("a month later") << QDateTime(today.addDays(30), QTime(12, 0)) << false;
}

void tst_debuglog::removeOldLogsAtTheBoundary()
{
    QFETCH(QDateTime, now);
    QFETCH(bool, kept);
    TempWorkDir dir;
    QVERIFY(dir.writeFile("SystemLog/network_log/old_log.txt", "x"));
    removeOldLogs(dir.filePath("SystemLog/network_log"), 7, now);
    QCOMPARE(QFile::exists(dir.filePath("SystemLog/network_log/old_log.txt")), kept);
}

void tst_debuglog::removeOldLogsLeavesOtherEntries()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile("logs/a.txt", "x"));
    QVERIFY(dir.writeFile("logs/b.log", "x"));
    QVERIFY(dir.writeFile("logs/sub.txt/inner.txt", "x"));
    // Nine days is past the limit for all three entries, so the last two survive by their kind, a
    // different suffix and a folder, not by their age.
    removeOldLogs(dir.filePath("logs"), 7, QDateTime::currentDateTime().addDays(9));
    QVERIFY(!QFile::exists(dir.filePath("logs/a.txt")));
    QVERIFY(QFile::exists(dir.filePath("logs/b.log")));
    QVERIFY(QFile::exists(dir.filePath("logs/sub.txt/inner.txt")));
}

void tst_debuglog::removeOldLogsOfMissingFolder()
{
    TempWorkDir dir;
    removeOldLogs(dir.filePath("nowhere"), 7);
    QVERIFY(!QDir(dir.filePath("nowhere")).exists());
}

QTEST_GUILESS_MAIN(tst_debuglog)
#include "tst_debuglog.moc"
