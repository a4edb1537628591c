// The job-state poller in its own thread against the stand-in's job engine,
// on the way of a job's result: its download with retries and the pauses
// between them, the MD5 check and the queries after a mismatch, the notes of
// a row that ends without its result, an earlier result kept until a new one
// is checked, a checked result kept under a name of its own that no later
// try touches, fetches of one result at once that keep apart, and rows that go
// on while another row's download pauses.

#include "GetStateFixture.h"

#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/RequestAttempts.h"
#include "support/RetryPauseWatch.h"
#include "support/SmallDisk.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <future>

using namespace getstate;

namespace {

// A pause between retries that no test waits for: only a stop ends it.
constexpr int kHeldPauseMs = 10 * kPatienceMs;

// Before any thread starts: a full disk is shown on a tmpfs of the program's own.
const bool g_ownMounts = SmallDisk::enterOwnMounts();

} // namespace

class tst_get_state_downloads : public QObject, protected GetStateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void downloadSucceedsOnItsFifthRetry();
    void downloadThatNeverSucceeds_data();
    void downloadThatNeverSucceeds();
    void checkedResultThatCannotTakeItsNameIsKept();
    void keptResultOutlivesTheNextTry_data();
    void keptResultOutlivesTheNextTry();
    void fetchesOfOneResultAtOnceKeepApart();
    void earlierResultStaysUntilANewOneIsChecked_data();
    void earlierResultStaysUntilANewOneIsChecked();
    void retriesArePausedAndRideOutAFault();
    void stopEndsAPauseBetweenRetries();
    void aPausingRowHoldsNoOtherRow();
    void pausesLastTheDefault_data();
    void pausesLastTheDefault();
    void announcedMd5InUpperCaseFails();
    void queriesAfterAMismatchArePaused();
    void mismatchThenALastingFailureLeavesNoFile();

private:
    // When each request for a job's result arrived (ms since the epoch).
    QList<qint64> resultRequestTimes() const;
    // Attempts to fetch the result of `row`'s job: nothing here drops a
    // connection, so each request the stand-in journalled is one.
    int resultAttempts(const item_data& row) const;
    // Polls `row`, whose result cannot take its name (a folder stands there),
    // until it ends; the file that the row's note says the result was kept as.
    QString keepACheckedResult(const item_data& row);
};

namespace {

// Matches `text` against `expected`, in which `%PART%` stands for the
// temporary file of a fetch of `result` (its name, a mark, ".part").
bool matchesWithPart(const QString& text, const QString& expected, const QString& result)
{
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace(QRegularExpression::escape(QStringLiteral("%PART%")),
                    QRegularExpression::escape(result) + QStringLiteral("\\.[0-9a-f]{8}\\.part"));
    return QRegularExpression('^' + pattern + '$').match(text).hasMatch();
}

} // namespace

QList<qint64> tst_get_state_downloads::resultRequestTimes() const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal("files")) {
        if (line.value("action").toString().startsWith("jobs/"))
            lines << line;
    }
    return requestattempts::arrivals(lines);
}

int tst_get_state_downloads::resultAttempts(const item_data& row) const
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

void tst_get_state_downloads::downloadSucceedsOnItsFifthRetry()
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
    QCOMPARE(none.toldCount(), 0);
}

void tst_get_state_downloads::downloadThatNeverSucceeds_data()
{
    QTest::addColumn<QString>("where");  // what stands where the result goes
    QTest::addColumn<int>("attempts");   // requests for the result
    QTest::addColumn<QString>("reason"); // %PART%: the fetch's temporary file
    // Waiting may mend the server: every retry is made.
    QTest::newRow("the server answers 503") << "" << 4 << "服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。";
    // Waiting mends nothing here: told at once, in Chinese, without a retry.
    QTest::newRow("a file where the folder should be") << "not a folder" << 0 << "无法写入文件 %PART%：路径中有一级不是文件夹";
    QTest::newRow("a folder without write permission") << "read-only folder" << 0 << "无法写入文件 %PART%：没有写入权限";
    QTest::newRow("a full disk") << "full disk" << 1 << "无法写入文件 %PART%：磁盘空间不足";
    // Nor an address the console does not open.
    QTest::newRow("a file: address") << "file address" << 0 << "下载地址不是 http 或 https 地址：file:///etc/hostname";
}

// A download that fails: the row's note names the file, the last failure and
// where the result is found. The poller itself shows no box (the page shows
// the note in its own).
void tst_get_state_downloads::downloadThatNeverSucceeds()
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
    const QString note = m_reports->list.last().msg;
    QVERIFY2(matchesWithPart(note, QStringLiteral("文件 %1 下载失败%2：%3\n\n请到制作记录进行下载").arg(result, tried, reason), result),
             qPrintable(note));
    QVERIFY(!QFile::exists(result));
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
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
void tst_get_state_downloads::checkedResultThatCannotTakeItsNameIsKept()
{
    item_data row = job(QStringLiteral("taken.apk"), {});
    const QString result = get_state::resultPath(row.filePath);
    QVERIFY(QDir().mkpath(result + "/inner"));
    ModalAnswerer none;
    none.close();
    poll({row});
    QTRY_COMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    QVERIFY(QFileInfo(result).isDir());
    // Beside the result, under a name of its own; the note names it.
    const QStringList beside = jobfixtures::filesBeside(result);
    QCOMPARE(beside.size(), 1);
    const QString kept = beside.first();
    // It opens as the package it is: the fetch's mark stands before its extension.
    QVERIFY2(QRegularExpression('^' + QRegularExpression::escape(result.chopped(4)) + "\\.[0-9a-f]{8}\\.apk$").match(kept).hasMatch(),
             qPrintable(kept));
    QCOMPARE(uploadedfiles::md5Of(kept), jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("result_md5").toString());
    QCOMPARE(m_reports->list.last().msg,
             QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2")
                 .arg(QDir::toNativeSeparators(result), QDir::toNativeSeparators(kept)));
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

QString tst_get_state_downloads::keepACheckedResult(const item_data& row)
{
    const QString result = get_state::resultPath(row.filePath);
    if (!QDir().mkpath(result + "/inner"))
        return QString();
    poll({row});
    if (!QTest::qWaitFor([this] { return m_reports->list.size() == 3; }, 2 * kPatienceMs)
        || m_reports->list.last().state != jobstate::DownloadFailed) {
        return QString();
    }
    const QStringList beside = jobfixtures::filesBeside(result);
    if (beside.size() != 1 || !m_reports->list.last().msg.endsWith("已下载的文件保留为 " + beside.first()))
        return QString();
    return beside.first();
}

void tst_get_state_downloads::keptResultOutlivesTheNextTry_data()
{
    QTest::addColumn<QString>("next"); // how the next try of the same package ends
    QTest::newRow("its download never matches") << "mismatch";
    QTest::newRow("it fails for good after a mismatch") << "lasting failure";
    QTest::newRow("the console closes while it pauses") << "closed";
}

// A checked result that could not take its name is kept under a name of
// its own, and the row's note names that file. The same package chosen
// again is a new row whose try neither writes to that file nor removes it,
// however it ends; its own files go.
void tst_get_state_downloads::keptResultOutlivesTheNextTry()
{
    QFETCH(QString, next);
    get_state::setDownloadLimitsForTesting(10000, 2, next == "closed" ? kHeldPauseMs : 20);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    item_data first = job(QStringLiteral("kept-%1.apk").arg(tag), {});
    const QString result = get_state::resultPath(first.filePath);
    ModalAnswerer none;
    none.close();
    const QString kept = keepACheckedResult(first);
    QVERIFY2(!kept.isEmpty(), qPrintable(m_reports->list.isEmpty() ? QString() : m_reports->list.last().msg));
    const QString resultMd5 = jobfixtures::job(*m_service, "sdktrial.php", first.md5).value("result_md5").toString();
    QCOMPARE(uploadedfiles::md5Of(kept), resultMd5);
    const QDateTime keptAt = QFileInfo(kept).lastModified();

    // The page has taken the row's end; the file chosen again is a new row.
    first.state = jobstate::DownloadFailed;
    item_data again = first;
    again.state = jobstate::Making;
    m_reports->list.clear();
    std::unique_ptr<RetryPauseWatch> pauses;
    std::atomic<bool> faultSet {false};
    if (next == "mismatch") {
        QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", first.md5, {{"smd5", "upper"}}));
    } else if (next == "lasting failure") {
        QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", first.md5, {{"smd5", "upper"}}));
        // Once the mismatched file waits, the service announces an address
        // the console does not open.
        const QJsonObject data {{"state", "3"}, {"download", "file:///etc/hostname"}, {"smd5", QString(32, 'a')}};
        const QJsonObject refused {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", data}}}};
        RetryPause::setLengthHookForTesting([this, &faultSet, refused](int) {
            if (!faultSet.exchange(true))
                m_service->setFault("sdktrial.php:getState", refused);
            return 20;
        });
    } else {
        QVERIFY(m_service->setFault("files:*", {{"status", 503}}));
        pauses = std::make_unique<RetryPauseWatch>();
    }
    const auto restore = qScopeGuard([] { RetryPause::setLengthHookForTesting({}); });
    poll({first, again});
    if (next == "closed") {
        QTRY_COMPARE(pauses->started(), 1);
        m_poller->stop();
        QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(statesOf(1), (QList<int> {jobstate::Made, jobstate::Downloading}));
    } else {
        QTRY_COMPARE(statesOf(1), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
        QVERIFY(!faultSet || m_reports->list.last().msg.contains("file:///etc/hostname"));
    }
    // The kept file is as it was; nothing else of either try is left.
    QVERIFY2(QFile::exists(kept), qPrintable("the kept result " + kept + " is gone"));
    QCOMPARE(uploadedfiles::md5Of(kept), resultMd5);
    QCOMPARE(QFileInfo(kept).lastModified(), keptAt);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList {kept});
    QVERIFY(QFileInfo(result).isDir());
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

// Two fetches of one result at once: a package changed and chosen again
// while the result of its first row is still on its way (here: its first
// download did not match, and its file waits while the state is asked
// again). The second row's result is fetched, checked and put in place
// without touching the first fetch's file; the first fetch, abandoned,
// removes only its own.
void tst_get_state_downloads::fetchesOfOneResultAtOnceKeepApart()
{
    get_state::setDownloadLimitsForTesting(10000, 2, kHeldPauseMs);
    RetryPauseWatch pauses;
    const item_data firstRow = job("changed.apk", {{"smd5", "upper"}});
    item_data secondRow = job("changed-then.apk", {});
    secondRow.filePath = firstRow.filePath;
    const QString result = get_state::resultPath(firstRow.filePath);
    ModalAnswerer none;
    none.close();

    poll({firstRow});
    QTRY_COMPARE(pauses.started(), 1);
    const QString firstMd5 = jobfixtures::job(*m_service, "sdktrial.php", firstRow.md5).value("result_md5").toString();
    const QStringList waiting = jobfixtures::filesBeside(result);
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(uploadedfiles::md5Of(waiting.first()), firstMd5);

    poll({firstRow, secondRow});
    QTRY_COMPARE(statesOf(1), (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::Downloaded}));
    const QString secondMd5 = jobfixtures::job(*m_service, "sdktrial.php", secondRow.md5).value("result_md5").toString();
    QVERIFY(firstMd5 != secondMd5);
    QCOMPARE(uploadedfiles::md5Of(result), secondMd5);
    QVERIFY2(QFile::exists(waiting.first()), "the first fetch's file was taken by the second");
    QCOMPARE(jobfixtures::filesBeside(result), waiting);
    QCOMPARE(uploadedfiles::md5Of(waiting.first()), firstMd5);
    QCOMPARE(statesOf(0), (QList<int> {jobstate::Made, jobstate::Downloading}));

    m_poller->stop();
    QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
    QTRY_COMPARE(jobfixtures::filesBeside(result), QStringList());
    QCOMPARE(uploadedfiles::md5Of(result), secondMd5);
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

void tst_get_state_downloads::earlierResultStaysUntilANewOneIsChecked_data()
{
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<int>("end");
    QTest::newRow("the download fails") << QJsonObject {{"download_failures", -1}} << int(jobstate::DownloadFailed);
    QTest::newRow("the MD5 never matches") << QJsonObject {{"smd5", "upper"}} << int(jobstate::DownloadFailed);
    QTest::newRow("the new result is checked") << QJsonObject {} << int(jobstate::Downloaded);
}

// The user's earlier result of the same package stays where it is while the
// new one is fetched and checked; only a checked new one replaces it.
void tst_get_state_downloads::earlierResultStaysUntilANewOneIsChecked()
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
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
}

// A fault that lasts a while: the retries wait between them instead of
// using themselves up within it, and the download comes through once the
// fault is over.
void tst_get_state_downloads::retriesArePausedAndRideOutAFault()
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
    QCOMPARE(none.toldCount(), 0);

    QCOMPARE(log.messages().filter("次重试下载成功"), QStringList {"*****第3次重试下载成功"});

    // The first attempt and retries 0 to 3, each a pause after the one
    // before: nothing drops a connection, so each request journalled is one.
    const QList<qint64> times = resultRequestTimes();
    QCOMPARE(times.size(), 5);
    QVERIFY2(requestattempts::paused(times, pauseMs) == 5, qPrintable(requestattempts::gaps(times)));
}

// The owner stops the poller while a download pauses before its next retry:
// the pause ends then, not when it would have, and nothing more is reported.
void tst_get_state_downloads::stopEndsAPauseBetweenRetries()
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
    QCOMPARE(none.toldCount(), 0);
}

// One row's download keeps failing and pauses before its next retry. The
// other rows are asked about, downloaded and checked meanwhile, and a later
// poll neither asks about the pausing row again nor fetches its result twice.
void tst_get_state_downloads::aPausingRowHoldsNoOtherRow()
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
    QCOMPARE(none.toldCount(), 0);
}

// The pauses that nothing shortens last 3000 ms: before each retry of a
// download and before each query after a download that is not the announced
// file.
void tst_get_state_downloads::pausesLastTheDefault_data()
{
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("download retry") << QJsonObject {{"download_failures", 1}} << int(jobstate::Downloaded)
                                    << QList<int> {3000};
    QTest::newRow("queries after a mismatch") << QJsonObject {{"smd5", "upper"}} << int(jobstate::DownloadFailed)
                                              << QList<int> {3000, 3000, 3000};
}

void tst_get_state_downloads::pausesLastTheDefault()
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

void tst_get_state_downloads::announcedMd5InUpperCaseFails()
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
    QCOMPARE(jobfixtures::filesBeside(m_work->filePath("download_upper.apk")), QStringList());
    // The row's note says so, and where the result is found.
    QCOMPARE(m_reports->list.last().msg,
             QStringLiteral("文件 %1 下载失败：下载的文件与服务端给出的 MD5 不一致（已重新查询 3 次，仍不一致）\n\n"
                            "请到制作记录进行下载")
                 .arg(m_work->filePath("download_upper.apk")));
}

// After a download whose MD5 is not the announced one, the state is asked
// again after a pause, never at once: while that pause runs no query goes out.
void tst_get_state_downloads::queriesAfterAMismatchArePaused()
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
    const QStringList waiting = jobfixtures::filesBeside(result);
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(uploadedfiles::md5Of(waiting.first()),
             jobfixtures::job(*m_service, "sdktrial.php", row.md5).value("result_md5").toString());
    // A stop ends the pause, and takes the unchecked file along; nothing
    // more is asked or reported.
    m_poller->stop();
    QTRY_COMPARE(RetryPause::pendingForTesting(), 0);
    QTRY_COMPARE(jobfixtures::filesBeside(result), QStringList());
    QVERIFY(!QFile::exists(result));
    QCoreApplication::processEvents();
    QCOMPARE(stateQueries(), 1);
    QCOMPARE(m_reports->states(), (QList<int> {jobstate::Made, jobstate::Downloading}));
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

// A result whose MD5 did not match waits beside the result while the state is asked
// again; when the next download cannot be made at all (here an address the
// console does not open), the row ends and that wrong file goes with it.
void tst_get_state_downloads::mismatchThenALastingFailureLeavesNoFile()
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
            keptWhenPaused = jobfixtures::filesBeside(result).size() == 1;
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
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
    QVERIFY(!QFile::exists(result));
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

QTEST_MAIN(tst_get_state_downloads)
#include "tst_get_state_downloads.moc"
