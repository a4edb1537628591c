// The job-state poller in its own thread against the stand-in's job engine,
// on the way of its queries: the reports of a job that is made, fails or
// cannot be asked about, the failures that give a row up (and an older copy
// of the rows that must not bring it back), and polls that arrive while one
// runs.

#include "GetStateFixture.h"

#include "foundation/check/ZipArchive.h"
#include "jobs/compression/compress.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"

#include <QJsonArray>

#include <future>

using namespace getstate;

class tst_get_state : public QObject, protected GetStateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void madeJobIsDownloadedAndChecked();
    void failedJobReportsItsNote();
    void unreadableRepliesReportNothing_data();
    void unreadableRepliesReportNothing();
    void stateAsNumberCounts();
    void emptyDownloadStaysMadeAndIsNotAskedAgain();
    void queryFailuresCountPerRow_data();
    void queryFailuresCountPerRow();
    void givenUpNoteKeepsThePathAsItIs();
    void successRestartsTheCount();
    void aRowGivenUpIsNotAskedAgainFromAnOlderCopy();
    void compressionPagesGiveUpToo();
    void pollDuringAPollIsDropped();
};

void tst_get_state::madeJobIsDownloadedAndChecked()
{
    item_data waiting = job("made.apk", {});
    waiting.state = jobstate::Waiting;
    const item_data made = job("made2.apk", {});
    LogCapture log;
    poll({waiting, made});
    // Only the row being made is asked about.
    QCOMPARE(stateQueries(), 1);
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    for (const Report& report : m_reports->list)
        QCOMPARE(report.index, 1);
    const QString result = m_work->filePath("download_made2.apk");
    QCOMPARE(get_state::resultPath(made.filePath), result);
    const QJsonObject row = jobfixtures::job(*m_service, "sdktrial.php", made.md5);
    QCOMPARE(uploadedfiles::md5Of(result), row.value("result_md5").toString());
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
    QVERIFY(log.contains(" 下载成功;"));
    // The request names the account's main channel.
    QCOMPARE(m_service->journal("sdktrial.php").first().value("json").toObject().value("chid").toString(),
             QStringLiteral("80001"));

    // A result already there is replaced.
    m_reports->list.clear();
    QVERIFY(ZipFixtures::writeZip(m_work->filePath("download_made3.apk"), {{"old.txt", "old"}}));
    const item_data again = job("made3.apk", {});
    poll({again});
    QTRY_COMPARE(m_reports->states().size(), 3);
    QCOMPARE(m_reports->states().last(), int(jobstate::Downloaded));
    QVERIFY(!ZipArchive::entryNames(m_work->filePath("download_made3.apk")).contains("old.txt"));
}

void tst_get_state::failedJobReportsItsNote()
{
    const item_data failed = job("failed.apk", {{"outcome", "fail"}, {"note", "资源目录为空"}});
    poll({failed});
    QCOMPARE(m_reports->list.size(), 1);
    QCOMPARE(m_reports->list.first().state, int(jobstate::MakingFailed));
    QCOMPARE(m_reports->list.first().msg, QStringLiteral("资源目录为空"));
}

void tst_get_state::unreadableRepliesReportNothing_data()
{
    QTest::addColumn<QJsonValue>("reply");
    QTest::newRow("refused") << QJsonValue(QJsonObject {{"code", "5"}, {"msg", "no"}, {"data", QJsonObject {{"state", "3"}}}});
    // Without a code the reply is no answer, whatever its data says.
    QTest::newRow("no code") << QJsonValue(QJsonObject {{"msg", ""}, {"data", QJsonObject {{"state", "3"}}}});
    QTest::newRow("not JSON") << QJsonValue("<html>502</html>");
    QTest::newRow("still making") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"state", "1"}}}});
}

void tst_get_state::unreadableRepliesReportNothing()
{
    QFETCH(QJsonValue, reply);
    const item_data row = job("unread.apk", {{"outcome", "never"}});
    QVERIFY(m_service->setFault("sdktrial.php:getState", {{"reply", reply}}));
    poll({row});
    QCOMPARE(stateQueries(), 1);
    QVERIFY(m_reports->list.isEmpty());
}

void tst_get_state::stateAsNumberCounts()
{
    const item_data row = job("number.apk", {{"outcome", "never"}});
    QVERIFY(m_service->setFault("sdktrial.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"state", 3}}}}}}));
    poll({row});
    QCOMPARE(m_reports->states(), QList<int> {jobstate::Made});
}

void tst_get_state::emptyDownloadStaysMadeAndIsNotAskedAgain()
{
    item_data row = job("nolink.apk", {{"download", false}});
    poll({row});
    QCOMPARE(m_reports->states(), QList<int> {jobstate::Made});
    QVERIFY(!QFile::exists(m_work->filePath("download_nolink.apk")));
    // The page takes the report; the row is no longer being made.
    row.state = m_reports->list.last().state;
    m_service->clearJournal();
    poll({row});
    QCOMPARE(stateQueries(), 0);
}

void tst_get_state::queryFailuresCountPerRow_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("told"); // what the report of the row given up says
    // A server that answered with an HTTP error is named with its status and
    // its words: the network worked.
    QTest::newRow("HTTP 503, no body")
        << QJsonObject {{"status", 503}, {"reply", ""}}
        << QStringLiteral("请求功能:\tGetState\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。\n\n"
                          "错误代码:\t403（服务器返回 HTTP 503）");
    QTest::newRow("HTTP 500 with its msg")
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 500}, {"msg", QStringLiteral("数据库不可用")}}}}
        << QStringLiteral("请求功能:\tGetState\n\n错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用\n\n"
                          "错误代码:\t401（服务器返回 HTTP 500）");
}

void tst_get_state::queryFailuresCountPerRow()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, told);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    const item_data a = job("a-" + tag + ".apk", {{"outcome", "never"}});
    const item_data b = job("b-" + tag + ".apk", {{"outcome", "never"}});
    QVERIFY(m_service->setFault("sdktrial.php:getState", fault));
    // A is asked once before B joins: their counts differ by one.
    poll({a});
    // Twenty failures more, ten for each: A's eleventh gives it up, with the
    // failure's text; B, at ten, is not touched.
    for (int i = 0; i < 10; ++i)
        poll({a, b});
    QCOMPARE(stateQueries(), 21);
    QCOMPARE(m_reports->list.size(), 1);
    QCOMPARE(m_reports->list.first().index, 0);
    QCOMPARE(m_reports->list.first().state, int(jobstate::QueryTimedOut));
    // The row's note: what happened, where the job is found, what the user
    // can do, and the last failure as it was.
    const QString note = QStringLiteral("文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                        "任务仍在服务端，可到制作记录查看并下载结果；重新选择该文件即可重新提交。\n\n"
                                        "最后一次查询失败：\n%2");
    QCOMPARE(m_reports->list.first().msg, note.arg(a.filePath, told));
    // The page takes it out of the poll; B's own eleventh gives it up.
    item_data given = a;
    given.state = jobstate::QueryTimedOut;
    poll({given, b});
    QCOMPARE(m_reports->list.size(), 2);
    QCOMPARE(m_reports->list.last().index, 1);
    QCOMPARE(m_reports->list.last().msg, note.arg(b.filePath, told));
}

// A file's name may hold what looks like a place for a number ("%2"); the
// note names the file as it is.
void tst_get_state::givenUpNoteKeepsThePathAsItIs()
{
    QCOMPARE(get_state::givenUpNote("/games/50%2off %1.apk", 11, "HTTP 503", "压缩记录"),
             QStringLiteral("文件 /games/50%2off %1.apk 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                            "任务仍在服务端，可到压缩记录查看并下载结果；重新选择该文件即可重新提交。\n\n"
                            "最后一次查询失败：\nHTTP 503"));
}

void tst_get_state::successRestartsTheCount()
{
    const item_data row = job("restart.apk", {{"outcome", "never"}});
    QVERIFY(m_service->setFault("sdktrial.php:getState", {{"status", 503}, {"times", 10}}));
    for (int i = 0; i < 11; ++i)
        poll({row}); // the eleventh is answered
    QVERIFY(m_reports->list.isEmpty());
    QVERIFY(m_service->setFault("sdktrial.php:getState", {{"status", 503}}));
    for (int i = 0; i < 10; ++i)
        poll({row});
    QVERIFY(m_reports->list.isEmpty());
    poll({row});
    QCOMPARE(m_reports->states(), QList<int> {jobstate::QueryTimedOut});
}

// The page may take the report of a row given up only after its poll timer
// sent another copy of the rows, in which the row is still being made. Once
// the service is back, that copy must not bring the row's job back to life:
// the user was told it ended, and choosing the file again is the new try.
void tst_get_state::aRowGivenUpIsNotAskedAgainFromAnOlderCopy()
{
    const item_data row = job("given-up.apk", {});
    QVERIFY(m_service->setFault("sdktrial.php:getState", {{"status", 503}, {"reply", ""}, {"times", 11}}));
    for (int i = 0; i < get_state::kQueryFailuresToGiveUp; ++i)
        poll({row});
    QCOMPARE(m_reports->states(), QList<int> {jobstate::QueryTimedOut});
    // The service answers again; the older copy asks nothing.
    poll({row});
    poll({row});
    QCOMPARE(stateQueries(), 11);
    QCOMPARE(m_reports->states(), QList<int> {jobstate::QueryTimedOut});

    // The page took it; the same file chosen again is a row of its own, and
    // is asked about, made and downloaded.
    item_data given = row;
    given.state = jobstate::QueryTimedOut;
    poll({given, row});
    QTRY_COMPARE(statesOf(1), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    QCOMPARE(statesOf(0), QList<int> {jobstate::QueryTimedOut});
    QCOMPARE(stateQueries(), 12);
}

void tst_get_state::compressionPagesGiveUpToo()
{
    // The compression pages' code for a job that cannot be asked about is
    // 21 as well: 0 would upload the package again.
    get_state poller(compress::stateMap(), m_service->url("sdkcomanunity.php"), QStringLiteral("压缩记录"),
                     compress::kPollIntervalMs);
    Reports reports;
    connect(&poller, &get_state::signal_get_state, &reports, &Reports::take);
    QVERIFY(m_service->setFault("sdkcomanunity.php:getState", {{"drop", true}}));
    item_data row;
    row.filePath = m_work->filePath("unity.apk");
    row.md5 = QString(32, 'a');
    row.state = jobstate::Compressing;
    for (int i = 0; i < get_state::kQueryFailuresToGiveUp; ++i)
        poller.slot_get_state({row});
    QCOMPARE(reports.states(), QList<int> {jobstate::QueryTimedOut});
    // A connection that ended in the middle of the answer is told as one,
    // and the job is found on the compression records.
    QCOMPARE(reports.list.first().msg,
             QStringLiteral("文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                            "任务仍在服务端，可到压缩记录查看并下载结果；重新选择该文件即可重新提交。\n\n"
                            "最后一次查询失败：\n"
                            "请求功能:\tGetState\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。\n\n"
                            "错误代码:\t2")
                 .arg(row.filePath));
    // A map without its own code gives 21 as well.
    get_state bare({{"making", jobstate::Compressing}}, m_service->url("sdkcomanunity.php"),
                   QStringLiteral("压缩记录"), compress::kPollIntervalMs);
    connect(&bare, &get_state::signal_get_state, &reports, &Reports::take);
    for (int i = 0; i < get_state::kQueryFailuresToGiveUp; ++i)
        bare.slot_get_state({row});
    QCOMPARE(reports.states().last(), int(jobstate::QueryTimedOut));
}

void tst_get_state::pollDuringAPollIsDropped()
{
    const item_data row = job("slow.apk", {{"outcome", "never"}});
    const item_data other = job("other.apk", {{"outcome", "never"}});
    const QVector<item_data> rows {row};
    HeldRequest query(*m_service, "sdktrial.php", "getState", 1);
    QVERIFY(query.isSet());
    // A second poll arrives while the first waits for its answer, which goes
    // once the poller has taken the second one.
    auto second = std::async(std::launch::async, [&] {
        const bool arrived = query.waitForArrival();
        if (arrived) {
            QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::QueuedConnection,
                                      Q_ARG(QVector<item_data>, rows));
            QMetaObject::invokeMethod(m_poller, [] {}, Qt::BlockingQueuedConnection);
        }
        query.release();
        return arrived;
    });
    poll(rows);
    QVERIFY(second.get());
    QCOMPARE(stateQueries(), 1);
    // Once the first poll is over, a further one goes out again. It asks about
    // another package first: the dropped poll kept for later would run before
    // it, or take its place.
    poll({other, row});
    QCOMPARE(stateQueries(), 3);
    QStringList asked;
    for (const QJsonObject& line : m_service->journal("sdktrial.php")) {
        if (line.value("action").toString() == "getState")
            asked << line.value("map").toObject().value("md5").toString();
    }
    QCOMPARE(asked, (QStringList {row.md5, other.md5, row.md5}));
}

QTEST_MAIN(tst_get_state)
#include "tst_get_state.moc"
