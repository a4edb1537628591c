// The Unity and Cocos compression pages offscreen against the stand-in: each
// uploads with its part and saves to its own script, polls only after its
// first check answer, gives up a job it cannot ask about without uploading
// it again, keeps the texts that 查看 shows, and sends the user to its own
// records page when a result cannot be downloaded.

#include "foundation/LoginValues.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/my_model.h"
#include "jobs/CompressScript.h"
#include "jobs/compression/compress.h"
#include "jobs/get_state.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// Goes both into the base package built in initTestCase() and into the sign-in of init(), so the
// account and its packages agree.
const QString kSecid = QStringLiteral("sec-test");

// The const reference gives read access only: a test looks at the rows that the page works on and
// cannot change them through this.
const QVector<item_data>& rowsOf(const my_model& model)
{
    return model.rows();
}

} // namespace

// One service and one base package serve the whole run, while each test builds its own model, page
// and packages. What outlives a test is therefore the state kept outside these objects: the file
// chooser hook, the service's faults and journal, and the download limits. cleanup(), init() and a
// guard in the test that changes the limits put these back.
class tst_compress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void engineUploadsToItsScript_data();
    void engineUploadsToItsScript();
    void samePackageOnBothPages();
    void checkAnswerBoxHoldsNothing();
    void jobThatCannotBeAskedIsNotUploadedAgain();
    void viewerShowsTheKeptTexts_data();
    void viewerShowsTheKeptTexts();
    void lostDownloadSendsToTheCompressionRecords_data();
    void lostDownloadSendsToTheCompressionRecords();

private:
    QString package(const QString& name);
    std::unique_ptr<compress> makePage(my_model& model, const QString& script, int type);
    void pick(compress& page, const QStringList& paths);
    QStringList actions(const QString& script, const QString& action) const;

    // Declared before the service, so that if cleanupTestCase() does not run, the folder still
    // goes after the service, the same order as there.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
};

void tst_compress::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", kSecid, {{"level0", 200000}}, &error), qPrintable(error));
    // Holds for both compression scripts and all packages, so one state query is enough for a job
    // to end. lostDownloadSendsToTheCompressionRecords() plans its own package differently.
    QVERIFY(jobfixtures::plan(*m_service, "*", "*", {{"queries", 0}}));
}

void tst_compress::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", kSecid}}));
    // Cleared after the sign-in, so that nothing the sign-in sent is counted:
    // engineUploadsToItsScript() expects the whole journal to be empty before it picks a file.
    m_service->clearJournal();
}

// Runs after a failed test too. Without it the 503 set for "getState" would meet the next test's
// polls, and its page could still be handed the last test's paths.
void tst_compress::cleanup()
{
    choosers::setFileChooserHookForTesting({});
    m_service->clearFaults();
}

void tst_compress::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

// Copies the base package and adds an entry holding the name. "lost.apk" and "beside.apk" thus
// differ in content and in MD5, by which the service's jobs are planned and looked up. Returns an
// empty string if the copy or the added entry fails.
QString tst_compress::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    // QFile::copy() does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(path);
    if (!QFile::copy(m_base, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

// The page keeps working on the model passed in, so the model must outlive it. The tests declare
// the model first and the page after it, which destroys them in the right order.
std::unique_ptr<compress> tst_compress::makePage(my_model& model, const QString& script, int type)
{
    // The type chooses only the engine's name in the title here; the address comes from `script`,
    // so a caller must pass the two as a matching pair.
    const QString engine = type == compress::kUnityPart ? QStringLiteral("Unity") : QStringLiteral("Cocos");
    const QMap<QString, QString> config {
        {"Url", m_service->url(script)},
        {"Action", "saveCompress"},
        {"Title", QStringLiteral("您的位置：%1压缩 » <font color='#16A5FD'>%1压缩</font>").arg(engine)}};
    auto page = std::make_unique<compress>(config, 80001, &model, model.rows());
    page->init(type);
    // The intervals are set after init(), so that nothing it sets can replace them. At 100 ms, the
    // three upload ticks that some tests wait for take about 0.3 s.
    page->uploadTimer()->setInterval(100);
    page->pollTimer()->setInterval(150);
    return page;
}

// Chooses files as a user would, with the hook answering in place of the file dialog. The hook
// stays installed after this returns, so it holds its own copy of the paths; the next pick()
// replaces it.
void tst_compress::pick(compress& page, const QStringList& paths)
{
    choosers::setFileChooserHookForTesting([paths](const QString&, const QString&) { return paths; });
    page.fileButton()->click();
    // The button being enabled again is taken as the end of the checks: callers look at the rows
    // or the poll timer straight afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(page.fileButton()->isEnabled(), 60000);
}

// Gives one entry per journal line with this action, so the list's size is the number of such
// requests. For "chunksMerge" the entry is the part uploaded with, otherwise the action named in
// the request's map. A field that is absent gives an empty string and still counts.
QStringList tst_compress::actions(const QString& script, const QString& action) const
{
    QStringList found;
    for (const QJsonObject& line : m_service->journal(script)) {
        if (line.value("action").toString() == action)
            found << line.value("map").toObject().value(action == "chunksMerge" ? "part" : "action").toString();
    }
    return found;
}

// The casts matter: Qt Test requires each value to have the type of its column, here int.
// lostDownloadSendsToTheCompressionRecords_data() uses these rows too.
void tst_compress::engineUploadsToItsScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("type");
    QTest::newRow("Unity") << "sdkcomanunity.php" << int(compress::kUnityPart);
    QTest::newRow("Cocos") << "sdkcomancosos.php" << int(compress::kCocosPart);
}

void tst_compress::engineUploadsToItsScript()
{
    QFETCH(QString, script);
    QFETCH(int, type);
    my_model model;
    auto page = makePage(model, script, type);
    // Nothing is polled before a package has passed the checks, however many
    // times the upload timer ticks.
    QSignalSpy uploadTicks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(uploadTicks.count() >= 3);
    QVERIFY(!page->pollTimer()->isActive());
    QVERIFY(m_service->journal().isEmpty());

    const QString path = package(QStringLiteral("%1.apk").arg(type));
    pick(*page, {path});
    QVERIFY(page->pollTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::Downloaded, 60000);
    // Comparing whole lists checks the count along with the value: a second merge, or one with the
    // other engine's part, fails here.
    QCOMPARE(actions("uploadfile.php", "chunksMerge"), QStringList {QString::number(type)});
    QCOMPARE(actions(script, "saveCompress"), QStringList {"saveCompress"});
    // Only checked for being there, since the number of queries may depend on timing.
    QVERIFY(!actions(script, "getState").isEmpty());
    // The other engine's script hears nothing.
    const QString other = type == compress::kUnityPart ? "sdkcomancosos.php" : "sdkcomanunity.php";
    QVERIFY(m_service->journal(other).isEmpty());
    // The job is found by the MD5 of the package sent, but its result has an MD5 of its own.
    // Comparing that with the file on disk shows that the result was saved, not the original.
    const QJsonObject job = jobfixtures::job(*m_service, script, uploadedfiles::md5Of(path));
    QCOMPARE(uploadedfiles::md5Of(get_state::resultPath(path)), job.value("result_md5").toString());
    page->resize(1450, 300);
    grabs::grabToPng(page.get(), "compress_" + QString::number(type));
}

// The same path gives both pages the same MD5, so only the script and the part tell the two jobs
// apart. The second page picks while the first one's job may still be under way.
void tst_compress::samePackageOnBothPages()
{
    my_model unityModel;
    my_model cocosModel;
    auto unity = makePage(unityModel, "sdkcomanunity.php", compress::kUnityPart);
    auto cocos = makePage(cocosModel, "sdkcomancosos.php", compress::kCocosPart);
    const QString path = package("both.apk");
    pick(*unity, {path});
    pick(*cocos, {path});
    QCOMPARE(rowsOf(unityModel).size(), 1);
    QCOMPARE(rowsOf(cocosModel).size(), 1);
    // One upload at a time in the whole console: both get theirs.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(unityModel).at(0).state == jobstate::Downloaded
                                 && rowsOf(cocosModel).at(0).state == jobstate::Downloaded,
                             90000);
}

// A damaged file's check answer comes in a box that nobody clicks: the good
// package beside it goes up, is compressed and comes back meanwhile.
void tst_compress::checkAnswerBoxHoldsNothing()
{
    my_model model;
    auto page = makePage(model, "sdkcomanunity.php", compress::kUnityPart);
    const QString damaged = m_work->filePath("damaged.apk");
    QVERIFY(m_work->writeFile("damaged.apk", "not a package\n"));
    const QString path = package("beside.apk");
    ModalAnswerer refused;
    // Set before the pick, because the box opens while the page checks the files.
    refused.leave();
    {
        // If the box does hold the page, the rescue closes it after kPatienceMs. The waits below
        // allow twice that, so such a failure ends at the fired() check and not in a hang. The
        // block ends before the box is checked to be still open.
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        pick(*page, {damaged, path});
        QVERIFY2(refused.waitDone(2 * kPatienceMs), qPrintable(refused.error()));
        // The damaged file gets no row, so the good package is at index 0.
        QCOMPARE(rowsOf(model).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::Downloaded, 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the check answer's box held the page until it was closed");
    }
    QCOMPARE(refused.title(), QStringLiteral("提示"));
    QCOMPARE(refused.text(), QStringLiteral("文件 %1 损坏，请检查文件后再上传").arg(damaged));
    QCOMPARE(rowsOf(model).at(0).filePath, path);
    QVERIFY(refused.lastDialog() && refused.lastDialog()->isVisible());
    refused.lastDialog()->close();
}

void tst_compress::jobThatCannotBeAskedIsNotUploadedAgain()
{
    my_model model;
    auto page = makePage(model, "sdkcomanunity.php", compress::kUnityPart);
    // Polls faster than makePage() sets, so that the row is given up sooner.
    page->pollTimer()->setInterval(50);
    // Only the state query fails: the upload and "saveCompress" still go through, so the job
    // exists on the service when the page gives it up.
    QVERIFY(m_service->setFault("sdkcomanunity.php:getState", {{"status", 503}}));
    // The row given up is told in a box: nothing else on this page would. It
    // stands unanswered while the page goes on; a box that held the page
    // until answered is closed by the rescue, which fails the test.
    ModalAnswerer told;
    told.leave();
    // A failed check returns from the test at once, and the box left open would stay in the way.
    // Declared after the page and `told`, this guard runs while both still exist.
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    pick(*page, {package("lost.apk")});
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::QueryTimedOut, 60000);
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.text(), page->rowMessage(0));
    QVERIFY2(page->rowMessage(0).contains("GetState"), qPrintable(page->rowMessage(0)));
    QVERIFY2(page->rowMessage(0).contains(QStringLiteral("可到压缩记录查看并下载结果")), qPrintable(page->rowMessage(0)));
    // Later ticks of both timers leave the row alone.
    QSignalSpy uploadTicks(page->uploadTimer(), &QTimer::timeout);
    QSignalSpy pollTicks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(uploadTicks.count() >= 3 && pollTicks.count() >= 3);
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::QueryTimedOut));
    // One merge and one save in the whole test: neither giving up nor the later ticks sent the
    // package again.
    QCOMPARE(actions("uploadfile.php", "chunksMerge").size(), 1);
    QCOMPARE(actions("sdkcomanunity.php", "saveCompress").size(), 1);
    QVERIFY2(!rescue.fired(), "the box held the page until it was closed");
    QVERIFY(told.lastDialog() && told.lastDialog()->isVisible());
    told.lastDialog()->close();
    // 查看 shows why.
    ModalAnswerer box(QMessageBox::Ok);
    page->slot_click_view(model.index(0, compress::kViewColumn));
    QVERIFY(box.text().contains("GetState"));
}

// `kept` is the text that arrives with the state, `shown` what the viewer must say. A failed
// download without a text gets general advice, while a failed upload without one shows an empty
// text.
void tst_compress::viewerShowsTheKeptTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("shown");
    QTest::newRow("upload failed") << int(jobstate::UploadFailed) << "文件类型不符" << "文件类型不符";
    QTest::newRow("refused without a text") << int(jobstate::UploadFailed) << "" << "";
    QTest::newRow("compression failed") << int(jobstate::CompressionFailed) << "资源格式不支持" << "资源格式不支持";
    QTest::newRow("download failed") << int(jobstate::DownloadFailed) << ""
                                     << "请检查网络是否正常, 或查看系统log(System_Log)\n 也可在压缩记录列表下载";
    // What the download's end said is shown, not a guess at the network.
    const QString kept = QStringLiteral("文件 /games/viewed_compress.apk 已下载并通过校验，但无法以此名称保存：Is a directory\n\n"
                                        "已下载的文件保留为 /games/download_viewed_compress.5c0e19a2.apk");
    QTest::newRow("download failed, with what it said") << int(jobstate::DownloadFailed) << kept << kept;
    QTest::newRow("compressing") << int(jobstate::Compressing) << "" << "上传失败状态下查看";
}

void tst_compress::viewerShowsTheKeptTexts()
{
    QFETCH(int, state);
    QFETCH(QString, kept);
    QFETCH(QString, shown);
    my_model model;
    auto page = makePage(model, "sdkcomancosos.php", compress::kCocosPart);
    // The row is put in by hand, so no upload tick may act on it.
    page->uploadTimer()->stop();
    item_data row;
    row.filePath = m_work->filePath("viewed.apk");
    row.md5 = QString(32, 'c');
    row.state = jobstate::Compressing;
    model.appendRecord(row);
    // The text reaches the row as the poller's report does; a download that
    // failed with a note tells it in a box as well.
    {
        ModalAnswerer told;
        // Only this combination opens a box during the call, so only here is a press planned.
        if (state == jobstate::DownloadFailed && !kept.isEmpty())
            told.press(QMessageBox::Ok);
        page->slot_download_finish(0, state, kept);
        QVERIFY2(told.done(), qPrintable(told.error()));
    }
    QCOMPARE(rowsOf(model).at(0).state, state);
    ModalAnswerer box(QMessageBox::Ok);
    page->slot_click_view(model.index(0, compress::kViewColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    // Both sides are trimmed, so blanks at the ends do not count; line breaks inside the text do.
    QCOMPARE(box.text().trimmed(), shown.trimmed());
}

void tst_compress::lostDownloadSendsToTheCompressionRecords_data()
{
    engineUploadsToItsScript_data();
}

void tst_compress::lostDownloadSendsToTheCompressionRecords()
{
    QFETCH(QString, script);
    QFETCH(int, type);
    my_model model;
    auto page = makePage(model, script, type);
    page->uploadTimer()->stop();
    const QString path = package(QStringLiteral("lost-%1.apk").arg(type));
    item_data row;
    row.filePath = path;
    row.chid = QStringLiteral("80001");
    row.md5 = uploadedfiles::md5Of(path);
    row.state = jobstate::Compressing;
    // Planned under this package's MD5, and before the job is saved, so that other packages keep
    // the general plan.
    QVERIFY(jobfixtures::plan(*m_service, script, row.md5, {{"queries", 0}, {"download_failures", -1}}));
    // Does by hand what the page's upload would do: the service must know the file before a job
    // can be saved for its id.
    const QString fid = jobfixtures::registerUpload(*m_service, path, QString::number(type));
    QVERIFY(!fid.isEmpty());
    QVERIFY(CompressScript::save("80001", fid, "saveCompress").post(m_service->url(script)).ok());
    // One retry is allowed, which is the "已重试 1 次" in the text expected below. The limits are
    // static and would carry over to later tests, hence the guard on the next line.
    get_state::setDownloadLimitsForTesting(10000, 1, 20);
    const auto restore = qScopeGuard([] { get_state::setDownloadLimitsForTesting(0, -1, -1); });
    model.appendRecord(row);

    // The page's own poller, as its poll tick drives it; the page tells the
    // row's note in its box.
    ModalAnswerer notice(QMessageBox::Ok);
    // Blocks until the poller's pass is over, which works only because the poller lives in another
    // thread; in this one it would deadlock. The page's box is then awaited by waitDone().
    QMetaObject::invokeMethod(page->poller(), "slot_get_state", Qt::BlockingQueuedConnection,
                              Q_ARG(QVector<item_data>, QVector<item_data> {row}));
    QVERIFY2(notice.waitDone(30000), qPrintable(notice.error()));
    // The text names the path of the result, not that of the package in the row.
    QCOMPARE(notice.text(), QStringLiteral("文件 %1 下载失败（已重试 1 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                           "Unavailable）。\n\n请到压缩记录进行下载")
                                .arg(get_state::resultPath(path)));
    QCOMPARE(page->rowMessage(0), notice.text());
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::DownloadFailed));
}

// With Qt Widgets in the build this creates a QApplication, which the pages and message boxes
// need.
QTEST_MAIN(tst_compress)
#include "tst_compress.moc"
