// The piece upload's runner holds one upload at a time: the file a page
// started stays reserved for its runner until that upload has ended, however
// it ends (cancelled, its page closed, aborted, failed), and the next start
// is refused meanwhile and taken afterwards.

#include "PieceUploadFixture.h"

#include "foundation/net/Http.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "support/HeldRequest.h"
#include "support/Rescue.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSemaphore>

class tst_upload_reservation : public QObject, protected PieceUploadFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void startingAgainOnTheOutcomeIsNotRefused_data();
    void startingAgainOnTheOutcomeIsNotRefused();
    void secondUploadIsRefused();
    void pageClosedDuringUpload();
    void cancelReachesItsUploadAndTheEndIsHeard_data();
    void cancelReachesItsUploadAndTheEndIsHeard();
    void abortEndsWithItsUpload_data();
    void abortEndsWithItsUpload();
    void startedFileStaysUntilItsRunnerTakesIt_data();
    void startedFileStaysUntilItsRunnerTakesIt();
    void fileIsGivenBackWhenItsStartDoesNotRun_data();
    void fileIsGivenBackWhenItsStartDoesNotRun();
};

void tst_upload_reservation::startingAgainOnTheOutcomeIsNotRefused_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("merge failed") << QStringLiteral("uploadfile.php:chunksMerge")
                                  << QJsonObject {{"status", 502}, {"times", 1}};
    QTest::newRow("piece refused")
        << QStringLiteral("uploadfile.php:piece")
        << QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}, {"times", 1}};
}

void tst_upload_reservation::startingAgainOnTheOutcomeIsNotRefused()
{
    QFETCH(QString, where);
    QFETCH(QJsonObject, fault);
    setPieceRetries(0);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 3 * kPiece + 7, 19));
    QVERIFY(m_service->setFault(where, fault));

    // A page that starts again as soon as the failure reaches it, while the
    // runner is still winding the first upload down.
    UploadPageStub page(chid());
    QList<int> restarts;
    connect(page.http(), &Http::Signal_Finish, &page, [&](int, QNetworkReply*) {
        if (restarts.isEmpty())
            restarts << page.start(path, QStringLiteral("3"), 3, url(), chid());
    });
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 4);
    QVERIFY(page.waitForFinish(2));
    QCOMPARE(restarts, QList<int> {4});
    QVERIFY(page.finishes.first().error != 0 || page.finishes.first().code != QStringLiteral("0"));
    const UploadPageStub::Finish second = page.finishes.at(1);
    QCOMPARE(second.code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, second.fileid), uploadedfiles::md5Of(path));
    QVERIFY(!page.failures.contains(QStringLiteral("另一个文件正在上传，请等它上传结束后再开始新的上传。")));
}

void tst_upload_reservation::secondUploadIsRefused()
{
    const QString first = m_work->filePath(QStringLiteral("in/first.apk"));
    const QString second = m_work->filePath(QStringLiteral("in/second.apk"));
    QVERIFY(uploadedfiles::writePatternFile(first, 2 * kPiece, 21));
    QVERIFY(uploadedfiles::writePatternFile(second, 1000, 22));

    UploadPageStub pageA(chid());
    UploadPageStub pageB(chid());
    // The first upload's pieces are held until the second start was refused.
    HeldRequest pieces(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"));
    QVERIFY(pieces.isSet());
    QCOMPARE(pageA.start(first, QStringLiteral("3"), 3, url(), chid()), 2);
    QTRY_VERIFY_WITH_TIMEOUT(upload::isRunning(), 30000);

    // The cutter keeps the running upload's file, and the start is refused.
    QCOMPARE(pageB.start(second, QStringLiteral("9"), 9, url(), chid()), 0);
    QCOMPARE(PiecesManage::instance()->getFilePath(), first);
    QVERIFY(pageB.waitForFinish());
    QCOMPARE(pageB.failures, QStringList {QStringLiteral("另一个文件正在上传，请等它上传结束后再开始新的上传。")});
    QCOMPARE(pageB.finishes.first().index, 9);
    QVERIFY(pageB.finishes.first().error != 0);

    // The first upload goes on undisturbed.
    pieces.release();
    QVERIFY(pageA.waitForFinish());
    QCOMPARE(pageA.finishes.size(), 1);
    QVERIFY(pageA.failures.isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, pageA.finishes.first().fileid), uploadedfiles::md5Of(first));
    QCOMPARE(pageB.finishes.size(), 1);

    // Once it has ended, the other page may upload.
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY(m_service->clearFaults());
    pageB.clear();
    QCOMPARE(pageB.start(second, QStringLiteral("9"), 9, url(), chid()), 1);
    QVERIFY(pageB.waitForFinish());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, pageB.finishes.first().fileid), uploadedfiles::md5Of(second));
}

void tst_upload_reservation::pageClosedDuringUpload()
{
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 8 * kPiece, 31));

    // No piece gives up on its own before the rescue below lets them go.
    setPieceTimeoutMs(10 * kPatienceMs);
    auto page = std::make_unique<UploadPageStub>(chid());
    // The pieces are held until the page has closed.
    HeldRequest pieces(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"));
    QVERIFY(pieces.isSet());
    QCOMPARE(page->start(path, QStringLiteral("3"), 3, url(), chid()), 8);
    QTRY_VERIFY_WITH_TIMEOUT(!journal(QStringLiteral("piece")).isEmpty(), 30000);

    // Closing the page stops its upload without waiting for the pieces under
    // way (it has returned while they are still held): no merge, nothing left
    // running.
    {
        Rescue rescue(kPatienceMs, [&pieces] { pieces.release(); });
        page.reset();
        QVERIFY2(!rescue.fired(), "closing waited for the held pieces");
    }
    QVERIFY(!upload::isRunning());
    pieces.release();
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
    QVERIFY(journal(QStringLiteral("piece")).size() < 8);
}

void tst_upload_reservation::cancelReachesItsUploadAndTheEndIsHeard_data()
{
    QTest::addColumn<bool>("beforeTheRunnerTakesIt");
    QTest::newRow("while it runs") << false;
    QTest::newRow("before the runner takes it") << true;
}

void tst_upload_reservation::cancelReachesItsUploadAndTheEndIsHeard()
{
    QFETCH(bool, beforeTheRunnerTakesIt);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    // Each row its own content: a piece the last row's cancel cut short may
    // still reach the server while this row runs.
    QVERIFY(uploadedfiles::writePatternFile(path, 8 * kPiece, beforeTheRunnerTakesIt ? 36 : 37));
    const QString md5 = uploadedfiles::md5Of(path);

    UploadPageStub page(chid());
    // The pieces under way are held until the end was heard.
    HeldRequest pieces(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"));
    QVERIFY(pieces.isSet());
    QSemaphore runnerHeld;
    QSemaphore runnerFree;
    if (beforeTheRunnerTakesIt) {
        // The runner's thread is busy when the page starts and cancels, as
        // it is when a page closes right after asking for an upload.
        QMetaObject::invokeMethod(
            page.runner(), [&] { runnerHeld.release(); runnerFree.acquire(); }, Qt::QueuedConnection);
        QVERIFY(runnerHeld.tryAcquire(1, 10000));
    }
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 8);
    if (!beforeTheRunnerTakesIt)
        QTRY_VERIFY_WITH_TIMEOUT(!journal(QStringLiteral("piece")).isEmpty(), 30000);
    page.runner()->cancel();
    runnerFree.release();

    // The page hears the end at once (its pieces are still held), as a
    // cancel, and nothing more goes out.
    QVERIFY(page.waitForFinish(1, 20000));
    // Written out: the page shows this text to the user.
    QCOMPARE(page.failures, QStringList {QStringLiteral("上传已取消")});
    QCOMPARE(page.finishes.size(), 1);
    QCOMPARE(page.finishes.first().index, 3);
    QCOMPARE(page.finishes.first().error, int(QNetworkReply::OperationCanceledError));
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 20000);
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
    if (beforeTheRunnerTakesIt) {
        QStringList sent;
        for (const QJsonObject& line : m_service->journal()) {
            if (line.value("map").toObject().value("md5").toString() == md5)
                sent << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)).left(300);
        }
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join('\n')));
    }
    // The upload is over: a second end would have been handed over already.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(page.finishes.size(), 1);

    // The cancel was for that upload only: the next one runs to its end.
    pieces.release();
    QVERIFY(m_service->clearFaults());
    page.clear();
    const QString small = m_work->filePath(QStringLiteral("in/small.apk"));
    QVERIFY(uploadedfiles::writePatternFile(small, 1000, 38));
    QCOMPARE(page.start(small, QStringLiteral("3"), 4, url(), chid()), 1);
    QVERIFY(page.waitForFinish(1, 30000));
    QVERIFY(page.failures.isEmpty());
    QCOMPARE(page.finishes.first().code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, page.finishes.first().fileid), uploadedfiles::md5Of(small));
}

void tst_upload_reservation::abortEndsWithItsUpload_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled upload") << true;
    QTest::newRow("failed upload") << false;
}

void tst_upload_reservation::abortEndsWithItsUpload()
{
    QFETCH(bool, cancelled);
    setPieceRetries(0);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 3 * kPiece, 41));
    UploadPageStub page(chid());
    // A cancelled upload's pieces are held until its end was heard.
    std::unique_ptr<HeldRequest> held;
    if (cancelled) {
        held = std::make_unique<HeldRequest>(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"));
        QVERIFY(held->isSet());
    } else {
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"),
                                    QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}}));
    }
    page.http()->setFailureBox(false);
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 3);
    if (cancelled) {
        QTRY_VERIFY_WITH_TIMEOUT(!journal(QStringLiteral("piece")).isEmpty(), 30000);
        page.runner()->cancel();
    }
    QVERIFY(page.waitForFinish(1, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 20000);
    held.reset();
    QVERIFY(m_service->clearFaults());

    // A whole-file post of the same page afterwards goes out and is answered.
    const QString ipa = m_work->filePath(QStringLiteral("in/game.ipa"));
    QVERIFY(uploadedfiles::writePatternFile(ipa, 200000, 42));
    m_service->clearJournal();
    const QByteArray body =
        page.http()->PostFile(url(), {{QStringLiteral("part"), QStringLiteral("13")}}, ipa, 6);
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    QCOMPARE(reply.value("code").toVariant().toString(), QStringLiteral("0"));
    const QString fileid = reply.value("data").toObject().value("fileid").toString();
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileid), uploadedfiles::md5Of(ipa));
    QCOMPARE(page.finishes.size(), 1);
    QVERIFY(!page.http()->uploadAborted());
}

void tst_upload_reservation::startedFileStaysUntilItsRunnerTakesIt_data()
{
    QTest::addColumn<qint64>("otherSize");
    QTest::newRow("another file of the same size") << 2 * kPiece;
    QTest::newRow("another file of another size") << qint64(1000);
}

void tst_upload_reservation::startedFileStaysUntilItsRunnerTakesIt()
{
    QFETCH(qint64, otherSize);
    const QString first = m_work->filePath(QStringLiteral("in/first.apk"));
    const QString second = m_work->filePath(QStringLiteral("in/second.apk"));
    QVERIFY(uploadedfiles::writePatternFile(first, 2 * kPiece, 51));
    QVERIFY(uploadedfiles::writePatternFile(second, otherSize, 52));

    UploadPageStub pageA(chid());
    UploadPageStub pageB(chid());
    // Page A has started; its runner has not taken the upload yet.
    QVERIFY(pageA.holdRunner());
    QCOMPARE(pageA.start(first, QStringLiteral("3"), 3, url(), chid()), 2);

    // Another page's start in that window is refused as busy, and the
    // cutter keeps page A's file.
    QCOMPARE(pageB.start(second, QStringLiteral("9"), 9, url(), chid()), 0);
    QCOMPARE(PiecesManage::instance()->refusal(pageB.runner()).kind, UploadEnd::Busy);
    QCOMPARE(PiecesManage::instance()->getFilePath(), first);
    QVERIFY(pageB.waitForFinish());
    QCOMPARE(pageB.finishes.first().index, 9);
    QCOMPARE(pageB.finishes.first().kind, int(UploadEnd::Busy));
    QCOMPARE(pageB.finishes.first().message, QStringLiteral("另一个文件正在上传，请等它上传结束后再开始新的上传。"));

    // Page A's runner uploads page A's file, under page A's row.
    pageA.releaseRunner();
    QVERIFY(pageA.waitForFinish());
    const UploadPageStub::Finish finish = pageA.finishes.first();
    QVERIFY2(pageA.failures.isEmpty(), qPrintable(pageA.failures.join('\n')));
    QCOMPARE(finish.index, 3);
    QCOMPARE(finish.kind, int(UploadEnd::Uploaded));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, finish.fileid), uploadedfiles::md5Of(first));
    QCOMPARE(pageB.finishes.size(), 1);

    // Afterwards the other page's file goes up as its own.
    QTRY_VERIFY(!upload::isRunning());
    pageB.clear();
    QVERIFY(pageB.start(second, QStringLiteral("9"), 9, url(), chid()) > 0);
    QVERIFY(pageB.waitForFinish());
    QCOMPARE(pageB.finishes.first().kind, int(UploadEnd::Uploaded));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, pageB.finishes.first().fileid), uploadedfiles::md5Of(second));
}

void tst_upload_reservation::fileIsGivenBackWhenItsStartDoesNotRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("start cancelled before the runner takes it") << QStringLiteral("cancel");
    QTest::newRow("runner gone before it takes the start") << QStringLiteral("destroy");
}

void tst_upload_reservation::fileIsGivenBackWhenItsStartDoesNotRun()
{
    QFETCH(QString, how);
    const QString first = m_work->filePath(QStringLiteral("in/first.apk"));
    const QString second = m_work->filePath(QStringLiteral("in/second.apk"));
    QVERIFY(uploadedfiles::writePatternFile(first, 3000, 53));
    QVERIFY(uploadedfiles::writePatternFile(second, 4000, 54));
    PiecesManage* cutter = PiecesManage::instance();

    UploadPageStub other(chid());
    if (how == QLatin1String("destroy")) {
        // A runner whose thread never ran its start.
        auto runner = std::make_unique<UploadThread>();
        QCOMPARE(cutter->setFile(first, runner.get()), 1);
        QCOMPARE(cutter->setFile(second, other.runner()), 0);
        runner.reset();
    } else {
        UploadPageStub page(chid());
        QVERIFY(page.holdRunner());
        QCOMPARE(page.start(first, QStringLiteral("3"), 3, url(), chid()), 1);
        QCOMPARE(cutter->setFile(second, other.runner()), 0);
        page.runner()->cancel();
        page.releaseRunner();
        QVERIFY(page.waitForFinish());
        QCOMPARE(page.finishes.first().kind, int(UploadEnd::Cancelled));
    }

    // The other page's file goes up.
    QCOMPARE(other.start(second, QStringLiteral("9"), 9, url(), chid()), 1);
    QVERIFY(other.waitForFinish());
    QCOMPARE(other.finishes.first().kind, int(UploadEnd::Uploaded));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, other.finishes.first().fileid), uploadedfiles::md5Of(second));
}

QTEST_GUILESS_MAIN(tst_upload_reservation)
#include "tst_upload_reservation.moc"
