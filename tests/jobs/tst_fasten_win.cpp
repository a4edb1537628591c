// The hardening page offscreen against the stand-in service, the real file
// checks, the simplifier and the re-sign tool: packages chosen in either mode
// go up, are hardened, downloaded, checked and signed; each failure ends its
// row (or sends it up again) with what the user needs to know.

#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/Choosers.h"
#include "integration/signing/ApkSignature.h"
#include "integration/signing/SignWorker.h"
#include "jobs/FastenModel.h"
#include "jobs/FastenWin.h"
#include "jobs/JobDownload.h"
#include "jobs/SimplifyWorker.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Sign-in and the base package share this value, so a package built with it counts as the
// account's own. package() compares against it to decide whether a separate build is needed.
const QString kSecid = QStringLiteral("sec-fasten");

// Every state each row went through, in order.
class StateTrail : public QObject
{
public:
    // Has to be constructed before packages are chosen, because the trail holds just what the
    // model signals from then on.
    explicit StateTrail(FastenModel* model)
        : m_model(model)
    {
        // Looks at the first changed cell alone, so it relies on the model signalling a state
        // change with the state column as the start of the range.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
            if (from.column() == FastenModel::StateColumn)
                note(from.row());
        });
        // A new row sends no dataChanged for its first state. Noting it here is what puts the
        // leading 0 in the expected trails.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                note(row);
        });
    }
    // Keyed by row number, which fits as long as rows are appended and not removed or moved. An
    // unknown row reads as an empty list through value().
    QMap<int, QList<int>> trails;

private:
    // Collapses repeats but keeps returns: signals for 0, 0, 1, 0 give the trail 0, 1, 0. That is
    // how a second upload of the same row becomes visible.
    void note(int row)
    {
        const int state = m_model->item(row).state;
        QList<int>& trail = trails[row];
        if (trail.isEmpty() || trail.last() != state)
            trail.append(state);
    }
    // Not owned. Tests create the trail after the page, so it is destroyed first and the pointer
    // stays valid.
    FastenModel* m_model;
};

// The helper tools the page started, in order: "<tool name> <arguments>".
class ToolRuns
{
public:
    ToolRuns()
    {
        // The hook is process-wide and captures this object, so one ToolRuns at a time can record.
        // The lock covers a hook call that comes from another thread while a test reads the list.
        setHelperToolRunHookForTesting([this](const QString& program, const QStringList& arguments) {
            QMutexLocker locker(&m_lock);
            // The directory is dropped so that entries start with the bare tool name, wherever the
            // work directory lies. Arguments keep their full paths.
            m_runs << QFileInfo(program).fileName() + ' ' + arguments.join(' ');
        });
    }
    // Without this the hook would go on calling a destroyed object. Tests declare ToolRuns before
    // the page, so the page is gone by the time the hook is removed.
    ~ToolRuns() { setHelperToolRunHookForTesting({}); }
    // The pattern is anchored at the start and ends in a space, so "Sign" matches "Sign ..." but
    // neither a longer tool name nor the same word inside a path. Order of the runs is kept.
    QStringList of(const QString& tool) const
    {
        QMutexLocker locker(&m_lock);
        return m_runs.filter(QRegularExpression('^' + QRegularExpression::escape(tool) + ' '));
    }

private:
    mutable QMutex m_lock;
    QStringList m_runs;
};

} // namespace

// One work directory and one service live for the whole run, while each test builds its own page
// and packages. Tests hold a row at a chosen stage by stopping the page's upload, state or sign
// timer, plant a fault or plan, and then start the timer again.
class tst_fasten_win : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's URL opener and records the address instead. It is a public slot
    // because Qt Test runs private slots as tests, and QDesktopServices finds it by its name.
    void openedUrl(const QUrl& url) { m_opened << url.toString(); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void normalModeEndsWithASignedPackage();
    void fastModeSimplifiesBeforeAndAfter();
    void modeIsKeptPerRow();
    void duplicatesAndCancelledChoices();
    void sdkFlagTravelsWithItsOwnPackage();
    void simplifierFailures_data();
    void simplifierFailures();
    void saveFailuresEndTheRowAndTheQueueGoesOn();
    void lostUploadReplyUploadsAgain();
    void downloadRetries_data();
    void downloadRetries();
    void brokenDownloadIsNotSigned_data();
    void brokenDownloadIsNotSigned();
    void stateRepliesThatChangeNothing_data();
    void stateRepliesThatChangeNothing();
    void noPollWhileADownloadRuns();
    void detailsAndStateClicks_data();
    void detailsAndStateClicks();

private:
    QString package(const QString& name, const QString& secid = kSecid);
    std::unique_ptr<FastenWin> makePage();
    // Chooses `mode` ("普通模式"/"极速模式") and `paths`; waits for every check answer.
    void choose(FastenWin& page, const QString& mode, const QStringList& paths);
    // Waits until row `row` is in `state`.
    bool waitForState(FastenWin& page, int row, int state, int timeoutMs = 60000);
    int journalCount(const QString& script, const QString& action) const;

    // Created in initTestCase and released in cleanupTestCase, not by the individual tests.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_base;
    // Emptied before each test, so a test can compare the whole list and also prove that nothing
    // was opened.
    QStringList m_opened;
};

void tst_fasten_win::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    QVERIFY(HelperToolFixture::installBuilt(m_work->path(), g_simplifierPath));
    QVERIFY(HelperToolFixture::installBuilt(m_work->path(), g_signToolPath));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_base = m_work->filePath("base.apk");
    QString error;
    // The fast-mode test later looks for the second extra file as assets/unused/old.bin and
    // expects it to be gone from the result.
    QVERIFY2(jobfixtures::buildPackage(m_base, "80001", kSecid, {{"big.bin", 200000}, {"unused/old.bin", 3000}},
                                       &error),
             qPrintable(error));
    // The key "*" covers packages without a plan of their own. noPollWhileADownloadRuns depends on
    // this plan: its first getState must already find the job done.
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", "*", {{"queries", 0}}));
    // The second number is the count of retries after the first try. The rows of downloadRetries
    // are built around 3, so change them together.
    JobDownload::setLimitsForTesting(10000, 3);
    // "file" is handled as well, so a local address that the page opened by mistake would land in
    // m_opened and fail the comparison instead of starting a program.
    QDesktopServices::setUrlHandler("http", this, "openedUrl");
    QDesktopServices::setUrlHandler("https", this, "openedUrl");
    QDesktopServices::setUrlHandler("file", this, "openedUrl");
}

// Runs before each test and each data row. The channel and secid given here match those of the
// base package, which is why an ordinary package is accepted as the account's own.
void tst_fasten_win::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"secid", kSecid}, {"fasten", "1"}}));
    // Cleared after the sign-in, so the journal counts in the tests start from zero and contain no
    // requests of earlier rows.
    m_service->clearJournal();
    m_opened.clear();
}

// Qt Test calls this after a failed test too, where a QVERIFY has left the function early. Undoing
// hooks, faults and switches here keeps one failure from spreading to the next test.
void tst_fasten_win::cleanup()
{
    choosers::setFileChooserHookForTesting({});
    // Also ends faults planted without "times", such as the getState replies in
    // stateRepliesThatChangeNothing, which would otherwise keep answering.
    m_service->clearFaults();
    qunsetenv("MV_SIMPLIFIER_FAIL");
    qunsetenv("MV_SIMPLIFIER_NO_OUTPUT");
}

void tst_fasten_win::cleanupTestCase()
{
    // The handlers point at this object, so they are removed before it is destroyed.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    JobDownload::setLimitsForTesting(0, -1);
    m_service.reset();
    m_work.reset();
}

// Copies the base package under a new name and adds an entry holding that name. The extra entry
// gives packages with different names different MD5s, which matters because the queue refuses a
// second package with the same MD5. Returns an empty string on failure.
QString tst_fasten_win::package(const QString& name, const QString& secid)
{
    const QString path = m_work->filePath(name);
    // Results left under the same name would satisfy or break the later file checks. The old
    // package must go as well, since QFile::copy does not overwrite an existing file.
    for (const QString& old : {path, FastenWin::fastenedPath(path), SimplifyWorker::simplifiedPath(path)})
        QFile::remove(old);
    QString source = m_base;
    // The secid is fixed when a package is built, so a foreign one cannot be made from the base
    // copy and gets a small build of its own.
    if (secid != kSecid) {
        source = m_work->filePath("other-secid.apk");
        if (!jobfixtures::buildPackage(source, "80001", secid, {{"big.bin", 1000}}))
            return QString();
    }
    if (!QFile::copy(source, path) || !ZipFixtures::appendToZip(path, {{"assets/name.txt", name.toUtf8()}}))
        return QString();
    return path;
}

std::unique_ptr<FastenWin> tst_fasten_win::makePage()
{
    // The short intervals keep the tests quick, and some waits are measured against them: 400 ms
    // is about four sign ticks. All three timers run on return, so a test that wants a row to rest
    // must stop the matching timer itself.
    auto page = std::make_unique<FastenWin>();
    page->initWinData(80001);
    page->uploadTimer()->setInterval(100);
    page->stateTimer()->setInterval(150);
    page->signTimer()->setInterval(100);
    page->startTimers();
    return page;
}

void tst_fasten_win::choose(FastenWin& page, const QString& mode, const QStringList& paths)
{
    // Paths are handed over just for the expected caption and filter. Any other file dialog gets
    // an empty list, which acts like a cancel, so the caller's row checks then fail.
    choosers::setFileChooserHookForTesting([paths](const QString& caption, const QString& filter) {
        return caption == QStringLiteral("选择文件") && filter == QStringLiteral("apk文件(*.apk)") ? paths
                                                                                                  : QStringList();
    });
    // The answerer must exist before the click, because click() does not return until the modal
    // mode dialog has been answered.
    ModalAnswerer modes;
    modes.pressText(mode);
    page.modeButton()->click();
    QVERIFY2(modes.done(), qPrintable(modes.error()));
    // The checks go on after the click returns, and the button stays disabled until they have
    // finished. A failing macro here leaves choose() alone: the test is marked as failed, but its
    // caller carries on.
    QTRY_VERIFY_WITH_TIMEOUT(page.modeButton()->isEnabled(), 60000);
    QCOMPARE(page.modeButton()->text(), QStringLiteral("选择文件"));
}

// Looks every 20 ms while qWait keeps the event loop running, so timers and replies proceed. A
// state that lasts less than that can be missed; wait for states where the row rests and use
// StateTrail for those it passes through.
bool tst_fasten_win::waitForState(FastenWin& page, int row, int state, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // The row may not exist yet, so its presence is checked before its state is read.
        if (page.fastenModel()->hasItem(row) && page.fastenModel()->item(row).state == state)
            return true;
        QTest::qWait(20);
    }
    qWarning() << "row" << row << "is in state" << page.fastenModel()->item(row).state << "not" << state;
    return false;
}

// Counts requests as they reached the service, including those answered with a planted fault. A
// merge whose reply was lost therefore still counts.
int tst_fasten_win::journalCount(const QString& script, const QString& action) const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal(script))
        count += line.value("action").toString() == action ? 1 : 0;
    return count;
}

void tst_fasten_win::normalModeEndsWithASignedPackage()
{
    ToolRuns tools;
    auto page = makePage();
    StateTrail trail(page->fastenModel());
    const QString path = package("normal.apk");
    choose(*page, "普通模式", {path});
    QCOMPARE(page->fastenModel()->items().size(), 1);
    // A copy of the row taken straight after the checks. Its MD5 is compared later with the one
    // sent in the state query.
    const FastenItem item = page->fastenModel()->item(0);
    QCOMPARE(item.md5, uploadedfiles::md5Of(path));
    QCOMPARE(item.clientChid, QStringLiteral("store01"));
    QCOMPARE(item.versionCode, QStringLiteral("7"));
    QCOMPARE(item.versionName, QStringLiteral("1.7"));
    QVERIFY(!item.fastMode);

    QVERIFY(waitForState(*page, 0, FastenItem::Signed, 90000));
    // Plain numbers pin the values as well as the order. 0 is the state of a new row, 8 is
    // Downloaded and 10 is Signed; 5, Failed, must not appear.
    QCOMPARE(trail.trails.value(0), (QList<int> {0, 1, 3, 4, 6, 8, 9, 10}));

    // The upload went up as part "2" and was saved with "tool" "1"; the state
    // query carried the channel as a JSON number.
    bool merged = false;
    for (const QJsonObject& line : m_service->journal("uploadfile.php"))
        merged |= line.value("action").toString() == "chunksMerge" && line.value("map").toObject().value("part") == "2";
    QVERIFY(merged);
    const QList<QJsonObject> saves = m_service->journal("sdkfasten.php");
    bool saved = false;
    bool numericChid = false;
    for (const QJsonObject& line : saves) {
        const QJsonObject request = line.value("json").toObject();
        // Assigned and not or-ed, so the last saveFasten decides; the same goes for getState
        // below.
        if (line.value("action") == "saveFasten")
            saved = request.value("tool") == "1" && request.value("chid") == "80001";
        // isDouble() is what tells the number 80001 from the string "80001", which the save
        // request uses for the same field.
        if (line.value("action") == "getState")
            numericChid = request.value("chid").isDouble() && request.value("chid").toInt() == 80001
                && request.value("md5") == item.md5;
    }
    QVERIFY(saved);
    QVERIFY(numericChid);

    // The sign tool took the downloaded package and wrote the signed one.
    const QStringList signs = tools.of("Sign");
    QCOMPARE(signs.size(), 1);
    // Input path and "movane" are matched as neighbours, so their order on the command line is
    // checked too.
    QVERIFY2(signs.first().contains(FastenWin::fastenedPath(path) + ' ' + "movane"), qPrintable(signs.first()));
    QVERIFY(tools.of("Simplifier").isEmpty());
    // Names grow by prefixes: normal.apk is downloaded as fastened_normal.apk, signed as
    // signed_fastened_normal.apk, and the finished file is align_signed_fastened_normal.apk.
    // signedFile() gives an empty string when there is no such result.
    const QString produced = SignWorker::signedFile(FastenWin::signedPath(path));
    QCOMPARE(produced, m_work->filePath("align_signed_fastened_normal.apk"));
    QVERIFY(hasApkSignature(produced));
    QVERIFY(ZipArchive::testEntries(produced));
    // It is the hardened package the service made.
    QVERIFY(ZipArchive::entryNames(produced).contains("assets/mvshell.dat"));

    page->resize(1450, 420);
    grabs::grabToPng(page.get(), "fasten_win");
}

// Follows the names through fast mode: fast.apk is simplified to fast_simplified.apk, which is
// uploaded, comes back as fastened_fast_simplified.apk, is treated by the simplifier again and
// then signed.
void tst_fasten_win::fastModeSimplifiesBeforeAndAfter()
{
    ToolRuns tools;
    auto page = makePage();
    const QString path = package("fast.apk");
    const QString simplified = m_work->filePath("fast_simplified.apk");
    choose(*page, "极速模式", {path});
    QVERIFY(page->fastMode());
    QCOMPARE(page->fastenModel()->items().size(), 1);
    // The row points at the simplified copy and not at the chosen file. For that reason the
    // service's job is looked up below by the MD5 of the copy.
    QCOMPARE(page->fastenModel()->item(0).filePath, simplified);
    QVERIFY(page->fastenModel()->item(0).fastMode);

    QVERIFY(waitForState(*page, 0, FastenItem::Signed, 90000));
    // The service reported the fast-mode result ("6").
    const QJsonObject job = jobfixtures::job(*m_service, "sdkfasten.php", uploadedfiles::md5Of(simplified));
    QCOMPARE(job.value("states").toObject().value("fasten").toString(), QStringLiteral("6"));

    const QString fastened = m_work->filePath("fastened_fast_simplified.apk");
    // Compares the complete list, so it proves the order, "s" on the chosen package and then "r"
    // on the download, and that there was no further run.
    QCOMPARE(tools.of("Simplifier"), (QStringList {"Simplifier s " + path, "Simplifier r " + fastened}));
    const QString produced = SignWorker::signedFile(m_work->filePath("signed_fastened_fast_simplified.apk"));
    QVERIFY(!produced.isEmpty());
    QVERIFY(hasApkSignature(produced));
    const QStringList entries = ZipArchive::entryNames(produced);
    // Simplified before the upload, put back after the download, then signed.
    QVERIFY(!entries.contains("assets/unused/old.bin"));
    QVERIFY(entries.contains("assets/mvsimplify.dat"));
    QVERIFY(entries.contains("assets/mvshell.dat"));
}

void tst_fasten_win::modeIsKeptPerRow()
{
    ToolRuns tools;
    auto page = makePage();
    // Without state queries the first row rests in Hardening while the page is switched to the
    // other mode. Without signing both rows rest in Downloaded.
    page->stateTimer()->stop();
    page->signTimer()->stop();
    const QString normal = package("kept-normal.apk");
    const QString fast = package("kept-fast.apk");
    choose(*page, "普通模式", {normal});
    QVERIFY(waitForState(*page, 0, FastenItem::Hardening));
    // A later choice in the other mode changes nothing for the row before it.
    choose(*page, "极速模式", {fast});
    QVERIFY(waitForState(*page, 1, FastenItem::Hardening));
    page->stateTimer()->start();
    QVERIFY(waitForState(*page, 0, FastenItem::Downloaded));
    QVERIFY(waitForState(*page, 1, FastenItem::Downloaded));
    // If row 0 followed the page's current mode, its download would add a run "r" on
    // fastened_kept-normal.apk and the lists would differ.
    QCOMPARE(tools.of("Simplifier"),
             (QStringList {"Simplifier s " + fast, "Simplifier r " + m_work->filePath("fastened_kept-fast_simplified.apk")}));
}

void tst_fasten_win::duplicatesAndCancelledChoices()
{
    auto page = makePage();
    // Nothing is uploaded in this test, so rows change state only where the test sets it.
    page->uploadTimer()->stop();
    const QString path = package("twice.apk");

    // Closing the mode dialog by its window control chooses nothing.
    bool asked = false;
    choosers::setFileChooserHookForTesting([&asked](const QString&, const QString&) {
        asked = true;
        return QStringList();
    });
    {
        ModalAnswerer closeIt;
        closeIt.close([](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("FastenUploadDialog"));
            grabs::grabToPng(dialog, "fasten_upload_dialog");
        });
        page->modeButton()->click();
        QVERIFY2(closeIt.done(), qPrintable(closeIt.error()));
    }
    // Closing the dialog must leave no trace: no file dialog, no mode taken over, and the button
    // still offers the mode choice.
    QVERIFY(!asked);
    QVERIFY(!page->fastMode());
    QCOMPARE(page->modeButton()->text(), QStringLiteral("选择模式"));

    // A cancelled file dialog gives the button back and sends nothing.
    choose(*page, "极速模式", {});
    QVERIFY(page->fastenModel()->items().isEmpty());

    // The same package twice in one choice: one row, one box.
    {
        choosers::setFileChooserHookForTesting([path](const QString&, const QString&) { return QStringList {path, path}; });
        ModalAnswerer modes;
        // Two answers in sequence: the mode dialog during the click, then the duplicate box, which
        // comes once the files are checked. choose() answers the mode dialog alone and would leave
        // that box open, hence waitDone() here.
        modes.pressText("普通模式").press(QMessageBox::Ok);
        page->modeButton()->click();
        QVERIFY2(modes.waitDone(60000), qPrintable(modes.error()));
        QCOMPARE(modes.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
        QTRY_VERIFY(page->modeButton()->isEnabled());
    }
    // The first of the two equal paths gets the row and the second only the box.
    QCOMPARE(page->fastenModel()->items().size(), 1);

    // In fast mode the copy of a package already queued is refused and removed.
    const QString other = package("fast-twice.apk");
    choose(*page, "极速模式", {other});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    // Set by hand because the upload timer is stopped. The queued row no longer needs its copy
    // from here on, so the refused choice may delete the file of the same name.
    page->fastenModel()->setState(1, FastenItem::Hardening); // its copy was uploaded
    choosers::setFileChooserHookForTesting([other](const QString&, const QString&) { return QStringList {other}; });
    ModalAnswerer again;
    again.pressText("极速模式").press(QMessageBox::Ok);
    page->modeButton()->click();
    QVERIFY2(again.waitDone(60000), qPrintable(again.error()));
    // This match needs the simplifier to produce the same bytes from the same input, since the row
    // is known by the MD5 of the simplified copy.
    QVERIFY2(again.text().contains("队列中已包含相同的MD5"), qPrintable(again.text()));
    QTRY_VERIFY(page->modeButton()->isEnabled());
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QVERIFY(!QFile::exists(SimplifyWorker::simplifiedPath(other)));
}

void tst_fasten_win::sdkFlagTravelsWithItsOwnPackage()
{
    auto page = makePage();
    page->uploadTimer()->stop();
    page->stateTimer()->stop();
    const QString foreign = package("foreign.apk", "sec-other");
    const QString own = package("own.apk");
    choose(*page, "普通模式", {foreign, own});
    QCOMPARE(page->fastenModel()->items().size(), 2);
    // The secid "sec-other" differs from that of the account, so the flag is 1; the account's own
    // package gets 0.
    QCOMPARE(page->fastenModel()->item(0).nosdk, 1);
    QCOMPARE(page->fastenModel()->item(1).nosdk, 0);
    // Uploads start after both rows were checked. A flag kept once for the page would hold the
    // last answer, 0, and send it with both packages.
    page->uploadTimer()->start();
    QVERIFY(waitForState(*page, 1, FastenItem::Hardening));
    QStringList flags;
    for (const QJsonObject& line : m_service->journal("uploadfile.php")) {
        if (line.value("action") == "chunksMerge")
            flags << line.value("map").toObject().value("nosdk").toString();
    }
    // The journal keeps request order, so the first flag belongs to row 0. The row holds a number,
    // while the upload map carries a string.
    QCOMPARE(flags, (QStringList {"1", "0"}));
}

void tst_fasten_win::simplifierFailures_data()
{
    QTest::addColumn<QByteArray>("failingMode");
    QTest::newRow("s fails: no row") << QByteArray("s");
    QTest::newRow("r fails: nothing is signed") << QByteArray("r");
}

void tst_fasten_win::simplifierFailures()
{
    QFETCH(QByteArray, failingMode);
    // The tool is a child process and inherits this variable, so it must be set before the tool
    // starts. cleanup() removes it again.
    qputenv("MV_SIMPLIFIER_FAIL", failingMode);
    ToolRuns tools;
    auto page = makePage();
    const QString path = package("fails-" + failingMode + ".apk");
    if (failingMode == "s") {
        // choose() is not used because the failure opens a second box that must be answered as
        // well.
        choosers::setFileChooserHookForTesting([path](const QString&, const QString&) { return QStringList {path}; });
        ModalAnswerer boxes;
        boxes.pressText("极速模式").press(QMessageBox::Ok);
        page->modeButton()->click();
        QVERIFY2(boxes.waitDone(30000), qPrintable(boxes.error()));
        QVERIFY2(boxes.text().contains("mode s failed (test switch)"), qPrintable(boxes.text()));
        QTRY_VERIFY(page->modeButton()->isEnabled());
        QVERIFY(page->fastenModel()->items().isEmpty());
        QVERIFY(!QFile::exists(SimplifyWorker::simplifiedPath(path)));
        QCOMPARE(journalCount("uploadfile.php", "chunksMerge"), 0);
        return;
    }
    // With "r" failing, the first simplifier run, the upload and the download still succeed. The
    // row fails only when the downloaded package is to be put back.
    choose(*page, "极速模式", {path});
    QVERIFY(waitForState(*page, 0, FastenItem::Failed, 90000));
    QVERIFY2(page->fastenModel()->item(0).note.contains("mode r failed (test switch)"),
             qPrintable(page->fastenModel()->item(0).note));
    // About four sign ticks pass, enough for the sign timer to pick up the row if a failed one
    // still counted as ready.
    QTest::qWait(400);
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::Failed));
    QVERIFY(tools.of("Sign").isEmpty());
}

void tst_fasten_win::saveFailuresEndTheRowAndTheQueueGoesOn()
{
    auto page = makePage();
    // Rows that succeed rest in Downloaded, the state waited for below.
    page->signTimer()->stop();
    StateTrail trail(page->fastenModel());

    // Refused by the service: 5, with its text for 详情.
    QVERIFY(m_service->setFault("sdkfasten.php:saveFasten",
                                {{"reply", QJsonObject {{"code", "5"}, {"msg", "加固次数已用完"}, {"data", ""}}}, {"times", 1}}));
    choose(*page, "普通模式", {package("refused.apk")});
    QVERIFY(waitForState(*page, 0, FastenItem::Failed));
    QCOMPARE(page->fastenModel()->item(0).note, QStringLiteral("加固次数已用完"));

    // Lost in transport: an error box, then 5 with that text; the next row goes on.
    QVERIFY(m_service->setFault("sdkfasten.php:saveFasten", {{"status", 503}, {"times", 1}}));
    // Both rows must be queued and the box answerer in place before the failing save is sent;
    // otherwise the error box could open while choose() is still waiting.
    page->uploadTimer()->stop();
    choose(*page, "普通模式", {package("lost.apk"), package("next.apk")});
    ModalAnswerer lost(QMessageBox::Ok);
    page->uploadTimer()->start();
    QVERIFY2(lost.waitDone(60000), qPrintable(lost.error()));
    QVERIFY2(lost.text().contains("SaveFasten"), qPrintable(lost.text()));
    QVERIFY(waitForState(*page, 1, FastenItem::Failed));
    QVERIFY(page->fastenModel()->item(1).note.contains("SaveFasten"));
    // The fault was good for one request and went to row 1, so row 2 is saved normally and shows
    // that the queue did not stop.
    QVERIFY(waitForState(*page, 2, FastenItem::Downloaded));

    // A save answered without a code is no success either.
    QVERIFY(m_service->setFault("sdkfasten.php:saveFasten",
                                {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}, {"times", 1}}));
    choose(*page, "普通模式", {package("nocode.apk")});
    QVERIFY(waitForState(*page, 3, FastenItem::Failed));

    // Each refused row goes straight from 1 to 5 without passing 3 or 4. Row 2 is left out because
    // it succeeded.
    for (int row : {0, 1, 3})
        QCOMPARE(trail.trails.value(row), (QList<int> {0, 1, 5}));
}

void tst_fasten_win::lostUploadReplyUploadsAgain()
{
    auto page = makePage();
    page->signTimer()->stop();
    StateTrail trail(page->fastenModel());
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", {{"status", 502}, {"times", 1}}));
    choose(*page, "普通模式", {package("again.apk")});
    QVERIFY(waitForState(*page, 0, FastenItem::Downloaded));
    // Nothing was registered by the lost reply: uploaded again, then saved once.
    QCOMPARE(trail.trails.value(0), (QList<int> {0, 1, 0, 1, 3, 4, 6, 8}));
    // Two merges, the lost one included, against a single save: a save is sent only after a merge
    // whose reply arrived.
    QCOMPARE(journalCount("uploadfile.php", "chunksMerge"), 2);
    QCOMPARE(journalCount("sdkfasten.php", "saveFasten"), 1);
}

void tst_fasten_win::downloadRetries_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("state");
    // With 3 retries allowed there are four tries: three fail and the fourth delivers. A count of
    // -1 makes each try fail.
    QTest::newRow("the third retry succeeds") << 3 << int(FastenItem::Downloaded);
    QTest::newRow("every try fails") << -1 << int(FastenItem::DownloadFailed);
}

void tst_fasten_win::downloadRetries()
{
    QFETCH(int, failures);
    QFETCH(int, state);
    auto page = makePage();
    page->signTimer()->stop();
    const QString path = package(QStringLiteral("retry%1.apk").arg(failures));
    // The plan is tied to the package's MD5, so it has to be made from the finished file and
    // before the upload starts.
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", uploadedfiles::md5Of(path), {{"download_failures", failures}}));
    page->uploadTimer()->stop();
    choose(*page, "普通模式", {path});
    std::unique_ptr<ModalAnswerer> notice;
    // An answerer is set up only where a box is expected. The upload waits until it exists,
    // because choose() has used its own by then.
    if (state == FastenItem::DownloadFailed)
        notice = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    page->uploadTimer()->start();
    QVERIFY(waitForState(*page, 0, state));
    if (notice) {
        QVERIFY2(notice->waitDone(30000), qPrintable(notice->error()));
        QCOMPARE(notice->text(), QStringLiteral("因网络问题下载失败，请到制作记录进行下载"));
        // A failed download must not leave a partial file under the name that the signing step
        // reads.
        QVERIFY(!QFile::exists(FastenWin::fastenedPath(path)));
    } else {
        QVERIFY(ZipArchive::testEntries(FastenWin::fastenedPath(path)));
    }
}

void tst_fasten_win::brokenDownloadIsNotSigned_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QString>("problem");
    // Each row breaks one check alone. The first file is a whole archive with a wrong announced
    // MD5; the second is cut in half but announced with its true MD5, so the archive test has to
    // catch it.
    QTest::newRow("another MD5 than announced") << true << "MD5不一致";
    QTest::newRow("not an archive") << false << "已损坏";
}

void tst_fasten_win::brokenDownloadIsNotSigned()
{
    QFETCH(bool, archive);
    QFETCH(QString, problem);
    auto page = makePage();
    // Holds back the first state query until the planted reply is ready, or the normal result
    // would be downloaded.
    page->stateTimer()->stop();
    const QString path = package(archive ? "mismatch.apk" : "broken.apk");
    choose(*page, "普通模式", {path});
    QVERIFY(waitForState(*page, 0, FastenItem::Hardening));

    // The state reply links a file of its own choosing.
    const QString served = m_service->statePath() + "/files/served.apk";
    if (archive)
        QVERIFY(QFile::copy(m_base, served));
    else
        QVERIFY(ZipFixtures::truncatedCopy(m_base, served, QFileInfo(m_base).size() / 2));
    // For the whole archive 32 times "a" is announced, which has the form of an MD5 but does not
    // match the file.
    const QString announced = archive ? QString(32, 'a') : uploadedfiles::md5Of(served);
    const QJsonObject data {{"apkstate", "3"},
                            {"apkmd5", page->fastenModel()->item(0).md5},
                            {"download", m_service->baseUrl() + "/files/served.apk"},
                            {"smd5", announced}};
    QVERIFY(m_service->setFault("sdkfasten.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}}}, {"times", 1}}));
    page->stateTimer()->start();
    QVERIFY(waitForState(*page, 0, FastenItem::DownloadFailed));
    QVERIFY2(page->fastenModel()->item(0).note.contains(problem), qPrintable(page->fastenModel()->item(0).note));
    // Nothing is kept under the result's name, and nothing is signed.
    QVERIFY(!QFile::exists(FastenWin::fastenedPath(path)));
    // The sign timer is still running here, and about three of its ticks pass without the row
    // being taken up.
    QTest::qWait(300);
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::DownloadFailed));
    QVERIFY(SignWorker::signedFile(FastenWin::signedPath(path)).isEmpty());
}

void tst_fasten_win::stateRepliesThatChangeNothing_data()
{
    QTest::addColumn<QJsonValue>("reply");
    // A complete reply that would move the row; the variants below each spoil one part of it.
    // "ROW" is replaced in the test, as the MD5 is not known before the package exists.
    const QJsonObject done {{"apkstate", "3"}, {"apkmd5", "ROW"}, {"download", "http://127.0.0.1:1/x.apk"}};
    QJsonObject otherPackage = done;
    otherPackage.insert("apkmd5", QString(32, 'c'));
    QJsonObject noDownload = done;
    noDownload.remove("download");
    QJsonObject running = done;
    running.insert("apkstate", "1");
    QTest::newRow("no msg") << QJsonValue(QJsonObject {{"code", "0"}, {"data", done}});
    QTest::newRow("no data") << QJsonValue(QJsonObject {{"code", "5"}, {"msg", "x"}});
    QTest::newRow("unknown apkmd5") << QJsonValue(QJsonObject {{"code", "0"}, {"msg", ""}, {"data", otherPackage}});
    QTest::newRow("done without download") << QJsonValue(QJsonObject {{"code", "0"}, {"msg", ""}, {"data", noDownload}});
    QTest::newRow("still running") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}, {"data", running}});
    QTest::newRow("not JSON") << QJsonValue("<html>busy</html>");
}

void tst_fasten_win::stateRepliesThatChangeNothing()
{
    QFETCH(QJsonValue, reply);
    auto page = makePage();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    const QString path = package("unchanged.apk");
    // The job itself never ends: only the planted replies could move the row.
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", uploadedfiles::md5Of(path), {{"outcome", "never"}}));
    choose(*page, "普通模式", {path});
    QVERIFY(waitForState(*page, 0, FastenItem::Hardening));

    const QString md5 = page->fastenModel()->item(0).md5;
    QJsonValue answer = reply;
    // Puts the row's real MD5 in place of "ROW". The reply for another package keeps its own MD5,
    // and a reply without data must stay without it, so the object is written back only if it was
    // there.
    if (reply.isObject()) {
        QJsonObject object = reply.toObject();
        QJsonObject data = object.value("data").toObject();
        if (data.value("apkmd5") == "ROW")
            data.insert("apkmd5", md5);
        if (object.contains("data"))
            object.insert("data", data);
        answer = object;
    }
    // A text reply is sent raw as a malformed body, an object as JSON. There is no "times", so
    // each query gets the same answer.
    const QJsonObject fault = answer.isString() ? QJsonObject {{"malformed", answer}} : QJsonObject {{"reply", answer}};
    QVERIFY(m_service->setFault("sdkfasten.php:getState", fault));
    page->stateTimer()->start();
    // A second query shows that the page kept polling after the odd reply. The short wait that
    // follows gives the latest reply time to be handled.
    QTRY_VERIFY_WITH_TIMEOUT(journalCount("sdkfasten.php", "getState") >= 2, 20000);
    QTest::qWait(100);
    page->stateTimer()->stop();
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::Hardening));
    QVERIFY(page->fastenModel()->item(0).note.isEmpty());
    QVERIFY(page->fastenModel()->item(0).downloadUrl.isEmpty());
}

void tst_fasten_win::noPollWhileADownloadRuns()
{
    auto page = makePage();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    const QString first = package("slow-first.apk");
    const QString second = package("slow-second.apk");
    choose(*page, "普通模式", {first, second});
    QVERIFY(waitForState(*page, 1, FastenItem::Hardening));
    // The first result comes slowly; the poll timer fires many times meanwhile.
    QVERIFY(m_service->setFault("files:*", {{"delay_ms", 1500}, {"times", 1}}));
    // Stays -1 if row 0 never reports Downloaded, so a missing signal cannot pass for a correct
    // count.
    int queriesDuringDownload = -1;
    // The count is taken inside the signal, at the moment the row changes. Read after the wait, it
    // could already include the queries for the second row.
    connect(page->fastenModel(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.row() == 0 && index.column() == FastenModel::StateColumn
            && page->fastenModel()->item(0).state == FastenItem::Downloaded)
            queriesDuringDownload = journalCount("sdkfasten.php", "getState");
    });
    page->stateTimer()->start();
    QVERIFY(waitForState(*page, 0, FastenItem::Downloaded));
    // Only the query that found the job done: no tick started another one inside the download.
    QCOMPARE(queriesDuringDownload, 1);
    // Polling must start again after the download, or the second row would stay in Hardening.
    QVERIFY(waitForState(*page, 1, FastenItem::Downloaded));
}

void tst_fasten_win::detailsAndStateClicks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("opened");

    // Without a note, a failed row shows a general hint. A note replaces it, and the rows in other
    // states show a fixed text.
    QTest::newRow("failed, no note") << int(FastenItem::Failed) << "" << ""
                                     << "请确认您的APK是否已经加固过,如果加固过请勿重新加固,\n\n如果没有,请联系技术支持帮您解决" << "";
    QTest::newRow("failed with its note") << int(FastenItem::Failed) << "额度不足" << "" << "额度不足" << "";
    QTest::newRow("download failed with its note")
        << int(FastenItem::DownloadFailed) << "下载的文件 x 已损坏" << "" << "下载的文件 x 已损坏" << "";
    QTest::newRow("signed opens its web address")
        << int(FastenItem::Signed) << "" << "http://127.0.0.1/files/a.apk" << "加固失败状态查看"
        << "http://127.0.0.1/files/a.apk";
    // The click must show a refusal and open nothing, although the row is in a state with a
    // finished download.
    QTest::newRow("a file address opens nothing")
        << int(FastenItem::Downloaded) << "" << "file:///etc/passwd" << "加固失败状态查看" << "";
}

void tst_fasten_win::detailsAndStateClicks()
{
    QFETCH(int, state);
    QFETCH(QString, note);
    QFETCH(QString, address);
    QFETCH(QString, detail);
    QFETCH(QString, opened);
    auto page = makePage();
    // With all timers stopped, the state, note and address set by hand below are not overwritten.
    page->uploadTimer()->stop();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    choose(*page, "普通模式", {package("clicked.apk")});
    FastenModel* model = page->fastenModel();
    model->setState(0, state);
    model->setNote(0, note);
    model->setData(model->index(0, FastenModel::DownloadColumn), address);

    // Created before the click because the box is modal and on_table_clicked() returns only after
    // it is closed.
    ModalAnswerer details(QMessageBox::Ok);
    page->on_table_clicked(model->index(0, FastenModel::DetailColumn));
    QVERIFY2(details.done(), qPrintable(details.error()));
    QCOMPARE(details.text(), detail);

    // 状态 opens the row's own web address, nothing else; a file: address is refused.
    std::unique_ptr<ModalAnswerer> refusal;
    if (address.startsWith("file:"))
        refusal = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    page->on_table_clicked(model->index(0, FastenModel::StateColumn));
    if (refusal)
        QVERIFY2(refusal->done(), qPrintable(refusal->error()));
    // Compares the whole list, so a second opening or a different address fails as well.
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList {opened});

    // Other columns do nothing.
    ModalAnswerer none;
    page->on_table_clicked(model->index(0, FastenModel::Md5Column));
    // The answerer would have counted a box, so zero means that the click opened none.
    QCOMPARE(none.answeredCount(), 0);
}

// Supplies a main() with a QApplication, which the widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_fasten_win)
#include "tst_fasten_win.moc"
