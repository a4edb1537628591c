// The iOS subpackaging and compression pages on the way up, against the
// stand-in: the files a selection queues and the boxes its check answers
// leave open, one upload at a time from the (shortened) timer, the job
// registered with the merge's file id, and how dropped pieces and joins,
// uploads of other pages and files changed after their check end or hold a
// row while the queue goes on.

#include "IosJobPageFixture.h"

#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/UploadState.h"
#include "ios/jobs/check_state.h"
#include "jobs/StateQueryWait.h"
#include "support/BoxesInTurn.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LocalUploadFault.h"
#include "support/Rescue.h"
#include "support/RunnerFileChange.h"
#include "support/UploadPageStub.h"
#include "support/UploadWithoutOutcome.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

using namespace iosjobpage;

class tst_ios_job_pages : public QObject, protected IosJobPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void selectionQueuesAndUploads_data();
    void selectionQueuesAndUploads();
    void checkAnswersLeaveTheirBoxOpenAndTheQueueGoesOn_data();
    void checkAnswersLeaveTheirBoxOpenAndTheQueueGoesOn();
    void repeatedDropsBringOneBox_data();
    void repeatedDropsBringOneBox();
    void uploadAfterTenDropsBringsNoBox();
    void aGiveUpAfterAnUploadThatWentThroughIsToldAtOnce();
    void aGiveUpHeldBackByAnotherBoxIsToldAtTheNext();
    void aRefusedUploadDoesNotEndARunOfFailures();
    void aDroppedRowWaitsWithAnEmptyBar();
    void uploadRunningElsewhereKeepsTheRowWaiting();
    void otherPagesStartKeepsTheRowWaiting_data();
    void otherPagesStartKeepsTheRowWaiting();
    void refusedFileFailsItsRowAndTheQueueGoesOn_data();
    void refusedFileFailsItsRowAndTheQueueGoesOn();
    void failuresOfThisMachineAreToldInTheirOwnWords_data();
    void failuresOfThisMachineAreToldInTheirOwnWords();
    void aSecondUnreadableFileIsToldInItsTurn_data();
    void aSecondUnreadableFileIsToldInItsTurn();
    void pollerWaitsThreeTicksForAStateQuery_data();
    void pollerWaitsThreeTicksForAStateQuery();
    void anUploadEndedWithoutItsOutcomeIsNoGiveUp_data();
    void anUploadEndedWithoutItsOutcomeIsNoGiveUp();
};

void tst_ios_job_pages::selectionQueuesAndUploads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("subpackaging") << "package";
    QTest::newRow("compression") << "compress";
}

void tst_ios_job_pages::selectionQueuesAndUploads()
{
    QFETCH(QString, kind);
    const Kind k = kindOf(kind);
    makePage(kind);
    QList<int> states;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn)
            states.append(index.data().toInt());
    });

    const QString good = ipa(kind + "-good.ipa", ++m_nextVercode);
    const QString refused = ipa(kind + "-refused.ipa", ++m_nextVercode, "sec-other");
    const QString copy = m_work->filePath(kind + "-copy.ipa");
    QVERIFY(QFile::copy(good, copy));
    const QStringList boxes = choose({good, refused, copy}, 2);
    QStringList expected {QStringLiteral("文件 %1movane_secid不匹配,请确认后上传").arg(refused),
                          QStringLiteral("队列中已包含相同的MD5")};
    expected.sort();
    QCOMPARE(boxes, expected);
    QCOMPARE(m_page->rowRecords().size(), 1);
    QCOMPARE(m_page->rowRecords().first().md5, uploadedfiles::md5Of(good));
    QCOMPARE(m_page->rowRecords().first().size, QFileInfo(good).size());
    QVERIFY(m_page->selectButton()->isEnabled());
    QVERIFY(m_page->isUploadTimerActive());
    go();

    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    QCOMPARE(states.mid(0, 2), (QList<int> {jobstate::Uploading, jobstate::Uploaded}));
    QCOMPARE(m_page->rowRecords().first().progress, m_page->rowRecords().first().size);
    const QJsonObject save = lastSave(k);
    QCOMPARE(save.value("action").toString(), k.saveAction);
    QCOMPARE(save.value("chid").toString(), kIosChid);
    const QString fileid = save.value("fid").toString();
    QCOMPARE(uploadedfiles::record(*m_service, fileid).value("part").toString(), k.part);
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileid), uploadedfiles::md5Of(good));
    // The job now exists: its state can be asked for.
    QCOMPARE(m_service->sql("SELECT COUNT(*) AS n FROM jobs WHERE script = ? AND md5 = ?",
                            {k.script, uploadedfiles::md5Of(good)})
                 .first().toObject().value("n").toInt(),
             1);
    QVERIFY(!m_page->isPollTimerActive());

    // The job runs for a while, then its result and its record are there.
    const QMap<QString, QString> ask {{"action", "getState"}, {"chid", kIosChid}, {"md5", uploadedfiles::md5Of(good)}};
    QStringList jobStates;
    for (int i = 0; i < 3; ++i) {
        const ServiceReply reply(Http::Post(k.scriptUrl(), ask, "GetState", false), "GetState");
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        jobStates.append(reply.dataObject().value("state").toString());
    }
    QCOMPARE(jobStates, (QStringList {"1", "1", "3"}));
    const ServiceReply list(Http::Post(k.scriptUrl(), {{"action", "getList"}, {"chid", kIosChid}, {"pagecode", "1"},
                                                       {"pagesize", "20"}},
                                       "Get_List", false),
                            "Get_List");
    const QJsonObject record = list.dataObject().value("list").toArray().first().toObject();
    QCOMPARE(record.value("bmd5").toString(), uploadedfiles::md5Of(good));
    QCOMPARE(record.value("state").toString(), QStringLiteral("3"));
    QCOMPARE(record.value("pkgname").toString(), QStringLiteral("com.movane.fixture"));
    QCOMPARE(record.value("vername").toString(), QStringLiteral("1.0.1"));
    QVERIFY(record.value("download").toString().startsWith(m_service->baseUrl() + "/files/jobs/"));

    // The detail button of a row that did not fail.
    ModalAnswerer info(QMessageBox::Ok);
    m_page->slot_view_index(m_model->index(0, IosJobUploadPage::kDetailColumn));
    QVERIFY2(info.done(), qPrintable(info.error()));
    QCOMPARE(info.text(), QStringLiteral("失败状态下查看"));
}

void tst_ios_job_pages::checkAnswersLeaveTheirBoxOpenAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answered");   // "refused": the check refuses it; "twin": a copy of the other file
    for (const char* kind : {"package", "compress"}) {
        QTest::addRow("%s: refused by the check", kind) << kind << "refused";
        QTest::addRow("%s: already queued", kind) << kind << "twin";
    }
}

void tst_ios_job_pages::checkAnswersLeaveTheirBoxOpenAndTheQueueGoesOn()
{
    // Nobody clicks the box a file of the selection brings: the other file's
    // row comes, goes up and is saved while it is open, and the button is
    // given back.
    QFETCH(QString, kind);
    QFETCH(QString, answered);
    makePage(kind);
    const QString good = ipa(kind + "-goes-on.ipa", ++m_nextVercode);
    QString other;
    QString text;
    if (answered == QLatin1String("refused")) {
        other = ipa(kind + "-held-refused.ipa", ++m_nextVercode, "sec-other");
        text = QStringLiteral("文件 %1movane_secid不匹配,请确认后上传").arg(other);
    } else {
        other = m_work->filePath(kind + "-twin.ipa");
        QFile::remove(other);
        QVERIFY(QFile::copy(good, other));
        text = QStringLiteral("队列中已包含相同的MD5");
    }
    // The rows go up as soon as they come.
    go();

    // A refused file's box comes before the other file's row, a twin's after it.
    const QStringList files = answered == QLatin1String("refused") ? QStringList {other, good} : QStringList {good, other};
    ModalAnswerer boxes;
    boxes.leave(chooseFiles(files, QStringLiteral("选择文件"), {"*.ipa"}));
    boxes.leave();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        m_page->selectButton()->click();
        // Until the row has ended, however: one that failed is told at once.
        QTRY_VERIFY_WITH_TIMEOUT(boxes.answeredCount() == 2 && m_page->selectButton()->isEnabled()
                                     && m_page->rowRecords().size() == 1 && !m_page->isBusy()
                                     && m_page->rowRecords().at(0).state != jobstate::Waiting
                                     && m_page->rowRecords().at(0).state != jobstate::Uploading,
                                 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the check answer's box held the selection and the queue until it was closed");
    }
    QVERIFY2(m_page->rowRecords().at(0).state == jobstate::Uploaded,
             qPrintable(QStringLiteral("the row ended as %1: %2")
                            .arg(jobstate::text(m_page->rowRecords().at(0).state), m_page->note(0))));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    QCOMPARE(boxes.title(), QStringLiteral("提示"));
    QCOMPARE(boxes.text(), text);
    QCOMPARE(m_page->rowRecords().at(0).filePath, good);
    QCOMPARE(m_page->selectButton()->text(), QStringLiteral("选择文件"));
    QVERIFY(boxes.lastDialog());
    boxes.lastDialog()->close();
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_ios_job_pages::repeatedDropsBringOneBox_data()
{
    QTest::addColumn<QString>("fault"); // the stand-in's fault key
    QTest::addColumn<int>("uploadsAtBox");
    // Every piece fails its try: the upload gives the pieces up, and the box
    // is the user's only word of it.
    QTest::newRow("pieces dropped") << "uploadfile.php:piece" << 1;
    // The join's answer is lost, which the next try usually mends: the box
    // comes with the eleventh drop, once it has put the row back to waiting
    // as the ten before it did.
    QTest::newRow("join dropped") << "uploadfile.php:chunksMerge" << 11;
}

void tst_ios_job_pages::repeatedDropsBringOneBox()
{
    QFETCH(QString, fault);
    QFETCH(int, uploadsAtBox);
    makePage("package");
    QVERIFY(m_service->setFault(fault, {{"drop", true}}));
    QList<int> states;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn)
            states.append(index.data().toInt());
    });
    const QString dropped = ipa("dropped.ipa", ++m_nextVercode);
    QCOMPARE(choose({dropped}, 0), QStringList());
    int waitsAtBox = 0;
    int uploadsBeforeTheBox = 0;
    // Nobody clicks the box: it is left open.
    ModalAnswerer boxes;
    // Read as the box comes: the queue, which the box does not hold, may have
    // started the next upload by the time the answer is given.
    boxes.leave([&](QWidget* box) { grabs::grabToPng(box, QStringLiteral("ios-job-repeated-drops-box")); })
        .whenShown([&](QWidget*) {
            waitsAtBox = states.count(jobstate::Waiting);
            uploadsBeforeTheBox = states.count(jobstate::Uploading);
        });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    go();
    QVERIFY2(boxes.waitDone(60000), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    // Which file, that the page keeps trying, and the drop's own reason.
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                          "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n"
                                          "请检查网络是否断开").arg(dropped));
    // The box comes once the drop has put the row back to waiting.
    QCOMPARE(uploadsBeforeTheBox, uploadsAtBox);
    QCOMPARE(waitsAtBox, uploadsAtBox);

    // Two more drops while the box is open bring no second box (one would
    // fail the test as it came, one told on the open box fails the count
    // below); the third upload after the box starts once the second has
    // been dropped. Then the row goes up.
    QTRY_VERIFY(states.count(jobstate::Uploading) >= uploadsBeforeTheBox + 3);
    QVERIFY(m_service->clearFaults());
    QVERIFY2(waitForState(0, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
    QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    QCOMPARE(boxes.toldCount(), 1);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    boxes.lastDialog()->close();
}

void tst_ios_job_pages::aGiveUpAfterAnUploadThatWentThroughIsToldAtOnce()
{
    makePage("compress");
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}, {"times", 1}}));
    QCOMPARE(choose({ipa("first-up.ipa", ++m_nextVercode)}, 0), QStringList());
    {
        ModalAnswerer box(QMessageBox::Ok);
        go();
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        QVERIFY2(waitForState(0, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
    }
    m_page->setUploadInterval(600000);
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}, {"times", 1}}));
    const QString second = ipa("second-up.ipa", ++m_nextVercode);
    QCOMPARE(choose({second}, 0), QStringList());
    ModalAnswerer box(QMessageBox::Ok);
    go();
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QVERIFY(box.text().contains(second));
    QVERIFY2(waitForState(1, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
}

void tst_ios_job_pages::aGiveUpHeldBackByAnotherBoxIsToldAtTheNext()
{
    // The row's pieces are given up while another box of the page stands
    // (the 提示 of the same package chosen again), so that give-up's box
    // cannot be shown. Once the 提示 is answered, the next give-up is told
    // at once: it may not wait for ten failures per row.
    makePage("compress");
    const QString path = ipa("held-back.ipa", ++m_nextVercode);
    QCOMPARE(choose({path}, 0), QStringList());
    ModalAnswerer same;
    same.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"*.ipa"})).leave();
    m_page->selectButton()->click();
    QVERIFY2(same.waitDone(kPatienceMs), qPrintable(same.error()));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->selectButton()->isEnabled(), kPatienceMs);
    QCOMPARE(same.title(), QStringLiteral("提示"));
    QPointer<QWidget> standing = same.lastDialog();
    QVERIFY(standing && standing->isVisible());
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    QList<int> states;
    // Answered once the first give-up has tried to show its box.
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() != my_model::StateColumn)
            return;
        states.append(index.data().toInt());
        if (standing && states.count(jobstate::Uploading) == 1 && states.last() == jobstate::Waiting) {
            QTimer::singleShot(0, standing.data(), &QWidget::close);
            standing = nullptr;
        }
    });
    ModalAnswerer told;
    int uploads = -1;
    told.leave().whenShown([&](QWidget*) { uploads = states.count(jobstate::Uploading); });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    go();
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.title(), QStringLiteral("错误"));
    QVERIFY(told.text().contains(path));
    QCOMPARE(uploads, 2);
    QVERIFY(m_service->clearFaults());
    QVERIFY2(waitForState(0, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
    QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    QCOMPARE(told.toldCount(), 1);
    QVERIFY(told.lastDialog() && told.lastDialog()->isVisible());
    told.lastDialog()->close();
}

void tst_ios_job_pages::aRefusedUploadDoesNotEndARunOfFailures()
{
    // Only an upload that went through ends a run of failures: after one
    // the service refused, the next give-up is not told at once again (the
    // first one was), but with the tenth failure per row.
    makePage("compress");
    QList<int> first;
    QList<int> second;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn)
            (index.row() == 0 ? first : second).append(index.data().toInt());
    });
    QCOMPARE(choose({ipa("refused.ipa", ++m_nextVercode)}, 0), QStringList());
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    {
        ModalAnswerer box(QMessageBox::Ok);
        go();
        QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
        QCOMPARE(box.title(), QStringLiteral("错误"));
        m_page->setUploadInterval(600000);
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(first.last(), int(jobstate::Waiting));
    }
    const int failedBefore = first.count(jobstate::Uploading);

    // The service refuses the joined package: the row fails.
    QVERIFY(m_service->clearFaults());
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"code", 1}, {"msg", QStringLiteral("文件已被拒绝")}}}}));
    ModalAnswerer none;
    go();
    QVERIFY2(waitForState(0, jobstate::UploadFailed, kPatienceMs), qPrintable(m_waited));
    m_page->setUploadInterval(600000);
    QTRY_VERIFY(!upload::isRunning());

    // Another package gives up a few times: nobody is told yet.
    QVERIFY(m_service->clearFaults());
    QCOMPARE(choose({ipa("given-up.ipa", ++m_nextVercode)}, 0), QStringList());
    QVERIFY(m_service->setFault("uploadfile.php:piece", {{"drop", true}}));
    go();
    QTRY_VERIFY_WITH_TIMEOUT(second.count(jobstate::Uploading) >= 3, kPatienceMs);
    m_page->setUploadInterval(600000);
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY2(failedBefore + second.count(jobstate::Uploading) < 20, "as many failures as bring the tenth-per-row box");
    QCOMPARE(none.toldCount(), 0);
    QVERIFY(!rescue.fired());
}

void tst_ios_job_pages::uploadAfterTenDropsBringsNoBox()
{
    // The join's answer of ten uploads of the row is lost; the eleventh goes
    // up. The box of repeated drops is for a failure: a success brings none.
    makePage("compress");
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", {{"drop", true}, {"times", 10}}));
    QCOMPARE(choose({ipa("dropped-then-up.ipa", ++m_nextVercode)}, 0), QStringList());
    ModalAnswerer stray;
    stray.close();
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
    // The row's end has been handled: a box for it would be open now.
    QVERIFY2(!QApplication::activeModalWidget(), "a box came up for the upload that went up");
    // Each reply is cut off after it began: the network layer sends no copy.
    int joins = 0;
    for (const QJsonObject& line : m_service->journal("uploadfile.php"))
        joins += line.value("action").toString() == QLatin1String("chunksMerge") ? 1 : 0;
    QCOMPARE(joins, 11);
    showHandedOverBoxes();
    QCOMPARE(stray.toldCount(), 0);
}

void tst_ios_job_pages::aDroppedRowWaitsWithAnEmptyBar()
{
    // Every piece went up, then the join's answer is cut off: the row waits
    // for its next try, and its bar must not read as done meanwhile.
    makePage("package");
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", {{"drop", true}, {"times", 1}}));
    QCOMPARE(choose({ipa("merge-dropped.ipa", ++m_nextVercode)}, 0), QStringList());
    const qint64 size = m_page->rowRecords().at(0).size;
    QList<qint64> barWhenWaiting;
    qint64 barBeforeTheDrop = 0;
    int previous = jobstate::Waiting;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() != my_model::StateColumn)
            return;
        const int state = index.data().toInt();
        if (state == jobstate::Waiting && previous == jobstate::Uploading)
            barWhenWaiting << m_page->rowRecords().at(0).progress;
        previous = state;
    });
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::ProgressColumn && barWhenWaiting.isEmpty())
            barBeforeTheDrop = qMax(barBeforeTheDrop, m_page->rowRecords().at(0).progress);
    });
    ModalAnswerer none;
    none.close();
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded, 2 * kPatienceMs), qPrintable(m_waited));
    QCOMPARE(barBeforeTheDrop, size);
    QCOMPARE(barWhenWaiting, QList<qint64> {0});
    // The next try fills it again.
    QCOMPARE(m_page->rowRecords().at(0).progress, size);
    QCOMPARE(none.toldCount(), 0);
}

void tst_ios_job_pages::uploadRunningElsewhereKeepsTheRowWaiting()
{
    makePage("compress");
    const QString other = m_work->filePath("elsewhere.bin");
    QVERIFY(uploadedfiles::writePatternFile(other, 6 * 1024 * 1024));
    UploadPageStub elsewhere(kIosChid);
    // The other upload stays under way (its piece checks are held) while the row is looked at.
    HeldRequest checks(*m_service, "uploadfile.php", "chunkCheck");
    QVERIFY(checks.isSet());
    QVERIFY(elsewhere.start(other, "3", 0, g_urlUploadFile, kIosChid) > 0);
    QTRY_VERIFY(upload::isRunning());

    QCOMPARE(choose({ipa("waiting.ipa", ++m_nextVercode)}, 0), QStringList());
    QVERIFY2(upload::isRunning(), "the other upload ended before the row was looked at");
    go();
    QCOMPARE(m_page->rowRecords().first().state, int(jobstate::Waiting));
    const int ticks = m_page->uploadTicks();
    QTRY_VERIFY(m_page->uploadTicks() >= ticks + 2);
    QCOMPARE(m_page->rowRecords().first().state, int(jobstate::Waiting));
    checks.release();
    QVERIFY(m_service->clearFaults());
    QVERIFY(elsewhere.waitForFinish());
    QCOMPARE(elsewhere.finishes.first().code, QStringLiteral("0"));
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
}

void tst_ios_job_pages::otherPagesStartKeepsTheRowWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("subpackaging") << "package";
    QTest::newRow("compression") << "compress";
}

void tst_ios_job_pages::otherPagesStartKeepsTheRowWaiting()
{
    QFETCH(QString, kind);
    makePage(kind);
    QList<int> states;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn)
            states.append(index.data().toInt());
    });
    QCOMPARE(choose({ipa(kind + "-waits.ipa", ++m_nextVercode)}, 0), QStringList());

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub other(kIosChid);
    QVERIFY(other.startHeld(m_work->filePath(kind + "-other.bin"), g_urlUploadFile, kIosChid));

    // The row waits through the ticks: no upload, no failure, no box.
    ModalAnswerer none;
    int ticks = 0;
    connect(m_page->uploadTimer(), &QTimer::timeout, this, [&ticks] { ++ticks; });
    go();
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(m_page->rowRecords().first().state, int(jobstate::Waiting));
    QVERIFY(states.isEmpty());
    QVERIFY(!m_page->isBusy());

    // The other page's file goes up as its own; then the row's.
    QVERIFY(other.finishHeld(*m_service));
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    QCOMPARE(states, (QList<int> {jobstate::Uploading, jobstate::Uploaded}));
    QCOMPARE(none.toldCount(), 0);
}

void tst_ios_job_pages::refusedFileFailsItsRowAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    for (const char* kind : {"package", "compress"}) {
        QTest::addRow("%s: deleted", kind) << kind << "deleted" << QStringLiteral("文件打开失败");
        QTest::addRow("%s: emptied", kind) << kind << "emptied" << QStringLiteral("文件为空");
        // The size its check saw, but other bytes: not the IPA the check passed.
        QTest::addRow("%s: rewritten", kind) << kind << "rewritten" << QStringLiteral("文件在检查之后已被改动");
    }
}

void tst_ios_job_pages::refusedFileFailsItsRowAndTheQueueGoesOn()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(QString, reason);
    makePage(kind);
    QList<int> firstRow;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn && index.row() == 0)
            firstRow.append(index.data().toInt());
    });
    const QString gone = ipa(kind + "-gone.ipa", ++m_nextVercode);
    const QString next = ipa(kind + "-next.ipa", ++m_nextVercode);
    QCOMPARE(choose({gone, next}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 2);

    // The first file changes after it was queued.
    if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(gone));
    } else if (change == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(gone));
    } else {
        QFile file(gone);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    go();
    QVERIFY2(waitForState(0, jobstate::UploadFailed, 30000), qPrintable(m_waited));
    QVERIFY2(m_page->note(0).contains(reason), qPrintable(m_page->note(0)));
    QVERIFY2(m_page->note(0).contains(gone), qPrintable(m_page->note(0)));
    QCOMPARE(firstRow, (QList<int> {jobstate::Uploading, jobstate::UploadFailed}));
    QVERIFY2(waitForState(1, jobstate::Uploaded), qPrintable(m_waited));
    QCOMPARE(m_page->rowRecords().first().state, int(jobstate::UploadFailed));
}

void tst_ios_job_pages::failuresOfThisMachineAreToldInTheirOwnWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");   // LocalUploadFault's, or when the file loses its read permission
    QTest::addColumn<QString>("message"); // %1: the working folder; %2: the file's name
    for (const char* kind : {"package", "compress"}) {
        // Nothing of it is read: not changed, all the same this machine's to mend.
        QTest::addRow("%s: file unreadable while it waits", kind)
            << kind << "unreadable while it waits" << "文件无法读取（没有读取权限），上传已停止。";
        QTest::addRow("%s: file unreadable before the runner reads it", kind)
            << kind << "unreadable before the runner" << "文件无法读取（没有读取权限），上传已停止。";
        QTest::addRow("%s: piece folder cannot be written", kind)
            << kind << "piece folder" << "无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。";
        QTest::addRow("%s: piece gone before it is sent", kind)
            << kind << "piece gone" << "分片文件读取失败，上传已停止：%1/tmpPiece/0/%2（文件不存在）";
        QTest::addRow("%s: no account key", kind) << kind << "no key" << "请求加密失败：尚未取得账户公钥，请重新登录。";
        QTest::addRow("%s: file unreadable once it went up", kind)
            << kind << "file unreadable" << "文件无法读取（没有读取权限），上传已停止。";
    }
}

// No try mends what fails on this machine until the user has: the row fails
// at once with the failure's own words, the box says them beside the file and
// what to do, never that the console goes on retrying, and the same file
// chosen again once mended goes up.
void tst_ios_job_pages::failuresOfThisMachineAreToldInTheirOwnWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(QString, message);
    // Before the page's threads: they read the file as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    makePage(kind);
    QList<int> firstRow;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn && index.row() == 0)
            firstRow.append(index.data().toInt());
    });
    const QString path = ipa(QStringLiteral("%1-machine-%2.ipa").arg(kind, cause).replace(' ', '-'), ++m_nextVercode);
    QCOMPARE(choose({path}, 0), QStringList());
    const QString said = message.arg(m_work->path(), QFileInfo(path).fileName());
    std::unique_ptr<LocalUploadFault> fault;
    std::unique_ptr<RunnerFileChange> change;
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    if (cause == QLatin1String("unreadable while it waits")) {
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else if (cause == QLatin1String("unreadable before the runner")) {
        change = std::make_unique<RunnerFileChange>(path, RunnerFileChange::Unreadable);
    } else {
        fault = std::make_unique<LocalUploadFault>(cause, *m_service, path);
        QVERIFY(fault->isSet());
    }

    ModalAnswerer boxes;
    boxes.leave();
    go();
    QVERIFY2(waitForState(0, jobstate::UploadFailed), qPrintable(m_waited));
    QCOMPARE(m_page->note(0), said);
    // The box comes with the row's failure.
    QVERIFY2(boxes.done(), qPrintable("no box told the failure. " + boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(path, said));
    // Later ticks leave the row as it is: no second try, no second box.
    const int ticks = m_page->uploadTicks();
    QTRY_VERIFY(m_page->uploadTicks() >= ticks + 3);
    QCOMPARE(firstRow, (QList<int> {jobstate::Uploading, jobstate::UploadFailed}));
    QCOMPARE(boxes.toldCount(), 1);
    // Nothing of the file is joined; only a file that went up sent a piece.
    for (const QJsonObject& line : m_service->journal(QStringLiteral("uploadfile.php"))) {
        QVERIFY2(line.value("action").toString() != QLatin1String("chunksMerge"), "the file was joined");
        if (cause != QLatin1String("file unreadable"))
            QVERIFY2(line.value("action").toString() != QLatin1String("piece"), "a piece was sent");
    }
    if (change)
        QCOMPARE(change->count(), 1);
    QVERIFY(boxes.lastDialog());
    boxes.lastDialog()->close();

    if (fault)
        fault->mend();
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(choose({path}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 2);
    QVERIFY2(waitForState(1, jobstate::Uploaded), qPrintable(m_waited));
}

void tst_ios_job_pages::aSecondUnreadableFileIsToldInItsTurn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("iOS分包") << "package";
    QTest::newRow("iOS压缩") << "compress";
}

// Two queued files lose their read permission before their uploads start.
// The first one's box is left open: the second one's failure is not lost
// behind it, but shown once it is answered, and each box names its own file.
void tst_ios_job_pages::aSecondUnreadableFileIsToldInItsTurn()
{
    QFETCH(QString, kind);
    // Before the page's threads: they read the files as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    makePage(kind);
    const QString first = ipa(kind + "-unreadable-first.ipa", ++m_nextVercode);
    const QString second = ipa(kind + "-unreadable-second.ipa", ++m_nextVercode);
    QCOMPARE(choose({first, second}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 2);
    const auto readable = qScopeGuard([first, second] {
        for (const QString& path : {first, second})
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    QVERIFY(QFile::setPermissions(first, QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(second, QFile::WriteOwner));

    BoxesInTurn boxes;
    go();
    QVERIFY2(waitForState(0, jobstate::UploadFailed), qPrintable(m_waited));
    QVERIFY2(waitForState(1, jobstate::UploadFailed), qPrintable(m_waited));
    QVERIFY2(boxes.readBoth(), qPrintable(boxes.error()));
    QStringList texts = boxes.texts();
    texts.sort();
    const QString text = QStringLiteral("文件 %1 未能上传：文件无法读取（没有读取权限），上传已停止。\n\n"
                                        "处理后重新选择该文件即可。");
    QStringList expected {text.arg(first), text.arg(second)};
    expected.sort();
    QCOMPARE(texts, expected);
}

// What the page's own poller waits for a state query: three of the page's
// 8 s ticks, never no limit.
void tst_ios_job_pages::pollerWaitsThreeTicksForAStateQuery_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("iOS分包") << "package";
    QTest::newRow("iOS压缩") << "compress";
}

void tst_ios_job_pages::pollerWaitsThreeTicksForAStateQuery()
{
    QFETCH(QString, kind);
    StateQueryWait::setLimitForTesting(0);
    QCOMPARE(makePage(kind)->poller()->queryLimitMs(), 24000);
}

void tst_ios_job_pages::anUploadEndedWithoutItsOutcomeIsNoGiveUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("subpackaging") << "package";
    QTest::newRow("compression") << "compress";
}

// An upload whose workers ended before its outcome ("上传未完成，请重新上传。")
// gave up on nothing: the row waits for the next tick, no box says that the
// console keeps trying, and the next upload goes through.
void tst_ios_job_pages::anUploadEndedWithoutItsOutcomeIsNoGiveUp()
{
    QFETCH(QString, kind);
    makePage(kind);
    QList<int> firstRow;
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == my_model::StateColumn && index.row() == 0)
            firstRow.append(index.data().toInt());
    });
    QCOMPARE(choose({ipa(kind + "-unfinished.ipa", ++m_nextVercode)}, 0), QStringList());
    {
        UploadWithoutOutcome unfinished;
        ModalAnswerer none;
        go();
        QTRY_VERIFY_WITH_TIMEOUT(unfinished.count() >= 3, kPatienceMs);
        m_page->setUploadInterval(3600000);
        QTRY_VERIFY(!upload::isRunning());
        QTRY_COMPARE(firstRow.last(), int(jobstate::Waiting));
        QCOMPARE(firstRow.count(jobstate::UploadFailed), 0);
        showHandedOverBoxes();
        QCOMPARE(none.toldCount(), 0);
    }
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
}

QTEST_MAIN(tst_ios_job_pages)
#include "tst_ios_job_pages.moc"
