// The linkage page offscreen against the stand-in, its job engine and the
// real file checks: packages are picked and checked, their steps ticked per
// row or through the function pop-up, uploaded one at a time and chained on
// the service; the poller's reports reach their own row, also after a delete;
// a row the service no longer follows waits to be started again; a row is
// deleted unless something is under way for it; refusals end their row with
// the service's message; upload.log keeps it all.

#include "foundation/ServerUrls.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/MsgDialog.h"
#include "jobs/TrialScript.h"
#include "jobs/get_state.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/batchupload.h"
#include "jobs/linkage/child_thread.h"
#include "jobs/linkage/download_thread.h"
#include "jobs/linkage/lingk_item_data.h"
#include "jobs/linkage/link_mymodel.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RetryPauseWatch.h"
#include "support/RunnerFileChange.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"
#include "support/ZipFixtures.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kSecid = QStringLiteral("sec-test");

const QVector<lingk_item_data>& rowsOf(const link_mymodel& model)
{
    return model.rows();
}

// Every state each row went through, by row id.
class StateTrail : public QObject
{
public:
    explicit StateTrail(link_mymodel* model)
        : m_model(model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            if (from.column() > link_mymodel::StateColumn || to.column() < link_mymodel::StateColumn)
                return;
            for (int row = from.row(); row <= to.row(); ++row)
                note(row);
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                note(row);
        });
    }
    QList<int> of(int row) const { return trails.value(rowsOf(*m_model).at(row).rowId); }

    QMap<int, QList<int>> trails;

private:
    void note(int row)
    {
        if (row >= rowsOf(*m_model).size())
            return;
        const lingk_item_data& record = rowsOf(*m_model).at(row);
        QList<int>& trail = trails[record.rowId];
        if (trail.isEmpty() || trail.last() != record.state)
            trail.append(record.state);
    }
    link_mymodel* m_model;
};

// Tells `shown` how many dialogs are open whenever one more shows.
class VisibleBoxes : public QObject
{
public:
    explicit VisibleBoxes(std::function<void(int)> shown)
        : m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    ~VisibleBoxes() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        QSet<QWidget*> open {dialog};
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window) && window->isVisible())
                open.insert(window);
        }
        m_shown(open.size());
        return false;
    }

private:
    std::function<void(int)> m_shown;
};

bool isSubsequence(const QList<int>& part, const QList<int>& whole)
{
    int at = 0;
    for (int value : whole) {
        if (at < part.size() && part.at(at) == value)
            ++at;
    }
    return at == part.size();
}

} // namespace

class tst_batchupload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void hotUpdateAloneEndsAtOnce();
    void stepAddedOnceTheSmallPackageIsMade();
    void everyStepRunsThrough();
    void armedRowsUploadOneAfterTheOther();
    void singleRowPreCheckRefusal();
    void preCheckLostInTransportHoldsNoRow();
    void endedRowSettlesWhileTheNextRowsBoxIsOpen();
    void refusedUploadFailsItsRow_data();
    void refusedUploadFailsItsRow();
    void refusedUploadDoesNotHoldTheQueue_data();
    void refusedUploadDoesNotHoldTheQueue();
    void otherPagesStartKeepsTheRowWaiting();
    void emptiedFileFailsItsRowAndTheBatchGoesOn();
    void missingFilesDoNotHoldTheBatch_data();
    void missingFilesDoNotHoldTheBatch();
    void refusedFilesAreToldWithTheirOwnReasons();
    void pageShowsOneBoxAtATime();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow_data();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow();
    void chainStartLostInTransportLetsTheRowGo_data();
    void chainStartLostInTransportLetsTheRowGo();
    void recordDeletedElsewhereLetsTheRowGo();
    void rowIsNotAskedAboutWhileItsChainStarts();
    void reportsFollowTheirRowAfterADelete();
    void pageRefusesWhatItCannotDo();
    void chineseNameIsNotHardened();
    void closingThePageWhileItsPollerWorksFreesNothingInUse_data();
    void closingThePageWhileItsPollerWorksFreesNothingInUse();

private:
    QString package(const QString& name);
    std::unique_ptr<batchupload> makePage(link_mymodel& model);
    void pick(batchupload& page, const QStringList& paths);
    void click(batchupload& page, int row, int column);
    QStringList journalSteps() const;
    QStringList logLines() const;
    // The page's gathering boxes that are open.
    static QList<MsgDialog*> openNotices(batchupload& page);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
};

void tst_batchupload::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", kSecid, {{"big.bin", 300000}, {"small.bin", 2000}}, &error),
             qPrintable(error));
    QVERIFY(jobfixtures::plan(*m_service, "*", "*", {{"queries", 0}}));
    download_thread::setLimitsForTesting(10000, 2, 20);
}

void tst_batchupload::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"},
                                       {"main_chid", "80001"},
                                       {"secid", kSecid},
                                       {"subpack", "1"},
                                       {"fasten", "1"},
                                       {"mhot", "1"}}));
    m_service->clearJournal();
    QFile::remove(m_work->filePath("upload.log"));
}

void tst_batchupload::cleanup()
{
    choosers::setFileChooserHookForTesting({});
    m_service->clearFaults();
}

void tst_batchupload::cleanupTestCase()
{
    download_thread::setLimitsForTesting(0, 0, -1);
    m_service.reset();
    m_work.reset();
}

QString tst_batchupload::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

std::unique_ptr<batchupload> tst_batchupload::makePage(link_mymodel& model)
{
    auto page = std::make_unique<batchupload>(80001, &model, model.rows());
    page->init();
    page->pollTimer()->setInterval(100);
    page->singleUploadTimer()->setInterval(100);
    page->resize(1500, 420);
    return page;
}

void tst_batchupload::pick(batchupload& page, const QStringList& paths)
{
    choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString& filter) {
        return caption == QStringLiteral("选择文件") && filter == QStringLiteral("APK (*.apk)") ? paths : QStringList();
    });
    page.fileButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.fileButton()->isEnabled(), 60000);
    QCOMPARE(page.fileButton()->text(), QStringLiteral("选择文件"));
}

void tst_batchupload::click(batchupload& page, int row, int column)
{
    page.slot_view_index(page.model()->index(row, column));
}

// The uploads' merges (with their part) and the chain requests, in order.
QStringList tst_batchupload::journalSteps() const
{
    QStringList steps;
    for (const QJsonObject& line : m_service->journal()) {
        const QString action = line.value("action").toString();
        const QJsonObject map = line.value("map").toObject();
        const QString script = line.value("script").toString();
        if (action == "chunksMerge")
            steps << "merge " + map.value("part").toString();
        else if (action == "checkMd5")
            steps << "check " + map.value("part").toString();
        else if (action == "saveTrial" || action == "saveFasten" || action == "batchUpload" || action == "linkage")
            steps << script + ' ' + action + ' ' + map.value("option").toString();
    }
    return steps;
}

QList<MsgDialog*> tst_batchupload::openNotices(batchupload& page)
{
    QList<MsgDialog*> open;
    for (MsgDialog* box : page.findChildren<MsgDialog*>()) {
        if (box->isVisible())
            open << box;
    }
    return open;
}

QStringList tst_batchupload::logLines() const
{
    QFile file(m_work->filePath("upload.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    return lines;
}

void tst_batchupload::hotUpdateAloneEndsAtOnce()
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

void tst_batchupload::stepAddedOnceTheSmallPackageIsMade()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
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
    QTRY_VERIFY(page->rowMessage(0).startsWith("结果已下载"));
}

void tst_batchupload::everyStepRunsThrough()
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

void tst_batchupload::armedRowsUploadOneAfterTheOther()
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

void tst_batchupload::refusedUploadFailsItsRow_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("refused in JSON") << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "文件合并失败"}, {"data", ""}}}}
                                     << "文件合并失败";
    // Told as the dialogs tell it: the status the server answered with.
    QTest::newRow("HTTP 500, not JSON") << QJsonObject {{"status", 500}, {"malformed", "<html>oops</html>"}}
                                        << "服务器内部出错（HTTP 500 Internal Server Error）。";
}

void tst_batchupload::refusedUploadFailsItsRow()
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

void tst_batchupload::refusedUploadDoesNotHoldTheQueue_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("batch run") << true;
    QTest::newRow("rows started one by one") << false;
}

void tst_batchupload::refusedUploadDoesNotHoldTheQueue()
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

void tst_batchupload::otherPagesStartKeepsTheRowWaiting()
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

// A missing, an emptied and a changed file in one run: the box that tells of
// them gives each its own reason, the one its row keeps.
void tst_batchupload::refusedFilesAreToldWithTheirOwnReasons()
{
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString missing = package("missing.apk");
    const QString emptied = package("emptied.apk");
    const QString changed = package("changed.apk");
    pick(*page, {missing, emptied, changed, package("fine.apk")});
    for (int row = 0; row < 4; ++row)
        click(*page, row, link_mymodel::FastenColumn);
    QVERIFY(QFile::remove(missing));
    QFile file(emptied);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    RunnerFileChange changing(changed, RunnerFileChange::Grown);

    ModalAnswerer told;
    told.leave();
    page->batchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(3)), 60000);
    QVERIFY2(told.done(), qPrintable(told.error()));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(rowsOf(model).at(row).state, int(LinkageSteps::UploadFailed));
    QVERIFY(changing.changed());

    // What the box says now, with the lines told after it opened.
    auto* box = qobject_cast<MsgDialog*>(told.lastDialog().data());
    QVERIFY(box && box->isVisible());
    const QStringList lines = box->text().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(missing));
    QCOMPARE(lines.at(1), QStringLiteral("文件为空，无法上传：%1").arg(emptied));
    QCOMPARE(lines.at(2), QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(changed));
    // The same as each row keeps.
    QCOMPARE(lines.at(1), page->rowMessage(1));
    QCOMPARE(lines.at(2), page->rowMessage(2));
    // Each its own: neither says the file is gone, and they differ beyond their paths.
    QVERIFY2(lines.at(1).contains(emptied) && !lines.at(1).contains(QStringLiteral("不存在")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(changed) && !lines.at(2).contains(QStringLiteral("不存在")), qPrintable(lines.at(2)));
    QVERIFY(QString(lines.at(1)).remove(emptied) != QString(lines.at(2)).remove(changed));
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
}

void tst_batchupload::fileChangedBeforeTheRunnerReadsItFailsItsRow()
{
    QFETCH(int, change);
    link_mymodel model;
    StateTrail trail(&model);
    auto page = makePage(model);
    const QString changed = package("changed.apk");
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
    QCOMPARE(page->rowMessage(0),
             uploadedfiles::changedSinceCheckText(changed));
    QCOMPARE(rowsOf(model).at(0).done, 1);
    QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({0, 2, 16, 3}, trail.of(1)), 60000);
    QCOMPARE(trail.of(0), (QList<int> {0, 2, 4}));
    QCOMPARE(journalSteps().count(QStringLiteral("merge 2")), 1);
    // Told in a box that waits for nobody: a deleted file as gone, another by its reason.
    QVERIFY2(told.done(), qPrintable(told.error()));
    if (change == RunnerFileChange::Deleted)
        QCOMPARE(told.text(), QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(changed));
    else
        QCOMPARE(told.text(), page->rowMessage(0));
    told.lastDialog()->close();
}

void tst_batchupload::chainStartLostInTransportLetsTheRowGo_data()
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

void tst_batchupload::chainStartLostInTransportLetsTheRowGo()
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

void tst_batchupload::recordDeletedElsewhereLetsTheRowGo()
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

void tst_batchupload::rowIsNotAskedAboutWhileItsChainStarts()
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

void tst_batchupload::reportsFollowTheirRowAfterADelete()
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
}

void tst_batchupload::closingThePageWhileItsPollerWorksFreesNothingInUse_data()
{
    QTest::addColumn<QString>("moment");
    // The poller's thread waits in the post's own event loop.
    QTest::newRow("state query") << "state query";
    QTest::newRow("pause between download attempts") << "pause";
    QTest::newRow("result download") << "download";
}

void tst_batchupload::closingThePageWhileItsPollerWorksFreesNothingInUse()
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

QTEST_MAIN(tst_batchupload)
#include "tst_batchupload.moc"
