// The hardening page's failures on the way back, offscreen against the
// stand-in service: downloads are retried and checked, a row whose download
// pauses holds no other row and closing the page ends its pause, a result that
// cannot be written (no permission, a full disk) ends its row at once, a
// checked result kept under a name of its own that no later try
// touches, state replies that say nothing change nothing, and the clicks of
// 详情 and 状态.

#include "FastenPageFixture.h"

#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/ExternalLink.h"
#include "integration/signing/SignWorker.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RetryPauseWatch.h"
#include "support/SmallDisk.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QtTest>

using namespace fastenpage;

namespace {

// A pause between retries that no test waits for: only a stop ends it.
constexpr int kHeldPauseMs = 10 * kPatienceMs;

// Before any thread starts: a full disk is shown on a tmpfs of the program's own.
const bool g_ownMounts = SmallDisk::enterOwnMounts();

// A finished reply with a body, as the state query's client hands it over.
class BodyReply : public QNetworkReply
{
public:
    explicit BodyReply(const QByteArray& body)
        : m_body(body)
    {
        setUrl(QUrl(QStringLiteral("http://127.0.0.1/sdkfasten.php")));
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_position);
        memcpy(data, m_body.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_position = 0;
};

} // namespace

class tst_fasten_win_downloads : public QObject
{
    Q_OBJECT

public slots:
    void openedUrl(const QUrl& url) { m_opened << url.toString(); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void downloadRetries_data();
    void downloadRetries();
    void aPausingRowHoldsNoOtherRow();
    void closingEndsADownload_data();
    void closingEndsADownload();
    void brokenDownloadIsNotSigned_data();
    void brokenDownloadIsNotSigned();
    void aFailedDownloadIsToldAndCanBeTriedAgain_data();
    void aFailedDownloadIsToldAndCanBeTriedAgain();
    void downloadsThatFailTogetherAreEachTold();
    void aResultThatCannotBeWrittenIsToldAtOnce_data();
    void aResultThatCannotBeWrittenIsToldAtOnce();
    void keptResultOutlivesTheNextTry_data();
    void keptResultOutlivesTheNextTry();
    void keptFastModeResultIsRestored_data();
    void keptFastModeResultIsRestored();
    void stateRepliesThatChangeNothing_data();
    void stateRepliesThatChangeNothing();
    void detailsAndStateClicks_data();
    void detailsAndStateClicks();

private:
    Fixture m_fx;
    QStringList m_opened;
};

void tst_fasten_win_downloads::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.setUp(&error), qPrintable(error));
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        openedUrl(url);
        return true;
    });
}

void tst_fasten_win_downloads::init()
{
    QVERIFY(m_fx.signIn());
    m_opened.clear();
}

void tst_fasten_win_downloads::cleanup()
{
    m_fx.reset();
}

void tst_fasten_win_downloads::cleanupTestCase()
{
    setWebAddressHookForTesting({});
    m_fx.tearDown();
}

void tst_fasten_win_downloads::downloadRetries_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("state");
    QTest::newRow("the third retry succeeds") << 3 << int(FastenItem::Downloaded);
    QTest::newRow("every try fails") << -1 << int(FastenItem::DownloadFailed);
}

void tst_fasten_win_downloads::downloadRetries()
{
    QFETCH(int, failures);
    QFETCH(int, state);
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    const QString path = m_fx.package(QStringLiteral("retry%1.apk").arg(failures));
    QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", uploadedfiles::md5Of(path), {{"download_failures", failures}}));
    page->uploadTimer()->stop();
    Fixture::choose(*page, "普通模式", {path});
    std::unique_ptr<ModalAnswerer> notice;
    if (state == FastenItem::DownloadFailed)
        notice = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, state));
    if (notice) {
        QVERIFY2(notice->waitDone(30000), qPrintable(notice->error()));
        const QString told = QStringLiteral("文件 %1 下载失败（已重试 3 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                            "Unavailable）。\n\n请到加固记录进行下载")
                                 .arg(FastenWin::fastenedPath(path));
        QCOMPARE(notice->text(), told);
        QCOMPARE(page->fastenModel()->item(0).note, told);
        QVERIFY(!QFile::exists(FastenWin::fastenedPath(path)));
    } else {
        QVERIFY(ZipArchive::testEntries(FastenWin::fastenedPath(path)));
    }
}

// One row's download keeps failing and pauses before its next retry; the
// other row is asked about, downloaded and signed meanwhile.
void tst_fasten_win_downloads::aPausingRowHoldsNoOtherRow()
{
    JobDownload::setLimitsForTesting(10000, 1, kHeldPauseMs);
    const auto restore = qScopeGuard([] { JobDownload::setLimitsForTesting(10000, 3, 20); });
    RetryPauseWatch pauses;
    ModalAnswerer none;
    auto page = Fixture::makePage();
    const QString stuck = m_fx.package("pausing.apk");
    const QString other = m_fx.package("going-on.apk");
    const QString stuckMd5 = uploadedfiles::md5Of(stuck);
    QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", stuckMd5, {{"download_failures", -1}}));
    Fixture::choose(*page, "普通模式", {stuck, other});
    const int stuckRow = page->fastenModel()->rowOfMd5(stuckMd5);
    const int otherRow = page->fastenModel()->rowOfMd5(uploadedfiles::md5Of(other));
    QVERIFY(stuckRow >= 0 && otherRow >= 0);

    QVERIFY(Fixture::waitForState(*page, otherRow, FastenItem::Signed));
    // All that while the first pause of the other row's download ran.
    QCOMPARE(pauses.lengths(), QList<int> {kHeldPauseMs});
    QCOMPARE(RetryPause::pendingForTesting(), 1);
    QCOMPARE(int(page->fastenModel()->item(stuckRow).state), int(FastenItem::Downloading));

    page.reset();
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
}

void tst_fasten_win_downloads::closingEndsADownload_data()
{
    QTest::addColumn<bool>("inPause");
    QTest::newRow("in the pause before a retry") << true;
    QTest::newRow("while an attempt waits for the service") << false;
}

// Closing the page while a row's download pauses or waits for its result
// ends it at once: no further attempt, no notice, nothing left at the
// result's name.
void tst_fasten_win_downloads::closingEndsADownload()
{
    QFETCH(bool, inPause);
    JobDownload::setLimitsForTesting(2 * kPatienceMs, 3, kHeldPauseMs);
    const auto restore = qScopeGuard([] { JobDownload::setLimitsForTesting(10000, 3, 20); });
    RetryPauseWatch pauses;
    ModalAnswerer none;
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    const QString path = m_fx.package(inPause ? "closed-in-pause.apk" : "closed-in-attempt.apk");
    const QString md5 = uploadedfiles::md5Of(path);
    if (inPause)
        QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"download_failures", -1}}));
    // Held or failing: the result does not come while the page is open.
    std::unique_ptr<HeldRequest> held;
    if (!inPause) {
        held = std::make_unique<HeldRequest>(m_fx.service(), "files", "*", 1);
        QVERIFY(held->isSet());
    }
    Fixture::choose(*page, "普通模式", {path});
    if (inPause)
        QTRY_COMPARE(pauses.started(), 1);
    else
        QTRY_VERIFY(held->arrived() >= 1);
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::Downloading));

    const int requests = m_fx.service().journal("files").size();
    {
        Rescue rescue(kPatienceMs, [&held] {
            if (held)
                held->release();
        });
        page.reset();
        QVERIFY2(!rescue.fired(), "closing waited for the download");
    }
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    held.reset();
    showHandedOverBoxes();
    QCOMPARE(none.toldCount(), 0);
    QCOMPARE(pauses.started(), inPause ? 1 : 0);
    QCOMPARE(m_fx.service().journal("files").size(), requests);
    QVERIFY(!QFile::exists(FastenWin::fastenedPath(path)));
}

void tst_fasten_win_downloads::brokenDownloadIsNotSigned_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QString>("problem");
    QTest::newRow("another MD5 than announced") << true << "MD5不一致";
    QTest::newRow("not an archive") << false << "已损坏";
}

void tst_fasten_win_downloads::brokenDownloadIsNotSigned()
{
    QFETCH(bool, archive);
    QFETCH(QString, problem);
    auto page = Fixture::makePage();
    page->stateTimer()->stop();
    const QString path = m_fx.package(archive ? "mismatch.apk" : "broken.apk");
    Fixture::choose(*page, "普通模式", {path});
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::Hardening));

    // The state reply links a file of its own choosing.
    const QString served = m_fx.service().statePath() + "/files/served.apk";
    if (archive)
        QVERIFY(QFile::copy(m_fx.base(), served));
    else
        QVERIFY(ZipFixtures::truncatedCopy(m_fx.base(), served, QFileInfo(m_fx.base()).size() / 2));
    const QString announced = archive ? QString(32, 'a') : uploadedfiles::md5Of(served);
    const QJsonObject data {{"apkstate", "3"},
                            {"apkmd5", page->fastenModel()->item(0).md5},
                            {"download", m_fx.service().baseUrl() + "/files/served.apk"},
                            {"smd5", announced}};
    QVERIFY(m_fx.service().setFault("sdkfasten.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}}}, {"times", 1}}));
    // The row's note in a box.
    ModalAnswerer told(QMessageBox::Ok);
    page->stateTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed));
    QVERIFY2(page->fastenModel()->item(0).note.contains(problem), qPrintable(page->fastenModel()->item(0).note));
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.text(), page->fastenModel()->item(0).note);
    // Nothing is kept under the result's name or its temporary one, and
    // nothing is signed.
    QVERIFY(!QFile::exists(FastenWin::fastenedPath(path)));
    QCOMPARE(jobfixtures::filesBeside(FastenWin::fastenedPath(path)), QStringList());
    QSignalSpy stateTicks(page->stateTimer(), &QTimer::timeout);
    QSignalSpy signTicks(page->signTimer(), &QTimer::timeout);
    QTRY_VERIFY(stateTicks.count() >= 3 && signTicks.count() >= 3);
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::DownloadFailed));
    QVERIFY(SignWorker::signedFile(FastenWin::signedPath(path)).isEmpty());
}

void tst_fasten_win_downloads::aFailedDownloadIsToldAndCanBeTriedAgain_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("every try fails") << "503";
    QTest::newRow("the result is damaged") << "damaged";
}

// A row whose result did not come (下载失败) says why in its note and one box,
// keeps the user's earlier result of the same package, and frees its file:
// chosen again, it goes up, is hardened, downloaded and signed.
void tst_fasten_win_downloads::aFailedDownloadIsToldAndCanBeTriedAgain()
{
    QFETCH(QString, failure);
    const bool damaged = failure == "damaged";
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    StateTrail trail(page->fastenModel());
    const QString path = m_fx.package(QStringLiteral("again-%1.apk").arg(failure));
    const QString md5 = uploadedfiles::md5Of(path);
    const QString fastened = FastenWin::fastenedPath(path);
    const QByteArray earlier("the hardened package the user downloaded last time");
    QVERIFY(m_fx.work().writeFile(QFileInfo(fastened).fileName(), earlier));
    if (damaged) {
        // The link of the first state reply that reports the job done serves half a package.
        const QString served = m_fx.service().statePath() + "/files/half.apk";
        QVERIFY(ZipFixtures::truncatedCopy(m_fx.base(), served, QFileInfo(m_fx.base()).size() / 2));
        const QJsonObject data {{"apkstate", "3"},
                                {"apkmd5", md5},
                                {"download", m_fx.service().baseUrl() + "/files/half.apk"},
                                {"smd5", uploadedfiles::md5Of(served)}};
        QVERIFY(m_fx.service().setFault("sdkfasten.php:getState",
                                        {{"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}}}, {"times", 1}}));
    } else {
        QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"download_failures", -1}}));
    }
    const QString note =
        damaged ? QStringLiteral("下载的文件 %1 已损坏，请到加固记录重新下载").arg(QFileInfo(fastened).fileName())
                : QStringLiteral("文件 %1 下载失败（已重试 3 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                 "Unavailable）。\n\n请到加固记录进行下载")
                      .arg(fastened);
    page->uploadTimer()->stop();
    Fixture::choose(*page, "普通模式", {path});
    ModalAnswerer told(QMessageBox::Ok, [failure](QWidget* box) { grabs::grabToPng(box, "fasten_download_failed_" + failure); });
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed));
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.title(), QStringLiteral("提示"));
    QCOMPARE(told.text(), note);
    QCOMPARE(page->fastenModel()->item(0).note, note);
    // The earlier result is as it was; nothing is left under the temporary name.
    QFile kept(fastened);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), earlier);
    kept.close();
    QCOMPARE(jobfixtures::filesBeside(fastened), QStringList());

    // Chosen again, the file is a new try: no box, a row of its own.
    if (!damaged)
        QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", md5, {{"download_failures", 0}}));
    {
        ModalAnswerer none;
        Fixture::choose(*page, "普通模式", {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QCOMPARE(page->fastenModel()->item(1).md5, md5);
    page->signTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::Signed));
    QCOMPARE(int(page->fastenModel()->item(0).state), int(FastenItem::DownloadFailed));
    QCOMPARE(trail.trails.value(0).last(), int(FastenItem::DownloadFailed));
    const QString produced = SignWorker::signedFile(FastenWin::signedPath(path));
    QVERIFY(!produced.isEmpty());
    QVERIFY(ZipArchive::testEntries(produced));
}

// Two rows whose results do not come end one after the other. Each is told in
// a box of its own naming its file: the second comes once the first is
// answered, not dropped nor counted on it. The first, left open, holds
// neither the page nor the other row, which fails meanwhile.
void tst_fasten_win_downloads::downloadsThatFailTogetherAreEachTold()
{
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    const QStringList paths {m_fx.package("together-a.apk"), m_fx.package("together-b.apk")};
    for (const QString& path : paths)
        QVERIFY(jobfixtures::plan(m_fx.service(), "sdkfasten.php", uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    Fixture::choose(*page, "普通模式", paths);
    QCOMPARE(page->fastenModel()->items().size(), 2);

    const auto failedRows = [&page] {
        int failed = 0;
        for (const FastenItem& item : page->fastenModel()->items())
            failed += item.state == FastenItem::DownloadFailed ? 1 : 0;
        return failed;
    };
    // From the moment the first box stands: a box run with exec() would hold
    // the waits below until somebody clicks; the rescue then closes every
    // box and the test fails by name instead of hanging.
    std::unique_ptr<Rescue> rescue;
    int failedWhenTheFirstCame = -1;
    QStringList told;
    ModalAnswerer boxes;
    boxes.leave([&told](QWidget* box) { told << boxText(box); })
        .whenShown([&](QWidget*) {
            failedWhenTheFirstCame = failedRows();
            // Every box: with exec() the second runs inside the first.
            rescue = std::make_unique<Rescue>(kPatienceMs, [] {
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        while (QWidget* box = QApplication::activeModalWidget())
                            box->close();
                    },
                    Qt::QueuedConnection);
            });
        })
        .leave([&told](QWidget* box) {
            told << boxText(box);
            grabs::grabToPng(box, "fasten_downloads_failed_together");
        });
    // Also when a check fails: a box left open would take the next test's.
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed, 2 * kPatienceMs));
    QVERIFY(Fixture::waitForState(*page, 1, FastenItem::DownloadFailed, 2 * kPatienceMs));
    QVERIFY(rescue);
    QVERIFY2(!rescue->fired(), "the first box held the page until it was closed");
    rescue.reset();
    // The second row failed while the first box stood unanswered; its box
    // waits for its turn.
    QCOMPARE(failedWhenTheFirstCame, 1);
    QTRY_COMPARE(told.size(), 1);
    QVERIFY(boxes.lastDialog() && boxes.lastDialog()->isVisible());
    QCOMPARE(boxes.answeredCount(), 1);

    auto* ok = boxes.lastDialog()->findChild<QPushButton*>(QStringLiteral("okButton"));
    QVERIFY(ok);
    ok->click();
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    QCOMPARE(boxes.toldCount(), 2);
    QCOMPARE(boxes.title(), QStringLiteral("提示"));
    QStringList expected;
    for (const QString& path : paths) {
        const QString note = QStringLiteral("文件 %1 下载失败（已重试 3 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service "
                                            "Unavailable）。\n\n请到加固记录进行下载")
                                 .arg(FastenWin::fastenedPath(path));
        expected << note;
        QStringList notes;
        for (const FastenItem& item : page->fastenModel()->items()) {
            if (item.filePath == path)
                notes << item.note;
        }
        QCOMPARE(notes, QStringList {note});
    }
    // In the order the rows ended, which the test does not choose.
    told.sort();
    expected.sort();
    QCOMPARE(told, expected);
}

void tst_fasten_win_downloads::aResultThatCannotBeWrittenIsToldAtOnce_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason"); // %PART%: the download's temporary file
    QTest::newRow("a folder without write permission") << "read-only folder" << "无法写入文件 %PART%：没有写入权限";
    QTest::newRow("a full disk") << "full disk" << "无法写入文件 %PART%：磁盘空间不足";
}

// Waiting mends neither: the row fails at the first try, says why in Chinese
// in its note and its box, and its file may be chosen again.
void tst_fasten_win_downloads::aResultThatCannotBeWrittenIsToldAtOnce()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);
    // Retries that a test would see: every one of them made, the note would say so.
    JobDownload::setLimitsForTesting(10000, 3, 20);
    const QString folder = m_fx.work().filePath(where == "full disk" ? "small-disk" : "locked");
    std::unique_ptr<SmallDisk> disk;
    if (where == "full disk") {
        disk = std::make_unique<SmallDisk>(folder, 1024 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    const QString path = folder + "/unwritable.apk";
    QVERIFY(QFile::copy(m_fx.package(where == "full disk" ? "small-disk.apk" : "locked.apk"), path));
    if (disk)
        QVERIFY(disk->fillUp());
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    const auto unlock = qScopeGuard([folder] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Root, too, meets the folder's mode in the page's threads.
    FileModesObeyed modes;
    QVERIFY(modes.isActive());
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    page->uploadTimer()->stop();
    Fixture::choose(*page, "普通模式", {path});
    ModalAnswerer told(QMessageBox::Ok);
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed));
    const QString fastened = FastenWin::fastenedPath(path);
    // The temporary file is named by what could not be written, with its mark.
    QString pattern = QRegularExpression::escape(QStringLiteral("文件 %1 下载失败：%2\n\n请到加固记录进行下载").arg(fastened, reason));
    pattern.replace(QRegularExpression::escape("%PART%"), QRegularExpression::escape(fastened) + "\\.[0-9a-f]{8}\\.part");
    const QRegularExpression note('^' + pattern + '$');
    QVERIFY2(note.match(page->fastenModel()->item(0).note).hasMatch(), qPrintable(page->fastenModel()->item(0).note));
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    QCOMPARE(told.text(), page->fastenModel()->item(0).note);
    QVERIFY(!QFile::exists(fastened));

    // Chosen again, the file is a new try in a row of its own.
    page->uploadTimer()->stop();
    {
        ModalAnswerer none;
        Fixture::choose(*page, "普通模式", {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(page->fastenModel()->items().size(), 2);
    QCOMPARE(int(page->fastenModel()->item(1).state), int(FastenItem::Waiting));
}

void tst_fasten_win_downloads::keptResultOutlivesTheNextTry_data()
{
    QTest::addColumn<QString>("next"); // how the next try of the same package ends
    QTest::newRow("its download is damaged") << "damaged";
    QTest::newRow("its download is not the announced file") << "mismatch";
    QTest::newRow("the page closes while it pauses") << "closed";
}

// A checked result that could not take its name (a folder stands there) is
// kept under a name of its own, and the row's note and box name that
// file. The same package chosen again is a new try that neither writes to
// that file nor removes it, however it ends; its own files go.
void tst_fasten_win_downloads::keptResultOutlivesTheNextTry()
{
    QFETCH(QString, next);
    JobDownload::setLimitsForTesting(10000, 3, next == "closed" ? kHeldPauseMs : 20);
    const auto restore = qScopeGuard([] { JobDownload::setLimitsForTesting(10000, 3, 20); });
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    const QString path = m_fx.package(QStringLiteral("kept-%1.apk").arg(next));
    const QString md5 = uploadedfiles::md5Of(path);
    const QString fastened = FastenWin::fastenedPath(path);
    QVERIFY(QDir().mkpath(fastened + "/inner"));
    page->uploadTimer()->stop();
    Fixture::choose(*page, "普通模式", {path});
    QString kept;
    {
        ModalAnswerer told(QMessageBox::Ok);
        page->uploadTimer()->start();
        QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed));
        QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
        const QStringList beside = jobfixtures::filesBeside(fastened);
        QCOMPARE(beside.size(), 1);
        kept = beside.first();
        // It opens as the package it is: the download's mark stands before its extension.
        QVERIFY2(QRegularExpression('^' + QRegularExpression::escape(fastened.chopped(4)) + "\\.[0-9a-f]{8}\\.apk$")
                     .match(kept)
                     .hasMatch(),
                 qPrintable(kept));
        const QString note = QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2")
                                 .arg(fastened, kept);
        QCOMPARE(page->fastenModel()->item(0).note, note);
        QCOMPARE(told.text(), note);
    }
    const QString resultMd5 = jobfixtures::job(m_fx.service(), "sdkfasten.php", md5).value("result_md5").toString();
    QCOMPARE(uploadedfiles::md5Of(kept), resultMd5);
    const QDateTime keptAt = QFileInfo(kept).lastModified();

    // The next try's download.
    std::unique_ptr<RetryPauseWatch> pauses;
    if (next == "closed") {
        QVERIFY(m_fx.service().setFault("files:*", {{"status", 503}}));
        pauses = std::make_unique<RetryPauseWatch>();
    } else {
        const QString served = m_fx.service().statePath() + "/files/next-" + next + ".apk";
        if (next == "damaged")
            QVERIFY(ZipFixtures::truncatedCopy(m_fx.base(), served, QFileInfo(m_fx.base()).size() / 2));
        else
            QVERIFY(QFile::copy(m_fx.base(), served));
        const QJsonObject data {{"apkstate", "3"},
                                {"apkmd5", md5},
                                {"download", m_fx.service().baseUrl() + "/files/next-" + next + ".apk"},
                                {"smd5", next == "damaged" ? uploadedfiles::md5Of(served) : QString(32, 'a')}};
        QVERIFY(m_fx.service().setFault("sdkfasten.php:getState",
                                        {{"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}}}, {"times", 1}}));
    }
    page->uploadTimer()->stop();
    {
        ModalAnswerer none;
        Fixture::choose(*page, "普通模式", {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(page->fastenModel()->items().size(), 2);
    if (next == "closed") {
        ModalAnswerer none;
        page->uploadTimer()->start();
        QTRY_COMPARE_WITH_TIMEOUT(pauses->started(), 1, 60000);
        QCOMPARE(int(page->fastenModel()->item(1).state), int(FastenItem::Downloading));
        page.reset();
        QCOMPARE(RetryPause::pendingForTesting(), 0);
        showHandedOverBoxes();
        QCOMPARE(none.toldCount(), 0);
    } else {
        ModalAnswerer told(QMessageBox::Ok);
        page->uploadTimer()->start();
        QVERIFY(Fixture::waitForState(*page, 1, FastenItem::DownloadFailed));
        QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
        QVERIFY2(told.text().contains(next == "damaged" ? "已损坏" : "MD5不一致"), qPrintable(told.text()));
    }
    // The kept file is as it was; nothing else of either try is left.
    QVERIFY2(QFile::exists(kept), qPrintable("the kept result " + kept + " is gone"));
    QCOMPARE(uploadedfiles::md5Of(kept), resultMd5);
    QCOMPARE(QFileInfo(kept).lastModified(), keptAt);
    QCOMPARE(jobfixtures::filesBeside(fastened), QStringList {kept});
    QVERIFY(QFileInfo(fastened).isDir());
}

void tst_fasten_win_downloads::keptFastModeResultIsRestored_data()
{
    QTest::addColumn<bool>("restoreFails");
    QTest::newRow("restored") << false;
    QTest::newRow("the simplifier cannot restore it") << true;
}

// A fast-mode result that could not take its name is kept under a name that
// opens as a package: it is restored there as it would have been in place,
// or the note says that it is not the hardened package.
void tst_fasten_win_downloads::keptFastModeResultIsRestored()
{
    QFETCH(bool, restoreFails);
    if (restoreFails)
        qputenv("MV_SIMPLIFIER_FAIL", "r");
    auto page = Fixture::makePage();
    page->signTimer()->stop();
    const QString path = m_fx.package(QStringLiteral("kept-fast-%1.apk").arg(restoreFails ? "unrestored" : "restored"));
    const QString fastened = FastenWin::fastenedPath(SimplifyWorker::simplifiedPath(path));
    QVERIFY(QDir().mkpath(fastened + "/inner"));
    page->uploadTimer()->stop();
    Fixture::choose(*page, "极速模式", {path});
    ModalAnswerer told(QMessageBox::Ok);
    page->uploadTimer()->start();
    QVERIFY(Fixture::waitForState(*page, 0, FastenItem::DownloadFailed, 90000));
    QVERIFY2(told.waitDone(kPatienceMs), qPrintable(told.error()));
    const QStringList beside = jobfixtures::filesBeside(fastened);
    QCOMPARE(beside.size(), 1);
    const QString kept = beside.first();
    QString note = QStringLiteral("文件 %1 已下载并通过校验，但无法以此名称保存：已有同名的文件夹\n\n已下载的文件保留为 %2")
                       .arg(fastened, kept);
    if (restoreFails)
        note += QStringLiteral("\n\n该文件未经极速模式还原，不能作为加固结果使用：\n文件 %1 简化失败：Simplifier: mode r failed (test switch)")
                    .arg(QFileInfo(kept).fileName());
    QCOMPARE(page->fastenModel()->item(0).note, note);
    QCOMPARE(told.text(), note);
    QCOMPARE(ZipArchive::entryNames(kept).contains("assets/mvsimplify.dat"), !restoreFails);
}

void tst_fasten_win_downloads::stateRepliesThatChangeNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("note");

    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const QString md5(32, 'a');
    const QJsonObject running {{"apkstate", "1"}, {"apkmd5", md5}, {"download", ""}};
    QJsonObject doneElsewhere {{"apkstate", "3"}, {"apkmd5", QString(32, 'c')}, {"download", "http://127.0.0.1:1/x.apk"}};
    QJsonObject doneWithoutLink {{"apkstate", "3"}, {"apkmd5", md5}};
    const QJsonObject failed {{"apkstate", "2"}, {"apkmd5", md5}};
    const int hardening = FastenItem::Hardening;

    QTest::newRow("no msg") << json({{"code", "0"}, {"data", failed}}) << hardening << "";
    QTest::newRow("no data") << json({{"code", "5"}, {"msg", "x"}}) << hardening << "";
    QTest::newRow("no code") << json({{"msg", "x"}, {"data", failed}}) << hardening << "";
    QTest::newRow("unknown apkmd5") << json({{"code", "0"}, {"msg", ""}, {"data", doneElsewhere}}) << hardening << "";
    QTest::newRow("done without a link") << json({{"code", "0"}, {"msg", ""}, {"data", doneWithoutLink}}) << hardening
                                         << "";
    QTest::newRow("still running") << json({{"code", 0}, {"msg", "success"}, {"data", running}}) << hardening << "";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << hardening << "";
    // What a reply that says something does, read the same way.
    QTest::newRow("job failed: 5 with the msg")
        << json({{"code", 0}, {"msg", "加固失败：包体已加固"}, {"data", failed}}) << int(FastenItem::Failed)
        << "加固失败：包体已加固";
}

void tst_fasten_win_downloads::stateRepliesThatChangeNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, state);
    QFETCH(QString, note);
    auto page = Fixture::makePage();
    page->stateTimer()->stop();
    FastenItem item;
    item.filePath = m_fx.work().filePath("asked.apk");
    item.md5 = QString(32, 'a');
    item.state = FastenItem::Hardening;
    page->fastenModel()->appendItem(item);

    page->on_request_finished(new BodyReply(body));
    QCOMPARE(int(page->fastenModel()->item(0).state), state);
    QCOMPARE(page->fastenModel()->item(0).note, note);
    QVERIFY(page->fastenModel()->item(0).downloadUrl.isEmpty());
    QVERIFY(!QFile::exists(FastenWin::fastenedPath(item.filePath)));
}

void tst_fasten_win_downloads::detailsAndStateClicks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("opened");

    QTest::newRow("failed, no note") << int(FastenItem::Failed) << "" << ""
                                     << "请确认您的APK是否已经加固过,如果加固过请勿重新加固,\n\n如果没有,请联系技术支持帮您解决" << "";
    QTest::newRow("failed with its note") << int(FastenItem::Failed) << "额度不足" << "" << "额度不足" << "";
    QTest::newRow("download failed with its note")
        << int(FastenItem::DownloadFailed) << "下载的文件 x 已损坏" << "" << "下载的文件 x 已损坏" << "";
    QTest::newRow("signed opens its web address")
        << int(FastenItem::Signed) << "" << "http://127.0.0.1/files/a.apk" << "加固失败状态查看"
        << "http://127.0.0.1/files/a.apk";
    QTest::newRow("a file address opens nothing")
        << int(FastenItem::Downloaded) << "" << "file:///etc/passwd" << "加固失败状态查看" << "";
}

void tst_fasten_win_downloads::detailsAndStateClicks()
{
    QFETCH(int, state);
    QFETCH(QString, note);
    QFETCH(QString, address);
    QFETCH(QString, detail);
    QFETCH(QString, opened);
    auto page = Fixture::makePage();
    page->uploadTimer()->stop();
    page->stateTimer()->stop();
    page->signTimer()->stop();
    FastenModel* model = page->fastenModel();
    FastenItem item;
    item.filePath = m_fx.work().filePath("clicked.apk");
    item.md5 = QString(32, 'b');
    model->appendItem(item);
    model->setState(0, state);
    model->setNote(0, note);
    model->setData(model->index(0, FastenModel::DownloadColumn), address);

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
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList {opened});

    // Other columns do nothing.
    ModalAnswerer none;
    page->on_table_clicked(model->index(0, FastenModel::Md5Column));
    QCOMPARE(none.toldCount(), 0);
}

QTEST_MAIN(tst_fasten_win_downloads)
#include "tst_fasten_win_downloads.moc"
