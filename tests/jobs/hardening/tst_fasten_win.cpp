// The hardening page's way to a signed package, offscreen against the stand-in
// service, the real file checks, the simplifier and the re-sign tool: packages
// chosen in either mode go up, are hardened, downloaded, checked and signed,
// each row in the mode it was chosen in; polls go on with the other rows while
// a download runs.

#include "FastenPageFixture.h"

#include "foundation/check/ZipArchive.h"
#include "integration/signing/ApkSignature.h"
#include "integration/signing/SignWorker.h"
#include "support/HeldRequest.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QtTest>

using namespace fastenpage;

class tst_fasten_win : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void normalModeEndsWithASignedPackage();
    void fastModeSimplifiesBeforeAndAfter();
    void modeIsKeptPerRow();
    void pollsGoOnWhileADownloadRuns();

private:
    Fixture m_fx;
};

void tst_fasten_win::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.setUp(&error), qPrintable(error));
}

void tst_fasten_win::init()
{
    QVERIFY(m_fx.signIn());
}

void tst_fasten_win::cleanup()
{
    m_fx.reset();
}

void tst_fasten_win::cleanupTestCase()
{
    m_fx.tearDown();
}

void tst_fasten_win::normalModeEndsWithASignedPackage()
{
    ToolRuns tools;
    auto page = Fixture::makePage();
    StateTrail trail(page->fastenModel());
    const QString path = m_fx.package("normal.apk");
    Fixture::choose(*page, "普通模式", {path});
    QCOMPARE(page->fastenModel()->items().size(), 1);
    const FastenItem item = page->fastenModel()->item(0);
    QCOMPARE(item.md5, uploadedfiles::md5Of(path));
    QCOMPARE(item.clientChid, QStringLiteral("store01"));
    QCOMPARE(item.versionCode, QStringLiteral("7"));
    QCOMPARE(item.versionName, QStringLiteral("1.7"));
    QVERIFY(!item.fastMode);

    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Signed, 90000));
    QCOMPARE(trail.trails.value(0), (QList<int> {0, 1, 3, 4, 6, 8, 9, 10}));

    // The upload went up as part "2" and was saved with "tool" "1"; the state
    // query carried the channel as a JSON number.
    bool merged = false;
    for (const QJsonObject& line : m_fx.service().journal("uploadfile.php"))
        merged |= line.value("action").toString() == "chunksMerge" && line.value("map").toObject().value("part") == "2";
    QVERIFY(merged);
    const QList<QJsonObject> saves = m_fx.service().journal("sdkfasten.php");
    bool saved = false;
    bool numericChid = false;
    for (const QJsonObject& line : saves) {
        const QJsonObject request = line.value("json").toObject();
        if (line.value("action") == "saveFasten")
            saved = request.value("tool") == "1" && request.value("chid") == "80001";
        if (line.value("action") == "getState")
            numericChid = request.value("chid").isDouble() && request.value("chid").toInt() == 80001
                && request.value("md5") == item.md5;
    }
    QVERIFY(saved);
    QVERIFY(numericChid);

    // The sign tool took the downloaded package and wrote the signed one.
    const QStringList signs = tools.of("Sign");
    QCOMPARE(signs.size(), 1);
    QVERIFY2(signs.first().contains(FastenWin::fastenedPath(path) + ' ' + "movane"), qPrintable(signs.first()));
    QVERIFY(tools.of("Simplifier").isEmpty());
    const QString produced = SignWorker::signedFile(FastenWin::signedPath(path));
    QCOMPARE(produced, m_fx.work().filePath("align_signed_fastened_normal.apk"));
    QVERIFY(hasApkSignature(produced));
    QVERIFY(ZipArchive::testEntries(produced));
    // It is the hardened package the service made.
    QVERIFY(ZipArchive::entryNames(produced).contains("assets/mvshell.dat"));

    page->resize(1450, 420);
    grabs::grabToPng(page.get(), "fasten_win");
}

void tst_fasten_win::fastModeSimplifiesBeforeAndAfter()
{
    ToolRuns tools;
    auto page = Fixture::makePage();
    const QString path = m_fx.package("fast.apk");
    const QString simplified = m_fx.work().filePath("fast_simplified.apk");
    Fixture::choose(*page, "极速模式", {path});
    QVERIFY(page->fastMode());
    QCOMPARE(page->fastenModel()->items().size(), 1);
    QCOMPARE(page->fastenModel()->item(0).filePath, simplified);
    QVERIFY(page->fastenModel()->item(0).fastMode);

    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Signed, 90000));
    // The service reported the fast-mode result ("6").
    const QJsonObject job = jobfixtures::job(m_fx.service(), "sdkfasten.php", uploadedfiles::md5Of(simplified));
    QCOMPARE(job.value("states").toObject().value("fasten").toString(), QStringLiteral("6"));

    const QString fastened = m_fx.work().filePath("fastened_fast_simplified.apk");
    QCOMPARE(tools.of("Simplifier"), (QStringList {"Simplifier s " + path, "Simplifier r " + fastened}));
    const QString produced = SignWorker::signedFile(m_fx.work().filePath("signed_fastened_fast_simplified.apk"));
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
    auto page = Fixture::makePage();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    const QString normal = m_fx.package("kept-normal.apk");
    const QString fast = m_fx.package("kept-fast.apk");
    Fixture::choose(*page, "普通模式", {normal});
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Hardening));
    // A later choice in the other mode changes nothing for the row before it.
    Fixture::choose(*page, "极速模式", {fast});
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Hardening));
    page->stateTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded));
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(tools.of("Simplifier"),
             (QStringList {"Simplifier s " + fast, "Simplifier r " + m_fx.work().filePath("fastened_kept-fast_simplified.apk")}));
}

// While the first row's result is on its way, ticks ask about the next row
// whose job runs, never the downloading row again, and that row's result
// comes in meanwhile: a download holds no other row.
void tst_fasten_win::pollsGoOnWhileADownloadRuns()
{
    auto page = Fixture::makePage();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    const QString first = m_fx.package("slow-first.apk");
    const QString second = m_fx.package("slow-second.apk");
    Fixture::choose(*page, "普通模式", {first, second});
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Hardening));
    const QString firstMd5 = page->fastenModel()->item(0).md5;
    const QString secondMd5 = page->fastenModel()->item(1).md5;
    // The first result is held until the second row has settled; its
    // attempt's limit lies beyond the hold, however long a loaded machine
    // takes to settle the second row.
    JobDownload::setLimitsForTesting(300000, 3, 20);
    const auto restore = qScopeGuard([] { JobDownload::setLimitsForTesting(10000, 3, 20); });
    HeldRequest result(m_fx.service(), "files", "*", 1);
    QVERIFY(result.isSet());
    page->stateTimer()->start();
    // Waited for here, not in a callback of the hold: that may run inside a
    // state query's wait, where no further tick can come until it returns.
    QTRY_VERIFY_WITH_TIMEOUT(result.arrived() >= 1, 60000);
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Downloaded));
    QCOMPARE(page->fastenModel()->item(0).state, int(FastenItem::Downloading));
    result.release();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Downloaded));
    // Each row was asked about until its job was done, then no more.
    QStringList asked;
    for (const QJsonObject& line : m_fx.service().journal("sdkfasten.php")) {
        if (line.value("action").toString() == "getState")
            asked << line.value("json").toObject().value("md5").toString();
    }
    QCOMPARE(asked, (QStringList {firstMd5, secondMd5}));
    QVERIFY(ZipArchive::testEntries(FastenWin::fastenedPath(first)));
    QVERIFY(ZipArchive::testEntries(FastenWin::fastenedPath(second)));
}

QTEST_MAIN(tst_fasten_win)
#include "tst_fasten_win.moc"
