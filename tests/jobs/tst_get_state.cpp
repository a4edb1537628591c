// The job-state poller in its own thread against the stand-in's job engine:
// the reports of a job that is made, fails or cannot be asked about, the
// download of its result with retries and the MD5 check, the notes of a row
// that ends without its result, an earlier result kept until a new one is
// checked, rows that go on while another row's download pauses, and polls
// that arrive while one runs.

#include "foundation/LoginValues.h"
#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/item_data.h"
#include "jobs/TrialScript.h"
#include "jobs/compression/compress.h"
#include "jobs/get_state.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/JobFixtures.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/RequestAttempts.h"
#include "support/RetryPauseWatch.h"
#include "support/SignedIn.h"
#include "support/SmallDisk.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "support/UploadedFiles.h"
#include "support/WorkerEnd.h"
#include "support/ZipFixtures.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

// A pause between retries that no test waits for: only a stop ends it.
constexpr int kHeldPauseMs = 10 * kPatienceMs;

// Before any thread starts: a full disk is shown on a tmpfs of the program's own.
const bool g_ownMounts = SmallDisk::enterOwnMounts();

struct Report {
    int index;
    int state;
    QString msg;
};

// Collects the poller's reports in the test's thread, as a page does.
class Reports : public QObject
{
    Q_OBJECT
public:
    QList<Report> list;
    QList<int> states() const
    {
        QList<int> codes;
        for (const Report& report : list)
            codes << report.state;
        return codes;
    }
    QList<int> statesOf(int index) const
    {
        QList<int> codes;
        for (const Report& report : list) {
            if (report.index == index)
                codes << report.state;
        }
        return codes;
    }
public slots:
    void take(int index, int state, QString msg) { list.append({index, state, msg}); }
};

} // namespace

class tst_get_state : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void madeJobIsDownloadedAndChecked();
    void failedJobReportsItsNote();
    void unreadableRepliesReportNothing_data();
    void unreadableRepliesReportNothing();
    void stateAsNumberCounts();
    void emptyDownloadStaysMadeAndIsNotAskedAgain();
    void queryFailuresCountPerRow_data();
    void queryFailuresCountPerRow();
    void successRestartsTheCount();
    void aRowGivenUpIsNotAskedAgainFromAnOlderCopy();
    void compressionPagesGiveUpToo();
    void downloadSucceedsOnItsFifthRetry();
    void downloadThatNeverSucceeds_data();
    void downloadThatNeverSucceeds();
    void checkedResultThatCannotTakeItsNameIsKept();
    void earlierResultStaysUntilANewOneIsChecked_data();
    void earlierResultStaysUntilANewOneIsChecked();
    void retriesArePausedAndRideOutAFault();
    void stopEndsAPauseBetweenRetries();
    void aPausingRowHoldsNoOtherRow();
    void pausesLastTheDefault_data();
    void pausesLastTheDefault();
    void announcedMd5InUpperCaseFails();
    void queriesAfterAMismatchArePaused();
    void pollDuringAPollIsDropped();
    void mismatchThenALastingFailureLeavesNoFile();

private:
    // A package of its own with a job on the stand-in, planned as given.
    item_data job(const QString& name, const QJsonObject& plan);
    void poll(const QVector<item_data>& rows);
    int stateQueries() const;
    // When each request for a job's result arrived (ms since the epoch).
    QList<qint64> resultRequestTimes() const;
    // Attempts to fetch the result of `row`'s job: nothing here drops a
    // connection, so each request the stand-in journalled is one.
    int resultAttempts(const item_data& row) const;
    // The states reported for the row at `index`, in order.
    QList<int> statesOf(int index) const;

    // Root too meets a folder's mode, in every thread the tests start.
    std::unique_ptr<FileModesObeyed> m_fileModes;
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_apk;
    std::unique_ptr<QThread> m_thread;
    get_state* m_poller = nullptr;
    std::unique_ptr<Reports> m_reports;
};

void tst_get_state::initTestCase()
{
    m_fileModes = std::make_unique<FileModesObeyed>();
    QVERIFY(m_fileModes->isActive());
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    m_apk = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_apk, "80001", "sec", {{"big.bin", 200000}, {"small.bin", 5000}}, &error),
             qPrintable(error));
    // Every job ends at its first state query unless a test plans otherwise.
    QVERIFY(jobfixtures::plan(*m_service, "*", "*", {{"queries", 0}}));
}

void tst_get_state::init()
{
    m_thread = std::make_unique<QThread>();
    m_poller = new get_state(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"), QStringLiteral("制作记录"));
    m_poller->moveToThread(m_thread.get());
    // As a page lets it go: in its own thread, once that thread has ended.
    connect(m_thread.get(), &QThread::finished, m_poller, &QObject::deleteLater);
    m_thread->start();
    m_reports = std::make_unique<Reports>();
    connect(m_poller, &get_state::signal_get_state, m_reports.get(), &Reports::take);
    get_state::setDownloadLimitsForTesting(10000, 100, 20);
    m_service->clearJournal();
}

void tst_get_state::cleanup()
{
    // A pass that a failed check left under way ends with the thread; a
    // download or pause under way is abandoned.
    m_poller->stop();
    WorkerEnd end(m_poller);
    m_poller = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    m_reports.reset();
    get_state::setDownloadLimitsForTesting(0, -1, -1);
    m_service->clearFaults();
}

void tst_get_state::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
    m_fileModes.reset();
}

item_data tst_get_state::job(const QString& name, const QJsonObject& plan)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    item_data row;
    if (!QFile::copy(m_apk, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return row;
    const QString fileid = jobfixtures::registerUpload(*m_service, path, "1");
    row.filePath = path;
    row.chid = "80001";
    row.md5 = uploadedfiles::md5Of(path);
    row.size = QFileInfo(path).size();
    row.state = jobstate::Making;
    if (!plan.isEmpty())
        jobfixtures::plan(*m_service, "sdktrial.php", row.md5, plan);
    TrialScript::saveTrial("80001", fileid).post(m_service->url("sdktrial.php"));
    m_service->clearJournal();
    return row;
}

void tst_get_state::poll(const QVector<item_data>& rows)
{
    QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::BlockingQueuedConnection,
                              Q_ARG(QVector<item_data>, rows));
    QCoreApplication::processEvents();
}

int tst_get_state::stateQueries() const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal("sdktrial.php"))
        count += line.value("action").toString() == "getState";
    return count;
}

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
    QVERIFY(!QFile::exists(result + ".part"));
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
    get_state poller(compress::stateMap(), m_service->url("sdkcomanunity.php"), QStringLiteral("压缩记录"));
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
                   QStringLiteral("压缩记录"));
    connect(&bare, &get_state::signal_get_state, &reports, &Reports::take);
    for (int i = 0; i < get_state::kQueryFailuresToGiveUp; ++i)
        bare.slot_get_state({row});
    QCOMPARE(reports.states().last(), int(jobstate::QueryTimedOut));
}

void tst_get_state::downloadSucceedsOnItsFifthRetry()
{
    // The first attempt and retries 0 to 3 fail, retry 4 gets it.
    const item_data row = job("retry.apk", {{"download_failures", 5}});
    LogCapture log;
    ModalAnswerer none;
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    // Retries numbered from 0, the success line naming the last: 0 to 4.
    const QStringList lines = log.messages().filter("重试下载");
    QVERIFY2(lines.size() == 6, qPrintable(lines.join(',')));
    const int last = lines.size() - 2;
    for (int retry = 0; retry <= last; ++retry)
        QCOMPARE(lines.at(retry), QStringLiteral("*****重试下载%1次").arg(retry));
    QCOMPARE(lines.last(), QStringLiteral("*****第%1次重试下载成功").arg(last));
    QCOMPARE(none.answeredCount(), 0);
}

void tst_get_state::downloadThatNeverSucceeds_data()
{
    QTest::addColumn<QString>("where");  // what stands where the result goes
    QTest::addColumn<int>("attempts");   // requests for the result
    QTest::addColumn<QString>("reason"); // %1: the temporary file
    // Waiting may mend the server: every retry is made.
    QTest::newRow("the server answers 503") << "" << 4 << "服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。";
    // Waiting mends nothing here: told at once, in Chinese, without a retry.
    QTest::newRow("a file where the folder should be") << "not a folder" << 0 << "无法写入文件 %1：路径中有一级不是文件夹";
    QTest::newRow("a folder without write permission") << "read-only folder" << 0 << "无法写入文件 %1：没有写入权限";
    QTest::newRow("a full disk") << "full disk" << 1 << "无法写入文件 %1：磁盘空间不足";
    // Nor an address the console does not open.
    QTest::newRow("a file: address") << "file address" << 0 << "下载地址不是 http 或 https 地址：file:///etc/hostname";
}

// A download that fails: the row's note names the file, the last failure and
// where the result is found. The poller itself shows no box (the page shows
// the note in its own).
void tst_get_state::downloadThatNeverSucceeds()
{
    QFETCH(QString, where);
    QFETCH(int, attempts);
    QFETCH(QString, reason);
    get_state::setDownloadLimitsForTesting(10000, 3, 20);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    item_data row = job(QStringLiteral("never-%1.apk").arg(tag), {{"download_failures", where.isEmpty() ? -1 : 0}});
    std::unique_ptr<SmallDisk> disk;
    const QString folder = m_work->filePath("in-" + tag);
    if (where == "not a folder") {
        QVERIFY(m_work->writeFile("in-" + tag, "a file, no folder\n"));
    } else if (where == "read-only folder") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    } else if (where == "file address") {
        const QJsonObject data {{"state", "3"}, {"download", "file:///etc/hostname"}, {"smd5", QString(32, 'a')}};
        QVERIFY(m_service->setFault("sdktrial.php:getState", {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", data}}}}));
    } else if (where == "full disk") {
        disk = std::make_unique<SmallDisk>(folder, 64 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
        QVERIFY(disk->fillUp());
    }
    if (!where.isEmpty() && where != "file address")
        row.filePath = folder + "/" + QFileInfo(row.filePath).fileName();
    const QString result = get_state::resultPath(row.filePath);
    LogCapture log;
    ModalAnswerer none;
    none.close();
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    // The file, the last failure as it was, and where the result is found.
    const QString tried = attempts > 1 ? QStringLiteral("（已重试 %1 次）").arg(attempts - 1) : QString();
    QCOMPARE(m_reports->list.last().msg, QStringLiteral("文件 %1 下载失败%2：%3\n\n请到制作记录进行下载")
                                             .arg(result, tried,
                                                  reason.contains("%1") ? reason.arg(result + ".part") : reason));
    QVERIFY(!QFile::exists(result));
    QVERIFY(!QFile::exists(result + ".part"));
    // The first attempt and its retries: one line for each retry and one for
    // giving up. Nothing here drops a connection, so each request the
    // stand-in journalled is one attempt.
    QCOMPARE(log.messages().filter("重试下载").size(), attempts > 1 ? attempts : 0);
    QCOMPARE(log.contains("******重试下载超过100次"), attempts > 1);
    QCOMPARE(resultAttempts(row), attempts);
    // No box of the poller's own, now or waiting to be shown.
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
    if (where == "read-only folder")
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Something under the result's name that cannot go (a folder here; on
// Windows a file open in another program): the checked download is not thrown
// away, and the row's note says why and where it is.
void tst_get_state::checkedResultThatCannotTakeItsNameIsKept()
{
    item_data row = job(QStringLiteral("taken.apk"), {});
    const QString result = get_state::resultPath(row.filePath);
    QVERIFY(QDir().mkpath(result + "/inner"));
    ModalAnswerer none;
    none.close();
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    QVERIFY(QFileInfo(result).isDir());
    const QString kept = result + ".part";
    QCOMPARE(uploadedfiles::md5Of(kept), jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("result_md5").toString());
    QCOMPARE(m_reports->list.last().msg,
             QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2")
                 .arg(QDir::toNativeSeparators(result), QDir::toNativeSeparators(kept)));
    showHandedOverBoxes();
    QCOMPARE(none.answeredCount(), 0);
}

void tst_get_state::earlierResultStaysUntilANewOneIsChecked_data()
{
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<int>("end");
    QTest::newRow("the download fails") << QJsonObject {{"download_failures", -1}} << int(jobstate::DownloadFailed);
    QTest::newRow("the MD5 never matches") << QJsonObject {{"smd5", "upper"}} << int(jobstate::DownloadFailed);
    QTest::newRow("the new result is checked") << QJsonObject {} << int(jobstate::Downloaded);
}

// The user's earlier result of the same package stays where it is while the
// new one is fetched and checked; only a checked new one replaces it.
void tst_get_state::earlierResultStaysUntilANewOneIsChecked()
{
    QFETCH(QJsonObject, plan);
    QFETCH(int, end);
    get_state::setDownloadLimitsForTesting(10000, 1, 20);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const item_data row = job(QStringLiteral("earlier-%1.apk").arg(tag), plan);
    const QString result = get_state::resultPath(row.filePath);
    const QByteArray earlier("the result the user downloaded last time");
    QVERIFY(m_work->writeFile(QFileInfo(result).fileName(), earlier));

    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, end}));
    QFile file(result);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (end == jobstate::Downloaded) {
        QCOMPARE(uploadedfiles::md5Of(result),
                 jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("result_md5").toString());
    } else {
        QCOMPARE(file.readAll(), earlier);
    }
    QVERIFY(!QFile::exists(result + ".part"));
}

QList<qint64> tst_get_state::resultRequestTimes() const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal("files")) {
        if (line.value("action").toString().startsWith("jobs/"))
            lines << line;
    }
    return requestattempts::arrivals(lines);
}

int tst_get_state::resultAttempts(const item_data& row) const
{
    const QString prefix =
        QStringLiteral("jobs/%1/").arg(jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("id").toVariant().toString());
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal("files")) {
        if (line.value("action").toString().startsWith(prefix))
            lines << line;
    }
    return lines.size();
}

QList<int> tst_get_state::statesOf(int index) const
{
    return m_reports->statesOf(index);
}

// A fault that lasts a while: the retries wait between them instead of
// using themselves up within it, and the download comes through once the
// fault is over.
void tst_get_state::retriesArePausedAndRideOutAFault()
{
    constexpr int pauseMs = 150;
    get_state::setDownloadLimitsForTesting(10000, 100, pauseMs);
    // The first attempt and retries 0 to 2 fail, retry 3 gets it.
    const item_data row = job("fault.apk", {{"download_failures", 4}});
    LogCapture log;
    ModalAnswerer none;
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    QVERIFY(QFile::exists(get_state::resultPath(row.filePath)));
    QCOMPARE(none.answeredCount(), 0);

    QCOMPARE(log.messages().filter("次重试下载成功"), QStringList {"*****第3次重试下载成功"});

    // The first attempt and retries 0 to 3, each a pause after the one
    // before: nothing drops a connection, so each request journalled is one.
    const QList<qint64> times = resultRequestTimes();
    QCOMPARE(times.size(), 5);
    QVERIFY2(requestattempts::paused(times, pauseMs) == 5, qPrintable(requestattempts::gaps(times)));
}

// The owner stops the poller while a download pauses before its next retry:
// the pause ends then, not when it would have, and nothing more is reported.
void tst_get_state::stopEndsAPauseBetweenRetries()
{
    get_state::setDownloadLimitsForTesting(10000, 100, kHeldPauseMs);
    RetryPauseWatch pauses;
    const item_data row = job("stopped.apk", {{"download_failures", -1}});
    ModalAnswerer none;
    auto polled = std::async(std::launch::async, [this, row] {
        QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::BlockingQueuedConnection,
                                  Q_ARG(QVector<item_data>, QVector<item_data> {row}));
    });
    // The first attempt failed and the pause before the first retry began:
    // every request of that attempt has arrived.
    QTRY_COMPARE(pauses.started(), 1);
    QCOMPARE(pauses.lengths(), QList<int> {kHeldPauseMs});
    const QList<qint64> firstAttempt = resultRequestTimes();
    QCOMPARE(firstAttempt.size(), 1);
    m_poller->stop();
    QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
    QVERIFY(polled.wait_for(std::chrono::milliseconds(kPatienceMs)) == std::future_status::ready);
    QCoreApplication::processEvents();
    // One attempt, no retry, no notice: the download was abandoned.
    QCOMPARE(resultRequestTimes(), firstAttempt);
    QCOMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading}));
    showHandedOverBoxes();
    QCOMPARE(none.answeredCount(), 0);
}

// One row's download keeps failing and pauses before its next retry. The
// other rows are asked about, downloaded and checked meanwhile, and a later
// poll neither asks about the pausing row again nor fetches its result twice.
void tst_get_state::aPausingRowHoldsNoOtherRow()
{
    get_state::setDownloadLimitsForTesting(10000, 100, kHeldPauseMs);
    RetryPauseWatch pauses;
    const item_data stuck = job("stuck.apk", {{"download_failures", -1}});
    const item_data done = job("done.apk", {});
    ModalAnswerer none;
    // Sent as a page sends it: nothing waits for the poll.
    QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::QueuedConnection,
                              Q_ARG(QVector<item_data>, (QVector<item_data> {stuck, done})));
    QTRY_COMPARE(statesOf(1), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    QCOMPARE(uploadedfiles::md5Of(get_state::resultPath(done.filePath)),
             jobfixtures::job(*m_service, "sdktrial.php", done.md5).value("result_md5").toString());
    // All that while the stuck row's first pause ran.
    QCOMPARE(pauses.started(), 1);
    QCOMPARE(RetryPause::pendingForTesting(), 1);
    QCOMPARE(resultAttempts(stuck), 1);
    QCOMPARE(statesOf(0), (QList<int> {jobstate::Made, jobstate::Downloading}));

    // A copy of the rows taken before the page had the stuck row's reports
    // still shows it being made: only the other row is asked about, and no
    // second download of the stuck row's result starts.
    const item_data later = job("later.apk", {{"outcome", "never"}}); // a fresh journal
    poll({stuck, later});
    QStringList asked;
    for (const QJsonObject& line : m_service->journal("sdktrial.php")) {
        if (line.value("action").toString() == "getState")
            asked << line.value("map").toObject().value("md5").toString();
    }
    QCOMPARE(asked, QStringList {later.md5});
    QCOMPARE(resultAttempts(stuck), 0);
    QCOMPARE(pauses.started(), 1);

    // The owner stops the poller: the pause ends, and the row hears no more.
    m_poller->stop();
    QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(statesOf(0), (QList<int> {jobstate::Made, jobstate::Downloading}));
    QCOMPARE(resultAttempts(stuck), 0);
    showHandedOverBoxes();
    QCOMPARE(none.answeredCount(), 0);
}

// The pauses that nothing shortens last 3000 ms: before each retry of a
// download and before each query after a download that is not the announced
// file.
void tst_get_state::pausesLastTheDefault_data()
{
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("download retry") << QJsonObject {{"download_failures", 1}} << int(jobstate::Downloaded)
                                    << QList<int> {3000};
    QTest::newRow("queries after a mismatch") << QJsonObject {{"smd5", "upper"}} << int(jobstate::DownloadFailed)
                                              << QList<int> {3000, 3000, 3000};
}

void tst_get_state::pausesLastTheDefault()
{
    QFETCH(QJsonObject, plan);
    QFETCH(int, end);
    QFETCH(QList<int>, lengths);
    // Only the pause is left as it is; the watch ends each at once.
    get_state::setDownloadLimitsForTesting(10000, 100, -1);
    RetryPauseWatch pauses(RetryPauseWatch::kAtOnce);
    const item_data row = job(QStringLiteral("default-%1.apk").arg(QTest::currentDataTag()).replace(' ', '-'), plan);
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, end}));
    QCOMPARE(pauses.lengths(), lengths);
}

void tst_get_state::announcedMd5InUpperCaseFails()
{
    RetryPauseWatch pauses;
    const item_data row = job("upper.apk", {{"smd5", "upper"}});
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    // The first query and three more after the mismatch, each download judged
    // alone, each query after a pause.
    QCOMPARE(stateQueries(), 4);
    QCOMPARE(pauses.lengths(), (QList<int> {20, 20, 20}));
    // What is not the announced file is not left, under the result's name or another.
    QVERIFY(!QFile::exists(m_work->filePath("download_upper.apk")));
    QVERIFY(!QFile::exists(m_work->filePath("download_upper.apk.part")));
    // The row's note says so, and where the result is found.
    QCOMPARE(m_reports->list.last().msg,
             QStringLiteral("文件 %1 下载失败：下载的文件与服务端给出的 MD5 不一致（已重新查询 3 次，仍不一致）\n\n"
                            "请到制作记录进行下载")
                 .arg(m_work->filePath("download_upper.apk")));
}

// After a download whose MD5 is not the announced one, the state is asked
// again after a pause, never at once: while that pause runs no query goes out.
void tst_get_state::queriesAfterAMismatchArePaused()
{
    get_state::setDownloadLimitsForTesting(10000, 100, kHeldPauseMs);
    RetryPauseWatch pauses;
    const item_data row = job("mismatch.apk", {{"smd5", "upper"}});
    ModalAnswerer none;
    QMetaObject::invokeMethod(m_poller, "slot_get_state", Qt::QueuedConnection,
                              Q_ARG(QVector<item_data>, QVector<item_data> {row}));
    // The download came whole, was not the announced file, and the pause
    // before the next query began: only the first query has gone out.
    QTRY_COMPARE(pauses.started(), 1);
    QCOMPARE(pauses.lengths(), QList<int> {kHeldPauseMs});
    QCOMPARE(stateQueries(), 1);
    QCOMPARE(resultAttempts(row), 1);
    // Meanwhile the wrong file is kept apart from the result's name.
    const QString result = m_work->filePath("download_mismatch.apk");
    QVERIFY(!QFile::exists(result));
    QCOMPARE(uploadedfiles::md5Of(result + ".part"),
             jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("result_md5").toString());
    // A stop ends the pause, and takes the unchecked file along; nothing
    // more is asked or reported.
    m_poller->stop();
    QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
    QTRY_VERIFY(!QFile::exists(result + ".part"));
    QVERIFY(!QFile::exists(result));
    QCoreApplication::processEvents();
    QCOMPARE(stateQueries(), 1);
    QCOMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading}));
    showHandedOverBoxes();
    QCOMPARE(none.answeredCount(), 0);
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

// A result whose MD5 did not match waits as ".part" while the state is asked
// again; when the next download cannot be made at all (here an address the
// console does not open), the row ends and that wrong file goes with it.
void tst_get_state::mismatchThenALastingFailureLeavesNoFile()
{
    const item_data row = job("mismatch-then-refused.apk", {{"smd5", "upper"}});
    const QString result = get_state::resultPath(row.filePath);
    // The pause after the mismatch begins once the wrong file is kept: from
    // then on the service announces an address the console does not open.
    const QJsonObject data {{"state", "3"}, {"download", "file:///etc/hostname"}, {"smd5", QString(32, 'a')}};
    const QJsonObject refused {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", data}}}};
    std::atomic<bool> keptWhenPaused {false};
    std::atomic<bool> faultSet {false};
    RetryPause::setLengthHookForTesting([&](int) {
        if (!faultSet.exchange(true)) {
            keptWhenPaused = QFile::exists(result + ".part");
            m_service->setFault("sdktrial.php:getState", refused);
        }
        return 20;
    });
    const auto restore = qScopeGuard([] { RetryPause::setLengthHookForTesting({}); });
    ModalAnswerer none;
    none.close();
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    QVERIFY(keptWhenPaused);
    QVERIFY2(m_reports->list.last().msg.contains("file:///etc/hostname"), qPrintable(m_reports->list.last().msg));
    QVERIFY(!QFile::exists(result + ".part"));
    QVERIFY(!QFile::exists(result));
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

QTEST_MAIN(tst_get_state)
#include "tst_get_state.moc"
