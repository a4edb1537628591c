// The hardening page's failures that are told and tried again, offscreen
// against the stand-in service: a failed save says what the server did, a lost
// upload reply sends the package up again, a piece upload that fails is told
// once and again only at every tenth failure, a row waits for another page's
// upload, and an upload the service refused ends no run of failures.

#include "FastenPageFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/ExternalLink.h"
#include "support/BoxesInTurn.h"
#include "support/FileModes.h"
#include "support/LocalUploadFault.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RunnerFileChange.h"
#include "support/UploadPageStub.h"
#include "support/UploadWithoutOutcome.h"
#include "support/WidgetGrab.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <memory>

using namespace fastenpage;

namespace {

// A piece that fails is not tried again, and the upload's end comes at once;
// the settings come back as the guard goes.
auto failPiecesAtOnce()
{
    setPieceRetries(0);
    setPieceRetryDelayMs(1);
    return qScopeGuard([] {
        setPieceRetries(-1);
        setPieceRetryDelayMs(0);
    });
}

} // namespace

class tst_fasten_win_failures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void failedSaveSaysWhatHappened_data();
    void failedSaveSaysWhatHappened();
    void lostUploadReplyUploadsAgain();
    void uploadFailingAtEveryTickLeavesOneBox();
    void failedPieceUploadSaysWhatHappened_data();
    void failedPieceUploadSaysWhatHappened();
    void otherPagesStartKeepsTheRowWaiting();
    void repeatedDropsAreToldPlainly_data();
    void repeatedDropsAreToldPlainly();
    void aGiveUpHeldBackByAnotherBoxIsToldAtTheNext();
    void aRefusedUploadDoesNotEndARunOfFailures();
    void failuresOfThisMachineAreToldInTheirOwnWords_data();
    void failuresOfThisMachineAreToldInTheirOwnWords();
    void aSecondUnreadablePackageIsToldInItsTurn();
    void anUploadEndedWithoutItsOutcomeIsNoGiveUp();

private:
    Fixture m_fx;
};

void tst_fasten_win_failures::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.setUp(&error), qPrintable(error));
    // Nothing the page hands to the browser leaves the test.
    setWebAddressHookForTesting([](const QUrl&) { return true; });
}

void tst_fasten_win_failures::init()
{
    QVERIFY(m_fx.signIn());
}

void tst_fasten_win_failures::cleanup()
{
    m_fx.reset();
}

void tst_fasten_win_failures::cleanupTestCase()
{
    setWebAddressHookForTesting({});
    m_fx.tearDown();
}

void tst_fasten_win_failures::failedSaveSaysWhatHappened_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("told");
    // A server that answered with an HTTP error is named with its status and
    // its words: the network worked.
    QTest::newRow("HTTP 503, no body")
        << QJsonObject {{"status", 503}, {"reply", ""}}
        << QStringLiteral("请求功能:\tSaveFasten\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。\n\n"
                          "错误代码:\t403（服务器返回 HTTP 503）");
    QTest::newRow("HTTP 500 with its msg")
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 500}, {"msg", QStringLiteral("数据库不可用")}}}}
        << QStringLiteral("请求功能:\tSaveFasten\n\n错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用\n\n"
                          "错误代码:\t401（服务器返回 HTTP 500）");
    // Only a connection that ended in the middle of the answer is told as one.
    QTest::newRow("connection dropped")
        << QJsonObject {{"drop", true}}
        << QStringLiteral("请求功能:\tSaveFasten\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。\n\n"
                          "错误代码:\t2");
}

// The save that registers the uploaded package fails: its box, the row's
// note and what 详情 shows say what the server did.
void tst_fasten_win_failures::failedSaveSaysWhatHappened()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, told);
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    QVERIFY(m_fx.service().setFault("sdkfasten.php:saveFasten", fault));
    Fixture::choose(*page, "普通模式", {m_fx.package("save-fails.apk")});
    ModalAnswerer box(QMessageBox::Ok, [](QWidget* shown) {
        grabs::grabToPng(shown, QStringLiteral("fasten_save_failed_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    });
    page->uploadTimer()->start();
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QCOMPARE(box.title(), QStringLiteral("错误"));
    QCOMPARE(box.text(), told);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Failed));
    QCOMPARE(page->fastenModel()->item(0).note, told);

    ModalAnswerer details(QMessageBox::Ok);
    page->on_table_clicked(page->fastenModel()->index(0, FastenModel::DetailColumn));
    QVERIFY2(details.done(), qPrintable(details.error()));
    QCOMPARE(details.text(), told);
}

void tst_fasten_win_failures::lostUploadReplyUploadsAgain()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    StateTrail trail(page->fastenModel());
    QVERIFY(m_fx.service().setFault("uploadfile.php:chunksMerge", {{"status", 502}, {"times", 1}}));
    Fixture::choose(*page, "普通模式", {m_fx.package("again.apk")});
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded));
    // Nothing was registered by the lost reply: uploaded again, then saved once.
    QCOMPARE(trail.trails.value(0), (QList<int> {0, 1, 0, 1, 3, 4, 6, 8}));
    QCOMPARE(m_fx.journalCount("uploadfile.php", "chunksMerge"), 2);
    QCOMPARE(m_fx.journalCount("sdkfasten.php", "saveFasten"), 1);
}

void tst_fasten_win_failures::uploadFailingAtEveryTickLeavesOneBox()
{
    // A night with the service down: every upload of the row fails and the
    // row goes up again at the next tick. The page's box alone tells it, at
    // the first failure and every tenth after, and counts; none tells the
    // user to close the console, which would lose the queue.
    const auto restore = failPiecesAtOnce();
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString night = m_fx.package("night.apk");
    Fixture::choose(*page, "普通模式", {night});
    QVERIFY(m_fx.service().setFault("uploadfile.php:piece", {{"drop", true}}));
    const auto failedUploads = [&trail] { return int(trail.trails.value(0).count(FastenItem::Uploading)); };

    // The page's box is left open; a second one fails the test as it comes.
    ModalAnswerer box;
    box.leave();
    page->uploadTimer()->start();
    const QString told = QStringLiteral("因网络问题上传失败，请关闭工具后重新打开上传");
    const QString repeated = QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                            "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n请检查网络是否断开")
                                 .arg(QDir::toNativeSeparators(night));
    // How often an open box says `text`: 1 without a count, 0 when none does.
    const auto timesTold = [](const QString& text) -> int {
        const QRegularExpression counted('^' + QRegularExpression::escape(text)
                                         + QStringLiteral("(\n\n（此提示已出现 (\\d+) 次）)?$"));
        int times = 0;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* open = qobject_cast<QDialog*>(widget);
            auto* label = open && open->isVisible() ? open->findChild<QLabel*>(QStringLiteral("textLabel")) : nullptr;
            const QRegularExpressionMatch match = counted.match(label ? label->text() : QString());
            if (match.hasMatch())
                times += match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        }
        return times;
    };
    // Past the twentieth failure: the page has told it twice.
    QTRY_VERIFY(failedUploads() >= 22);
    page->uploadTimer()->stop();
    QTRY_VERIFY(!upload::isRunning());
    QTRY_COMPARE(page->fastenModel()->item(0).state, int(FastenItem::Waiting));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);

    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.answeredCount(), 1);
    QCOMPARE(handedOverBoxes().waiting(), 0);
    QVERIFY(!handedOverBoxes().isOpen());
    QCOMPARE(timesTold(told), 0);
    // Told at the first failure and at each tenth after it: no more often.
    QVERIFY2(failedUploads() >= 22, qPrintable(QString::number(failedUploads())));
    QCOMPARE(timesTold(repeated), 1 + (failedUploads() - 1) / 10);
    grabs::grabToPng(QApplication::activeModalWidget(), QStringLiteral("counted_failure_box"));
    while (QApplication::activeModalWidget())
        QApplication::activeModalWidget()->close();
}

void tst_fasten_win_failures::failedPieceUploadSaysWhatHappened_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("note"); // the row's note, the last line of the page's box
    // A server that answered every piece with an HTTP error is named with its
    // status and its words, on the row and in the page's box: the network
    // worked, and checking it would not help.
    QTest::newRow("HTTP 503, no body") << QJsonObject {{"status", 503}, {"reply", ""}}
                                       << QStringLiteral("分片上传失败。服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。");
    QTest::newRow("HTTP 500 with its msg")
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 500}, {"msg", QStringLiteral("数据库不可用")}}}}
        << QStringLiteral("分片上传失败。服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用");
    // Only a connection that ended in the middle of the answer is told as one.
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << QStringLiteral("请检查网络是否断开");
}

// Every upload of the row fails on its pieces, and the row goes up again at
// the next tick: the row's note and the box the page opens past the tenth
// failure say what the last attempt met.
void tst_fasten_win_failures::failedPieceUploadSaysWhatHappened()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, note);
    const auto restore = failPiecesAtOnce();
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    const QString path = m_fx.package("pieces-fail.apk");
    Fixture::choose(*page, "普通模式", {path});
    QVERIFY(m_fx.service().setFault("uploadfile.php:piece", fault));

    // Past the tenth failure the page's box, left open while the row is tried
    // again. The upload brings no box of its own: a second box fails the test
    // as it comes.
    QStringList shown;
    const auto record = [&shown](QWidget* box) { shown << boxTitle(box) + QStringLiteral(": ") + boxText(box); };
    ModalAnswerer boxes;
    boxes.leave(record);
    // Also when a check fails: a box left open would count the next row's
    // failures instead of showing them.
    auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    page->uploadTimer()->start();
    QVERIFY2(boxes.waitDone(2 * kPatienceMs), qPrintable(boxes.error()));
    page->uploadTimer()->stop();
    QTRY_VERIFY(!upload::isRunning());
    QTRY_COMPARE(page->fastenModel()->item(0).state, int(FastenItem::Waiting));
    QCOMPARE(page->fastenModel()->item(0).note, note);
    const QString repeated = QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                            "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n%2")
                                 .arg(QDir::toNativeSeparators(path), note);
    QCOMPARE(shown, QStringList {QStringLiteral("错误: ") + repeated});
    grabs::grabToPng(QApplication::activeModalWidget(),
                     QStringLiteral("fasten_pieces_failed_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    closeBoxes.dismiss();
    while (QApplication::activeModalWidget())
        QApplication::activeModalWidget()->close();
    QTRY_VERIFY(!handedOverBoxes().isOpen());
}

void tst_fasten_win_failures::otherPagesStartKeepsTheRowWaiting()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    Fixture::choose(*page, "普通模式", {m_fx.package("waits.apk")});

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub other(QStringLiteral("80001"));
    QVERIFY(other.startHeld(m_fx.work().filePath("other.bin"), g_urlUploadFile, "80001"));

    // The row waits through the ticks: no upload, no failure, no box.
    ModalAnswerer none;
    int ticks = 0;
    connect(page->uploadTimer(), &QTimer::timeout, this, [&ticks] { ++ticks; });
    page->uploadTimer()->start(50);
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(trail.trails.value(0), QList<int> {FastenItem::Waiting});

    // The other page's file goes up as its own; then the row's.
    QVERIFY(other.finishHeld(m_fx.service()));
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded));
    QCOMPARE(trail.trails.value(0).mid(0, 3), (QList<int> {FastenItem::Waiting, FastenItem::Uploading, 3}));
    QCOMPARE(none.toldCount(), 0);
}

void tst_fasten_win_failures::repeatedDropsAreToldPlainly_data()
{
    QTest::addColumn<QString>("dropped"); // the stand-in's fault key
    QTest::newRow("join dropped") << "uploadfile.php:chunksMerge";
    // Every piece fails each of its tries: the upload gives the pieces up.
    QTest::newRow("pieces dropped") << "uploadfile.php:piece";
}

void tst_fasten_win_failures::repeatedDropsAreToldPlainly()
{
    QFETCH(QString, dropped);
    const auto restore = failPiecesAtOnce();
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    const QString path = m_fx.package("dropped.apk");
    StateTrail trail(page->fastenModel());
    Fixture::choose(*page, "普通模式", {path});
    QVERIFY(m_fx.service().setFault(dropped, {{"drop", true}}));

    // The answer is cut off at every try. Nobody clicks the box: the row goes
    // on being tried while it is open. It is the page's box alone: no box
    // tells the user to close the console, which would lose the queue (a
    // second box fails the test as it comes).
    // The box is the user's only word: pieces that failed every try are
    // told with the first failed upload; a lost join reply, which the next
    // try usually mends, with the eleventh of one row. (Uploads are counted
    // on the row: a dropped connection may bring a request the stand-in sees
    // twice.)
    ModalAnswerer boxes;
    int uploadsBeforeTheBox = -1;
    boxes.leave([](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("fasten_repeated_drops_box_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    });
    // Counted as the box comes: the queue goes on while it stands.
    boxes.whenShown([&](QWidget*) { uploadsBeforeTheBox = int(trail.trails.value(0).count(FastenItem::Uploading)); });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    // Also when a check fails: a box left open would count the next row's
    // failures instead of showing them.
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    page->uploadTimer()->start(50);
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                          "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n"
                                          "请检查网络是否断开").arg(path));
    QCOMPARE(uploadsBeforeTheBox, dropped == "uploadfile.php:piece" ? 1 : 11);
    // Two more failures while the box stands are told on it no further (the
    // third upload after the box starts once the second has failed).
    QTRY_VERIFY_WITH_TIMEOUT(int(trail.trails.value(0).count(FastenItem::Uploading)) >= uploadsBeforeTheBox + 3,
                             kPatienceMs);
    QVERIFY(m_fx.service().clearFaults());
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded, 2 * kPatienceMs));
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(boxes.toldCount(), 1);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    boxes.lastDialog()->close();
}

void tst_fasten_win_failures::aGiveUpHeldBackByAnotherBoxIsToldAtTheNext()
{
    // The row's pieces are given up while another box of the page stands
    // (the 提示 of the same package chosen again), so that give-up's box
    // cannot be shown. Once the 提示 is answered, the next give-up is told
    // at once: it may not wait for ten failures per row.
    const auto restore = failPiecesAtOnce();
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString path = m_fx.package("held-back.apk");
    Fixture::choose(*page, "普通模式", {path});
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    ModalAnswerer same;
    same.pressText("普通模式").leave();
    page->modeButton()->click();
    QVERIFY2(same.waitDone(kPatienceMs), qPrintable(same.error()));
    QTRY_VERIFY_WITH_TIMEOUT(page->modeButton()->isEnabled(), kPatienceMs);
    QCOMPARE(same.title(), QStringLiteral("提示"));
    QPointer<QWidget> standing = same.lastDialog();
    QVERIFY(standing && standing->isVisible());
    QVERIFY(m_fx.service().setFault("uploadfile.php:piece", {{"drop", true}}));
    // Answered once the first give-up has tried to show its box.
    connect(page->fastenModel(), &QAbstractItemModel::dataChanged, this, [&] {
        const QList<int> states = trail.trails.value(0);
        if (standing && states.count(FastenItem::Uploading) == 1 && states.last() == FastenItem::Waiting) {
            QTimer::singleShot(0, standing.data(), &QWidget::close);
            standing = nullptr;
        }
    });
    ModalAnswerer told;
    int uploads = -1;
    told.leave().whenShown([&](QWidget*) { uploads = int(trail.trails.value(0).count(FastenItem::Uploading)); });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    page->uploadTimer()->start(50);
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.title(), QStringLiteral("错误"));
    QCOMPARE(told.text(), QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                         "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n"
                                         "请检查网络是否断开").arg(path));
    QCOMPARE(uploads, 2);
    QVERIFY(m_fx.service().clearFaults());
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded, 2 * kPatienceMs));
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(told.toldCount(), 1);
    QVERIFY(told.lastDialog() && told.lastDialog()->isVisible());
    told.lastDialog()->close();
}

void tst_fasten_win_failures::aRefusedUploadDoesNotEndARunOfFailures()
{
    // Only an upload that went through ends a run of failures: after one
    // the service refused, the next give-up is not told at once again (the
    // first one was), but with the tenth failure per row.
    const auto restore = failPiecesAtOnce();
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString refused = m_fx.package("refused.apk");
    Fixture::choose(*page, "普通模式", {refused});
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    QVERIFY(m_fx.service().setFault("uploadfile.php:piece", {{"drop", true}}));
    {
        ModalAnswerer box(QMessageBox::Ok);
        page->uploadTimer()->start(50);
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        page->uploadTimer()->stop();
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(page->fastenModel()->item(0).state, int(FastenItem::Waiting));
    }
    const int failedBefore = int(trail.trails.value(0).count(FastenItem::Uploading));

    // The service refuses the joined package: the row fails, and no box is
    // shown or counted for it.
    QVERIFY(m_fx.service().clearFaults());
    QVERIFY(m_fx.service().setFault("uploadfile.php:chunksMerge",
                                    {{"reply", QJsonObject {{"code", 1}, {"msg", QStringLiteral("文件已被拒绝")}}}}));
    ModalAnswerer none;
    page->uploadTimer()->start(50);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Failed, kPatienceMs));
    page->uploadTimer()->stop();
    QTRY_VERIFY(!upload::isRunning());

    // Another package gives up a few times: nobody is told yet.
    QVERIFY(m_fx.service().clearFaults());
    const QString next = m_fx.package("given-up.apk");
    Fixture::choose(*page, "普通模式", {next});
    QVERIFY(m_fx.service().setFault("uploadfile.php:piece", {{"drop", true}}));
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).count(FastenItem::Uploading) >= 3, kPatienceMs);
    page->uploadTimer()->stop();
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY2(failedBefore + trail.trails.value(1).count(FastenItem::Uploading) < 20,
             "as many failures as bring the tenth-per-row box");
    QCOMPARE(none.toldCount(), 0);
    QVERIFY(!rescue.fired());
}

void tst_fasten_win_failures::failuresOfThisMachineAreToldInTheirOwnWords_data()
{
    QTest::addColumn<QString>("cause");   // LocalUploadFault's, or when the package loses its read permission
    QTest::addColumn<QString>("message"); // %1: the working folder; %2: the package's name
    QTest::newRow("piece folder cannot be written") << "piece folder" << "无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。";
    QTest::newRow("piece gone before it is sent")
        << "piece gone" << "分片文件读取失败，上传已停止：%1/tmpPiece/0/%2（文件不存在）";
    QTest::newRow("no account key") << "no key" << "请求加密失败：尚未取得账户公钥，请重新登录。";
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("package unreadable once it went up") << "file unreadable" << unreadable;
    // Nothing of it is read: not changed, all the same this machine's to mend.
    QTest::newRow("package unreadable while it waits") << "unreadable while it waits" << unreadable;
    QTest::newRow("package unreadable before the runner reads it") << "unreadable before the runner" << unreadable;
}

// No try mends what fails on this machine until the user has: the row fails
// at once with the failure's own words, the box says them beside the file and
// what to do, never that the console goes on retrying, and the same file
// chosen again once mended goes up.
void tst_fasten_win_failures::failuresOfThisMachineAreToldInTheirOwnWords()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    // Before the page's threads: they read the package as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString path = m_fx.package(QStringLiteral("machine-%1.apk").arg(cause).replace(' ', '-'));
    Fixture::choose(*page, "普通模式", {path});
    const QString said = message.arg(m_fx.work().path(), QFileInfo(path).fileName());
    std::unique_ptr<LocalUploadFault> fault;
    std::unique_ptr<RunnerFileChange> change;
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    if (cause == "unreadable while it waits") {
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else if (cause == "unreadable before the runner") {
        change = std::make_unique<RunnerFileChange>(path, RunnerFileChange::Unreadable);
    } else {
        fault = std::make_unique<LocalUploadFault>(cause, m_fx.service(), path);
        QVERIFY(fault->isSet());
    }
    // A file the cutter refuses never starts uploading.
    const QList<int> failed = cause == "unreadable while it waits"
        ? QList<int> {FastenItem::Waiting, FastenItem::UploadFailed}
        : QList<int> {FastenItem::Waiting, FastenItem::Uploading, FastenItem::UploadFailed};

    ModalAnswerer boxes;
    boxes.leave();
    auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    page->uploadTimer()->start();
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).size() >= failed.size(), kPatienceMs);
    QCOMPARE(trail.trails.value(0).mid(0, failed.size()), failed);
    QCOMPARE(page->fastenModel()->item(0).note, said);
    // The box comes with the row's failure.
    QVERIFY2(boxes.done(), qPrintable("no box told the failure. " + boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(path, said));
    // Later ticks leave the row as it is: no second try, no second box.
    QSignalSpy ticks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(trail.trails.value(0), failed);
    QCOMPARE(boxes.toldCount(), 1);
    QCOMPARE(m_fx.journalCount("uploadfile.php", "piece"), cause == "file unreadable" ? 1 : 0);
    QCOMPARE(m_fx.journalCount("uploadfile.php", "chunksMerge"), 0);
    if (change)
        QCOMPARE(change->count(), 1);
    QVERIFY(boxes.lastDialog());
    boxes.lastDialog()->close();

    if (fault)
        fault->mend();
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    Fixture::choose(*page, "普通模式", {path});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Hardening));
}

// Two queued packages lose their read permission before their uploads start.
// The first one's box is left open: the second one's failure is not lost
// behind it, but shown once it is answered, and each box names its own file.
void tst_fasten_win_failures::aSecondUnreadablePackageIsToldInItsTurn()
{
    // Before the page's threads: they read the packages as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    const QString first = m_fx.package(QStringLiteral("unreadable-first.apk"));
    const QString second = m_fx.package(QStringLiteral("unreadable-second.apk"));
    Fixture::choose(*page, "普通模式", {first, second});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    const auto readable = qScopeGuard([first, second] {
        for (const QString& path : {first, second})
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    QVERIFY(QFile::setPermissions(first, QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(second, QFile::WriteOwner));

    BoxesInTurn boxes;
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::UploadFailed, kPatienceMs));
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::UploadFailed, kPatienceMs));
    QVERIFY2(boxes.readBoth(), qPrintable(boxes.error()));
    QStringList texts = boxes.texts();
    texts.sort();
    const QString text = QStringLiteral("文件 %1 未能上传：文件无法读取（没有读取权限），上传已停止。\n\n"
                                        "处理后重新选择该文件即可。");
    QStringList expected {text.arg(first), text.arg(second)};
    expected.sort();
    QCOMPARE(texts, expected);
}

// An upload whose workers ended before its outcome ("上传未完成，请重新上传。")
// gave up on nothing: the row waits for the next tick, no box says that the
// console keeps trying, and the next upload goes through.
void tst_fasten_win_failures::anUploadEndedWithoutItsOutcomeIsNoGiveUp()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->stateTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    Fixture::choose(*page, "普通模式", {m_fx.package(QStringLiteral("unfinished.apk"))});
    {
        UploadWithoutOutcome unfinished;
        ModalAnswerer none;
        page->uploadTimer()->start(50);
        QTRY_VERIFY_WITH_TIMEOUT(unfinished.count() >= 3, kPatienceMs);
        page->uploadTimer()->stop();
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(trail.trails.value(0).last(), int(FastenItem::Waiting));
        QCOMPARE(trail.trails.value(0).count(FastenItem::UploadFailed), 0);
        QCOMPARE(none.toldCount(), 0);
    }
    page->uploadTimer()->start(50);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Hardening));
}

QTEST_MAIN(tst_fasten_win_failures)
#include "tst_fasten_win_failures.moc"
