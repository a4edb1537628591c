// The linkage poller against the stand-in: which rows it asks about, how a
// reply's state fields become row reports (named by row id), a copy that
// arrives during a pass, and the result downloads: once per target, checked
// by the announced MD5 or as a zip, an earlier result kept until a new one is
// checked and a failure told with where the result is, a checked result that
// cannot take its name kept under a name of its own, a failure that says
// what stands under the result's name, two downloads of one result at once
// that keep apart, a newer result waiting until the older
// download of the same target ended, attempts a pause apart (3000 ms unless
// shortened) that a stop ends; a row whose job the service does not know (any
// more) is reported waiting.

#include "foundation/ServerUrls.h"
#include "jobs/TrialScript.h"
#include "jobs/get_state.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/batchupload.h"
#include "jobs/linkage/child_thread.h"
#include "jobs/linkage/download_thread.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/JobFixtures.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
#include "support/RequestAttempts.h"
#include "support/RetryPauseWatch.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<child_thread::Report>)

namespace {

const QString kSecid = QStringLiteral("sec-test");

lingk_item_data pollRow(int id, int state, const QString& action, const QString& md5, const QString& path)
{
    lingk_item_data row;
    row.rowId = id;
    row.state = state;
    row.action = action;
    row.chid = QStringLiteral("80001");
    row.md5 = md5;
    row.filePath = path;
    row.fileName = QFileInfo(path).fileName();
    return row;
}

QJsonObject canned(const QJsonObject& data)
{
    return {{"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}}}};
}

} // namespace

class tst_child_thread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void decodeState_data();
    void decodeState();
    void onlyRunningRowsAreAsked();
    void aCopyDuringAPassIsDropped();
    void resultIsDownloadedOncePerTarget();
    void earlierResultStaysUntilANewOneIsChecked_data();
    void earlierResultStaysUntilANewOneIsChecked();
    void checkedResultThatCannotTakeItsNameIsKept();
    void failedDownloadSaysWhatStandsUnderTheResultsName_data();
    void failedDownloadSaysWhatStandsUnderTheResultsName();
    void downloadsOfOneResultAtOnceKeepApart();
    void attemptsArePausedAndRideOutAFault();
    void stopEndsAPauseBetweenAttempts();
    void attemptsPauseForTheDefault();
    void lastingFailureEndsAtOnce_data();
    void lastingFailureEndsAtOnce();
    void resultWithoutMd5IsTestedAsZip_data();
    void resultWithoutMd5IsTestedAsZip();
    void newerResultWaitsForTheDownloadOfItsTarget();
    void rowTheServiceNoLongerFollowsWaitsAgain_data();
    void rowTheServiceNoLongerFollowsWaitsAgain();
    void onlyFailuresInARowGiveARowUp();

private:
    // A package with a small-package job on the stand-in; its MD5.
    QString packageWithJob(const QString& name, const QJsonObject& plan = {});
    QString fileUrl(const QString& relative, const QByteArray& bytes);
    // The bytes of a package of its own, different from every other's.
    QByteArray packageBytes(const QString& name);
    int journalCount(const QString& script, const QString& action = QString()) const;
    // When each request for a result arrived (ms since the epoch), in order.
    QList<qint64> resultRequestTimes() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
};

void tst_child_thread::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", kSecid, {{"big.bin", 300000}, {"small.bin", 2000}}, &error),
             qPrintable(error));
    download_thread::setLimitsForTesting(10000, 2, 20);
}

// The decoding needs no service.
static bool needsService()
{
    return qstrcmp(QTest::currentTestFunction(), "decodeState") != 0;
}

void tst_child_thread::init()
{
    if (!needsService())
        return;
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", kSecid}}));
    m_service->clearJournal();
}

void tst_child_thread::cleanup()
{
    if (!needsService())
        return;
    m_service->clearFaults();
    jobfixtures::plan(*m_service, "*", "*", {});
}

void tst_child_thread::cleanupTestCase()
{
    download_thread::setLimitsForTesting(0, 0, -1);
    m_service.reset();
    m_work.reset();
}

QString tst_child_thread::packageWithJob(const QString& name, const QJsonObject& plan)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    const QString md5 = uploadedfiles::md5Of(path);
    jobfixtures::plan(*m_service, "sdktrial.php", md5, plan);
    const QString fid = jobfixtures::registerUpload(*m_service, path, "1");
    const JobRequest save = TrialScript::saveTrialChained("80001", fid, QString());
    if (save.post(g_urlSdkTrial).errorCode != 0)
        return QString();
    return md5;
}

QString tst_child_thread::fileUrl(const QString& relative, const QByteArray& bytes)
{
    const QString path = m_service->statePath() + "/files/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return m_service->url("files/" + relative);
}

int tst_child_thread::journalCount(const QString& script, const QString& action) const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal(script)) {
        if (action.isEmpty() || line.value("action").toString() == action)
            ++count;
    }
    return count;
}

void tst_child_thread::decodeState_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("rowOption");
    QTest::addColumn<QList<child_thread::Report>>("reports");
    using R = QList<child_thread::Report>;

    QTest::newRow("small package made, hardening runs")
        << QJsonObject {{"state", "3"}, {"apkstate", "1"}, {"chanstate", "0"}, {"option", "1"}} << "1"
        << R {{9, ""}, {5, ""}};
    QTest::newRow("small package failed, whatever follows")
        << QJsonObject {{"state", "2"}, {"apkstate", "3"}, {"chanstate", "3"}, {"note", "资源目录为空"}} << ""
        << R {{10, "资源目录为空"}};
    QTest::newRow("small package running") << QJsonObject {{"state", "1"}, {"apkstate", "3"}} << "" << R {{8, ""}};
    QTest::newRow("state as a number") << QJsonObject {{"state", 3}} << "" << R {{9, ""}};
    QTest::newRow("another chain than the row's")
        << QJsonObject {{"state", "3"}, {"chanstate", "1"}, {"option", "1"}} << "2" << R {{9, ""}, {12, ""}};
    QTest::newRow("another chain, both steps asked, one done")
        << QJsonObject {{"state", "3"}, {"apkstate", "0"}, {"chanstate", "1"}, {"option", "2"}} << "1+2"
        << R {{9, ""}};
    QTest::newRow("hardening failed") << QJsonObject {{"apkstate", "2"}, {"note", "加固失败"}} << ""
                                      << R {{7, "加固失败"}};
    QTest::newRow("hardening done, hot update running")
        << QJsonObject {{"apkstate", "3"}, {"chanstate", "1"}, {"option", "2"}} << "2" << R {{6, ""}, {13, ""}};
    QTest::newRow("hot update done") << QJsonObject {{"apkstate", 3}, {"chanstate", 3}, {"option", "2"}} << "2"
                                     << R {{6, ""}, {11, ""}};
    QTest::newRow("hot update failed") << QJsonObject {{"chanstate", "2"}, {"note", "热更失败"}} << ""
                                       << R {{12, "热更失败"}};
    QTest::newRow("odd values") << QJsonObject {{"state", "9"}, {"apkstate", 3.5}, {"chanstate", true}} << ""
                                << R {};
    QTest::newRow("no data") << QJsonObject {} << "" << R {};
}

void tst_child_thread::decodeState()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, rowOption);
    QFETCH(QList<child_thread::Report>, reports);
    const QList<child_thread::Report> decoded = child_thread::decodeState(data, rowOption);
    QCOMPARE(decoded.size(), reports.size());
    for (int i = 0; i < reports.size(); ++i) {
        QCOMPARE(decoded.at(i).flag, reports.at(i).flag);
        QCOMPARE(decoded.at(i).text, reports.at(i).text);
    }
}

void tst_child_thread::onlyRunningRowsAreAsked()
{
    QVERIFY(m_service->setFault("sdktrial.php:getState", canned({{"state", "1"}})));
    QVERIFY(m_service->setFault("sdkfasten.php:getState", canned({{"apkstate", "2"}, {"note", "签名缺失"}})));
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    QVector<lingk_item_data> rows;
    int id = 100;
    for (int state : {0, 1, 2, 4, 7, 10, 11, 12, 15})
        rows << pollRow(++id, state, "saveTrial", md5, "/games/quiet.apk");
    lingk_item_data done = pollRow(++id, 5, "saveTrial", md5, "/games/done.apk");
    done.done = 1;
    rows << done;
    rows << pollRow(201, 16, "saveTrial", md5, "/games/trial.apk");
    rows << pollRow(202, 5, "saveFasten", md5, "/games/fasten.apk");
    rows << pollRow(203, 3, "batchUpload", md5, "/games/热更.apk");

    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy reports(&poller, &child_thread::signal_send_data);
    QSignalSpy logs(&poller, &child_thread::signal_send_log);
    poller.slot_getstate(rows);

    QCOMPARE(journalCount("sdktrial.php", "getState"), 1);
    QCOMPARE(journalCount("sdkfasten.php", "getState"), 1);
    QCOMPARE(m_service->journal("sdkfasten.php").last().value("map").toObject().value("tool").toString(), "1");
    QCOMPARE(reports.count(), 2);
    QCOMPARE(reports.at(0), (QList<QVariant> {201, 8, QString()}));
    QCOMPARE(reports.at(1), (QList<QVariant> {202, 7, QStringLiteral("签名缺失")}));
    QCOMPARE(logs.count(), 3);
    QVERIFY(logs.at(0).at(0).toByteArray().startsWith("/games/trial.apk\r\n{"));
    QCOMPARE(logs.at(2).at(0).toByteArray(), QByteArray("/games/??.apk\r\n"));
}

void tst_child_thread::aCopyDuringAPassIsDropped()
{
    HeldRequest query(*m_service, "sdktrial.php", "getState");
    QVERIFY(query.isSet());
    const QVector<lingk_item_data> rows {pollRow(1, 8, "saveTrial", "0123456789abcdef0123456789abcdef", "/g/a.apk")};
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy logs(&poller, &child_thread::signal_send_log);
    // Delivered while the first pass waits for its reply.
    bool delivered = false;
    query.whenArrived([&] {
        poller.slot_getstate(rows);
        delivered = true;
    });
    poller.slot_getstate(rows);
    QVERIFY(delivered);
    QCOMPARE(journalCount("sdktrial.php", "getState"), 1);
    QCOMPARE(logs.count(), 1);

    // The next copy comes through the event loop, as the page's do, and is
    // of another row: a dropped copy kept for later would run before it, or
    // take its place.
    const QVector<lingk_item_data> next {pollRow(2, 8, "saveTrial", "fedcba9876543210fedcba9876543210", "/g/b.apk")};
    bool nextPassOver = false;
    QMetaObject::invokeMethod(
        &poller, [&] {
            poller.slot_getstate(next);
            nextPassOver = true;
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(nextPassOver);
    QCOMPARE(journalCount("sdktrial.php", "getState"), 2);
    QCOMPARE(logs.count(), 2);
    QVERIFY(logs.at(1).at(0).toByteArray().startsWith("/g/b.apk\r\n"));
}

void tst_child_thread::resultIsDownloadedOncePerTarget()
{
    const QString md5 = packageWithJob("once.apk", {{"queries", 0}});
    QVERIFY(!md5.isEmpty());
    const QString path = m_work->filePath("once.apk");
    const QVector<lingk_item_data> rows {pollRow(7, 8, "saveTrial", md5, path)};
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy reports(&poller, &child_thread::signal_send_data);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);

    poller.slot_getstate(rows);
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0), (QList<QVariant> {7, 9, QString()}));
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 20000);
    QCOMPARE(downloads.at(0).at(0).toInt(), 7);
    QVERIFY2(downloads.at(0).at(1).toBool(), qPrintable(downloads.at(0).at(2).toString()));
    const QString result = get_state::resultPath(path);
    QCOMPARE(downloads.at(0).at(2).toString(), "结果已下载：" + result);
    const QJsonObject job = jobfixtures::job(*m_service, "sdktrial.php", md5);
    QCOMPARE(uploadedfiles::md5Of(result), job.value("result_md5").toString());

    // Later passes that offer the same result leave it alone: a download they
    // started would run in a thread of the poller's until its end is reported.
    QTRY_VERIFY(poller.findChildren<download_thread*>().isEmpty());
    poller.slot_getstate(rows);
    poller.slot_getstate(rows);
    QVERIFY(poller.findChildren<download_thread*>().isEmpty());
    QCOMPARE(downloads.count(), 1);
    QCOMPARE(journalCount("files"), 1);
    QVERIFY(QFile::exists(result));
}

QByteArray tst_child_thread::packageBytes(const QString& name)
{
    const QString path = m_work->filePath("bytes-" + name);
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_child_thread::earlierResultStaysUntilANewOneIsChecked_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("announcedRight");
    QTest::addColumn<int>("status"); // what the service answers to every download, 0: the file
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("note"); // %1 the result, %2 the served file's MD5

    QTest::newRow("503 until the attempts end, small-package chain")
        << "saveTrial" << true << 503 << false
        << "文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。\n\n"
           "请到制作记录进行下载\n\n名为 %1 的文件是此前已有的文件，不是本次下载的分包结果。";
    QTest::newRow("503 until the attempts end, hardening chain")
        << "saveFasten" << true << 503 << false
        << "文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。\n\n"
           "请到加固记录进行下载\n\n名为 %1 的文件是此前已有的文件，不是本次下载的加固结果。";
    QTest::newRow("the MD5 never matches")
        << "saveTrial" << false << 0 << false
        << "文件 %1 下载失败（已重试 1 次）：下载的文件与服务端给出的 MD5 不一致（收到 %2，应为 "
           "0123456789abcdef0123456789abcdef）\n\n请到制作记录进行下载\n\n名为 %1 的文件是此前已有的文件，"
           "不是本次下载的分包结果。";
    QTest::newRow("the new result is checked") << "saveTrial" << true << 0 << true << "结果已下载：%1";
}

// The user's earlier result of the package stays where it is while the new
// one is fetched and checked: also while a download is under way, and
// whatever fails. Only a checked new one replaces it, in one step. A failure
// is told on the row in the words of the other job pages, naming the records
// page of the row's chain, and a later pass tries again.
void tst_child_thread::earlierResultStaysUntilANewOneIsChecked()
{
    QFETCH(QString, action);
    QFETCH(bool, announcedRight);
    QFETCH(int, status);
    QFETCH(bool, ok);
    QFETCH(QString, note);
    const int attempts = download_thread::attempts();
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').replace(',', "");
    const QByteArray bytes = packageBytes(tag + ".apk");
    QVERIFY(!bytes.isEmpty());
    const QString served = "linkage/" + tag + ".apk";
    const QString url = fileUrl(served, bytes);
    const QString servedMd5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString script = action == "saveFasten" ? "sdkfasten.php" : "sdktrial.php";
    const QString stateKey = action == "saveFasten" ? "apkstate" : "state";
    QVERIFY(m_service->setFault(script + ":getState",
                                canned({{stateKey, "3"},
                                        {"download", url},
                                        {"smd5", announcedRight ? servedMd5 : "0123456789abcdef0123456789abcdef"}})));
    const QString path = m_work->filePath(tag + ".apk");
    const QString result = get_state::resultPath(path);
    const QByteArray earlier("the result the user downloaded last time");
    QVERIFY(m_work->writeFile(QFileInfo(result).fileName(), earlier));
    const auto readResult = [&result] {
        QFile file(result);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file at " + result.toUtf8() + ")");
    };

    // The first request is held: the download is under way.
    QJsonObject fault;
    if (status != 0)
        fault.insert("status", status);
    HeldRequest download(*m_service, "files", served, 0, fault);
    QVERIFY(download.isSet());
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    const lingk_item_data row = pollRow(3, 8, action, "0123456789abcdef0123456789abcdef", path);
    poller.slot_getstate({row});
    QVERIFY(download.waitForArrival());
    QCOMPARE(readResult(), earlier);
    download.release();

    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 20000);
    QCOMPARE(downloads.at(0).at(0).toInt(), 3);
    QCOMPARE(downloads.at(0).at(1).toBool(), ok);
    QCOMPARE(downloads.at(0).at(2).toString(), QString(note).replace("%1", result).replace("%2", servedMd5));
    // Whose result it was, for the row's state to name it.
    QCOMPARE(downloads.at(0).at(3).toString(), action == "saveFasten" ? QStringLiteral("加固") : QStringLiteral("分包"));
    QCOMPARE(readResult(), ok ? bytes : earlier);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
    // Nothing drops a connection: each request journalled is an attempt.
    QCOMPARE(journalCount("files"), ok ? 1 : attempts);
    if (ok)
        return;

    // Not kept as done: a later pass that offers it tries again.
    m_service->clearJournal();
    poller.slot_getstate({row});
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 2, 20000);
    QCOMPARE(journalCount("files"), attempts);
    QCOMPARE(readResult(), earlier);
}

// A checked result that cannot take its name (a folder stands there) is kept
// under a name of its own that opens as a package, and the row's note names
// that file. A later pass that offers the same result leaves it as it is: it
// arrived and passed its check. A newer result that then fails its check leaves it too.
void tst_child_thread::checkedResultThatCannotTakeItsNameIsKept()
{
    const QByteArray bytes = packageBytes("kept.apk");
    const QString url = fileUrl("linkage/kept.apk", bytes);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    QVERIFY(m_service->setFault("sdktrial.php:getState", canned({{"state", "3"}, {"download", url}, {"smd5", md5}})));
    const QString path = m_work->filePath("kept.apk");
    const QString result = get_state::resultPath(path);
    QVERIFY(QDir().mkpath(result + "/inner"));
    const lingk_item_data row = pollRow(6, 8, "saveTrial", "0123456789abcdef0123456789abcdef", path);

    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    poller.slot_getstate({row});
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 20000);
    QCOMPARE(downloads.at(0).at(1).toBool(), false);
    const QStringList beside = jobfixtures::filesBeside(result);
    QCOMPARE(beside.size(), 1);
    const QString kept = beside.first();
    // It opens as the package it is: the fetch's mark stands before its extension.
    QVERIFY2(QRegularExpression('^' + QRegularExpression::escape(result.chopped(4)) + "\\.[0-9a-f]{8}\\.apk$").match(kept).hasMatch(),
             qPrintable(kept));
    QCOMPARE(downloads.at(0).at(2).toString(),
             QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2").arg(result, kept));
    QCOMPARE(uploadedfiles::md5Of(kept), md5);

    // The same result offered again is not fetched again.
    QTRY_VERIFY(poller.findChildren<download_thread*>().isEmpty());
    m_service->clearJournal();
    poller.slot_getstate({row});
    QVERIFY2(poller.findChildren<download_thread*>().isEmpty(),
             "the checked result that was kept under another name is fetched again");
    QCOMPARE(journalCount("files"), 0);

    // A newer result that is not the announced file.
    const QString newer = fileUrl("linkage/kept-newer.apk", packageBytes("kept-newer.apk"));
    QVERIFY(m_service->setFault("sdktrial.php:getState",
                                canned({{"state", "3"}, {"download", newer}, {"smd5", "0123456789abcdef0123456789abcdef"}})));
    poller.slot_getstate({row});
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 2, 20000);
    QCOMPARE(downloads.at(1).at(1).toBool(), false);
    QVERIFY2(downloads.at(1).at(2).toString().contains("MD5 不一致"), qPrintable(downloads.at(1).at(2).toString()));
    QVERIFY2(QFile::exists(kept), qPrintable("the kept result " + kept + " is gone"));
    QCOMPARE(uploadedfiles::md5Of(kept), md5);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList {kept});
}

void tst_child_thread::failedDownloadSaysWhatStandsUnderTheResultsName_data()
{
    QTest::addColumn<QString>("before");   // what stands under the result's name when its download fails
    QTest::addColumn<QString>("standing"); // what the failure adds about it; %1 the result

    QTest::newRow("nothing") << "nothing" << "";
    QTest::newRow("a file of the user's") << "user's file"
                                          << "名为 %1 的文件是此前已有的文件，不是本次下载的分包结果。";
    QTest::newRow("the small package of the chain's first step")
        << "chain's small package" << "名为 %1 的文件仍是此前下载的分包结果，不是本次下载的加固结果。";
    QTest::newRow("the result of an earlier package of the same name")
        << "earlier package" << "名为 %1 的文件是先前同名安装包的结果，不是本次下载的分包结果。";
    QTest::newRow("the chain's small package, written over since")
        << "small package written over" << "名为 %1 的文件是此前已有的文件，不是本次下载的加固结果。";
}

// Results of a chain's steps, and of packages of the same name chosen again,
// all go to one name. A download that fails leaves what stood there, and its
// note says what that is, so that it does not pass for the result that did
// not come: the small package of the chain's first step, an earlier
// package's result, or a file the poller did not put there.
void tst_child_thread::failedDownloadSaysWhatStandsUnderTheResultsName()
{
    QFETCH(QString, before);
    QFETCH(QString, standing);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
    const QString path = m_work->filePath(tag + ".apk");
    const QString result = get_state::resultPath(path);
    const QString packageMd5 = "0123456789abcdef0123456789abcdef";
    const bool chain = before.startsWith("chain") || before.startsWith("small");
    lingk_item_data row = pollRow(8, 8, "saveTrial", packageMd5, path);
    if (chain)
        row.option = "1";
    const auto readResult = [&result] {
        QFile file(result);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    if (before == "user's file") {
        QVERIFY(m_work->writeFile(QFileInfo(result).fileName(), "a file of the user's"));
    } else if (before != "nothing") {
        // A result the poller puts there: the chain's small package, or the
        // result of the package that had this name before.
        const QByteArray first = packageBytes(tag + "-first.apk");
        const QString firstUrl = fileUrl("linkage/" + tag + "-first.apk", first);
        const QString firstMd5 = QString::fromLatin1(QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex());
        QVERIFY(m_service->setFault("sdktrial.php:getState",
                                    canned({{"state", "3"}, {"apkstate", chain ? "1" : "0"}, {"download", firstUrl},
                                            {"smd5", firstMd5}})));
        lingk_item_data earlier = row;
        if (before == "earlier package")
            earlier = pollRow(2, 8, "saveTrial", "fedcba9876543210fedcba9876543210", path);
        poller.slot_getstate({earlier});
        QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 20000);
        QVERIFY2(downloads.at(0).at(1).toBool(), qPrintable(downloads.at(0).at(2).toString()));
        QCOMPARE(readResult(), first);
        if (before == "small package written over")
            QVERIFY(m_work->writeFile(QFileInfo(result).fileName(), "written over by something else"));
    }
    const QByteArray standingBytes = readResult();

    // The result that does not come: answered 503 at every attempt.
    const QByteArray failing = packageBytes(tag + "-failing.apk");
    const QString failingUrl = fileUrl("linkage/" + tag + "-failing.apk", failing);
    QVERIFY(m_service->setFault("files:linkage/" + tag + "-failing.apk", {{"status", 503}}));
    QVERIFY(m_service->setFault(
        "sdktrial.php:getState",
        canned({{"state", "3"}, {"apkstate", chain ? "3" : "0"}, {"download", failingUrl},
                {"smd5", QString::fromLatin1(QCryptographicHash::hash(failing, QCryptographicHash::Md5).toHex())}})));
    const int ended = downloads.count();
    poller.slot_getstate({row});
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), ended + 1, 20000);
    QCOMPARE(downloads.last().at(0).toInt(), 8);
    QCOMPARE(downloads.last().at(1).toBool(), false);
    QString note = QStringLiteral("文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                  "Unavailable）。\n\n请到制作记录进行下载")
                       .arg(result);
    if (!standing.isEmpty())
        note += "\n\n" + standing.arg(result);
    QCOMPARE(downloads.last().at(2).toString(), note);
    // Nothing under the result's name was touched.
    QCOMPARE(QFile::exists(result), before != "nothing");
    QCOMPARE(readResult(), standingBytes);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
}

// Two downloads of one result at once, as the linkage page and 制作功能 make
// them of one package: neither writes, checks or removes the other's file.
// The first is held on its way while the second fetches, checks and puts
// its result in place; the first then brings a file that is not the
// announced one, and removes only its own.
void tst_child_thread::downloadsOfOneResultAtOnceKeepApart()
{
    const QByteArray wrong = packageBytes("apart-wrong.apk");
    const QByteArray right = packageBytes("apart-right.apk");
    const QString wrongUrl = fileUrl("linkage/apart-wrong.apk", wrong);
    const QString rightUrl = fileUrl("linkage/apart-right.apk", right);
    const QString rightMd5 = QString::fromLatin1(QCryptographicHash::hash(right, QCryptographicHash::Md5).toHex());
    const QString target = m_work->filePath("download_apart.apk");
    HeldRequest held(*m_service, "files", "linkage/apart-wrong.apk");
    QVERIFY(held.isSet());

    download_thread first(wrongUrl, target, "0123456789abcdef0123456789abcdef", "制作记录");
    QSignalSpy firstEnded(&first, &download_thread::downloadEnded);
    first.start();
    QVERIFY(held.waitForArrival());
    download_thread second(rightUrl, target, rightMd5, "制作记录");
    QSignalSpy secondEnded(&second, &download_thread::downloadEnded);
    second.start();
    QTRY_COMPARE_WITH_TIMEOUT(secondEnded.count(), 1, 20000);
    QVERIFY2(secondEnded.at(0).at(0).toBool(), qPrintable(secondEnded.at(0).at(1).toString()));
    QCOMPARE(uploadedfiles::md5Of(target), rightMd5);

    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(firstEnded.count(), 1, 20000);
    QCOMPARE(firstEnded.at(0).at(0).toBool(), false);
    QVERIFY(first.wait(kPatienceMs) && second.wait(kPatienceMs));
    QCOMPARE(uploadedfiles::md5Of(target), rightMd5);
    QCOMPARE(jobfixtures::filesBeside(target), QStringList());
}

QList<qint64> tst_child_thread::resultRequestTimes() const
{
    return requestattempts::arrivals(m_service->journal("files"));
}

// A fault that lasts a while: the attempts wait between them instead of
// using themselves up within it, and the result comes through once the
// fault is over.
void tst_child_thread::attemptsArePausedAndRideOutAFault()
{
    constexpr int pauseMs = 150;
    download_thread::setLimitsForTesting(10000, 3, pauseMs);
    const auto restore = qScopeGuard([] { download_thread::setLimitsForTesting(10000, 2, 20); });
    const QString md5 = packageWithJob("fault.apk", {{"queries", 0}, {"download_failures", 2}});
    QVERIFY(!md5.isEmpty());
    const QString path = m_work->filePath("fault.apk");
    LogCapture log;
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    poller.slot_getstate({pollRow(7, 8, "saveTrial", md5, path)});
    QTRY_COMPARE(downloads.count(), 1);
    QVERIFY2(downloads.at(0).at(1).toBool(), qPrintable(downloads.at(0).at(2).toString()));
    QVERIFY(QFile::exists(get_state::resultPath(path)));

    // Two failed attempts and the one that got it, each a pause after the one
    // before: nothing drops a connection, so each request journalled is one.
    QCOMPARE(log.messages().filter("linkage result download failed").size(), 2);
    const QList<qint64> times = resultRequestTimes();
    QCOMPARE(times.size(), 3);
    QVERIFY2(requestattempts::paused(times, pauseMs) == 3, qPrintable(requestattempts::gaps(times)));
}

// The poller goes while a download pauses before its next attempt: the
// download ends then, not when the pause would have.
void tst_child_thread::stopEndsAPauseBetweenAttempts()
{
    download_thread::setLimitsForTesting(10000, 3, 10 * kPatienceMs);
    const auto restore = qScopeGuard([] { download_thread::setLimitsForTesting(10000, 2, 20); });
    RetryPauseWatch pauses;
    const QString target = m_work->filePath("download_stopped.apk");
    QVERIFY(m_service->setFault("files:*", {{"status", 503}}));
    download_thread download(m_service->url("files/linkage/stopped.apk"), target, QString(), "制作记录");
    QSignalSpy ended(&download, &download_thread::downloadEnded);
    download.start();
    // The first attempt failed: every request of it has arrived.
    QTRY_COMPARE(pauses.started(), 1);
    const QList<qint64> firstAttempt = resultRequestTimes();
    QCOMPARE(firstAttempt.size(), 1);
    download.stop();
    QVERIFY(download.wait(kPatienceMs));
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    // One attempt, then nothing but the end, told once.
    QCOMPARE(resultRequestTimes(), firstAttempt);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(jobfixtures::filesBeside(target), QStringList());
}

// A pause that nothing shortens lasts 3000 ms.
void tst_child_thread::attemptsPauseForTheDefault()
{
    download_thread::setLimitsForTesting(10000, 2, -1);
    const auto restore = qScopeGuard([] { download_thread::setLimitsForTesting(10000, 2, 20); });
    RetryPauseWatch pauses(RetryPauseWatch::kAtOnce);
    QFile base(m_base);
    QVERIFY(base.open(QIODevice::ReadOnly));
    const QString url = fileUrl("linkage/default-pause.apk", base.readAll());
    QVERIFY(m_service->setFault("files:linkage/default-pause.apk", {{"status", 503}, {"times", 1}}));
    download_thread download(url, m_work->filePath("download_default-pause.apk"), QString(), "制作记录");
    QSignalSpy ended(&download, &download_thread::downloadEnded);
    download.start();
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY2(ended.at(0).at(0).toBool(), qPrintable(ended.at(0).at(1).toString()));
    QCOMPARE(pauses.lengths(), QList<int> {3000});
}

void tst_child_thread::lastingFailureEndsAtOnce_data()
{
    QTest::addColumn<QString>("url");    // empty: a result the service serves
    QTest::addColumn<QString>("folder"); // of the target, below the work folder
    QTest::addColumn<QString>("note");   // a pattern; %1 the target, %2 the download's own name beside it

    QTest::newRow("an address that is not http")
        << "file:///etc/hostname" << ""
        << "文件 %1 下载失败：下载地址不是 http 或 https 地址：file:///etc/hostname\n\n请到制作记录进行下载";
    QTest::newRow("a folder that is not there")
        << "" << "gone/deeper" << "文件 %1 下载失败：无法写入文件 %2：文件夹不存在\n\n请到制作记录进行下载";
}

// What no attempt mends ends the download at its first attempt, without a
// pause, as on the other job pages; the earlier result stays.
void tst_child_thread::lastingFailureEndsAtOnce()
{
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, note);
    download_thread::setLimitsForTesting(10000, 3, 10 * kPatienceMs);
    const auto restore = qScopeGuard([] { download_thread::setLimitsForTesting(10000, 2, 20); });
    RetryPauseWatch pauses;
    if (url.isEmpty()) {
        QFile base(m_base);
        QVERIFY(base.open(QIODevice::ReadOnly));
        url = fileUrl("linkage/lasting.apk", base.readAll());
    }
    const QString target = m_work->filePath(folder.isEmpty() ? "download_lasting.apk" : folder + "/download_lasting.apk");
    download_thread download(url, target, QString(), "制作记录");
    QSignalSpy ended(&download, &download_thread::downloadEnded);
    download.start();
    QVERIFY(QTest::qWaitFor([&] { return ended.count() > 0 || pauses.started() > 0; }, kPatienceMs));
    QVERIFY2(pauses.started() == 0, "the download paused for a further attempt, which cannot mend its failure");
    QVERIFY(download.wait(kPatienceMs));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    const QString told = ended.at(0).at(1).toString();
    const QString escapedTarget = QRegularExpression::escape(target);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(note)
            .replace(QRegularExpression::escape("%1"), escapedTarget)
            .replace(QRegularExpression::escape("%2"), escapedTarget + "\\.[0-9a-f]{8}\\.part")));
    QVERIFY2(expected.match(told).hasMatch(), qPrintable(told));
    QCOMPARE(jobfixtures::filesBeside(target), QStringList());
}

void tst_child_thread::resultWithoutMd5IsTestedAsZip_data()
{
    QTest::addColumn<bool>("zip");
    QTest::newRow("a package") << true;
    QTest::newRow("not an archive") << false;
}

void tst_child_thread::resultWithoutMd5IsTestedAsZip()
{
    QFETCH(bool, zip);
    QFile base(m_base);
    QVERIFY(base.open(QIODevice::ReadOnly));
    const QByteArray bytes = zip ? base.readAll() : QByteArray("<html>busy</html>");
    const QString url = fileUrl(QStringLiteral("linkage/%1.apk").arg(zip), bytes);
    QVERIFY(m_service->setFault("sdktrial.php:getState", canned({{"state", "3"}, {"download", url}})));
    const QString path = m_work->filePath(QStringLiteral("plain-%1.apk").arg(zip));

    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    poller.slot_getstate({pollRow(4, 8, "saveTrial", "0123456789abcdef0123456789abcdef", path)});
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 20000);
    QCOMPARE(downloads.at(0).at(1).toBool(), zip);
    QCOMPARE(QFile::exists(get_state::resultPath(path)), zip);
    QCOMPARE(jobfixtures::filesBeside(get_state::resultPath(path)), QStringList());
}

void tst_child_thread::newerResultWaitsForTheDownloadOfItsTarget()
{
    QFile base(m_base);
    QVERIFY(base.open(QIODevice::ReadOnly));
    const QByteArray older = base.readAll();
    const QString olderUrl = fileUrl("linkage/older.apk", older);
    const QString newerPath = m_work->filePath("newer-source.apk");
    QVERIFY(QFile::copy(m_base, newerPath));
    QVERIFY(ZipFixtures::appendToZip(newerPath, {{"assets/newer.txt", "newer"}}));
    QFile newerFile(newerPath);
    QVERIFY(newerFile.open(QIODevice::ReadOnly));
    const QString newerUrl = fileUrl("linkage/newer.apk", newerFile.readAll());
    // The older result is held on its way until the newer one has been offered.
    HeldRequest olderDownload(*m_service, "files", "linkage/older.apk");
    QVERIFY(olderDownload.isSet());

    const QString path = m_work->filePath("chain.apk");
    const QVector<lingk_item_data> rows {pollRow(5, 8, "saveTrial", "0123456789abcdef0123456789abcdef", path)};
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy downloads(&poller, &child_thread::signal_download_result);
    QVERIFY(m_service->setFault("sdktrial.php:getState", canned({{"state", "3"}, {"download", olderUrl}})));
    poller.slot_getstate(rows);
    QVERIFY(m_service->setFault("sdktrial.php:getState",
                                canned({{"state", "3"}, {"apkstate", "3"}, {"download", newerUrl}})));
    poller.slot_getstate(rows);
    poller.slot_getstate(rows);
    QVERIFY(olderDownload.waitForArrival());
    QCOMPARE(downloads.count(), 0);
    olderDownload.release();

    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 2, 30000);
    QVERIFY(downloads.at(0).at(1).toBool());
    QVERIFY(downloads.at(1).at(1).toBool());
    QCOMPARE(uploadedfiles::md5Of(get_state::resultPath(path)), uploadedfiles::md5Of(newerPath));
    // The newer one was asked for only once the older one had arrived.
    QStringList fetched;
    for (const QJsonObject& line : m_service->journal("files"))
        fetched << line.value("action").toString();
    QCOMPARE(fetched, (QStringList {"linkage/older.apk", "linkage/newer.apk"}));
}

void tst_child_thread::rowTheServiceNoLongerFollowsWaitsAgain_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("job"); // "none": never saved; "deleted": deleted on a records page; "refused"
    QTest::addColumn<bool>("waits");

    QTest::newRow("small package, chain start lost") << "saveTrial" << int(LinkageSteps::Merged) << "none" << true;
    QTest::newRow("hardening, chain start lost") << "saveFasten" << int(LinkageSteps::Merged) << "none" << true;
    QTest::newRow("record deleted while it runs") << "saveTrial" << int(LinkageSteps::Splitting) << "deleted" << true;
    // Any other refusal says nothing about the job.
    QTest::newRow("refused otherwise") << "saveTrial" << int(LinkageSteps::Splitting) << "refused" << false;
}

void tst_child_thread::rowTheServiceNoLongerFollowsWaitsAgain()
{
    QFETCH(QString, action);
    QFETCH(int, state);
    QFETCH(QString, job);
    QFETCH(bool, waits);
    const QString script = action == "saveFasten" ? "sdkfasten.php" : "sdktrial.php";
    QString md5 = QStringLiteral("fedcba9876543210fedcba9876543210");
    if (job == "deleted") {
        md5 = packageWithJob("deleted.apk", {{"outcome", "never"}});
        QVERIFY(!md5.isEmpty());
        QVERIFY(TrialScript::delTrial("80001", md5).post(g_urlSdkTrial).ok());
    } else if (job == "refused") {
        QVERIFY(m_service->setFault(script + ":getState",
                                    {{"reply", QJsonObject {{"code", 102}, {"msg", "账号无效，请重新登录"}}}}));
    }
    m_service->clearJournal();

    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy reports(&poller, &child_thread::signal_send_data);
    QSignalSpy logs(&poller, &child_thread::signal_send_log);
    poller.slot_getstate({pollRow(31, state, action, md5, m_work->filePath("gone.apk"))});
    QCOMPARE(journalCount(script, "getState"), 1);
    QCOMPARE(logs.count(), 1);
    if (waits) {
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0), (QList<QVariant> {31, int(LinkageSteps::Waiting), QStringLiteral("没有找到该文件的任务")}));
    } else {
        QCOMPARE(reports.count(), 0);
    }
}

// Failed state queries count toward a give-up only in a row: an answer in
// between starts the count again, as 制作功能 counts them.
void tst_child_thread::onlyFailuresInARowGiveARowUp()
{
    const lingk_item_data row =
        pollRow(5, 8, "saveTrial", "0123456789abcdef0123456789abcdef", m_work->filePath("in-a-row.apk"));
    child_thread poller(batchupload::kPollIntervalMs);
    QSignalSpy givenUp(&poller, &child_thread::signal_given_up);
    const auto failing = [&](int times) {
        QVERIFY(m_service->setFault("sdktrial.php:getState", {{"status", 503}, {"times", times}}));
        for (int i = 0; i < times; ++i)
            poller.slot_getstate({row});
    };
    failing(10);
    QCOMPARE(givenUp.count(), 0);
    QVERIFY(m_service->setFault("sdktrial.php:getState", canned({{"state", "1"}})));
    poller.slot_getstate({row});
    QVERIFY(m_service->clearFaults());
    failing(10);
    QVERIFY2(givenUp.isEmpty(), "a row whose queries failed ten times, then one answered, then ten more, was given up");
    failing(1);
    QCOMPARE(givenUp.count(), 1);
    QCOMPARE(givenUp.at(0).at(0).toInt(), 5);
}

QTEST_MAIN(tst_child_thread)
#include "tst_child_thread.moc"
