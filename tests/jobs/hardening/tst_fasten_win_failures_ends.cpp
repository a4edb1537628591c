// The hardening page's failures that end a row, offscreen against the
// stand-in service: a simplifier run that fails adds no row or signs nothing,
// a probe that fails queues nothing, a refused or lost save ends its row with
// its text, a file refused or changed before the runner reads it ends its
// row, and the queue goes on after each; a refused file chosen again is a new
// try, and so is the file of a row that ended 加固失败.

#include "FastenPageFixture.h"

#include "foundation/widgets/ExternalLink.h"
#include "jobs/hardening/fasten_detail.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "support/Patience.h"
#include "support/ProbeAnswers.h"
#include "support/Rescue.h"
#include "support/RunnerFileChange.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QtTest>

using namespace fastenpage;

class tst_fasten_win_failures_ends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void simplifierFailures_data();
    void simplifierFailures();
    void probeFailuresQueueNothing_data();
    void probeFailuresQueueNothing();
    void saveFailuresEndTheRowAndTheQueueGoesOn();
    void refusedFileFailsItsRowAndTheQueueGoesOn();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow_data();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow();
    void aRefusedFileCanBeChosenAgain();
    void aFailedHardeningFreesItsFile_data();
    void aFailedHardeningFreesItsFile();

private:
    Fixture m_fx;
};

void tst_fasten_win_failures_ends::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.setUp(&error), qPrintable(error));
    // Nothing the page hands to the browser leaves the test.
    setWebAddressHookForTesting([](const QUrl&) { return true; });
}

void tst_fasten_win_failures_ends::init()
{
    QVERIFY(m_fx.signIn());
}

void tst_fasten_win_failures_ends::cleanup()
{
    m_fx.reset();
}

void tst_fasten_win_failures_ends::cleanupTestCase()
{
    setWebAddressHookForTesting({});
    m_fx.tearDown();
}

void tst_fasten_win_failures_ends::simplifierFailures_data()
{
    QTest::addColumn<QByteArray>("failingMode");
    QTest::newRow("s fails: no row") << QByteArray("s");
    QTest::newRow("r fails: nothing is signed") << QByteArray("r");
}

void tst_fasten_win_failures_ends::simplifierFailures()
{
    QFETCH(QByteArray, failingMode);
    qputenv("MV_SIMPLIFIER_FAIL", failingMode);
    ToolRuns tools;
    auto page = Fixture::makePage();
    const QString path = m_fx.package("fails-" + failingMode + ".apk");
    if (failingMode == "s") {
        choosers::setFileChooserHookForTesting([path](const QString&, const QString&) { return QStringList {path}; });
        ModalAnswerer boxes;
        boxes.pressText("极速模式").press(QMessageBox::Ok);
        page->modeButton()->click();
        QVERIFY2(boxes.waitDone(30000), qPrintable(boxes.error()));
        QVERIFY2(boxes.text().contains("mode s failed (test switch)"), qPrintable(boxes.text()));
        QTRY_VERIFY(page->modeButton()->isEnabled());
        QVERIFY(page->fastenModel()->items().isEmpty());
        QVERIFY(!QFile::exists(SimplifyWorker::simplifiedPath(path)));
        QCOMPARE(m_fx.journalCount("uploadfile.php", "chunksMerge"), 0);
        return;
    }
    // The result came and was not restored: it is no hardened package, and
    // does not stand under the result's name as one.
    Fixture::choose(*page, "极速模式", {path});
    ModalAnswerer told(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, QStringLiteral("fasten_restore_failed")); });
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Failed, 90000));
    const QString fastened = FastenWin::fastenedPath(SimplifyWorker::simplifiedPath(path));
    const QString aside = QFileInfo(fastened).dir().filePath(QFileInfo(fastened).completeBaseName() + ".unrestored.apk");
    const QString note = QStringLiteral("文件 %1 未经极速模式还原，不能作为加固结果使用，已改名为 %2：\n"
                                        "文件 %3 简化失败：Simplifier: mode r failed (test switch)")
                             .arg(fastened, aside, QFileInfo(fastened).fileName());
    QCOMPARE(page->fastenModel()->item(0).note, note);
    QVERIFY2(told.waitDone(5000), qPrintable("no box told the failed restore. " + told.error()));
    QCOMPARE(told.text(), note);
    QVERIFY2(!QFileInfo::exists(fastened), qPrintable(fastened));
    QVERIFY(QFileInfo(aside).isFile());
    // Later ticks of the timers leave the row failed.
    QSignalSpy uploadTicks(page->uploadTimer(), &QTimer::timeout);
    QSignalSpy signTicks(page->signTimer(), &QTimer::timeout);
    QTRY_VERIFY(uploadTicks.count() >= 3 && signTicks.count() >= 3);
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::Failed));
    QVERIFY(tools.of("Sign").isEmpty());
}

void tst_fasten_win_failures_ends::probeFailuresQueueNothing_data()
{
    QTest::addColumn<bool>("checkAnswers"); // the check's probe answers; only the row's fails
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QString>("text");      // %1: the package's path

    QTest::newRow("the check's probe exits 1") << false << QByteArray("exit 1\n")
                                               << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("the row's probe exits 2 after garbage")
        << true << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 2），请稍后重试";
    QTest::newRow("the row's probe exits 0 without an answer")
        << true << QByteArray("exit 0\n") << "文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    // A probe that says it could not read the package has told nothing of
    // its SDK: the check fails in its words, and the package does not go up
    // as one without the SDK.
    QTest::newRow("the check's probe cannot read the package")
        << false << QByteArray("echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n")
        << "文件 %1 检测失败：cannot read AndroidManifest.xml";
    QTest::newRow("the row's probe cannot read the package")
        << true << QByteArray("echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n")
        << "文件 %1 检测失败：cannot read AndroidManifest.xml";
    // A probe that failed and gave no fact has read nothing: the job is not
    // ordered as one without the SDK.
    QTest::newRow("the check's probe exits 1 with an empty object")
        << false << QByteArray("echo '{}'\nexit 1\n") << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("the check's probe exits 1 with an empty error alone")
        << false << QByteArray("echo '{\"error\":\"\"}'\nexit 1\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("the row's probe exits 3 with error false alone")
        << true << QByteArray("echo '{\"error\":false}'\nexit 3\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 3），请稍后重试";
    // An error without words beside the facts is an error all the same.
    QTest::newRow("the check's probe says error true beside the facts")
        << false << probeanswers::withError("true") << "文件 %1 检测失败：检测工具报告出错，未说明原因";
}

void tst_fasten_win_failures_ends::probeFailuresQueueNothing()
{
    QFETCH(bool, checkAnswers);
    QFETCH(QByteArray, failure);
    QFETCH(QString, text);
    const HelperToolFixture::StandInsBack standInsBack(m_fx.work().path());
    const QString probed = m_fx.work().filePath("probed");
    QFile::remove(probed);
    QByteArray script;
    if (checkAnswers)
        script = "if [ ! -e '" + probed.toUtf8() + "' ]; then : > '" + probed.toUtf8() + "'; exec '"
                 + HelperToolFixture::standInPath("py_script").toUtf8() + "' \"$@\"; fi\n";
    QVERIFY(HelperToolFixture::installScript(m_fx.work().path(), g_pyScriptPath, script + failure));

    auto page = Fixture::makePage();
    const QString path = m_fx.package("probe-fails.apk");
    choosers::setFileChooserHookForTesting([path](const QString&, const QString&) { return QStringList {path}; });
    ModalAnswerer boxes;
    boxes.pressText("普通模式").press(QMessageBox::Ok);
    page->modeButton()->click();
    // A package queued in spite of its check ends the wait at once.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.done() || !page->fastenModel()->items().isEmpty(), 60000);
    QVERIFY2(page->fastenModel()->items().isEmpty(),
             qPrintable(QStringLiteral("queued with nosdk %1 although its check gave no verdict on it")
                            .arg(page->fastenModel()->items().value(0).nosdk)));
    QVERIFY2(boxes.waitDone(60000), qPrintable(boxes.error()));
    QCOMPARE(boxes.text(), text.arg(path));
    QTRY_VERIFY(page->modeButton()->isEnabled());
    QCOMPARE(page->modeButton()->text(), QStringLiteral("选择文件"));
    // Not queued, so not uploaded, whatever the timers do meanwhile.
    QSignalSpy uploadTicks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(uploadTicks.count() >= 3);
    QVERIFY(page->fastenModel()->items().isEmpty());
    QVERIFY(m_fx.service().journal("uploadfile.php").isEmpty());
}

void tst_fasten_win_failures_ends::saveFailuresEndTheRowAndTheQueueGoesOn()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    StateTrail trail(page->fastenModel());

    // Refused by the service: 5, with its text for 详情.
    QVERIFY(m_fx.service().setFault("sdkfasten.php:saveFasten",
                                {{"reply", QJsonObject {{"code", "5"}, {"msg", "加固次数已用完"}, {"data", ""}}}, {"times", 1}}));
    Fixture::choose(*page, "普通模式", {m_fx.package("refused.apk")});
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Failed));
    QCOMPARE(page->fastenModel()->item(0).note, QStringLiteral("加固次数已用完"));

    // Lost in transport: an error box, then 5 with that text; the next row
    // goes on while nobody has clicked the box.
    QVERIFY(m_fx.service().setFault("sdkfasten.php:saveFasten", {{"status", 503}, {"times", 1}}));
    page->uploadTimer()->stop();
    Fixture::choose(*page, "普通模式", {m_fx.package("lost.apk"), m_fx.package("next.apk")});
    ModalAnswerer lost;
    lost.leave();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        page->uploadTimer()->start();
        QVERIFY(Fixture::waitForState(*page, 2, FastenItem::Downloaded, 2 * kPatienceMs));
        QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    }
    QVERIFY2(lost.done(), qPrintable(lost.error()));
    QVERIFY2(lost.text().contains("SaveFasten"), qPrintable(lost.text()));
    QVERIFY(lost.lastDialog() && lost.lastDialog()->isVisible());
    lost.lastDialog()->close();
    QCOMPARE(page->fastenModel()->item(1).state, int(FastenItem::Failed));
    QVERIFY(page->fastenModel()->item(1).note.contains("SaveFasten"));

    // A save answered without a code is no success either.
    QVERIFY(m_fx.service().setFault("sdkfasten.php:saveFasten",
                                {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}, {"times", 1}}));
    Fixture::choose(*page, "普通模式", {m_fx.package("nocode.apk")});
    QVERIFY(Fixture::waitForState(*page, 3, FastenItem::Failed));

    for (int row : {0, 1, 3})
        QCOMPARE(trail.trails.value(row), (QList<int> {0, 1, 5}));
}

void tst_fasten_win_failures_ends::refusedFileFailsItsRowAndTheQueueGoesOn()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString gone = m_fx.package("emptied.apk");
    Fixture::choose(*page, "普通模式", {gone, m_fx.package("after.apk")});

    // The first package is emptied after it was queued.
    QFile file(gone);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    ModalAnswerer none;
    page->uploadTimer()->start(50);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::UploadFailed));
    QVERIFY2(page->fastenModel()->item(0).note.contains(QStringLiteral("文件为空")),
             qPrintable(page->fastenModel()->item(0).note));
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(trail.trails.value(0), (QList<int> {FastenItem::Waiting, FastenItem::UploadFailed}));
    QCOMPARE(none.toldCount(), 0);
}

void tst_fasten_win_failures_ends::fileChangedBeforeTheRunnerReadsItFailsItsRow_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("deleted") << int(RunnerFileChange::Deleted);
    QTest::newRow("emptied") << int(RunnerFileChange::Emptied);
    QTest::newRow("grown") << int(RunnerFileChange::Grown);
    // The size its check saw, but not its bytes.
    QTest::newRow("rewritten") << int(RunnerFileChange::Rewritten);
}

void tst_fasten_win_failures_ends::fileChangedBeforeTheRunnerReadsItFailsItsRow()
{
    QFETCH(int, change);
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString changed = m_fx.package("changed.apk");
    Fixture::choose(*page, "普通模式", {changed, m_fx.package("after.apk")});

    // Handed to the runner as its check read it, changed before the runner reads it.
    RunnerFileChange changing(changed, RunnerFileChange::Change(change));
    ModalAnswerer none;
    none.close();
    page->uploadTimer()->start(50);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::UploadFailed));
    QCOMPARE(changing.count(), 1);
    QVERIFY(changing.changed());
    QCOMPARE(page->fastenModel()->item(0).note,
             uploadedfiles::changedSinceCheckText(changed));
    QCOMPARE(trail.trails.value(0), (QList<int> {FastenItem::Waiting, FastenItem::Uploading, FastenItem::UploadFailed}));

    // The next package goes up and through.
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(m_fx.journalCount("sdkfasten.php", "saveFasten"), 1);
    QCOMPARE(none.toldCount(), 0);
}

void tst_fasten_win_failures_ends::aRefusedFileCanBeChosenAgain()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString path = m_fx.package("touched.apk");
    Fixture::choose(*page, "普通模式", {path});

    // Saved again as it was after its check: the same content, refused all the same.
    QVERIFY(uploadedfiles::touch(path));
    page->uploadTimer()->start(50);
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::UploadFailed));
    const QString note = QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(path);
    QCOMPARE(page->fastenModel()->item(0).note, note);
    // Nothing went up: the row says so, not that the hardening failed.
    QCOMPARE(fasten_detail::stateText(page->fastenModel()->item(0).state), QStringLiteral("上传失败"));
    QCOMPARE(m_fx.journalCount("uploadfile.php", "chunksMerge"), 0);
    {
        ModalAnswerer details(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, "fasten_refused_file_note"); });
        page->on_table_clicked(page->fastenModel()->index(0, FastenModel::DetailColumn));
        QVERIFY2(details.done(), qPrintable(details.error()));
        QCOMPARE(details.text(), note);
    }

    // Chosen again, it is a new try: no box, a row of its own, and it goes through.
    {
        ModalAnswerer none;
        Fixture::choose(*page, "普通模式", {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(trail.trails.value(1).mid(0, 3), (QList<int> {FastenItem::Waiting, FastenItem::Uploading, 3}));
    QCOMPARE(trail.trails.value(0), (QList<int> {FastenItem::Waiting, FastenItem::UploadFailed}));
    page->resize(1500, 300);
    grabs::grabToPng(page.get(), "fasten_refused_file_chosen_again");

    // While that row stands, the same file is queued already.
    ModalAnswerer duplicate;
    duplicate.pressText("普通模式").press(QMessageBox::Ok);
    page->modeButton()->click();
    QVERIFY2(duplicate.waitDone(kPatienceMs), qPrintable(duplicate.error()));
    QCOMPARE(duplicate.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
    QCOMPARE(page->fastenModel()->items().size(), 2);
}

void tst_fasten_win_failures_ends::aFailedHardeningFreesItsFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("note");
    QTest::newRow("order refused") << "refused" << "加固次数已用完";
    QTest::newRow("hardening failed") << "failed" << "加固失败：签名校验未通过";
}

// A row that ended 加固失败 has no result: its file is free, and chosen again
// it is a new try that goes through, beside the failed row and its note.
void tst_fasten_win_failures_ends::aFailedHardeningFreesItsFile()
{
    QFETCH(QString, how);
    QFETCH(QString, note);
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    const QString path = m_fx.package(QStringLiteral("%1.apk").arg(how));
    const QString md5 = uploadedfiles::md5Of(path);
    if (how == QLatin1String("refused")) {
        QVERIFY(m_fx.service().setFault("sdkfasten.php:saveFasten",
                                        {{"reply", QJsonObject {{"code", "5"}, {"msg", note}, {"data", ""}}}, {"times", 1}}));
    } else {
        QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"outcome", "fail"}, {"note", note}}));
    }
    const auto planned = qScopeGuard([this, md5] {
        jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"outcome", "done"}});
    });
    Fixture::choose(*page, "普通模式", {path});
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Failed));
    QCOMPARE(page->fastenModel()->item(0).note, note);
    QCOMPARE(fasten_detail::stateText(page->fastenModel()->item(0).state), QStringLiteral("加固失败"));

    QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"outcome", "done"}}));
    {
        ModalAnswerer none;
        Fixture::choose(*page, "普通模式", {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QVERIFY2(page->fastenModel()->items().size() == 2,
             "the row that ended 加固失败 kept its file: the same file chosen again was refused");
    QCOMPARE(page->fastenModel()->item(1).md5, md5);
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::Failed));
    QCOMPARE(page->fastenModel()->item(0).note, note);
}

QTEST_MAIN(tst_fasten_win_failures_ends)
#include "tst_fasten_win_failures_ends.moc"
