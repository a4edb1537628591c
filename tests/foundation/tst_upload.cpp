// The resumable piece upload: the piece cutter, the runner with its producer
// and consumers, and the piece protocol against the local stand-in service.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PieceProgress.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/transfer/UploadThread.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSet>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 kPiece = 5120000;

// Bytes this process has read so far (rchar of /proc/self/io).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

class tst_upload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pieceCutter_data();
    void pieceCutter();
    void chunkCheckReading_data();
    void chunkCheckReading();
    void progressPercent_data();
    void progressPercent();

    void uploadSucceeds_data();
    void uploadSucceeds();
    void nothingToUploadIsReported_data();
    void nothingToUploadIsReported();
    void unwritablePieceIsReportedAndNeverPosted();
    void resumedUploadPostsNoPiece();
    void startingAgainOnTheOutcomeIsNotRefused_data();
    void startingAgainOnTheOutcomeIsNotRefused();
    void chunkCheckCodeDigit_data();
    void chunkCheckCodeDigit();
    void failedPostsAreRetried_data();
    void failedPostsAreRetried();
    void pieceRefusedForeverFailsWithoutMerge();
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

private:
    QString chid() const { return QString::number(m_demo.id); }
    QString url() const { return m_service->url(QStringLiteral("uploadfile.php")); }
    QList<QJsonObject> journal(const QString& action) const;

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    std::unique_ptr<TempWorkDir> m_work;
};

void tst_upload::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QVERIFY(m_demo.id > 0);
}

void tst_upload::init()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(m_work->isValid());
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    FileMd5Cache::instance().clear();
    setPieceRetryDelayMs(10);
    setPieceTimeoutMs(30000);
    setPieceRetries(-1);
}

void tst_upload::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 60000);
    m_work.reset();
    setPieceRetryDelayMs(0);
    setPieceTimeoutMs(0);
    setPieceRetries(-1);
}

QList<QJsonObject> tst_upload::journal(const QString& action) const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("uploadfile.php"))) {
        if (line.value(QLatin1String("action")).toString() == action)
            lines << line;
    }
    return lines;
}

void tst_upload::pieceCutter_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 1;
    QTest::newRow("exactly one piece") << kPiece << 1;
    QTest::newRow("one piece and a byte") << kPiece + 1 << 2;
    QTest::newRow("three pieces") << 3 * kPiece - 10 << 3;
}

void tst_upload::pieceCutter()
{
    QFETCH(qint64, size);
    QFETCH(int, count);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, size, 7));
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));

    PiecesManage* cutter = PiecesManage::instance();
    QCOMPARE(cutter->setFile(path), count);
    QCOMPARE(cutter->getFileSize(), size);
    QCOMPARE(cutter->getFilePath(), path);
    QCOMPARE(cutter->lastError().isEmpty(), count > 0);

    for (int i = 0; i < count; ++i) {
        int index = i;
        const QString piece = cutter->getPiece(index);
        QCOMPARE(piece, m_work->filePath(QStringLiteral("tmpPiece/%1/game.apk").arg(i)));
        QFile file(piece);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(source.seek(i * kPiece));
        const QByteArray expected = source.read(kPiece);
        QCOMPARE(file.size(), qint64(expected.size()));
        QVERIFY(file.readAll() == expected);
    }
    int beyond = count;
    QCOMPARE(cutter->getPiece(beyond), QString());

    // A file that is gone, or that shrank since it was measured, gives no piece.
    QCOMPARE(cutter->setFile(m_work->filePath(QStringLiteral("in/none.apk"))), 0);
    QVERIFY(cutter->lastError().contains(QStringLiteral("文件打开失败")));
    if (count > 0) {
        QCOMPARE(cutter->setFile(path), count);
        QVERIFY(QFile::resize(path, size - 1));
        int last = count - 1;
        QCOMPARE(cutter->getPiece(last), QString());
    }
}

void tst_upload::chunkCheckReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("held");
    QTest::newRow("number 1") << QByteArray("{\"code\":1,\"msg\":\"\"}") << true;
    QTest::newRow("number 9") << QByteArray("{\"code\":9}") << true;
    QTest::newRow("text \"1\"") << QByteArray("{\"code\":\"1\",\"msg\":\"\"}") << true;
    QTest::newRow("code not first") << QByteArray("{\"msg\":\"ok\",\"code\":3}") << true;
    QTest::newRow("spaced out") << QByteArray("{ \"code\" : 2 }") << true;
    QTest::newRow("number 0") << QByteArray("{\"code\":0,\"msg\":\"\"}") << false;
    QTest::newRow("two digits") << QByteArray("{\"code\":12,\"msg\":\"busy\"}") << false;
    QTest::newRow("text \"400\"") << QByteArray("{\"code\":\"400\",\"msg\":\"bad\"}") << false;
    QTest::newRow("text \"12\"") << QByteArray("{\"code\":\"12\"}") << false;
    QTest::newRow("fraction") << QByteArray("{\"code\":1.5}") << false;
    QTest::newRow("negative") << QByteArray("{\"code\":-1}") << false;
    QTest::newRow("no code") << QByteArray("{\"msg\":\"1\"}") << false;
    QTest::newRow("array") << QByteArray("[1,2,3,4,5,6,7,8,9]") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("eight characters") << QByteArray("{\"code\":") << false;
    QTest::newRow("not a digit") << QByteArray("<html><body>") << false;
    QTest::newRow("digit at index 8 of no JSON") << QByteArray("HTTP/1.1 500 oops") << false;
}

void tst_upload::chunkCheckReading()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, held);
    QCOMPARE(Http::chunkCheckSaysHeld(body), held);
}

// The text every upload page shows before its "%".
void tst_upload::progressPercent_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none yet") << qint64(0) << qint64(8) << "0.00";
    QTest::newRow("three of eight") << qint64(3) << qint64(8) << "37.50";
    QTest::newRow("one of three rounds down") << qint64(1) << qint64(3) << "33.33";
    QTest::newRow("two of three rounds up") << qint64(2) << qint64(3) << "66.67";
    QTest::newRow("just below all") << qint64(1999) << qint64(2000) << "99.95";
    QTest::newRow("rounds up to all") << qint64(99999) << qint64(100000) << "100";
    QTest::newRow("all") << qint64(8) << qint64(8) << "100";
    QTest::newRow("more than all") << qint64(9) << qint64(8) << "100";
    QTest::newRow("bytes beyond 32 bits") << qint64(3000000000) << qint64(6000000000) << "50.00";
    QTest::newRow("nothing to count") << qint64(0) << qint64(0) << "100";
}

void tst_upload::progressPercent()
{
    QFETCH(qint64, done);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(pieceProgressPercent(done, count), text);
}

void tst_upload::uploadSucceeds_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("exactly one piece") << kPiece << 1;
    QTest::newRow("one piece and a byte") << kPiece + 1 << 2;
    QTest::newRow("twelve pieces") << 12 * kPiece - 4321 << 12;
}

void tst_upload::uploadSucceeds()
{
    QFETCH(qint64, size);
    QFETCH(int, count);
    const QString path = m_work->filePath(QStringLiteral("in/游戏 包.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, size, quint32(count)));
    const QString sourceMd5 = uploadedfiles::md5Of(path);

    UploadPageStub page(chid());
    const qint64 readBefore = bytesRead();
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid(), 1), count);
    QVERIFY(page.waitForFinish());
    const qint64 read = bytesRead() - readBefore;

    // One end, the merge reply, with the file id of a file equal to the source.
    QCOMPARE(page.finishes.size(), 1);
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.index, 3);
    QCOMPARE(finish.error, 0);
    QCOMPARE(finish.code, QStringLiteral("0"));
    QVERIFY(!finish.fileid.isEmpty());
    QVERIFY(page.failures.isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, finish.fileid), sourceMd5);
    const QJsonObject record = uploadedfiles::record(*m_service, finish.fileid);
    QCOMPARE(record.value("part").toString(), QStringLiteral("3"));
    QCOMPARE(record.value("nosdk").toInt(), 1);

    // Every piece checked and posted once, with its own index, and one merge.
    const QString name = Http::uploadName(chid(), sourceMd5, size);
    const QList<QJsonObject> checks = journal(QStringLiteral("chunkCheck"));
    const QList<QJsonObject> pieces = journal(QStringLiteral("piece"));
    const QList<QJsonObject> merges = journal(QStringLiteral("chunksMerge"));
    QCOMPARE(checks.size(), count);
    QCOMPARE(pieces.size(), count);
    QCOMPARE(merges.size(), 1);
    QSet<QString> indexes;
    for (const QJsonObject& line : pieces) {
        const QJsonObject map = line.value("map").toObject();
        indexes.insert(map.value("chunk").toString());
        QCOMPARE(map.value("chunks").toString(), QString::number(count));
        QCOMPARE(map.value("size").toString(), QString::number(size));
        QCOMPARE(map.value("md5").toString(), sourceMd5);
        QCOMPARE(map.value("chid").toString(), chid());
        QCOMPARE(line.value("envelope_chid").toString(), chid());
        const QJsonObject file = line.value("file").toObject();
        QCOMPARE(file.value("content_type").toString(), QStringLiteral("application/ipa"));
        QCOMPARE(file.value("filename").toString(), QStringLiteral("游戏 包.apk"));
        const int index = map.value("chunk").toString().toInt();
        QCOMPARE(qint64(file.value("size").toDouble()), index < count - 1 ? kPiece : size - (count - 1) * kPiece);
    }
    QCOMPARE(indexes.size(), count);
    for (const QJsonObject& line : checks) {
        const QJsonObject map = line.value("map").toObject();
        QCOMPARE(map.value("name").toString(), name);
        QCOMPARE(map.value("md5").toString(), sourceMd5);
        QCOMPARE(map.value("blckmd5").toString().size(), 32);
    }
    const QJsonObject merge = merges.first().value("map").toObject();
    QCOMPARE(merge.value("name").toString(), name);
    QCOMPARE(merge.value("md5").toString(), sourceMd5);
    QCOMPARE(merge.value("chunks").toString(), QString::number(count));
    QCOMPARE(merge.value("nosdk").toString(), QStringLiteral("1"));

    // Progress counts each piece once, from 1 to the count.
    QList<int> expected;
    for (int i = 1; i <= count; ++i)
        expected << i;
    std::sort(page.progress.begin(), page.progress.end());
    QCOMPARE(page.progress, expected);
    QVERIFY(page.heldPieceSizes.isEmpty());
    QVERIFY(page.uploadBars > 0);
    QCOMPARE(QSet<QString>(page.fileMd5s.begin(), page.fileMd5s.end()), QSet<QString> {sourceMd5});

    // The file is read a few times per upload, not once per piece, and the
    // pieces are gone afterwards.
    QVERIFY2(read >= size && read <= 5 * size + (8 << 20),
             qPrintable(QStringLiteral("read %1 bytes of a %2-byte file").arg(read).arg(size)));
    QTRY_VERIFY(!QDir(m_work->filePath(QStringLiteral("tmpPiece"))).exists());
}

void tst_upload::nothingToUploadIsReported_data()
{
    QTest::addColumn<QString>("file");    // what stands at the chosen path
    QTest::addColumn<QString>("message"); // %1: the path
    QTest::newRow("empty file") << "empty" << QStringLiteral("文件为空，无法上传：%1");
    // Why a file cannot be read, in Chinese, and that choosing it again once
    // mended is all it takes.
    QTest::newRow("missing file") << "missing"
                                  << QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    QTest::newRow("file without read permission")
        << "unreadable" << QStringLiteral("文件打开失败：%1（没有读取权限）。修正后重新选择该文件即可。");
    QTest::newRow("a folder") << "folder" << QStringLiteral("文件打开失败：%1（这是一个文件夹，不是文件）。修正后重新选择该文件即可。");
}

void tst_upload::nothingToUploadIsReported()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("in"))));
    if (file == "empty" || file == "unreadable")
        QVERIFY(m_work->writeFile(QStringLiteral("in/game.apk"), file == "empty" ? QByteArray() : QByteArray("bytes")));
    else if (file == "folder")
        QVERIFY(QDir().mkpath(path));
    // Root too meets the file's mode; before the page starts its runner's thread.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    if (file == "unreadable")
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const auto restore = qScopeGuard([path] {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(path).removeRecursively();
        QFile::remove(path);
    });

    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("3"), 5, url(), chid()), 0);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.failures.size(), 1);
    QCOMPARE(page.failures.first(), message.arg(path));
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.index, 5);
    QVERIFY(finish.error != 0);
    QCOMPARE(finish.errorString, page.failures.first());
    // The body reads as a refusal with the reason, never as an empty success.
    QCOMPARE(finish.code, QStringLiteral("-1"));
    QCOMPARE(QJsonDocument::fromJson(finish.body).object().value("msg").toString(), page.failures.first());
    QCOMPARE(finish.kind, int(UploadEnd::FileRefused));
    QCOMPARE(finish.message, page.failures.first());
    QVERIFY(m_service->journal().isEmpty());
    QVERIFY(!QDir(m_work->filePath(QStringLiteral("tmpPiece/0"))).exists());
}

void tst_upload::unwritablePieceIsReportedAndNeverPosted()
{
    // A file where the piece folder should be: no piece can be written.
    QVERIFY(m_work->writeFile(QStringLiteral("tmpPiece"), "in the way"));
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 2 * kPiece, 3));

    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 2);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.failures.size(), 1);
    QVERIFY2(page.failures.first().contains(QStringLiteral("分片")), qPrintable(page.failures.first()));
    QCOMPARE(page.finishes.size(), 1);
    QVERIFY(page.finishes.first().error != 0);
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY(journal(QStringLiteral("piece")).isEmpty());
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
}

void tst_upload::resumedUploadPostsNoPiece()
{
    const QString path = m_work->filePath(QStringLiteral("in/game.obb"));
    const qint64 size = 2 * kPiece + 99;
    QVERIFY(uploadedfiles::writePatternFile(path, size, 11));

    // The first attempt lands every piece; its merge fails on the way.
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunksMerge"), QJsonObject {{"status", 502}, {"times", 1}}));
    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    QVERIFY(page.finishes.first().error != 0);
    QCOMPARE(journal(QStringLiteral("piece")).size(), 3);

    // The second finds every piece on the service: no piece is posted.
    m_service->clearJournal();
    page.clear();
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, finish.fileid), uploadedfiles::md5Of(path));
    QCOMPARE(journal(QStringLiteral("chunkCheck")).size(), 3);
    QVERIFY(journal(QStringLiteral("piece")).isEmpty());
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    std::sort(page.heldPieceSizes.begin(), page.heldPieceSizes.end());
    QCOMPARE(page.heldPieceSizes, (QList<qint64> {99, kPiece, kPiece}));
    std::sort(page.progress.begin(), page.progress.end());
    QCOMPARE(page.progress, (QList<int> {1, 2, 3}));
}

void tst_upload::startingAgainOnTheOutcomeIsNotRefused_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("merge failed") << QStringLiteral("uploadfile.php:chunksMerge")
                                  << QJsonObject {{"status", 502}, {"times", 1}};
    QTest::newRow("piece refused")
        << QStringLiteral("uploadfile.php:piece")
        << QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}, {"times", 1}};
}

void tst_upload::startingAgainOnTheOutcomeIsNotRefused()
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

void tst_upload::chunkCheckCodeDigit_data()
{
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<int>("posts");
    QTest::newRow("number 1: held") << QJsonValue(1) << 0;
    QTest::newRow("text \"1\": held") << QJsonValue(QStringLiteral("1")) << 0;
    QTest::newRow("number 0: not held") << QJsonValue(0) << 1;
    QTest::newRow("number 12: not held") << QJsonValue(12) << 1;
    QTest::newRow("text \"400\": not held") << QJsonValue(QStringLiteral("400")) << 1;
}

void tst_upload::chunkCheckCodeDigit()
{
    QFETCH(QJsonValue, code);
    QFETCH(int, posts);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 1000, 5));
    QCOMPARE(PiecesManage::instance()->setFile(path), 1);
    int index = 0;
    const QString piece = PiecesManage::instance()->getPiece(index);
    QVERIFY(QFile::exists(piece));

    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunkCheck"),
                                QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", ""}, {"data", ""}}}}));
    Http http(chid());
    QSignalSpy finished(&http, &Http::Signal_Finish);
    QVERIFY(http.pieceUpload(url(), piece, path, 0, QStringLiteral("3"), chid(), 0, 1, 1000, 0));
    QCOMPARE(journal(QStringLiteral("piece")).size(), posts);
    // The piece counted, the merge went out and its reply reached the page.
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    QCOMPARE(finished.size(), 1);
}

void tst_upload::failedPostsAreRetried_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("posts");
    QTest::newRow("refused three times")
        << QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "稍后再试"}, {"data", ""}}}, {"times", 3}} << 4;
    QTest::newRow("connection dropped twice") << QJsonObject {{"drop", true}, {"times", 2}} << 3;
    QTest::newRow("HTTP 502 twice") << QJsonObject {{"status", 502}, {"times", 2}} << 3;
    QTest::newRow("reply without a code") << QJsonObject {{"malformed", "<html>ok</html>"}, {"times", 1}} << 2;
}

void tst_upload::failedPostsAreRetried()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, posts);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, kPiece - 5, 13));
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"), fault));

    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 1);
    QVERIFY(page.waitForFinish());
    // A failed post is retried until the service holds the piece; only then
    // does it count and the merge go out.
    QCOMPARE(page.finishes.size(), 1);
    QVERIFY(page.failures.isEmpty());
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, finish.fileid), uploadedfiles::md5Of(path));
    QCOMPARE(journal(QStringLiteral("piece")).size(), posts);
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    QCOMPARE(page.progress, QList<int> {1});
}

void tst_upload::pieceRefusedForeverFailsWithoutMerge()
{
    setPieceRetries(3);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 3 * kPiece, 17));
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"),
                                QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}}));

    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    QTRY_VERIFY(!upload::isRunning());
    // The service answered every attempt: its refusal is told, not the network.
    QCOMPARE(page.failures, QStringList {QStringLiteral("分片上传被服务器拒绝：refused")});
    QCOMPARE(page.finishes.size(), 1);
    QVERIFY(page.finishes.first().error != 0);
    QVERIFY(page.progress.isEmpty());
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
    // The failed piece had its four attempts; the others stopped with it.
    const int posts = journal(QStringLiteral("piece")).size();
    QVERIFY2(posts >= 4 && posts <= 3 * 4, qPrintable(QString::number(posts)));
    QVERIFY(!QDir(m_work->filePath(QStringLiteral("tmpPiece"))).exists());

    // The next upload starts afresh.
    QVERIFY(m_service->clearFaults());
    page.clear();
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.finishes.first().code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, page.finishes.first().fileid), uploadedfiles::md5Of(path));
}

void tst_upload::secondUploadIsRefused()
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

void tst_upload::pageClosedDuringUpload()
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

void tst_upload::cancelReachesItsUploadAndTheEndIsHeard_data()
{
    QTest::addColumn<bool>("beforeTheRunnerTakesIt");
    QTest::newRow("while it runs") << false;
    QTest::newRow("before the runner takes it") << true;
}

void tst_upload::cancelReachesItsUploadAndTheEndIsHeard()
{
    QFETCH(bool, beforeTheRunnerTakesIt);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 8 * kPiece, 37));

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
    if (beforeTheRunnerTakesIt)
        QVERIFY(m_service->journal().isEmpty());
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

void tst_upload::abortEndsWithItsUpload_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled upload") << true;
    QTest::newRow("failed upload") << false;
}

void tst_upload::abortEndsWithItsUpload()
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

void tst_upload::startedFileStaysUntilItsRunnerTakesIt_data()
{
    QTest::addColumn<qint64>("otherSize");
    QTest::newRow("another file of the same size") << 2 * kPiece;
    QTest::newRow("another file of another size") << qint64(1000);
}

void tst_upload::startedFileStaysUntilItsRunnerTakesIt()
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

void tst_upload::fileIsGivenBackWhenItsStartDoesNotRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("start cancelled before the runner takes it") << QStringLiteral("cancel");
    QTest::newRow("runner gone before it takes the start") << QStringLiteral("destroy");
}

void tst_upload::fileIsGivenBackWhenItsStartDoesNotRun()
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

QTEST_GUILESS_MAIN(tst_upload)
#include "tst_upload.moc"
