// The linkage page on the way in, offscreen against the stand-in, its job
// engine and the real file checks: packages are picked and checked, a row
// whose file went missing, emptied or changed fails alone and the batch goes
// on, refusals of the pre-check end their row with the service's message, the
// page shows one box at a time and refuses what it cannot do; a row whose
// result did not come says so within its state cell.

#include "BatchUploadFixture.h"

#include "foundation/widgets/Linedeletega.h"
#include "jobs/linkage/LinkageSteps.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LocalUploadFault.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RunnerFileChange.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

using namespace batchpage;

class tst_batchupload : public QObject, protected BatchUploadFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void singleRowPreCheckRefusal();
    void preCheckLostInTransportHoldsNoRow();
    void endedRowSettlesWhileTheNextRowsBoxIsOpen();
    void emptiedFileFailsItsRowAndTheBatchGoesOn();
    void missingFilesDoNotHoldTheBatch_data();
    void missingFilesDoNotHoldTheBatch();
    void refusedFilesAreToldWithTheirOwnReasons();
    void pageShowsOneBoxAtATime();
    void failureOfThisMachineJoinsTheStandingBox();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow_data();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow();
    void pageRefusesWhatItCannotDo();
    void chineseNameIsNotHardened();
    void aRowThatFailedBeforeItsPackageWentUpFreesItsFile_data();
    void aRowThatFailedBeforeItsPackageWentUpFreesItsFile();
    void failedResultFitsTheStateCell();
};

void tst_batchupload::singleRowPreCheckRefusal()
{
    link_mymodel model;
    auto page = makePage(model);
    pick(*page, {package("refused.apk")});
    // A code sent as text is a refusal like any other.
    const QString msg = QStringLiteral("该安装包正在联动中，请等待当前联动功能全部完成后再重新上传。如需重新制作，请到制作记录页面删除该安装包的全部记录后再上传。错误码 5：上一次联动尚未结束，谢谢配合！");
    QVERIFY(msg.size() > 70);
    QVERIFY(m_service->setFault("uploadfile.php:checkMd5",
                                {{"reply", QJsonObject {{"code", "5"}, {"msg", msg}, {"data", ""}}}}));
    click(*page, 0, link_mymodel::MhotColumn);
    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Forbidden), 30000);
    QCOMPARE(page->rowMessage(0), msg);
    // Later ticks send nothing for the refused row.
    QSignalSpy pollTicks(page->pollTimer(), &QTimer::timeout);
    QSignalSpy uploadTicks(page->singleUploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(pollTicks.count() >= 3 && (uploadTicks.count() >= 3 || !page->singleUploadTimer()->isActive()));
    QCOMPARE(journalSteps(), QStringList {"check 3"});
    QCOMPARE(m_service->journal("uploadfile.php").last().value("map").toObject().value("checkMd5").toString(),
             rowsOf(model).at(0).md5);

    QSize shown;
    ModalAnswerer details(QMessageBox::Ok, [&shown](QWidget* dialog) { shown = dialog->size(); });
    click(*page, 0, link_mymodel::DetailColumn);
    QVERIFY2(details.done(), qPrintable(details.error()));
    QVERIFY(details.text().contains(msg.left(20)));
    QCOMPARE(shown, QSize(770, 420));

    // A second click on the row: already started.
    ModalAnswerer again(QMessageBox::Ok);
    click(*page, 0, link_mymodel::UploadColumn);
    QCOMPARE(again.text(), QStringLiteral("上传已经触发，请勿重复点击"));
}

// Rows started one by one: the first row's pre-check is lost in transport.
// Its box is left open; the other row goes up meanwhile. The first waits to
// be started again, and then goes up too.
void tst_batchupload::preCheckLostInTransportHoldsNoRow()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package("check-lost.apk"), package("check-next.apk")});
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);
    QVERIFY(m_service->setFault("uploadfile.php:checkMd5", {{"drop", true}, {"times", 1}}));
    ModalAnswerer lost;
    lost.leave();
    page->singleUploadTimer()->setInterval(24 * 3600 * 1000);
    click(*page, 0, link_mymodel::UploadColumn);
    click(*page, 1, link_mymodel::UploadColumn);
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        page->singleUploadTimer()->start(100);
        QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(1)), 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the failure's box held the other row until it was closed");
    }
    QVERIFY2(lost.done(), qPrintable(lost.error()));
    QVERIFY2(lost.text().contains(QStringLiteral("Get_Check")), qPrintable(lost.text()));
    QCOMPARE(lost.answeredCount(), 1);
    QVERIFY(lost.lastDialog() && lost.lastDialog()->isVisible());
    lost.lastDialog()->close();
    QCOMPARE(trail.of(0), QList<int> {0});
    QCOMPARE(model.index(0, link_mymodel::FastenColumn).data().toInt(), 1);

    click(*page, 0, link_mymodel::UploadColumn);
    QTRY_VERIFY(isSubsequence({0, 2, 16, 3}, trail.of(0)));
    QCOMPARE(journalSteps().count(QStringLiteral("merge 2")), 2);
}

// A batch of two rows: once the first row's upload has ended, the batch asks
// about the next row before the first is settled. That pre-check is lost in
// transport and its box is left open: the first row settles all the same (its
// chain starts and it leaves 上传中) instead of waiting for the click.
void tst_batchupload::endedRowSettlesWhileTheNextRowsBoxIsOpen()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    pick(*page, {package("settles.apk"), package("next-lost.apk")});
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);

    // The first row's merge waits until the next pre-check is set to be lost.
    HeldRequest merge(*m_service, "uploadfile.php", "chunksMerge", 1);
    merge.whenArrived([this] {
        QVERIFY(m_service->setFault("uploadfile.php:checkMd5", {{"drop", true}, {"times", 1}}));
    });
    ModalAnswerer lost;
    lost.leave();
    lost.setTimeout(2 * kPatienceMs);
    {
        const Rescue rescue(kPatienceMs, [&merge] {
            merge.release();
            closeOpenModalBox();
        });
        page->batchButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(0)), 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the next row's box held the ended row until it was closed");
    }
    QVERIFY2(lost.done(), qPrintable(lost.error()));
    QCOMPARE(lost.title(), QStringLiteral("错误"));
    QVERIFY2(lost.text().contains(QStringLiteral("LInk_Check")), qPrintable(lost.text()));
    QVERIFY(lost.lastDialog() && lost.lastDialog()->isVisible());
    QCOMPARE(journalSteps(), (QStringList {"check 2", "merge 2", "check 2", "sdkfasten.php saveFasten "}));
    lost.lastDialog()->close();
    QCOMPARE(trail.of(1), QList<int> {0});
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Fastened), 60000);
}

void tst_batchupload::emptiedFileFailsItsRowAndTheBatchGoesOn()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString emptied = package("emptied.apk");
    pick(*page, {emptied, package("after.apk")});
    QCOMPARE(rowsOf(model).size(), 2);
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);
    QFile file(emptied);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    // The refusal is told in a box that waits for nobody: it is left open.
    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::UploadFailed), 60000);
    QCOMPARE(rowsOf(model).at(0).done, 1);
    const QString reason = QStringLiteral("文件为空，无法上传：%1").arg(emptied);
    QCOMPARE(page->rowMessage(0), reason);
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(1)), 60000);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 4}));
    QVERIFY2(told.done(), qPrintable(told.error()));
    QCOMPARE(told.text(), reason);
    QVERIFY(told.lastDialog());
    told.lastDialog()->close();
}

void tst_batchupload::missingFilesDoNotHoldTheBatch_data()
{
    QTest::addColumn<int>("missing");
    QTest::newRow("one missing file") << 1;
    QTest::newRow("two missing files") << 2;
    // The first five are named, the others counted.
    QTest::newRow("seven missing files") << 7;
}

void tst_batchupload::missingFilesDoNotHoldTheBatch()
{
    QFETCH(int, missing);
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    QStringList gone;
    for (int i = 0; i < missing; ++i)
        gone << package(QStringLiteral("gone-%1.apk").arg(i));
    pick(*page, gone + QStringList {package("present.apk")});
    QCOMPARE(rowsOf(model).size(), missing + 1);
    for (int row = 0; row <= missing; ++row)
        click(*page, row, link_mymodel::FastenColumn);
    for (const QString& path : qAsConst(gone))
        QVERIFY(QFile::remove(path));

    // Nobody is there to click: the box is left open, and the files after
    // the first gather in it.
    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(missing)), 60000);
    for (int row = 0; row < missing; ++row) {
        QCOMPARE(rowsOf(model).at(row).state, int(LinkageSteps::UploadFailed));
        QCOMPARE(page->rowMessage(row), QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。").arg(gone.at(row)));
    }
    QVERIFY2(told.done(), qPrintable(told.error()));

    // The user still learns of the files, in one box that is still open.
    const QList<MsgDialog*> notices = openNotices(*page);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), told.lastDialog().data());
    QStringList lines;
    for (const QString& path : gone.mid(0, 5))
        lines << QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(path);
    if (missing > 5)
        lines << QStringLiteral("另有 %1 个文件无法上传，原因见各行的详情").arg(missing - 5);
    QCOMPARE(notices.first()->text(), lines.join('\n'));
    grabs::grabToPng(notices.first(), QStringLiteral("batchupload_missing_%1").arg(missing));
    notices.first()->close();
}

// A missing, an emptied, a changed and an unreadable file in one run: the box
// that tells of them gives each its own reason, the one its row keeps; the
// unreadable file, which this machine must mend, joins it named, as the box
// of this machine's failures cannot open beside it.
void tst_batchupload::refusedFilesAreToldWithTheirOwnReasons()
{
    link_mymodel model;
    StateTrail trail(&model);
    const QString missing = package("missing.apk");
    const QString emptied = package("emptied.apk");
    const QString changed = package("changed.apk");
    const QString locked = package("locked.apk");
    // Root meets the file's mode too; before the page starts its workers.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const auto readable = qScopeGuard([locked] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner); });
    auto page = makePage(model);
    pick(*page, {missing, emptied, locked, changed, package("fine.apk")});
    for (int row = 0; row < 5; ++row)
        click(*page, row, link_mymodel::FastenColumn);
    QVERIFY(QFile::remove(missing));
    QFile file(emptied);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    RunnerFileChange changing(changed, RunnerFileChange::Grown);
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner));

    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(4)), 60000);
    QVERIFY2(told.done(), qPrintable(told.error()));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(rowsOf(model).at(row).state, int(LinkageSteps::UploadFailed));
    QVERIFY(changing.changed());

    // What the box says now, with the lines told after it opened.
    auto* box = qobject_cast<MsgDialog*>(told.lastDialog().data());
    QVERIFY(box && box->isVisible());
    const QStringList lines = box->text().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(missing));
    QCOMPARE(lines.at(1), QStringLiteral("文件为空，无法上传：%1").arg(emptied));
    // A file that is there but cannot be read is not gone: which file, and
    // what to mend.
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QCOMPARE(lines.at(2), QStringLiteral("文件 %1 未能上传：%2处理后重新选择该文件即可。").arg(locked, unreadable));
    QCOMPARE(lines.at(3), QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(changed));
    // The same as each row keeps.
    for (int row : {1, 3})
        QCOMPARE(lines.at(row), page->rowMessage(row));
    QCOMPARE(page->rowMessage(2), unreadable);
    // Each its own: none says the file is gone, and they differ beyond their paths.
    for (int row = 1; row < 4; ++row)
        QVERIFY2(!lines.at(row).contains(QStringLiteral("不存在")), qPrintable(lines.at(row)));
    QVERIFY(QString(lines.at(1)).remove(emptied) != QString(lines.at(3)).remove(changed));
    grabs::grabToPng(box, QStringLiteral("batchupload_refused_reasons"));
    box->close();
}

// Whatever the rows and the checks have to tell while a box of the page is
// open, no second box opens beside it: a row's failure is left to its note,
// a further refused file joins the open box, a check answer waits its turn.
void tst_batchupload::pageShowsOneBoxAtATime()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString first = package("gone-first.apk");
    const QString second = package("gone-second.apk");
    const QString fine = package("fine.apk");
    pick(*page, {first, package("merge-refused.apk"), second, fine});
    for (int row = 0; row < 4; ++row)
        click(*page, row, link_mymodel::FastenColumn);
    QVERIFY(QFile::remove(first));
    QVERIFY(QFile::remove(second));
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge",
                                {{"reply", QJsonObject {{"code", 5}, {"msg", "文件合并失败"}, {"data", ""}}},
                                 {"times", 1}}));

    // The most boxes open at once, counted whenever one more shows.
    int mostOpen = 0;
    VisibleBoxes boxes([&mostOpen](int open) { mostOpen = qMax(mostOpen, open); });

    ModalAnswerer answers;
    answers.setTimeout(3 * kPatienceMs);
    QPointer<QWidget> gathering;
    answers.leave([&gathering](QWidget* box) { gathering = box; }).press(QMessageBox::Ok);
    page->batchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(3)), 60000);
    QCOMPARE(rowsOf(model).at(1).state, int(LinkageSteps::UploadFailed));
    QCOMPARE(page->rowMessage(1), QStringLiteral("文件合并失败"));
    // The same package again, while the box is open: its answer waits.
    pick(*page, {fine});
    QCOMPARE(answers.answeredCount(), 1);
    auto* told = qobject_cast<MsgDialog*>(gathering.data());
    QVERIFY(told && told->isVisible());
    QCOMPARE(told->text(), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除\n%2 不存在 请确定是否已经被改名或者删除")
                               .arg(first, second));

    gathering->close();
    QVERIFY2(answers.waitDone(kPatienceMs), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(fine));
    QCOMPARE(mostOpen, 1);
}

void tst_batchupload::fileChangedBeforeTheRunnerReadsItFailsItsRow_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("deleted") << int(RunnerFileChange::Deleted);
    QTest::newRow("emptied") << int(RunnerFileChange::Emptied);
    QTest::newRow("grown") << int(RunnerFileChange::Grown);
    // The size its check saw, but not its bytes.
    QTest::newRow("rewritten") << int(RunnerFileChange::Rewritten);
    // Its bytes as they were, but no longer readable: this machine's to mend.
    QTest::newRow("unreadable") << int(RunnerFileChange::Unreadable);
}

void tst_batchupload::fileChangedBeforeTheRunnerReadsItFailsItsRow()
{
    QFETCH(int, change);
    // Root meets the file's mode too; before the page starts its workers.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString changed = package("changed.apk");
    const auto readable = qScopeGuard([changed] { QFile::setPermissions(changed, QFile::ReadOwner | QFile::WriteOwner); });
    pick(*page, {changed, package("after.apk")});
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);

    // Handed to the runner as its check read it, changed before the runner reads it.
    RunnerFileChange changing(changed, RunnerFileChange::Change(change));
    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::UploadFailed), 60000);
    QCOMPARE(changing.count(), 1);
    QVERIFY(changing.changed());
    const bool unreadable = change == RunnerFileChange::Unreadable;
    QCOMPARE(page->rowMessage(0), unreadable ? QStringLiteral("文件无法读取（没有读取权限），上传已停止。")
                                             : uploadedfiles::changedSinceCheckText(changed));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(1)), 60000);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 4}));
    QCOMPARE(journalSteps().count(QStringLiteral("merge 2")), 1);
    // Told in a box that waits for nobody: a deleted file as gone, an
    // unreadable one with what to mend, another by its reason.
    QVERIFY2(told.done(), qPrintable(told.error()));
    if (change == RunnerFileChange::Deleted)
        QCOMPARE(told.text(), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(changed));
    else if (unreadable)
        QCOMPARE(told.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(changed, page->rowMessage(0)));
    else
        QCOMPARE(told.text(), page->rowMessage(0));
    QCOMPARE(told.toldCount(), 1);
    QVERIFY(told.lastDialog());
    told.lastDialog()->close();
}

// A failure of this machine that comes while the box gathering the run's
// refused files stands joins it, named, instead of being left to its row.
void tst_batchupload::failureOfThisMachineJoinsTheStandingBox()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString missing = package("missing.apk");
    const QString machine = package("machine.apk");
    pick(*page, {missing, machine});
    click(*page, 0, link_mymodel::FastenColumn);
    click(*page, 1, link_mymodel::FastenColumn);
    QVERIFY(QFile::remove(missing));
    LocalUploadFault fault(QStringLiteral("piece folder"), *m_service, machine);
    QVERIFY(fault.isSet());

    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::UploadFailed), 60000);
    const QString reason = QStringLiteral("无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。").arg(m_work->path());
    QCOMPARE(page->rowMessage(1), reason);
    QVERIFY2(told.done(), qPrintable(told.error()));
    auto* box = qobject_cast<MsgDialog*>(told.lastDialog().data());
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除\n文件 %2 未能上传：%3处理后重新选择该文件即可。")
                              .arg(missing, machine, reason));
    QCOMPARE(told.toldCount(), 1);
    grabs::grabToPng(box, QStringLiteral("batchupload_machine_failure_joins"));
    box->close();
}

void tst_batchupload::pageRefusesWhatItCannotDo()
{
    link_mymodel model;
    auto page = makePage(model);
    const QString one = package("one.apk");
    pick(*page, {one});

    {
        ModalAnswerer box(QMessageBox::Ok);
        page->batchButton()->click();
        QCOMPARE(box.text(), QStringLiteral("请先选择相应的功能项后再进行批量上传操作"));
        ModalAnswerer unset(QMessageBox::Ok);
        click(*page, 0, link_mymodel::UploadColumn);
        QCOMPARE(unset.text(), QStringLiteral("请设置联动功能后上传"));
    }
    {
        // The same package again, and an archive that is no package: both
        // answered, and the button comes back.
        const QString broken = m_work->filePath("broken.apk");
        QVERIFY(ZipFixtures::writeZip(broken, {{"readme.txt", "an archive, not a package"}}));
        ModalAnswerer boxes;
        boxes.press(QMessageBox::Ok).press(QMessageBox::Ok);
        pick(*page, {one, broken});
        QVERIFY2(boxes.waitDone(30000), qPrintable(boxes.error()));
        QCOMPARE(rowsOf(model).size(), 1);
    }
    {
        // A pre-check lost in transport: the batch stops and starts at the same row again.
        click(*page, 0, link_mymodel::SubpackColumn);
        QVERIFY(m_service->setFault("uploadfile.php:checkMd5", {{"drop", true}, {"times", 1}}));
        ModalAnswerer lost(QMessageBox::Ok);
        page->batchButton()->click();
        QVERIFY2(lost.waitDone(kPatienceMs), qPrintable(lost.error()));
        QVERIFY2(lost.text().contains("LInk_Check"), qPrintable(lost.text()));
        QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::Waiting));
    }
    // Started again: the next click at the same row goes up; while it runs the
    // batch and deletes are refused.
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Uploading), 30000);
    {
        ModalAnswerer busy(QMessageBox::Ok);
        page->batchButton()->click();
        QCOMPARE(busy.text(), QStringLiteral("上传已经触发，请勿重复点击"));
        ModalAnswerer deleting(QMessageBox::Ok);
        click(*page, 0, link_mymodel::DeleteColumn);
        QCOMPARE(deleting.text(), QStringLiteral("正在批量上传中，请在列表文件全部完成后再进行删除操作"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, int(LinkageSteps::Split), 60000);
    ModalAnswerer box(QMessageBox::Ok);
    click(*page, 0, link_mymodel::SubpackColumn);
    QCOMPARE(box.text(), QStringLiteral("设置后不能再次修改"));
    QCOMPARE(journalSteps().count("check 1"), 2);
}

void tst_batchupload::chineseNameIsNotHardened()
{
    link_mymodel model;
    auto page = makePage(model);
    page->pollTimer()->stop();
    pick(*page, {package("加固包.apk"), package("分包 加固.apk")});

    // 加固 alone: the row is forbidden at once.
    click(*page, 0, link_mymodel::FastenColumn);
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::Forbidden));
    ModalAnswerer details(QMessageBox::Ok);
    click(*page, 0, link_mymodel::DetailColumn);
    QCOMPARE(details.title(), QStringLiteral("错误"));
    QCOMPARE(details.text(), QStringLiteral("APK文件名有中文在加固的时候，会导致失败请修改后制作。"));

    // With 分包 first, the service renames it: the row stays waiting.
    click(*page, 1, link_mymodel::SubpackColumn);
    click(*page, 1, link_mymodel::FastenColumn);
    QCOMPARE(rowsOf(model).at(1).state, int(LinkageSteps::Waiting));
    ModalAnswerer nothing(QMessageBox::Ok);
    click(*page, 1, link_mymodel::DetailColumn);
    QCOMPARE(nothing.text(), QStringLiteral("失败或禁止上传状态下查看"));

    // The batch passes over the forbidden row and starts the next one.
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::Uploaded), 60000);
    QCOMPARE(rowsOf(model).at(0).state, int(LinkageSteps::Forbidden));
    QCOMPARE(journalSteps(), (QStringList {"check 1", "merge 1", "sdktrial.php saveTrial 1"}));

    // Renamed as its note asks, the same package is a new row.
    const QString renamed = m_work->filePath("renamed.apk");
    QVERIFY(QFile::copy(m_work->filePath("加固包.apk"), renamed));
    pick(*page, {renamed});
    QVERIFY2(rowsOf(model).size() == 3, "the forbidden row kept its file: the renamed package was refused");
    QCOMPARE(rowsOf(model).at(2).md5, rowsOf(model).at(0).md5);
    click(*page, 2, link_mymodel::FastenColumn);
    QCOMPARE(rowsOf(model).at(2).state, int(LinkageSteps::Waiting));
}

void tst_batchupload::aRowThatFailedBeforeItsPackageWentUpFreesItsFile_data()
{
    QTest::addColumn<QString>("where");   // a fault's key, or "unreadable": the file loses its read permission
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("state");       // of the failed row
    QTest::addColumn<QString>("message"); // the row's, %1: the path, %2: the working folder
    QTest::addColumn<QString>("told");    // the box that comes at once, as message; empty: none
    QTest::addColumn<bool>("freed");      // the same file chosen again is a new row

    const auto refused = [](int code, const char* msg) {
        return QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", msg}, {"data", ""}}}, {"times", 1}};
    };
    // Nothing of it was read: not changed, all the same this machine's to mend.
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("unreadable while it waits")
        << "unreadable" << QJsonObject() << int(LinkageSteps::UploadFailed) << unreadable
        << QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg("%1", unreadable) << true;
    // The page tells it in its own box: the upload layer's, which sends the
    // user to close the console, stays shut.
    QTest::newRow("a piece lost on the way") << "uploadfile.php:piece" << QJsonObject {{"drop", true}, {"times", 1}}
                                             << int(LinkageSteps::UploadFailed) << "请检查网络是否断开"
                                             << "请检查网络是否断开" << true;
    // A failure of this machine is told in its own words, with what to do.
    const QString folder = QStringLiteral("无法写入分片目录 %2/tmpPiece，请检查磁盘空间和权限。");
    QTest::newRow("piece folder cannot be written")
        << "piece folder" << QJsonObject() << int(LinkageSteps::UploadFailed) << folder
        << QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg("%1", folder) << true;
    const QString unreadableOnTheWay = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("unreadable once it went up")
        << "file unreadable" << QJsonObject() << int(LinkageSteps::UploadFailed) << unreadableOnTheWay
        << QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg("%1", unreadableOnTheWay) << true;
    QTest::newRow("join refused") << "uploadfile.php:chunksMerge" << refused(5, "文件合并失败")
                                  << int(LinkageSteps::UploadFailed) << "文件合并失败" << "文件合并失败" << true;
    QTest::newRow("pre-check refused") << "uploadfile.php:checkMd5" << refused(3, "该安装包暂不能上传")
                                       << int(LinkageSteps::Forbidden) << "该安装包暂不能上传" << "" << true;
    // The package went up, but nothing runs on it.
    QTest::newRow("chain start refused") << "sdkfasten.php:saveFasten" << refused(5, "加固次数已用完")
                                         << int(LinkageSteps::UploadFailed) << "加固次数已用完" << "" << true;
}

// The advice of a failed row ("修正后重新选择该文件即可") holds: a row that
// failed before its package went up, or whose chain the service refused,
// lets its file go, and the same file chosen again is a new row that goes up
// whole, beside the failed one and its note.
void tst_batchupload::aRowThatFailedBeforeItsPackageWentUpFreesItsFile()
{
    QFETCH(QString, where);
    QFETCH(QJsonObject, fault);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(QString, told);
    QFETCH(bool, freed);
    setPieceRetries(0);
    setPieceRetryDelayMs(1);

    link_mymodel model;
    StateTrail trail(&model);
    const QString path = package("again.apk");
    // Root meets the file's mode too; before the page starts its workers.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    // The path and the working folder put in by replacing, so that a text
    // without them is left as it is.
    const auto filled = [&](QString text) {
        return text.replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), m_work->path());
    };
    auto page = makePage(model);
    pick(*page, {path});
    QCOMPARE(rowsOf(model).size(), 1);
    click(*page, 0, link_mymodel::FastenColumn);
    std::unique_ptr<LocalUploadFault> local;
    if (where == QLatin1String("unreadable")) {
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else if (where == QLatin1String("piece folder") || where == QLatin1String("file unreadable")) {
        local = std::make_unique<LocalUploadFault>(where, *m_service, path);
        QVERIFY(local->isSet());
    } else {
        QVERIFY(m_service->setFault(where, fault));
    }
    {
        ModalAnswerer box;
        if (!told.isEmpty())
            box.press(QMessageBox::Ok);
        page->batchButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(0).state, state, 60000);
        // Whatever the upload layer handed over to say besides is shown now.
        showHandedOverBoxes();
        if (!told.isEmpty()) {
            QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
            QCOMPARE(box.text(), filled(told));
            QCOMPARE(box.toldCount(), 1);
        }
    }
    QCOMPARE(page->rowMessage(0), filled(message));

    // Mended, and chosen again.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    if (local)
        local->mend();
    if (!freed) {
        ModalAnswerer refusal(QMessageBox::Ok);
        pick(*page, {path});
        QVERIFY2(rowsOf(model).size() == 1,
                 "the row whose package went up let its file go: the same file chosen again is a new row");
        QVERIFY2(refusal.waitDone(kPatienceMs), qPrintable(refusal.error()));
        QCOMPARE(refusal.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
        return;
    }
    pick(*page, {path});
    QVERIFY2(rowsOf(model).size() == 2, "the failed row kept its file: the same file chosen again was refused");
    QCOMPARE(rowsOf(model).at(1).md5, rowsOf(model).at(0).md5);
    click(*page, 1, link_mymodel::FastenColumn);
    page->batchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(model).at(1).state, int(LinkageSteps::Fastened), 60000);
    QCOMPARE(rowsOf(model).at(0).state, state);
    QCOMPARE(page->rowMessage(0), filled(message));

    // It went up whole: the hardening was ordered on the chosen file.
    QJsonObject saved;
    for (const QJsonObject& line : m_service->journal("sdkfasten.php")) {
        if (line.value("action").toString() == QLatin1String("saveFasten"))
            saved = line.value("map").toObject();
    }
    QCOMPARE(uploadedfiles::storedMd5(*m_service, saved.value("fid").toString()), uploadedfiles::md5Of(path));
}

// The longest texts of a row whose result did not come, after the longest
// states of the chain's later steps, are read whole in the page's state
// column; a selected row's too.
void tst_batchupload::failedResultFitsTheStateCell()
{
    link_mymodel model;
    auto page = makePage(model);
    const QList<QPair<int, QString>> marks {{LinkageSteps::Split, "分包"},       {LinkageSteps::Fastened, "分包"},
                                            {LinkageSteps::Fastening, "分包"},   {LinkageSteps::HotDone, "分包"},
                                            {LinkageSteps::HotFailed, "加固"},   {LinkageSteps::HotRunning, "加固"}};
    for (const auto& mark : marks) {
        lingk_item_data row;
        row.filePath = m_work->filePath("a.apk");
        row.fileName = QStringLiteral("a.apk");
        row.chid = QStringLiteral("80001");
        row.state = mark.first;
        row.rowId = model.rowCount() + 1;
        QVERIFY(model.setDownloadFailed(model.appendRecord(row), true, mark.second));
    }
    page->tableView()->selectRow(1);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    grabs::grabToPng(page.get(), QStringLiteral("linkage_failed_results"));
    const QFontMetrics metrics(page->tableView()->font());
    const int width = page->tableView()->columnWidth(link_mymodel::StateColumn);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString text = Linedeletega::textFor(model.index(row, link_mymodel::StateColumn));
        QVERIFY2(text.endsWith(QStringLiteral("下载失败")), qPrintable(text));
        QVERIFY2(metrics.horizontalAdvance(text) < width,
                 qPrintable(QStringLiteral("%1: %2 px in %3").arg(text).arg(metrics.horizontalAdvance(text)).arg(width)));
    }
}

QTEST_MAIN(tst_batchupload)
#include "tst_batchupload.moc"
