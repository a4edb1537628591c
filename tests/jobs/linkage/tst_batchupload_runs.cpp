// The linkage page's runs, offscreen against the stand-in and its job engine:
// steps ticked per row or through the function pop-up are uploaded one at a
// time and chained on the service, refused uploads fail their row and hold no
// queue; the poller's reports reach their own row, also after a delete; a row
// the service no longer follows waits to be started again; a result that does
// not come leaves the earlier one, and its row and box say so, where the
// result is and what stands under its name instead, in one box however often
// it fails again; closing the page while its poller works frees nothing in
// use; upload.log keeps it all.

#include "BatchUploadFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/Linedeletega.h"
#include "foundation/widgets/msg_box_widget.h"
#include "jobs/TrialScript.h"
#include "jobs/get_state.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/child_thread.h"
#include "support/BoxesInTurn.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RetryPauseWatch.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

using namespace batchpage;

namespace {
// A box that opens in the slot that tells its row is up at once; the
// answerer takes it at its next turn.
constexpr int kBoxMs = 5000;
// The ends of the poller's result downloads, heard on a connection of the
// test's own, queued after the page's: a wait for one lasts as long as the
// chain and the service take, however busy the machine; what the page made
// of it is then there at once, and a page that heard nothing fails in
// seconds.
class DownloadEnds : public QObject
{
public:
    explicit DownloadEnds(child_thread* poller)
    {
        connect(poller, &child_thread::signal_download_result, this,
                [this](int rowId, bool ok, const QString&, const QString&) {
                    if (ok) {
                        ++arrived;
                    } else {
                        ++failed;
                        failedRows << rowId;
                    }
                },
                Qt::QueuedConnection);
    }
    int arrived = 0;
    int failed = 0;
    QSet<int> failedRows;
};
}

class tst_batchupload_runs : public QObject, protected BatchUploadFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void hotUpdateAloneEndsAtOnce();
    void stepAddedOnceTheSmallPackageIsMade();
    void resultThatDoesNotComeLeavesTheEarlierOne();
    void hardenedResultThatDoesNotComeIsNotTakenForTheSmallPackage();
    void resultThatFailsAtEveryPassIsToldOnce();
    void resultsThatFailTogetherAreToldInTurn();
    void aRowWhoseJobFailedAtTheServiceKeepsItsFile();
    void aRowWhoseStateQueriesKeepFailingIsGivenUp();
    void everyStepRunsThrough();
    void armedRowsUploadOneAfterTheOther();
    void refusedUploadFailsItsRow_data();
    void refusedUploadFailsItsRow();
    void refusedUploadDoesNotHoldTheQueue_data();
    void refusedUploadDoesNotHoldTheQueue();
    void otherPagesStartKeepsTheRowWaiting();
    void chainStartLostInTransportLetsTheRowGo_data();
    void chainStartLostInTransportLetsTheRowGo();
    void aRowLetGoThatFailsBeforeItsPackageWentUpFreesItsFile_data();
    void aRowLetGoThatFailsBeforeItsPackageWentUpFreesItsFile();
    void recordDeletedElsewhereLetsTheRowGo();
    void rowIsNotAskedAboutWhileItsChainStarts();
    void reportsFollowTheirRowAfterADelete();
    void closingThePageWhileItsPollerWorksFreesNothingInUse_data();
    void closingThePageWhileItsPollerWorksFreesNothingInUse();
};

void tst_batchupload_runs::hotUpdateAloneEndsAtOnce()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString path = package("热更 包.apk");
    pick(*page, {path});
    QCOMPARE(rowsOf(model).size(), 1);
    QCOMPARE(rowsOf(model).at(0).md5, uploadedfiles::md5Of(path));
    QCOMPARE(rowsOf(model).at(0).fileName, QStringLiteral("热更 包.apk"));

    // The 热更 box, clicked in the table.
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QTableView* table = page->tableView();
    const QRect cell = table->visualRect(model.index(0, link_mymodel::MhotColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(rowsOf(model).at(0).boxMhot, 1);

    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::HotDone), 60000);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 16, 3, 11}));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(rowsOf(model).at(0).action, QStringLiteral("batchUpload"));
    QCOMPARE(journalSteps(), (QStringList {"check 3", "merge 3", "mvota.php batchUpload "}));
    const QJsonObject hot = m_service->journal("mvota.php").last().value("map").toObject();
    QCOMPARE(hot.value("chid").toString(), "80001");
    QVERIFY(!hot.value("fid").toString().isEmpty());
    QCOMPARE(page->rowMessage(0), QStringLiteral("热更中"));

    // Nothing asks about it afterwards, however often the poll timer ticks.
    QSignalSpy pollTicks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(pollTicks.count() >= 3);
    for (const QJsonObject& line : m_service->journal())
        QVERIFY(line.value("action").toString() != "getState");

    // upload.log: entries start with the time, text in Latin-1 with "?",
    // lines end in CRLF (a state entry holds the path and the reply on lines of their own).
    const QStringList lines = logLines();
    QVERIFY(!lines.isEmpty());
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    QVERIFY(stamp.match(lines.first()).hasMatch());
    for (const QString& line : lines)
        QVERIFY2(line.endsWith('\r'), qPrintable(line));
    const QString shown = QString::fromLatin1(path.toLatin1());
    QVERIFY(shown.endsWith("/?? ?.apk"));
    const int upload = lines.indexOf(QRegularExpression(QStringLiteral(".*\\] Upload File:\\r")));
    QVERIFY2(upload >= 0, qPrintable(lines.join('\n')));
    QVERIFY(stamp.match(lines.value(upload + 1)).hasMatch());
    QVERIFY(lines.value(upload + 1).endsWith("] " + shown + "\r"));
    const int received = lines.indexOf(QRegularExpression(QStringLiteral(".*\\] Recv Message:\\r")));
    QVERIFY(received > upload);
    QVERIFY(lines.value(received + 1).contains("\"fileid\""));
    const int started = lines.indexOf(QRegularExpression(QStringLiteral(".*\\] \\{\"code\":0,\"msg\":\"success\",\"data\":\"\\?\\?\\?\"\\}\\r")));
    QVERIFY2(started > received, qPrintable(lines.join('\n')));

    grabs::grabToPng(page.get(), "batchupload");
}

void tst_batchupload_runs::stepAddedOnceTheSmallPackageIsMade()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    DownloadEnds ends(page->poller());
    const QString path = package("later.apk");
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QCOMPARE(rowsOf(model).at(0).armed, 1);

    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Split), 60000);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 16, 3, 9}));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QVERIFY(m_service->journal("uploadfile.php").first().value("action").toString() == "checkMd5");

    // 加固 may be added now; the next pass continues the chain with it.
    click(*page, 0, link_mymodel::FastenColumn);
    QCOMPARE(rowsOf(model).at(0).boxFasten, 1);
    QTRY_VERIFY_WITH_TIMEOUT(trail.of(0).contains(LinkageSteps::Fastening), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Fastened), 60000);
    QVERIFY2(isSubsequence({0, 2, 16, 3, 9, 5, 6}, trail.of(0)), qPrintable(QTest::toString(trail.of(0))));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(journalSteps(), (QStringList {"check 1", "merge 1", "sdktrial.php saveTrial ", "sdktrial.php linkage 1"}));

    // The hardened package is the result kept beside the package.
    const QString md5 = uploadedfiles::md5Of(path);
    const QJsonObject job = jobfixtures::job(*m_service, "sdktrial.php", md5);
    const QString result = get_state::resultPath(path);
    QTRY_COMPARE_WITH_TIMEOUT(uploadedfiles::md5Of(result), job.value("result_md5").toString(), 30000);
    // Told as the file is in place.
    QTRY_VERIFY_WITH_TIMEOUT(ends.arrived >= 1, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->rowMessage(0).startsWith("结果已下载"), kBoxMs);
}

// The small package is made, but its download answers 503 at every attempt.
// The user's earlier result stays as it was. The row says that its result
// did not come, and a box, like 详情, says what failed, where the result is
// found and that the file under its name is not it.
void tst_batchupload_runs::resultThatDoesNotComeLeavesTheEarlierOne()
{
    link_mymodel model;
    auto page = makePage(model);
    DownloadEnds ends(page->poller());
    const QString path = package("earlier.apk");
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    const QString result = get_state::resultPath(path);
    const QByteArray earlier("the small package the user downloaded last time");
    QVERIFY(m_work->writeFile(QFileInfo(result).fileName(), earlier));
    ModalAnswerer told(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, "linkage_download_failed"); });
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);

    const QString note = QStringLiteral("文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                        "Unavailable）。\n\n请到制作记录进行下载\n\n"
                                        "名为 %1 的文件是此前已有的文件，不是本次下载的分包结果。")
                             .arg(result);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Split), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.failed >= 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), note, kBoxMs);
    // The box opens as the row is told.
    QVERIFY2(told.waitDone(kBoxMs), qPrintable(told.error()));
    QCOMPARE(told.title(), QStringLiteral("提示"));
    QCOMPARE(told.text(), note);
    QCOMPARE(page->rowMessage(0), note);
    QCOMPARE(Linedeletega::textFor(model.index(0, link_mymodel::StateColumn)), QStringLiteral("分包完成，下载失败"));
    grabs::grabToPng(page.get(), "linkage_download_failed_row");
    QFile file(result);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());

    ModalAnswerer details(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, "linkage_download_failed_details"); });
    click(*page, 0, link_mymodel::DetailColumn);
    QVERIFY2(details.done(), qPrintable(details.error()));
    QCOMPARE(details.text(), note);
}

// A 分包 then 加固 chain writes both results to one name. The small package
// arrives; the hardened package is answered 503 at every attempt. The row
// says that its result did not come, and the box that the file under the
// result's name is the small package, not the hardened one.
void tst_batchupload_runs::hardenedResultThatDoesNotComeIsNotTakenForTheSmallPackage()
{
    link_mymodel model;
    auto page = makePage(model);
    DownloadEnds ends(page->poller());
    const QString path = package("chained.apk");
    const QString md5 = uploadedfiles::md5Of(path);
    // The hardening goes on until the small package has arrived.
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"step", "fasten"}, {"outcome", "never"}}));
    const QString result = get_state::resultPath(path);
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Fastening), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.arrived >= 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), "结果已下载：" + result, kBoxMs);
    const QString smallMd5 = jobfixtures::job(*m_service, "sdktrial.php", md5).value("result_md5").toString();
    QCOMPARE(uploadedfiles::md5Of(result), smallMd5);
    // No mark: the chain has its small package and goes on.
    const QString arrived = Linedeletega::textFor(model.index(0, link_mymodel::StateColumn));
    QVERIFY2(arrived == QStringLiteral("分包完成") || arrived == QStringLiteral("加固中"), qPrintable(arrived));

    QVERIFY(m_service->setFault("files:*", {{"status", 503}}));
    ModalAnswerer told(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, "linkage_hardened_result_failed"); });
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {}));
    const QString note = QStringLiteral("文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                        "Unavailable）。\n\n请到制作记录进行下载\n\n"
                                        "名为 %1 的文件仍是此前下载的分包结果，不是本次下载的加固结果。")
                             .arg(result);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Fastened), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.failed >= 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), note, kBoxMs);
    QVERIFY2(told.waitDone(kBoxMs), qPrintable(told.error()));
    QCOMPARE(told.text(), note);
    QCOMPARE(page->rowMessage(0), note);
    QCOMPARE(Linedeletega::textFor(model.index(0, link_mymodel::StateColumn)), QStringLiteral("加固完成，下载失败"));
    grabs::grabToPng(page.get(), "linkage_hardened_result_failed_row");
    // The small package stays: the user's file, told for what it is.
    QCOMPARE(uploadedfiles::md5Of(result), smallMd5);
    QVERIFY(jobfixtures::job(*m_service, "sdktrial.php", md5).value("result_md5").toString() != smallMd5);
    QCOMPARE(jobfixtures::filesBeside(result), QStringList());
}

// The small package's download fails at every pass while the chain's
// hardening goes on. Its box is answered; the failures that follow update
// 详情, the log and the row (which names the small package's result beside
// the hardening), and open no box again. Once the small package arrives the
// row's mark goes; the hardened package's download then fails, and that is
// told in a box again.
void tst_batchupload_runs::resultThatFailsAtEveryPassIsToldOnce()
{
    link_mymodel model;
    auto page = makePage(model);
    DownloadEnds ends(page->poller());
    const QString path = package("again.apk");
    const QString md5 = uploadedfiles::md5Of(path);
    const QString result = get_state::resultPath(path);
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5,
                              {{"download_failures", -1}, {"step", "fasten"}, {"outcome", "never"}}));
    const QString failure = QStringLiteral("文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                           "Unavailable）。\n\n请到制作记录进行下载")
                                .arg(result);
    const auto failuresLogged = [this] {
        return logLines().filter(QRegularExpression(QStringLiteral("\\] Download:\\r$"))).size();
    };
    const auto stateText = [&model] { return Linedeletega::textFor(model.index(0, link_mymodel::StateColumn)); };

    ModalAnswerer told(QMessageBox::Ok);
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    // The small package is made: its result is offered, and fails.
    const auto made = [&model] {
        const int state = rowsOf(model).at(0).state;
        return state == LinkageSteps::Split || state == LinkageSteps::Fastening;
    };
    QTRY_VERIFY_WITH_TIMEOUT(made(), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.failed >= 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), failure, kBoxMs);
    QVERIFY2(told.waitDone(kBoxMs), qPrintable(told.error()));
    QCOMPARE(told.text(), failure);

    {
        // A box that opens now fails the test at once, and one counted on
        // another box too.
        ModalAnswerer none;
        const int failures = failuresLogged();
        QTRY_VERIFY_WITH_TIMEOUT(failuresLogged() >= failures + 3, 60000);
        QCOMPARE(told.answeredCount(), 1);
    }
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::Fastening));
    QCOMPARE(stateText(), QStringLiteral("加固中，分包下载失败"));
    QCOMPARE(page->rowMessage(0), failure);
    grabs::grabToPng(page.get(), "linkage_small_package_failed_while_hardening");

    // The small package comes through: the mark goes.
    QVERIFY(m_service->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(ends.arrived >= 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), "结果已下载：" + result, kBoxMs);
    const int failedBefore = ends.failed;
    QCOMPARE(stateText(), QStringLiteral("加固中"));

    // The hardening ends; its package's download fails at every attempt.
    ModalAnswerer toldAgain(QMessageBox::Ok);
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"download_failures", -1}}));
    const QString hardenedFailure =
        failure + QStringLiteral("\n\n名为 %1 的文件仍是此前下载的分包结果，不是本次下载的加固结果。").arg(result);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Fastened), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.failed > failedBefore, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->rowMessage(0), hardenedFailure, kBoxMs);
    QVERIFY2(toldAgain.waitDone(kBoxMs), qPrintable(toldAgain.error()));
    QCOMPARE(toldAgain.text(), hardenedFailure);
    QCOMPARE(stateText(), QStringLiteral("加固完成，下载失败"));
}

// Two rows' results fail while the first one's box is still open: the second
// box waits for its turn instead of being lost beside the first, and each
// names its own file.
void tst_batchupload_runs::resultsThatFailTogetherAreToldInTurn()
{
    link_mymodel model;
    auto page = makePage(model);
    DownloadEnds ends(page->poller());
    const QStringList paths {package("together-a.apk"), package("together-b.apk")};
    for (const QString& path : paths)
        QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    BoxesInTurn boxes;
    pick(*page, paths);
    for (int row : {0, 1}) {
        click(*page, row, link_mymodel::SubpackColumn);
        click(*page, row, link_mymodel::UploadColumn);
    }
    const auto failed = [&page](int row) { return page->rowMessage(row).contains(QStringLiteral("下载失败")); };
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == LinkageSteps::Split
                                 && rowsOf(model).at(1).state == LinkageSteps::Split,
                             kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(ends.failedRows.size() == 2, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(failed(0) && failed(1), kBoxMs);

    // The other comes as the first is answered, within a few event loop turns.
    QVERIFY2(boxes.readBoth(kBoxMs), qPrintable(boxes.error()));
    QStringList texts = boxes.texts();
    QStringList notes {page->rowMessage(0), page->rowMessage(1)};
    texts.sort();
    notes.sort();
    QCOMPARE(texts, notes);
}

// A row whose package went up and whose job the service ran and failed keeps
// its file: the job is the service's, and a further try starts from the
// records pages. The same file chosen again is refused.
void tst_batchupload_runs::aRowWhoseJobFailedAtTheServiceKeepsItsFile()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString path = package("jobfailed.apk");
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(path),
                              {{"outcome", "fail"}, {"note", "资源目录为空"}}));
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::SplitFailed), 60000);

    ModalAnswerer refusal(QMessageBox::Ok);
    pick(*page, {path});
    QVERIFY2(rowsOf(model).size() == 1,
             "the row whose job the service ran let its file go: the same file chosen again is a new row");
    QVERIFY2(refusal.waitDone(kPatienceMs), qPrintable(refusal.error()));
    QCOMPARE(refusal.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
}

// The service fails every state query of one row's job: on the eleventh in a
// row the page gives the row up (联动失败), says so in a box and in 详情,
// names the records page, and asks about the row no more. The chain may
// still run at the service, so the row keeps its file.
void tst_batchupload_runs::aRowWhoseStateQueriesKeepFailingIsGivenUp()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString path = package("unasked.apk");
    const QString md5 = uploadedfiles::md5Of(path);
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"outcome", "never"}}));
    QVERIFY(m_service->setFault("sdktrial.php:getState", {{"md5", md5}, {"status", 503}}));
    auto queries = [this, &md5] {
        int count = 0;
        for (const QJsonObject& line : m_service->journal("sdktrial.php")) {
            if (line.value("action").toString() == "getState" && line.value("map").toObject().value("md5").toString() == md5)
                ++count;
        }
        return count;
    };

    // Left open: the page goes on asking nothing of the row, and keeps its
    // other work going, while the user has not answered.
    ModalAnswerer told;
    told.leave([](QWidget* box) { grabs::grabToPng(box, QStringLiteral("linkage_given_up_box")); });
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::ChainFailed), kPatienceMs);
    // The box is shown as the row fails: no other box is open.
    QVERIFY2(told.waitDone(5000), qPrintable(told.error()));
    const QString note = QStringLiteral("文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                        "任务仍在服务端，可到制作记录查看并下载结果。\n\n"
                                        "最后一次查询失败：\n"
                                        "请求功能:\tGetState\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）：injected HTTP error\n\n"
                                        "错误代码:\t403（服务器返回 HTTP 503）")
                             .arg(path);
    QCOMPARE(told.title(), QStringLiteral("警告"));
    QCOMPARE(told.text(), note);
    QVERIFY(!grabs::grabToPng(page.get(), QStringLiteral("linkage_given_up")).isEmpty());
    QCOMPARE(page->rowMessage(0), note);
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(queries(), 11);

    // Asked no more, at the ticks that follow.
    QTest::qWait(5 * page->pollTimer()->interval());
    QCOMPARE(queries(), 11);
    QVERIFY(told.lastDialog() && told.lastDialog()->isVisible());
    told.lastDialog()->close();

    ModalAnswerer refusal(QMessageBox::Ok);
    pick(*page, {path});
    QVERIFY2(refusal.waitDone(kPatienceMs), qPrintable(refusal.error()));
    QCOMPARE(refusal.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
}

void tst_batchupload_runs::everyStepRunsThrough()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package("all.apk")});

    // 确定 with nothing ticked is refused and the pop-up stays; then all three.
    QPointer<QWidget> functions;
    ModalAnswerer answers;
    answers.leave([&functions](QWidget* dialog) { functions = dialog; }).press(QMessageBox::Ok);
    auto pressOk = [&functions] {
        for (QPushButton* button : functions->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("确定"))
                button->click();
        }
    };
    bool stayedOpen = false;
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (!functions)
            return;
        driver.stop();
        pressOk();
        stayedOpen = functions && functions->isVisible();
        const QList<QCheckBox*> boxes = functions->findChildren<QCheckBox*>();
        for (QCheckBox* box : boxes)
            box->setChecked(boxes.size() == 3);
        grabs::grabToPng(functions, "batchupload_functions");
        pressOk();
    });
    driver.start();
    page->functionButton()->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("请至少选择一个"));
    QVERIFY(stayedOpen);
    const lingk_item_data& row = rowsOf(model).at(0);
    QCOMPARE(row.boxSubpack + row.boxFasten + row.boxMhot, 3);

    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::HotDone), 60000);
    QVERIFY2(isSubsequence({0, 2, 16, 3, 9, 5, 6, 13, 11}, trail.of(0)), qPrintable(QTest::toString(trail.of(0))));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(journalSteps(), (QStringList {"check 1", "merge 1", "sdktrial.php saveTrial 1+2"}));
}

void tst_batchupload_runs::armedRowsUploadOneAfterTheOther()
{
    link_mymodel model;
    auto page = makePage(model);
    pick(*page, {package("first.apk"), package("second.apk")});
    QCOMPARE(rowsOf(model).size(), 2);
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 1, link_mymodel::MhotColumn);
    // Both armed before the pass that starts them: arming asks the service
    // for the functions and waits for its answer, so no pass may come due
    // until both are armed.
    page->singleUploadTimer()->setInterval(24 * 3600 * 1000);
    click(*page, 0, link_mymodel::UploadColumn);
    click(*page, 1, link_mymodel::UploadColumn);
    page->singleUploadTimer()->start(400);

    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::HotDone), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Split), 60000);
    // Each row's steps in their order, the pass's pre-checks in the rows'
    // order. Nothing orders one row's steps against the other's beyond that:
    // the first upload runs while the second row is asked about, and the
    // second upload starts before the first row's chain start is sent.
    const QStringList steps = journalSteps();
    QStringList sorted = steps;
    sorted.sort();
    QCOMPARE(sorted, (QStringList {"check 1", "check 3", "merge 1", "merge 3", "mvota.php batchUpload ",
                                   "sdktrial.php saveTrial "}));
    const auto inOrder = [&steps](const QStringList& order) {
        for (int i = 1; i < order.size(); ++i) {
            if (steps.indexOf(order.at(i - 1)) > steps.indexOf(order.at(i)))
                return false;
        }
        return true;
    };
    QVERIFY2(inOrder({"check 1", "check 3"}), qPrintable(steps.join(", ")));
    QVERIFY2(inOrder({"check 1", "merge 1", "sdktrial.php saveTrial "}), qPrintable(steps.join(", ")));
    QVERIFY2(inOrder({"check 3", "merge 3", "mvota.php batchUpload "}), qPrintable(steps.join(", ")));
    QVERIFY2(inOrder({"merge 1", "merge 3"}), qPrintable(steps.join(", ")));
    // The second upload began once the first had ended: its first piece
    // request comes after the first merge.
    const QList<QJsonObject> uploads = m_service->journal("uploadfile.php");
    int firstMerge = -1;
    int secondStart = -1;
    const QString secondMd5 = rowsOf(model).at(1).md5;
    for (int i = 0; i < uploads.size(); ++i) {
        const QString action = uploads.at(i).value("action").toString();
        if (action == "chunksMerge" && firstMerge < 0)
            firstMerge = i;
        if ((action == "chunkCheck" || action == "piece") && secondStart < 0
            && uploads.at(i).value("map").toObject().value("md5").toString() == secondMd5)
            secondStart = i;
    }
    QVERIFY(firstMerge >= 0 && secondStart > firstMerge);
}

void tst_batchupload_runs::refusedUploadFailsItsRow_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("refused in JSON") << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "文件合并失败"}, {"data", ""}}}}
                                     << "文件合并失败";
    // Told as the dialogs tell it: the status the server answered with.
    QTest::newRow("HTTP 500, not JSON") << QJsonObject {{"status", 500}, {"malformed", "<html>oops</html>"}}
                                        << "服务器内部出错（HTTP 500 Internal Server Error）。";
}

void tst_batchupload_runs::refusedUploadFailsItsRow()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, told);
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package("merge-refused.apk")});
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", fault));
    click(*page, 0, link_mymodel::FastenColumn);
    ModalAnswerer error(QMessageBox::Ok, [](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("batchupload_join_refused_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    });
    page->batchButton()->click();
    QVERIFY2(error.waitDone(60000), qPrintable(error.error()));
    QCOMPARE(error.title(), QStringLiteral("错误"));
    QCOMPARE(error.text(), told);
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::UploadFailed));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 16, 4}));
    QCOMPARE(page->rowMessage(0), told);
    QCOMPARE(journalSteps(), (QStringList {"check 2", "merge 2"}));
}

void tst_batchupload_runs::refusedUploadDoesNotHoldTheQueue_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("batch run") << true;
    QTest::newRow("rows started one by one") << false;
}

void tst_batchupload_runs::refusedUploadDoesNotHoldTheQueue()
{
    QFETCH(bool, batch);
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package("refused-first.apk"), package("goes-on.apk")});
    QCOMPARE(rowsOf(model).size(), 2);
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"code", 5}, {"msg", "文件合并失败"}, {"data", ""}}},
                                 {"times", 1}}));

    // Nobody is there to click the first row's box: it is left open, and the
    // second row goes up while it is.
    ModalAnswerer error;
    error.leave([](QWidget* box) { grabs::grabToPng(box, QStringLiteral("batchupload_refused_upload_box")); });
    error.setTimeout(60000);
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        if (batch) {
            page->batchButton()->click();
        } else {
            page->singleUploadTimer()->setInterval(24 * 3600 * 1000);
            click(*page, 0, link_mymodel::UploadColumn);
            click(*page, 1, link_mymodel::UploadColumn);
            page->singleUploadTimer()->start(100);
        }
        QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(1)), 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the refusal's box held the queue until it was closed");
    }
    QVERIFY2(error.done(), qPrintable(error.error()));
    QCOMPARE(error.title(), QStringLiteral("错误"));
    QVERIFY2(error.text().contains(QStringLiteral("文件合并失败")), qPrintable(error.text()));
    QVERIFY(error.lastDialog() && error.lastDialog()->isVisible());
    error.lastDialog()->close();
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 16, 4}));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QCOMPARE(page->rowMessage(0), QStringLiteral("文件合并失败"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::Fastened), 60000);
    QCOMPARE(journalSteps().count(QStringLiteral("merge 2")), 2);
}

void tst_batchupload_runs::otherPagesStartKeepsTheRowWaiting()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    page->uploaderBusyTimer()->setInterval(50);
    pick(*page, {package("waits.apk")});
    click(*page, 0, link_mymodel::FastenColumn);

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub other(QStringLiteral("80001"));
    QVERIFY(other.startHeld(m_work->filePath("other.bin"), g_urlUploadFile, "80001"));

    // The row is cleared for upload and waits for the uploader: nothing fails, no box.
    ModalAnswerer none;
    int retries = 0;
    connect(page->uploaderBusyTimer(), &QTimer::timeout, this, [&retries] { ++retries; });
    page->batchButton()->click();
    QTRY_VERIFY(retries >= 3);
    QCOMPARE(trail.of(0), (QList<int> {0, 2}));
    QCOMPARE(journalSteps(), QStringList {"check 2"});

    // The other page's file goes up as its own; then the row's.
    QVERIFY(other.finishHeld(*m_service));
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(0)), 60000);
    QVERIFY(!trail.of(0).contains(LinkageSteps::UploadFailed));
    QCOMPARE(none.toldCount(), 0);
}

void tst_batchupload_runs::chainStartLostInTransportLetsTheRowGo_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("start");  // script:action of the chain start
    QTest::addColumn<int>("end");        // the state the chain ends in once started again

    QTest::newRow("hardening") << int(link_mymodel::FastenColumn) << "sdkfasten.php:saveFasten"
                               << int(LinkageSteps::Fastened);
    // A hot update is never asked about: the row is let go at once.
    QTest::newRow("hot update") << int(link_mymodel::MhotColumn) << "mvota.php:batchUpload"
                                << int(LinkageSteps::HotDone);
}

void tst_batchupload_runs::chainStartLostInTransportLetsTheRowGo()
{
    QFETCH(int, box);
    QFETCH(QString, start);
    QFETCH(int, end);
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package(QStringLiteral("lost-%1.apk").arg(box))});
    QVERIFY(m_service->setFault(start, {{"drop", true}, {"times", 1}}));
    click(*page, 0, box);
    ModalAnswerer error(QMessageBox::Ok);
    page->batchButton()->click();
    QVERIFY2(error.waitDone(60000), qPrintable(error.error()));
    QVERIFY2(error.text().contains("LinkAge"), qPrintable(error.text()));
    const QString script = start.section(':', 0, 0);
    const QString action = start.section(':', 1);
    QCOMPARE(journalSteps().last(), script + ' ' + action + ' ');

    // The service never got the chain: the row waits again, with its tick, and says why.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Waiting), 30000);
    QCOMPARE(rowsOf(model).at(0).done, 0);
    QVERIFY(!page->rowMessage(0).isEmpty());
    QCOMPARE(model.index(0, box).data().toInt(), 1);

    // Started again, it runs through.
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, end, 60000);
    QVERIFY2(isSubsequence({0, 2, 16, 3, end}, trail.of(0)), qPrintable(QTest::toString(trail.of(0))));
    QCOMPARE(journalSteps().count(script + ' ' + action + ' '), 2);
}

void tst_batchupload_runs::aRowLetGoThatFailsBeforeItsPackageWentUpFreesItsFile_data()
{
    chainStartLostInTransportLetsTheRowGo_data();
}

// A row let go is a new try once started again: should that fail before its
// package went up, nothing stands on the earlier upload either, and the file
// mended and chosen again is a new row.
void tst_batchupload_runs::aRowLetGoThatFailsBeforeItsPackageWentUpFreesItsFile()
{
    QFETCH(int, box);
    QFETCH(QString, start);
    link_mymodel model;
    auto page = makePage(model);
    const QString path = package(QStringLiteral("let-go-%1.apk").arg(box));
    pick(*page, {path});
    QVERIFY(m_service->setFault(start, {{"drop", true}, {"times", 1}}));
    click(*page, 0, box);
    {
        ModalAnswerer lost(QMessageBox::Ok);
        page->batchButton()->click();
        QVERIFY2(lost.waitDone(kPatienceMs), qPrintable(lost.error()));
        QVERIFY2(lost.text().contains("LinkAge"), qPrintable(lost.text()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Waiting), kPatienceMs);

    // Started again, its join is refused: it fails before its package went up.
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"code", 5}, {"msg", "文件合并失败"}, {"data", ""}}}, {"times", 1}}));
    {
        ModalAnswerer refused(QMessageBox::Ok);
        click(*page, 0, link_mymodel::UploadColumn);
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::UploadFailed), kPatienceMs);
        QVERIFY2(refused.waitDone(kPatienceMs), qPrintable(refused.error()));
        QCOMPARE(refused.text(), QStringLiteral("文件合并失败"));
    }
    QCOMPARE(page->rowMessage(0), QStringLiteral("文件合并失败"));

    // Chosen again, it is a new row, and goes up.
    pick(*page, {path});
    QVERIFY2(rowsOf(model).size() == 2,
             "the row kept the file id of its upload before it was let go: the same file chosen again was refused");
    QCOMPARE(rowsOf(model).at(1).md5, rowsOf(model).at(0).md5);
    click(*page, 1, box);
    click(*page, 1, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state,
                              box == int(link_mymodel::MhotColumn) ? int(LinkageSteps::HotDone) : int(LinkageSteps::Fastened),
                              kPatienceMs);
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::UploadFailed));
}

void tst_batchupload_runs::recordDeletedElsewhereLetsTheRowGo()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString running = package("running.apk");
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(running), {{"outcome", "never"}}));
    pick(*page, {running, package("beside.apk")});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Splitting), 60000);

    // A running row is not deleted, and it does not keep another row from it.
    {
        ModalAnswerer busy(QMessageBox::Ok);
        click(*page, 0, link_mymodel::DeleteColumn);
        QCOMPARE(busy.text(), QStringLiteral("正在批量上传中，请在列表文件全部完成后再进行删除操作"));
        ModalAnswerer confirm(QMessageBox::Ok);
        click(*page, 1, link_mymodel::DeleteColumn);
        QVERIFY(confirm.text().contains(m_work->filePath("beside.apk")));
        QCOMPARE(rowsOf(model).size(), 1);
    }

    // Its record is deleted on the records page: the row waits again and may go.
    QVERIFY(TrialScript::delTrial("80001", uploadedfiles::md5Of(running)).post(g_urlSdkTrial).ok());
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Waiting), 30000);
    QCOMPARE(page->rowMessage(0), QStringLiteral("没有找到该文件的任务"));
    ModalAnswerer confirm(QMessageBox::Ok);
    click(*page, 0, link_mymodel::DeleteColumn);
    QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    QCOMPARE(confirm.title(), QStringLiteral("删除"));
    QCOMPARE(rowsOf(model).size(), 0);
}

void tst_batchupload_runs::rowIsNotAskedAboutWhileItsChainStarts()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString running = package("asked.apk");
    const QString held = package("held.apk");
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(running), {{"outcome", "never"}}));
    pick(*page, {running, held});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Splitting), 60000);

    // The second row's chain start is held on the service until the page has
    // handed its poller two copies of its rows since. The poller sends nothing
    // meanwhile: a request beside a held one may wait on the stand-in's worker
    // for the hold to end. What the poller asks about is what the copies hold.
    child_thread* poller = page->poller();
    QVERIFY(disconnect(page.get(), &batchupload::time_out, poller, &child_thread::slot_getstate));
    QSignalSpy copies(page.get(), &batchupload::time_out);
    QVERIFY(m_service->setFault("sdktrial.php:saveTrial", {{"wait_for", "chain"}}));
    const auto release = qScopeGuard([this] { m_service->openGate("chain"); });
    auto chainStarts = [this] {
        int starts = 0;
        for (const QJsonObject& line : m_service->journal("sdktrial.php"))
            starts += line.value("action").toString() == "saveTrial" ? 1 : 0;
        return starts;
    };
    const int heldRowId = rowsOf(model).at(1).rowId;
    int copiesWithTheHeldRow = -1;
    int heldState = -1;
    int copiesSeen = -1;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (copiesSeen < 0) {
            // Counting starts once the chain start is at the service.
            if (chainStarts() < 2)
                return;
            copiesSeen = copies.count();
            return;
        }
        if (copies.count() < copiesSeen + 2)
            return;
        watch.stop();
        copiesWithTheHeldRow = 0;
        for (int at = copiesSeen; at < copies.count(); ++at) {
            const auto rows = copies.at(at).at(0).value<QVector<lingk_item_data>>();
            for (const lingk_item_data& row : rows)
                copiesWithTheHeldRow += row.rowId == heldRowId ? 1 : 0;
        }
        heldState = rowsOf(model).at(1).state;
        m_service->openGate("chain");
    });
    watch.start();
    click(*page, 1, link_mymodel::SubpackColumn);
    click(*page, 1, link_mymodel::UploadColumn);
    QTRY_VERIFY_WITH_TIMEOUT(heldState >= 0, 90000);
    QCOMPARE(copiesWithTheHeldRow, 0);
    QCOMPARE(heldState, int(LinkageSteps::Merged));
    // Once started, the row is followed again.
    QVERIFY(connect(page.get(), &batchupload::time_out, poller, &child_thread::slot_getstate));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::Split), 60000);
}

void tst_batchupload_runs::reportsFollowTheirRowAfterADelete()
{
    link_mymodel model;
    auto page = makePage(model);
    page->pollTimer()->stop();
    pick(*page, {package("a.apk"), package("b.apk"), package("c.apk")});
    QCOMPARE(rowsOf(model).size(), 3);
    const int idA = rowsOf(model).at(0).rowId;
    const int idB = rowsOf(model).at(1).rowId;
    const int idC = rowsOf(model).at(2).rowId;

    // B is refused and keeps the service's message.
    QVERIFY(m_service->setFault("uploadfile.php:checkMd5",
                                {{"reply", QJsonObject {{"code", "7"}, {"msg", "B 不能上传"}, {"data", ""}}}}));
    click(*page, 1, link_mymodel::SubpackColumn);
    click(*page, 1, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::Forbidden), 30000);

    ModalAnswerer confirm(QMessageBox::Ok);
    click(*page, 0, link_mymodel::DeleteColumn);
    QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    QCOMPARE(confirm.title(), QStringLiteral("删除"));
    QVERIFY(confirm.text().contains(QStringLiteral("确定要删除文件") + m_work->filePath("a.apk") + "?"));
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(model.rowOfId(idB), 0);

    // B's message moved with it.
    QCOMPARE(page->rowMessage(0), QStringLiteral("B 不能上传"));
    ModalAnswerer details(QMessageBox::Ok);
    click(*page, 0, link_mymodel::DetailColumn);
    QCOMPARE(details.text(), QStringLiteral("B 不能上传"));

    // Reports and upload signals under way for the rows land on their own row;
    // those of the deleted row are dropped.
    page->slot_get_child_state(idC, LinkageSteps::Split, QString());
    page->slot_get_child_state(idA, LinkageSteps::SplitFailed, QStringLiteral("A"));
    page->uploadProgressBarSlot(1, idA, 3);
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::Forbidden));
    QCOMPARE(rowsOf(model).at(1).state, int(LinkageSteps::Split));
    QCOMPARE(page->rowMessage(0), QStringLiteral("B 不能上传"));
    QCOMPARE(page->rowMessage(1), QString());
    QCOMPARE(rowsOf(model).at(0).upload + rowsOf(model).at(1).upload, qint64(0));

    // The package deleted may be picked again.
    pick(*page, {m_work->filePath("a.apk")});
    QCOMPARE(rowsOf(model).size(), 3);
}

void tst_batchupload_runs::closingThePageWhileItsPollerWorksFreesNothingInUse_data()
{
    QTest::addColumn<QString>("moment");
    // The poller's thread waits in the post's own event loop.
    QTest::newRow("state query") << "state query";
    QTest::newRow("pause between download attempts") << "pause";
    QTest::newRow("result download") << "download";
}

void tst_batchupload_runs::closingThePageWhileItsPollerWorksFreesNothingInUse()
{
    // Closing the console ends the page while its poller asks or fetches: the
    // poller and its downloads go once their threads have ended, and nothing
    // of them waits to go on.
    QFETCH(QString, moment);
    const QString path = package(QStringLiteral("closing %1.apk").arg(moment).replace(' ', '-'));
    if (moment == "pause")
        QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    // No pause that the test waits out: only the page's end ends it.
    RetryPauseWatch pauses(10 * kPatienceMs);
    std::unique_ptr<HeldRequest> held;
    if (moment == "state query")
        held = std::make_unique<HeldRequest>(*m_service, "sdktrial.php", "getState");
    else if (moment == "download")
        held = std::make_unique<HeldRequest>(*m_service, "files", "*");

    link_mymodel model;
    auto page = makePage(model);
    pick(*page, {path});
    click(*page, 0, link_mymodel::SubpackColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    if (held)
        QTRY_VERIFY_WITH_TIMEOUT(held->arrived() >= 1, kPatienceMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(RetryPause::pendingForTesting() == 1, kPatienceMs);
    QVERIFY(page->poller());

    WorkerEnd end(page->poller());
    page.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    QVERIFY(!QFileInfo::exists(get_state::resultPath(path)));
}

QTEST_MAIN(tst_batchupload_runs)
#include "tst_batchupload_runs.moc"
