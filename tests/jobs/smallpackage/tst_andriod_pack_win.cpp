// The small-package page offscreen against the stand-in and the real file
// checks: picked packages are checked, queued once, uploaded one at a time,
// registered, followed and downloaded; refusals end their row and the queue
// goes on; the 查看 button of each state. Where the Unity and Cocos
// compression pages share the page's upload queue, they are tried alike.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/my_model.h"
#include "jobs/compression/compress.h"
#include "jobs/get_state.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "support/ConsoleEnd.h"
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

#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kSecid = QStringLiteral("sec-test");

const QVector<item_data>& rowsOf(const my_model& model)
{
    return model.rows();
}

// Every state each row of the model went through, in order.
class StateTrail : public QObject
{
public:
    explicit StateTrail(my_model* model)
        : m_model(model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) {
                if (from.column() > my_model::StateColumn || to.column() < my_model::StateColumn)
                    continue;
                const int state = rowsOf(*m_model).at(row).state;
                QList<int>& trail = trails[row];
                if (trail.isEmpty() || trail.last() != state)
                    trail.append(state);
            }
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                trails[row].append(rowsOf(*m_model).value(row).state);
        });
    }
    QMap<int, QList<int>> trails;

private:
    my_model* m_model;
};

} // namespace

class tst_andriod_pack_win : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void packagesGoUpOneAtATimeAndComeBack();
    void cancelledChoiceSendsNothing();
    void refusalsEndTheirRowAndTheQueueGoesOn();
    void failedSaveSaysWhatHappened_data();
    void failedSaveSaysWhatHappened();
    void aDamagedFileKeepsTheButtonBusyForTheOthers();
    void viewerFollowsTheState_data();
    void viewerFollowsTheState();
    void viewedDownloadFailureSaysWhatHappened();
    void viewedFailureEndedByTheConsolesEndOpensNothing_data();
    void viewedFailureEndedByTheConsolesEndOpensNothing();
    void otherPagesStartKeepsTheRowWaiting_data();
    void otherPagesStartKeepsTheRowWaiting();
    void refusedFileFailsItsRowAndTheQueueGoesOn_data();
    void refusedFileFailsItsRowAndTheQueueGoesOn();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow_data();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow();
    void aRefusedFileCanBeChosenAgain_data();
    void aRefusedFileCanBeChosenAgain();
    void aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain_data();
    void aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain();
    void rowsEndedTogetherAreEachTold_data();
    void rowsEndedTogetherAreEachTold();
    void repeatedDropsAreToldPlainly_data();
    void repeatedDropsAreToldPlainly();
    void closingThePageWhileItsPollerWorksFreesNothingInUse_data();
    void closingThePageWhileItsPollerWorksFreesNothingInUse();

private:
    QString package(const QString& name);
    std::unique_ptr<andriod_pack_win> makePage(my_model& model);
    // A page of the shared upload queue: "small package", "Unity" or "Cocos".
    std::unique_ptr<JobUploadPage> makeQueuePage(const QString& kind, my_model& model);
    // The job script of a page of the shared upload queue.
    QString queueScript(const QString& kind) const;
    // How often `script` was asked for `action`.
    int actionsOf(const QString& script, const QString& action) const;
    // Picks `paths` in the page's file dialog and waits for the check answers.
    void pick(JobUploadPage& page, const QStringList& paths, ModalAnswerer* boxes = nullptr);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
    QStringList m_revealed;
    bool m_desktopOpens = true; // what the desktop answers
};

void tst_andriod_pack_win::initTestCase()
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
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", "*", {{"queries", 0}}));
}

void tst_andriod_pack_win::init()
{
    // The checks take only packages of the account (its channel and secid).
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", kSecid}}));
    m_service->clearJournal();
    m_revealed.clear();
    m_desktopOpens = true;
    setLocalFilesHookForTesting([this](const QString& what, const QString& path) {
        m_revealed << what + ' ' + path;
        return m_desktopOpens;
    });
}

void tst_andriod_pack_win::cleanup()
{
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    choosers::setFileChooserHookForTesting({});
    setLocalFilesHookForTesting({});
    m_service->clearFaults();
}

void tst_andriod_pack_win::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

QString tst_andriod_pack_win::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

std::unique_ptr<andriod_pack_win> tst_andriod_pack_win::makePage(my_model& model)
{
    auto page = std::make_unique<andriod_pack_win>(80001, &model, model.rows());
    page->init();
    page->uploadTimer()->setInterval(100);
    page->pollTimer()->setInterval(150);
    return page;
}

std::unique_ptr<JobUploadPage> tst_andriod_pack_win::makeQueuePage(const QString& kind, my_model& model)
{
    if (kind == QLatin1String("small package"))
        return makePage(model);
    const bool unity = kind == QLatin1String("Unity");
    const QMap<QString, QString> config {
        {"Url", m_service->url(unity ? "sdkcomanunity.php" : "sdkcomancosos.php")},
        {"Action", "saveCompress"},
        {"Title", QStringLiteral("您的位置：%1压缩 » <font color='#16A5FD'>%1压缩</font>").arg(kind)}};
    auto page = std::make_unique<compress>(config, 80001, &model, model.rows());
    page->init(unity ? compress::kUnityPart : compress::kCocosPart);
    page->uploadTimer()->setInterval(100);
    page->pollTimer()->setInterval(150);
    return page;
}

QString tst_andriod_pack_win::queueScript(const QString& kind) const
{
    if (kind == QLatin1String("small package"))
        return QStringLiteral("sdktrial.php");
    return kind == QLatin1String("Unity") ? QStringLiteral("sdkcomanunity.php") : QStringLiteral("sdkcomancosos.php");
}

int tst_andriod_pack_win::actionsOf(const QString& script, const QString& action) const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal(script))
        count += line.value("action").toString() == action ? 1 : 0;
    return count;
}

void tst_andriod_pack_win::pick(JobUploadPage& page, const QStringList& paths, ModalAnswerer* boxes)
{
    choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString&) {
        return caption == QStringLiteral("选择小包") ? paths : QStringList();
    });
    page.fileButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.fileButton()->isEnabled(), 60000);
    QCOMPARE(page.fileButton()->text(), QStringLiteral("选择文件"));
    // The check's answers are shown in turn, once the selection is taken.
    if (boxes)
        QVERIFY2(boxes->waitDone(kPatienceMs), qPrintable(boxes->error()));
}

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

void tst_andriod_pack_win::viewerFollowsTheState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("resultThere");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QStringList>("texts"); // a text of each box shown, in order
    QTest::addColumn<QString>("shown");
    QTest::newRow("making") << int(jobstate::Making) << true << true << QStringList {"请耐心等待"} << "";
    QTest::newRow("made") << int(jobstate::Made) << true << true << QStringList {"当前小包制作完成"} << "";
    QTest::newRow("downloading") << int(jobstate::Downloading) << true << true << QStringList {"当前小包制作完成"} << "";
    QTest::newRow("upload failed") << int(jobstate::UploadFailed) << true << true << QStringList {"您当前上传失败"} << "open log";
    QTest::newRow("making failed") << int(jobstate::MakingFailed) << true << true << QStringList {"您当前制作失败"} << "open log";
    QTest::newRow("download failed") << int(jobstate::DownloadFailed) << true << true << QStringList {"您当前下载失败"}
                                     << "open log";
    QTest::newRow("downloaded") << int(jobstate::Downloaded) << true << true << QStringList() << "reveal result";
    // The result is there: the desktop's failure is told, with the path.
    QTest::newRow("downloaded, no file manager")
        << int(jobstate::Downloaded) << true << false
        << QStringList {QStringLiteral("无法在文件管理器中显示文件，请复制下面的路径后手动打开：")} << "reveal result";
    QTest::newRow("download failed, no file manager")
        << int(jobstate::DownloadFailed) << true << false
        << QStringList {"您当前下载失败", QStringLiteral("无法打开文件夹，请复制下面的路径后手动打开：")} << "open log";
    QTest::newRow("downloaded, result gone") << int(jobstate::Downloaded) << false << true << QStringList {"找不到下载的小包"} << "";
}

void tst_andriod_pack_win::viewerFollowsTheState()
{
    QFETCH(int, state);
    QFETCH(bool, resultThere);
    QFETCH(bool, desktopOpens);
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'b');
    row.state = state;
    model.appendRecord(row);
    QFile::remove(get_state::resultPath(row.filePath));
    if (resultThere)
        QVERIFY(ZipFixtures::writeZip(get_state::resultPath(row.filePath), {{"a.txt", "a"}}));
    m_desktopOpens = desktopOpens;

    // A click beside the button does nothing (a box would come before the click returns).
    {
        ModalAnswerer none;
        none.close();
        page->slot_click_view(model.index(0, 4));
        QCOMPARE(none.toldCount(), 0);
    }

    ModalAnswerer box;
    QStringList seen;
    for (int i = 0; i < texts.size(); ++i)
        box.press(QMessageBox::Ok, [&seen, &box](QWidget*) { seen << box.text(); });
    page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(seen.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(seen.at(i).contains(texts.at(i)), qPrintable(seen.at(i)));
    if (shown == "open log") {
        QCOMPARE(m_revealed, QStringList {"open " + QFileInfo(andriod_pack_win::logFolder()).absoluteFilePath()});
    } else if (shown == "reveal result") {
        QCOMPARE(m_revealed, QStringList {"reveal " + get_state::resultPath(row.filePath)});
    } else {
        QVERIFY(m_revealed.isEmpty());
    }
}

// A failed download's row shows what the download's end said (here: a checked
// result kept under its temporary name) before the advice, and its OK still
// leads to the log.
void tst_andriod_pack_win::viewedDownloadFailureSaysWhatHappened()
{
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'd');
    row.state = jobstate::Making;
    model.appendRecord(row);
    const QString said = QStringLiteral("文件 /games/viewed.apk 已下载并通过校验，但无法以此名称保存：Is a directory\n\n"
                                        "已下载的文件保留为 /games/download_viewed.apk.part");
    {
        // The report brings the note in a box of its own.
        ModalAnswerer told(QMessageBox::Ok);
        page->slot_download_finish(0, jobstate::DownloadFailed, said);
        QVERIFY2(told.done(), qPrintable(told.error()));
        QCOMPARE(told.text(), said);
    }
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::DownloadFailed));

    ModalAnswerer box(QMessageBox::Ok, [](QWidget* shown) { grabs::grabToPng(shown, QStringLiteral("pack-download-failed-view")); });
    page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QVERIFY2(box.text().startsWith(said + QStringLiteral("\n\n")), qPrintable(box.text()));
    QVERIFY2(box.text().contains(QStringLiteral("您当前下载失败")), qPrintable(box.text()));
    QCOMPARE(m_revealed, QStringList {"open " + QFileInfo(andriod_pack_win::logFolder()).absoluteFilePath()});
}

void tst_andriod_pack_win::viewedFailureEndedByTheConsolesEndOpensNothing_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("upload failed") << int(jobstate::UploadFailed) << "您当前上传失败";
    QTest::newRow("making failed") << int(jobstate::MakingFailed) << "您当前制作失败";
    QTest::newRow("download failed") << int(jobstate::DownloadFailed) << "您当前下载失败";
}

// The failure's box sends the user to the log folder with its OK; Ctrl-C, TERM
// or a closed terminal while it is open must not open a file manager that
// outlives the console.
void tst_andriod_pack_win::viewedFailureEndedByTheConsolesEndOpensNothing()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'c');
    row.state = state;
    model.appendRecord(row);

    QString shown;
    QVERIFY(endConsoleAtFirstBox([&] { page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn)); }, &shown));
    QVERIFY2(shown.contains(text), qPrintable(shown));
    QVERIFY2(m_revealed.isEmpty(), qPrintable(m_revealed.join(';')));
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

void tst_andriod_pack_win::refusedFileFailsItsRowAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("reason");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        QTest::addRow("%s: deleted", kind) << kind << true << QStringLiteral("文件打开失败");
        QTest::addRow("%s: emptied", kind) << kind << false << QStringLiteral("文件为空");
    }
}

void tst_andriod_pack_win::refusedFileFailsItsRowAndTheQueueGoesOn()
{
    QFETCH(QString, kind);
    QFETCH(bool, deleted);
    QFETCH(QString, reason);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString gone = package("gone.apk");
    const QString next = package("next.apk");
    pick(*page, {gone, next});
    QCOMPARE(rowsOf(model).size(), 2);

    // The first file changes after it was queued.
    if (deleted) {
        QVERIFY(QFile::remove(gone));
    } else {
        QFile file(gone);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, 30000);
    QVERIFY2(page->rowMessage(0).contains(reason), qPrintable(page->rowMessage(0)));
    QVERIFY2(page->rowMessage(0).contains(gone), qPrintable(page->rowMessage(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!QList<int>({jobstate::Waiting, jobstate::Uploading}).contains(rowsOf(model).at(1).state),
                             60000);
    QVERIFY(rowsOf(model).at(1).state != jobstate::UploadFailed);
    // The refused row was never put back to wait.
    QCOMPARE(trail.trails.value(0).count(jobstate::Waiting), 1);
    QCOMPARE(trail.trails.value(0).last(), int(jobstate::UploadFailed));
}

void tst_andriod_pack_win::fileChangedBeforeTheRunnerReadsItFailsItsRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("change");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        QTest::addRow("%s: deleted", kind) << kind << int(RunnerFileChange::Deleted);
        QTest::addRow("%s: emptied", kind) << kind << int(RunnerFileChange::Emptied);
        QTest::addRow("%s: grown", kind) << kind << int(RunnerFileChange::Grown);
        // The size its check saw, but not its bytes.
        QTest::addRow("%s: rewritten", kind) << kind << int(RunnerFileChange::Rewritten);
    }
}

void tst_andriod_pack_win::fileChangedBeforeTheRunnerReadsItFailsItsRow()
{
    QFETCH(QString, kind);
    QFETCH(int, change);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString changed = package("changed.apk");
    const QString next = package("next.apk");
    pick(*page, {changed, next});
    QCOMPARE(rowsOf(model).size(), 2);

    // The page hands the file over as its check read it; it changes before
    // the runner reads it, so only the runner can refuse it.
    RunnerFileChange changing(changed, RunnerFileChange::Change(change));
    ModalAnswerer none;
    none.close();
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, 30000);
    QCOMPARE(changing.count(), 1);
    QVERIFY(changing.changed());
    QCOMPARE(page->rowMessage(0), uploadedfiles::changedSinceCheckText(changed));
    QCOMPARE(trail.trails.value(0), (QList<int> {jobstate::Waiting, jobstate::Uploading, jobstate::UploadFailed}));

    // The next row still goes up and is saved.
    QTRY_VERIFY_WITH_TIMEOUT(!QList<int>({jobstate::Waiting, jobstate::Uploading}).contains(rowsOf(model).at(1).state),
                             60000);
    QVERIFY(rowsOf(model).at(1).state != jobstate::UploadFailed);
    QCOMPARE(none.toldCount(), 0);
}

void tst_andriod_pack_win::aRefusedFileCanBeChosenAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::newRow("small package") << "small package" << int(jobstate::Making);
    QTest::newRow("Unity") << "Unity" << int(jobstate::Compressing);
    QTest::newRow("Cocos") << "Cocos" << int(jobstate::Compressing);
}

void tst_andriod_pack_win::aRefusedFileCanBeChosenAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    const QString path = package("touched.apk");
    pick(*page, {path});
    QCOMPARE(rowsOf(model).size(), 1);

    // Saved again as it was after its check: the same content, refused all the same.
    QVERIFY(uploadedfiles::touch(path));
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, kPatienceMs);
    page->uploadTimer()->stop();
    const QString note = QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(path);
    QCOMPARE(page->rowMessage(0), note);

    // 查看 tells just that: no log to send anybody.
    {
        ModalAnswerer view(QMessageBox::Ok, [kind](QWidget* box) {
            grabs::grabToPng(box, QStringLiteral("refused_file_note_%1").arg(kind).replace(' ', '_'));
        });
        page->slot_click_view(model.index(0, JobUploadPage::kViewColumn));
        QVERIFY2(view.done(), qPrintable(view.error()));
        QCOMPARE(view.text(), note);
        QVERIFY(m_revealed.isEmpty());
    }

    // Chosen again, it is a new try: no box, a row of its own, and it goes up.
    {
        ModalAnswerer none;
        pick(*page, {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(rowsOf(model).at(1).md5, uploadedfiles::md5Of(path));
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).contains(saved), kPatienceMs);
    QCOMPARE(trail.trails.value(1).mid(0, 3), (QList<int> {jobstate::Waiting, jobstate::Uploading, saved}));
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::UploadFailed));

    // While that row stands, the same file is queued already.
    ModalAnswerer duplicate(QMessageBox::Ok);
    pick(*page, {path}, &duplicate);
    QCOMPARE(duplicate.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
    QCOMPARE(rowsOf(model).size(), 2);
}

void tst_andriod_pack_win::aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("end");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        // The service is down for eleven state queries, then back.
        QTest::addRow("%s: an outage", kind) << kind << "outage";
        // The result's download fails at every try.
        QTest::addRow("%s: a failed download", kind) << kind << "download";
    }
}

// A row that ends without its result says what happened and where the job
// is found, in its note and in one box; it is never asked about again, and
// its file is free: chosen again once the service is back, it goes up, its
// job is made and its result comes.
void tst_andriod_pack_win::aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, end);
    const bool outage = end == "outage";
    const QString script = queueScript(kind);
    const QString records = kind == "small package" ? QStringLiteral("制作记录") : QStringLiteral("压缩记录");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(':').replace(' ', '-');
    const QString path = package(tag + ".apk");
    const QString md5 = uploadedfiles::md5Of(path);
    const QString result = get_state::resultPath(path);
    get_state::setDownloadLimitsForTesting(10000, 2, 20);
    const auto restore = qScopeGuard([] { get_state::setDownloadLimitsForTesting(0, -1, -1); });
    if (outage)
        QVERIFY(m_service->setFault(script + ":getState", {{"status", 503}, {"reply", ""}, {"times", 11}}));
    else
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", -1}}));
    const int ended = outage ? int(jobstate::QueryTimedOut) : int(jobstate::DownloadFailed);
    const QString note =
        outage ? QStringLiteral("文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                "任务仍在服务端，可到%2查看并下载结果；重新选择该文件即可重新提交。\n\n"
                                "最后一次查询失败：\n"
                                "请求功能:\tGetState\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。"
                                "\n\n错误代码:\t403（服务器返回 HTTP 503）")
                     .arg(path, records)
               : QStringLiteral("文件 %1 下载失败（已重试 2 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。"
                                "\n\n请到%2进行下载")
                     .arg(result, records);

    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    // One box, which nobody needs to answer for the page to go on: a box
    // that held the page until answered is closed by the rescue, which fails
    // the test.
    ModalAnswerer box;
    box.leave([tag](QWidget* shown) { grabs::grabToPng(shown, "ended_row_box_" + tag); });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    pick(*page, {path});
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == ended, kPatienceMs);
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QCOMPARE(box.title(), outage ? QStringLiteral("警告") : QStringLiteral("提示"));
    QCOMPARE(box.text(), note);
    QCOMPARE(page->rowMessage(0), note);
    // 21 has no text: the state cell stays empty.
    QCOMPARE(jobstate::text(rowsOf(model).at(0).state), outage ? QString() : QStringLiteral("下载失败"));
    page->resize(1450, 300);
    grabs::grabToPng(page.get(), "ended_row_page_" + tag);
    // One failure, one box: nothing else was handed over to say it again
    // (it would be counted on the open box).
    showHandedOverBoxes();
    QVERIFY(box.lastDialog() && box.lastDialog()->isVisible());
    QCOMPARE(boxText(box.lastDialog()), box.text());
    box.lastDialog()->close();

    // Never asked about again, whatever the ticks.
    const int queries = actionsOf(script, "getState");
    QSignalSpy pollTicks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(pollTicks.count() >= 3);
    QCOMPARE(actionsOf(script, "getState"), queries);
    QCOMPARE(trail.trails.value(0).last(), ended);
    QVERIFY2(!rescue.fired(), "the box held the page until it was closed");

    // 查看 shows the note first.
    {
        ModalAnswerer view(QMessageBox::Ok);
        page->slot_click_view(model.index(0, JobUploadPage::kViewColumn));
        QVERIFY2(view.done(), qPrintable(view.error()));
        QVERIFY2(view.text().startsWith(note), qPrintable(view.text()));
    }

    // The service is back; the same file chosen again is a new try.
    if (!outage)
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", 0}}));
    {
        ModalAnswerer none;
        pick(*page, {path});
        QCOMPARE(none.answeredCount(), 0);
    }
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(rowsOf(model).at(1).md5, md5);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(1).state == jobstate::Downloaded, kPatienceMs);
    QCOMPARE(uploadedfiles::md5Of(result), jobfixtures::job(*m_service, script, md5).value("result_md5").toString());
    QCOMPARE(rowsOf(model).at(0).state, ended);
}

void tst_andriod_pack_win::rowsEndedTogetherAreEachTold_data()
{
    QTest::addColumn<QString>("end");
    // The service is down for eleven state queries of each row.
    QTest::newRow("an outage") << "outage";
    // Every result's download fails.
    QTest::newRow("failed downloads") << "download";
}

// Two rows that end without their result at the same time each get a box,
// the second once the first is answered: a note under 查看 alone, behind an
// empty state cell, would leave the user unaware of that job.
void tst_andriod_pack_win::rowsEndedTogetherAreEachTold()
{
    QFETCH(QString, end);
    const bool outage = end == "outage";
    const QString script = queueScript("small package");
    const QStringList paths {package("together-" + end + "-a.apk"), package("together-" + end + "-b.apk")};
    get_state::setDownloadLimitsForTesting(10000, 2, 20);
    const auto restore = qScopeGuard([] { get_state::setDownloadLimitsForTesting(0, -1, -1); });
    if (outage) {
        QVERIFY(m_service->setFault(script + ":getState", {{"status", 503}, {"reply", ""}, {"times", 22}}));
    } else {
        for (const QString& path : paths)
            QVERIFY(jobfixtures::plan(*m_service, script, uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    }
    const int ended = outage ? int(jobstate::QueryTimedOut) : int(jobstate::DownloadFailed);
    my_model model;
    auto page = makeQueuePage("small package", model);
    // Both are left open until both rows ended: the second comes while the
    // first box stands.
    QStringList told;
    const auto note = [&told](QWidget* box) { told << boxText(box); };
    ModalAnswerer boxes;
    boxes.leave(note).leave(note);
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    pick(*page, paths);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).size() == 2 && rowsOf(model).at(0).state == ended
                                 && rowsOf(model).at(1).state == ended,
                             kPatienceMs);
    QTRY_COMPARE(told.size(), 1);
    QVERIFY(boxes.lastDialog());
    auto* ok = boxes.lastDialog()->findChild<QPushButton*>(QStringLiteral("okButton"));
    QVERIFY(ok);
    ok->click();
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    // Each box names its own file: the second was not counted on the first.
    QCOMPARE(told.size(), 2);
    for (const QString& path : paths) {
        const QString named = outage ? path : get_state::resultPath(path);
        QCOMPARE(told.filter(QStringLiteral("文件 %1 ").arg(named)).size(), 1);
    }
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
    setPieceRetries(0);
    setPieceRetryDelayMs(1);
    const auto restore = qScopeGuard([] {
        setPieceRetries(-1);
        setPieceRetryDelayMs(0);
    });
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
    // Also when a check fails: a box left open would count the next row's
    // failures instead of showing them.
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    page->uploadTimer()->start(50);
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 的上传多次中断，控制台会继续重试，无需重新选择文件。"
                                          "请不要关闭控制台：待上传的队列只在控制台运行时保留。\n\n"
                                          "请检查网络是否断开").arg(path));
    QCOMPARE(uploadsBeforeTheBox, dropped == "uploadfile.php:piece" ? 1 : 11);
    QVERIFY(m_service->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(0).contains(saved), 2 * kPatienceMs);
    QVERIFY2(!rescue.fired(), "the box held the queue until it was closed");
    QCOMPARE(boxes.answeredCount(), 1);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    boxes.lastDialog()->close();
}

void tst_andriod_pack_win::closingThePageWhileItsPollerWorksFreesNothingInUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("moment");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        // The poller's thread waits in the post's own event loop.
        QTest::addRow("%s: state query", kind) << kind << "state query";
        QTest::addRow("%s: pause between download retries", kind) << kind << "pause";
        QTest::addRow("%s: result download", kind) << kind << "download";
    }
}

void tst_andriod_pack_win::closingThePageWhileItsPollerWorksFreesNothingInUse()
{
    // Closing the console ends its pages while their pollers work: the poller
    // goes only once its thread's event loops, the post's own included, have
    // all ended, never under a call of its own (the sanitized build sees a
    // use of freed memory otherwise).
    QFETCH(QString, kind);
    QFETCH(QString, moment);
    const QString script = queueScript(kind);
    const QString path = package(QStringLiteral("closing %1 %2.apk").arg(kind, moment).replace(' ', '-'));
    const QString md5 = uploadedfiles::md5Of(path);
    if (moment == "pause")
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", -1}}));
    // No pause that the test waits out: only the page's end ends it.
    RetryPauseWatch pauses(10 * kPatienceMs);
    std::unique_ptr<HeldRequest> held;
    if (moment == "state query")
        held = std::make_unique<HeldRequest>(*m_service, script, "getState");
    else if (moment == "download")
        held = std::make_unique<HeldRequest>(*m_service, "files", "*");

    my_model model;
    auto page = makeQueuePage(kind, model);
    pick(*page, {path});
    if (held)
        QTRY_VERIFY_WITH_TIMEOUT(held->arrived() >= 1, kPatienceMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(RetryPause::pendingForTesting() == 1, kPatienceMs);
    QVERIFY(page->poller());

    WorkerEnd end(page->poller());
    page.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
    // Nothing of it waits to go on.
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    QVERIFY(!QFileInfo::exists(get_state::resultPath(path)));
}

QTEST_MAIN(tst_andriod_pack_win)
#include "tst_andriod_pack_win.moc"
