// The small-package page on the way up, offscreen against the stand-in and the
// real file checks: picked packages are checked, queued once, uploaded one at a
// time, registered and come back; refusals, failed saves and dropped pieces end
// their row or are told once, and the queue goes on. Where the Unity and Cocos
// compression pages share the page's upload queue, they are tried alike.

#include "PackPageFixture.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/widgets/JobState.h"
#include "jobs/get_state.h"
#include "support/ConsoleEnd.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LocalUploadFault.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RetryPauseWatch.h"
#include "support/UploadPageStub.h"
#include "support/UploadWithoutOutcome.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

using namespace packpage;

namespace {

// Pieces fail at their first try and their row is given up at once, so a
// run of failures takes no real time.
auto failPiecesAtOnce()
{
    setPieceRetries(0);
    setPieceRetryDelayMs(1);
    return qScopeGuard([] {
        setPieceRetries(-1);
        setPieceRetryDelayMs(0);
    });
}

QString dropsText(const QString& path)
{
    return QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                          "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n"
                          "请检查网络是否断开")
        .arg(path);
}

} // namespace

class tst_andriod_pack_win : public QObject, protected PackPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void packagesGoUpOneAtATimeAndComeBack();
    void cancelledChoiceSendsNothing();
    void refusalsEndTheirRowAndTheQueueGoesOn();
    void failedSaveSaysWhatHappened_data();
    void failedSaveSaysWhatHappened();
    void aDamagedFileKeepsTheButtonBusyForTheOthers();
    void otherPagesStartKeepsTheRowWaiting_data();
    void otherPagesStartKeepsTheRowWaiting();
    void repeatedDropsAreToldPlainly_data();
    void repeatedDropsAreToldPlainly();
    void aGiveUpIsToldAtOnceAfterAnyOtherFailureOrASuccess();
    void aGiveUpHeldBackByAnotherBoxIsToldAtTheNext();
    void aRefusedUploadDoesNotEndARunOfFailures();
    void failuresOfThisMachineAreToldInTheirOwnWords_data();
    void failuresOfThisMachineAreToldInTheirOwnWords();
    void anUploadEndedWithoutItsOutcomeIsNoGiveUp_data();
    void anUploadEndedWithoutItsOutcomeIsNoGiveUp();
};

void tst_andriod_pack_win::packagesGoUpOneAtATimeAndComeBack()
{
    my_model model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString first = package("first.apk");
    const QString second = package("second.apk");
    pick(*page, {first, second});
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(rowsOf(model).at(0).md5, uploadedfiles::md5Of(first));
    QCOMPARE(rowsOf(model).at(1).chid, QStringLiteral("80001"));

    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(1).state == jobstate::Downloaded, 60000);
    const QList<int> expected {jobstate::Waiting, jobstate::Uploading, jobstate::Making, jobstate::Made,
                               jobstate::Downloading, jobstate::Downloaded};
    QCOMPARE(trail.trails.value(0), expected);
    QCOMPARE(trail.trails.value(1), expected);
    // The bar reached the size.
    QCOMPARE(rowsOf(model).at(0).progress, rowsOf(model).at(0).size);

    // Each result is the very file that its job announced.
    for (const QString& path : {first, second}) {
        const QJsonObject job = jobfixtures::job(*m_service, "sdktrial.php", uploadedfiles::md5Of(path));
        QCOMPARE(uploadedfiles::md5Of(get_state::resultPath(path)), job.value("result_md5").toString());
    }

    // One upload after the other: the second began once the first was saved.
    QStringList steps;
    for (const QJsonObject& line : m_service->journal()) {
        const QString action = line.value("action").toString();
        if (action == "chunksMerge" || action == "saveTrial")
            steps << action + ':' + line.value("map").toObject().value(action == "chunksMerge" ? "part" : "fid").toString();
    }
    QCOMPARE(steps.size(), 4);
    QVERIFY(steps.at(0).startsWith("chunksMerge:1") && steps.at(1).startsWith("saveTrial:"));
    QVERIFY(steps.at(2).startsWith("chunksMerge:1") && steps.at(3).startsWith("saveTrial:"));

    // The same package again is refused, also long after it finished.
    ModalAnswerer duplicate(QMessageBox::Ok);
    pick(*page, {first}, &duplicate);
    QCOMPARE(duplicate.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(first));
    QCOMPARE(rowsOf(model).size(), 2);

    page->resize(1450, 420);
    grabs::grabToPng(page.get(), "andriod_pack_win");
}

void tst_andriod_pack_win::cancelledChoiceSendsNothing()
{
    my_model model;
    auto page = makePage(model);
    pick(*page, {});
    QVERIFY(rowsOf(model).isEmpty());
    // However many times the upload timer ticks.
    QSignalSpy uploadTicks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(uploadTicks.count() >= 3);
    QVERIFY(m_service->journal().isEmpty());
}

void tst_andriod_pack_win::refusalsEndTheirRowAndTheQueueGoesOn()
{
    my_model model;
    StateTrail trail(&model);
    auto page = makePage(model);

    // The join's reply without a code: no save, the row fails.
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"msg", ""}, {"data", QJsonObject {{"fileid", "1"}}}}}, {"times", 1}}));
    ModalAnswerer noCode(QMessageBox::Ok);
    pick(*page, {package("nocode.apk")});
    QVERIFY2(noCode.waitDone(60000), qPrintable(noCode.error()));
    QTRY_COMPARE(rowsOf(model).at(0).state, int(jobstate::UploadFailed));

    // The save refused with code "5".
    QVERIFY(m_service->setFault("sdktrial.php:saveTrial",
                                {{"reply", QJsonObject {{"code", "5"}, {"msg", "额度已用完"}, {"data", ""}}}, {"times", 1}}));
    ModalAnswerer five(QMessageBox::Ok);
    pick(*page, {package("five.apk")});
    QVERIFY2(five.waitDone(60000), qPrintable(five.error()));
    QCOMPARE(five.text(), QStringLiteral("额度已用完"));
    QTRY_COMPARE(rowsOf(model).at(1).state, int(jobstate::UploadFailed));

    // The save lost in transport: an error box, the row fails with its text.
    // Nobody clicks the box: the queue goes on while it is open, and the next
    // package is made.
    QVERIFY(m_service->setFault("sdktrial.php:saveTrial", {{"status", 503}, {"times", 1}}));
    ModalAnswerer lost;
    lost.leave();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        pick(*page, {package("lost.apk"), package("after.apk")});
        QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(3).state == jobstate::Downloaded, 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    }
    QVERIFY2(lost.done(), qPrintable(lost.error()));
    QVERIFY2(lost.text().contains("SaveTrial"), qPrintable(lost.text()));
    QVERIFY(lost.lastDialog() && lost.lastDialog()->isVisible());
    lost.lastDialog()->close();
    QCOMPARE(rowsOf(model).at(2).state, int(jobstate::UploadFailed));
    QVERIFY(page->rowMessage(2).contains("SaveTrial"));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(trail.trails.value(row), (QList<int> {jobstate::Waiting, jobstate::Uploading, jobstate::UploadFailed}));
}

void tst_andriod_pack_win::failedSaveSaysWhatHappened_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("told");
    // A server that answered with an HTTP error is named with its status and
    // its words: the network worked, and another guess would send the user
    // to check a cable.
    QTest::newRow("HTTP 503, no body")
        << QJsonObject {{"status", 503}, {"reply", ""}}
        << QStringLiteral("请求功能:\tSaveTrial\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。\n\n"
                          "错误代码:\t403（服务器返回 HTTP 503）");
    QTest::newRow("HTTP 500 with its msg")
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 500}, {"msg", QStringLiteral("数据库不可用")}}}}
        << QStringLiteral("请求功能:\tSaveTrial\n\n错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用\n\n"
                          "错误代码:\t401（服务器返回 HTTP 500）");
    // Only a connection that ended in the middle of the answer is told as one.
    QTest::newRow("connection dropped")
        << QJsonObject {{"drop", true}}
        << QStringLiteral("请求功能:\tSaveTrial\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。\n\n"
                          "错误代码:\t2");
}

// The save that registers the uploaded package fails: its box, the row's
// note and what 查看 shows say what the server did. The compression pages
// share the page's save step.
void tst_andriod_pack_win::failedSaveSaysWhatHappened()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, told);
    my_model model;
    auto page = makePage(model);
    page->pollTimer()->stop();
    QVERIFY(m_service->setFault("sdktrial.php:saveTrial", fault));
    ModalAnswerer box(QMessageBox::Ok, [](QWidget* shown) {
        grabs::grabToPng(shown, QStringLiteral("pack_save_failed_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    });
    pick(*page, {package("save-fails.apk")});
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QCOMPARE(box.title(), QStringLiteral("错误"));
    QCOMPARE(box.text(), told);
    QTRY_COMPARE(rowsOf(model).at(0).state, int(jobstate::UploadFailed));
    QCOMPARE(page->rowMessage(0), told);

    ModalAnswerer view(QMessageBox::Ok);
    page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn));
    QVERIFY2(view.done(), qPrintable(view.error()));
    QVERIFY2(view.text().startsWith(told + QStringLiteral("\n\n")), qPrintable(view.text()));
}

void tst_andriod_pack_win::aDamagedFileKeepsTheButtonBusyForTheOthers()
{
    // The second package's probe waits for the gate: it is still under check
    // while the damaged file, which both tests refuse, is answered.
    const QString gate = m_work->filePath("probe.gate");
    const QString started = m_work->filePath("probe.started");
    QFile::remove(gate);
    QFile::remove(started);
    QVERIFY(HelperToolFixture::installScript(
        m_work->path(), g_pyScriptPath,
        "case \"$1\" in *held.apk) : > '" + started.toUtf8() + "'; while [ ! -e '" + gate.toUtf8()
            + "' ]; do sleep 0.05; done ;; esac\nexec '" + HelperToolFixture::standInPath("py_script").toUtf8()
            + "' \"$@\"\n"));
    struct OpenGate {
        QString path;
        ~OpenGate() { QFile(path).open(QIODevice::WriteOnly); }
    } openAtTheEnd {gate};

    my_model model;
    auto page = makePage(model);
    QPushButton* button = page->fileButton();
    bool busyWhenTheRowCame = false;
    connect(&model, &QAbstractItemModel::rowsInserted, button,
            [&busyWhenTheRowCame, button] { busyWhenTheRowCame = !button->isEnabled(); });
    const QString damaged = m_work->filePath("damaged.apk");
    QVERIFY(m_work->writeFile("damaged.apk", "not a package\n"));
    const QString held = package("held.apk");
    choosers::setFileChooserHookForTesting([damaged, held](const QString&, const QString&) {
        return QStringList {damaged, held};
    });
    // Nobody clicks the damaged file's box: the other file's check, its row
    // and its upload go on while it is open.
    ModalAnswerer boxes;
    boxes.leave().press(QMessageBox::Ok); // the second one only if the file were answered twice
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started) && boxes.answeredCount() >= 1, 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the check answer's box held the page until it was closed");
        QCOMPARE(boxes.text(), QStringLiteral("文件 %1 损坏，请检查文件后再上传").arg(damaged));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("文件解析中"));

        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).size(), 1, 2 * kPatienceMs);
        QTRY_VERIFY(button->isEnabled());
        // Uploaded, made and downloaded: the queue and the poll went on.
        QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::Downloaded, 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the check answer's box held the queue until it was closed");
    }
    QVERIFY(busyWhenTheRowCame);
    QCOMPARE(rowsOf(model).at(0).filePath, held);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    boxes.lastDialog()->close();
    showHandedOverBoxes();
    QCOMPARE(boxes.answeredCount(), 1);
}

void tst_andriod_pack_win::otherPagesStartKeepsTheRowWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::newRow("small package") << "small package" << int(jobstate::Making);
    QTest::newRow("Unity") << "Unity" << int(jobstate::Compressing);
    QTest::newRow("Cocos") << "Cocos" << int(jobstate::Compressing);
}

void tst_andriod_pack_win::otherPagesStartKeepsTheRowWaiting()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString path = package("waits.apk");
    pick(*page, {path});

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub other(QStringLiteral("80001"));
    QVERIFY(other.startHeld(m_work->filePath("other.bin"), g_urlUploadFile, "80001"));

    // The row waits through the ticks: no upload, no failure, no box.
    ModalAnswerer none;
    int ticks = 0;
    connect(page->uploadTimer(), &QTimer::timeout, this, [&ticks] { ++ticks; });
    page->uploadTimer()->start(50);
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(trail.trails.value(0), QList<int> {jobstate::Waiting});

    // The other page's file goes up as its own; then the row's.
    QVERIFY(other.finishHeld(*m_service));
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(saved), 60000);
    QCOMPARE(trail.trails.value(0).mid(0, 3), (QList<int> {jobstate::Waiting, jobstate::Uploading, saved}));
    QCOMPARE(none.toldCount(), 0);
}


void tst_andriod_pack_win::repeatedDropsAreToldPlainly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("dropped"); // the stand-in's fault key
    const QList<QPair<QString, int>> kinds {{"small package", jobstate::Making},
                                            {"Unity", jobstate::Compressing},
                                            {"Cocos", jobstate::Compressing}};
    for (const auto& kind : kinds) {
        QTest::addRow("%s, join dropped", qPrintable(kind.first))
            << kind.first << kind.second << "uploadfile.php:chunksMerge";
        // Every piece fails each of its tries: the upload gives the pieces up.
        QTest::addRow("%s, pieces dropped", qPrintable(kind.first))
            << kind.first << kind.second << "uploadfile.php:piece";
    }
}

void tst_andriod_pack_win::repeatedDropsAreToldPlainly()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    QFETCH(QString, dropped);
    const auto restore = failPiecesAtOnce();
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString path = package("dropped.apk");
    pick(*page, {path});
    QVERIFY(m_service->setFault(dropped, {{"drop", true}}));

    // The answer is cut off at every try. Nobody clicks the box: the row goes
    // on being tried while it is open. It is the page's box alone: no box
    // tells the user to close the console, which would lose the queue (a
    // second box fails the test as it comes).
    // The box is the user's only word: pieces that failed every try are
    // told with the first failed upload; a lost join reply, which the next
    // try usually mends, with the eleventh of one row.
    ModalAnswerer boxes;
    int uploadsBeforeTheBox = -1;
    // Counted as the box comes: the queue goes on while it stands.
    boxes.leave().whenShown([&](QWidget*) { uploadsBeforeTheBox = trail.trails.value(0).count(jobstate::Uploading); });
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    page->uploadTimer()->start(50);
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), dropsText(path));
    QCOMPARE(uploadsBeforeTheBox, dropped == "uploadfile.php:piece" ? 1 : 11);
    // Two more failures while the box stands are told on it no further (the
    // third upload after the box starts once the second has failed).
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).count(jobstate::Uploading) >= uploadsBeforeTheBox + 3, kPatienceMs);
    QVERIFY(m_service->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(saved), 2 * kPatienceMs);
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(boxes.toldCount(), 1);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    boxes.lastDialog()->close();
}

void tst_andriod_pack_win::aGiveUpIsToldAtOnceAfterAnyOtherFailureOrASuccess()
{
    // The row's join reply is lost once (a failure, not a give-up), then the
    // service goes down: its pieces are given up at the second upload. Once
    // it went up, the next row's pieces are given up at its first. Neither
    // give-up may wait for ten failures per row to be told.
    const auto restore = failPiecesAtOnce();
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage("small package", model);
    page->uploadTimer()->stop();
    const QString first = package("join-lost.apk");
    pick(*page, {first});
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", {{"drop", true}, {"times", 1}}));
    bool down = false;
    connect(&model, &QAbstractItemModel::dataChanged, this, [&] {
        const QList<int> states = trail.trails.value(0);
        if (!down && states.count(jobstate::Uploading) == 1 && states.last() == jobstate::Waiting) {
            down = true;
            // Its pieces are on the service already: the next upload checks
            // them and joins them, and every request of it is cut off.
            QVERIFY(m_service->setFault("uploadfile.php:*", {{"drop", true}}));
        }
    });
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    {
        // Counted as the box comes: the queue goes on while it stands. The
        // service comes back once the box was seen.
        ModalAnswerer box;
        int uploads = -1;
        box.press(QMessageBox::Ok, [&](QWidget*) { QVERIFY(m_service->clearFaults()); })
            .whenShown([&](QWidget*) { uploads = trail.trails.value(0).count(jobstate::Uploading); });
        page->uploadTimer()->start(50);
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        QVERIFY(down);
        QCOMPARE(box.text(), dropsText(first));
        QCOMPARE(uploads, 2);
        QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(jobstate::Making), 2 * kPatienceMs);
        QCOMPARE(box.toldCount(), 1);
    }

    page->uploadTimer()->stop();
    const QString second = package("given-up.apk");
    pick(*page, {second});
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    ModalAnswerer box;
    int uploads = -1;
    box.leave().whenShown([&](QWidget*) { uploads = trail.trails.value(1).count(jobstate::Uploading); });
    page->uploadTimer()->start(50);
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QCOMPARE(box.text(), dropsText(second));
    QCOMPARE(uploads, 1);
    QVERIFY(m_service->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).contains(jobstate::Making), 2 * kPatienceMs);
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(box.toldCount(), 1);
    QVERIFY(box.lastDialog() && box.lastDialog()->isVisible());
    box.lastDialog()->close();
}

void tst_andriod_pack_win::aGiveUpHeldBackByAnotherBoxIsToldAtTheNext()
{
    // The row's pieces are given up while another box of the page stands
    // (the 提示 of the same package chosen again), so that give-up's box
    // cannot be shown. Once the 提示 is answered, the next give-up is told
    // at once: it may not wait for ten failures per row.
    const auto restore = failPiecesAtOnce();
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage("small package", model);
    page->uploadTimer()->stop();
    const QString path = package("held-back.apk");
    pick(*page, {path});
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    ModalAnswerer same;
    same.leave();
    pick(*page, {path}, &same);
    QCOMPARE(same.title(), QStringLiteral("提示"));
    QPointer<QWidget> standing = same.lastDialog();
    QVERIFY(standing && standing->isVisible());
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    // Answered once the first give-up has tried to show its box.
    connect(&model, &QAbstractItemModel::dataChanged, this, [&] {
        const QList<int> states = trail.trails.value(0);
        if (standing && states.count(jobstate::Uploading) == 1 && states.last() == jobstate::Waiting) {
            QTimer::singleShot(0, standing.data(), &QWidget::close);
            standing = nullptr;
        }
    });
    ModalAnswerer told;
    int uploads = -1;
    told.leave().whenShown([&](QWidget*) { uploads = trail.trails.value(0).count(jobstate::Uploading); });
    page->uploadTimer()->start(50);
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.title(), QStringLiteral("错误"));
    QCOMPARE(told.text(), dropsText(path));
    QCOMPARE(uploads, 2);
    QVERIFY(m_service->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(jobstate::Making), 2 * kPatienceMs);
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(told.toldCount(), 1);
    QVERIFY(told.lastDialog() && told.lastDialog()->isVisible());
    told.lastDialog()->close();
}

void tst_andriod_pack_win::aRefusedUploadDoesNotEndARunOfFailures()
{
    // Only an upload that went through ends a run of failures: after one
    // the service refused, the next give-up is not told at once again (the
    // first one was), but with the tenth failure per row.
    const auto restore = failPiecesAtOnce();
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage("small package", model);
    page->uploadTimer()->stop();
    pick(*page, {package("refused.apk")});
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    {
        ModalAnswerer box(QMessageBox::Ok);
        page->uploadTimer()->start(50);
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        QCOMPARE(box.title(), QStringLiteral("错误"));
        page->uploadTimer()->stop();
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(trail.trails.value(0).last(), int(jobstate::Waiting));
    }
    const int failedBefore = trail.trails.value(0).count(jobstate::Uploading);

    // The service refuses the joined package: the row fails with its 提示.
    QVERIFY(m_service->clearFaults());
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"code", 1}, {"msg", QStringLiteral("文件已被拒绝")}}}}));
    {
        ModalAnswerer box(QMessageBox::Ok);
        page->uploadTimer()->start(50);
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        QCOMPARE(box.title(), QStringLiteral("提示"));
        QTRY_COMPARE(trail.trails.value(0).last(), int(jobstate::UploadFailed));
        page->uploadTimer()->stop();
        QTRY_VERIFY(!upload::isRunning());
    }

    // Another package gives up a few times: nobody is told yet.
    QVERIFY(m_service->clearFaults());
    pick(*page, {package("given-up.apk")});
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    ModalAnswerer none;
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).count(jobstate::Uploading) >= 3, kPatienceMs);
    page->uploadTimer()->stop();
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY2(failedBefore + trail.trails.value(1).count(jobstate::Uploading) < 20,
             "as many failures as bring the tenth-per-row box");
    QCOMPARE(none.toldCount(), 0);
    QVERIFY(!rescue.fired());
}

void tst_andriod_pack_win::failuresOfThisMachineAreToldInTheirOwnWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("cause");   // LocalUploadFault's
    QTest::addColumn<QString>("message"); // %1: the working folder; %2: the package's name
    const QList<QPair<QString, int>> kinds {{"small package", jobstate::Making}, {"Unity", jobstate::Compressing}};
    for (const auto& kind : kinds) {
        QTest::addRow("%s, piece folder cannot be written", qPrintable(kind.first))
            << kind.first << kind.second << "piece folder" << "无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。";
        QTest::addRow("%s, piece gone before it is sent", qPrintable(kind.first))
            << kind.first << kind.second << "piece gone" << "分片文件读取失败，上传已停止：%1/tmpPiece/0/%2（文件不存在）";
        QTest::addRow("%s, no account key", qPrintable(kind.first))
            << kind.first << kind.second << "no key" << "请求加密失败：尚未取得账户公钥，请重新登录。";
        QTest::addRow("%s, package unreadable once it went up", qPrintable(kind.first))
            << kind.first << kind.second << "file unreadable" << "文件无法读取（没有读取权限），上传已停止。";
    }
}

// No try mends what fails on this machine until the user has: the row fails
// at once with the failure's own words, the box says them beside the file and
// what to do, never that the console goes on retrying, and the same file
// chosen again once mended goes up.
void tst_andriod_pack_win::failuresOfThisMachineAreToldInTheirOwnWords()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    QFETCH(QString, cause);
    QFETCH(QString, message);
    // Before the page's threads: they read the package as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString path = package(QStringLiteral("machine-%1.apk").arg(cause).replace(' ', '-'));
    pick(*page, {path});
    const QString said = message.arg(m_work->path(), QFileInfo(path).fileName());
    LocalUploadFault fault(cause, *m_service, path);
    QVERIFY(fault.isSet());

    ModalAnswerer boxes;
    boxes.leave();
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).size() >= 3, kPatienceMs);
    QCOMPARE(trail.trails.value(0).mid(0, 3), (QList<int> {jobstate::Waiting, jobstate::Uploading, jobstate::UploadFailed}));
    QCOMPARE(page->rowMessage(0), said);
    // The box comes with the row's failure.
    QVERIFY2(boxes.done(), qPrintable("no box told the failure. " + boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(path, said));
    // Later ticks leave the row as it is: no second try, no second box.
    QSignalSpy ticks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(trail.trails.value(0), (QList<int> {jobstate::Waiting, jobstate::Uploading, jobstate::UploadFailed}));
    QCOMPARE(boxes.toldCount(), 1);
    QCOMPARE(actionsOf(QStringLiteral("uploadfile.php"), QStringLiteral("piece")), cause == "file unreadable" ? 1 : 0);
    QCOMPARE(actionsOf(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge")), 0);
    grabs::grabToPng(boxes.lastDialog(), QStringLiteral("local_upload_failure_") + QString(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(boxes.lastDialog());
    boxes.lastDialog()->close();

    fault.mend();
    pick(*page, {path});
    QCOMPARE(rowsOf(model).size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).contains(saved), 2 * kPatienceMs);
}

void tst_andriod_pack_win::anUploadEndedWithoutItsOutcomeIsNoGiveUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::newRow("small package") << "small package" << int(jobstate::Making);
    QTest::newRow("Unity") << "Unity" << int(jobstate::Compressing);
}

// An upload whose workers ended before its outcome ("上传未完成，请重新上传。")
// gave up on nothing: the row waits for the next tick, no box says that the
// console keeps trying, and the next upload goes through.
void tst_andriod_pack_win::anUploadEndedWithoutItsOutcomeIsNoGiveUp()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    pick(*page, {package("unfinished.apk")});
    {
        UploadWithoutOutcome unfinished;
        ModalAnswerer none;
        page->uploadTimer()->start(50);
        QTRY_VERIFY_WITH_TIMEOUT(unfinished.count() >= 3, kPatienceMs);
        page->uploadTimer()->stop();
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(trail.trails.value(0).last(), int(jobstate::Waiting));
        QCOMPARE(trail.trails.value(0).count(jobstate::UploadFailed), 0);
        QCOMPARE(none.toldCount(), 0);
    }
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(saved), 2 * kPatienceMs);
    QCOMPARE(actionsOf(QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge")), 1);
}

QTEST_MAIN(tst_andriod_pack_win)
#include "tst_andriod_pack_win.moc"
