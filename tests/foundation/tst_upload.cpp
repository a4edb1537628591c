// The resumable piece upload: the piece cutter, the runner with its producer
// and consumers, and the piece protocol against the local stand-in service.

#include "PieceUploadFixture.h"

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
#include "support/LocalUploadFault.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RunnerFileChange.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadWithoutOutcome.h"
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

// Bytes this process has read so far (rchar of /proc/self/io).
qint64 bytesRead()
{
    // rchar counts bytes handed over by read calls, including those served from the page cache, so
    // reading the same file again is counted again.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // mid(6) skips the six characters of "rchar:", and trimmed drops the blank before the
        // number and whatever follows it.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// QtTest calls only private slots, so initTestCase, init and cleanup forward to the inherited
// fixture: once for the whole run, then before and after each data row. m_work and m_service come
// from that fixture.
class tst_upload : public QObject, protected PieceUploadFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    // QtTest pairs a slot ending in _data with the slot of the same name and runs that one once
    // for each row.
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
    void chunkCheckCodeDigit_data();
    void chunkCheckCodeDigit();
    void failedPostsAreRetried_data();
    void failedPostsAreRetried();
    void pieceRefusedForeverFailsWithoutMerge();
    void failureSaysWhetherAnotherTryMendsIt_data();
    void failureSaysWhetherAnotherTryMendsIt();
};

void tst_upload::pieceCutter_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 1;
    // This row and the next pin the rounding of the piece count: a file of exactly kPiece bytes is
    // one piece, and one byte more makes a second piece holding just that byte.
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

    // The cutter is one shared object, so each setFile replaces the file that the later getPiece
    // calls cut from.
    PiecesManage* cutter = PiecesManage::instance();
    QCOMPARE(cutter->setFile(path), count);
    QCOMPARE(cutter->getFileSize(), size);
    QCOMPARE(cutter->getFilePath(), path);
    // A count of zero and an error text go together: the empty file is refused with a reason, and
    // a file with pieces leaves no error behind.
    QCOMPARE(cutter->lastError().isEmpty(), count > 0);

    for (int i = 0; i < count; ++i) {
        // The call gets a copy of the counter, so the loop advances by one whatever the call does
        // with its argument.
        int index = i;
        const QString piece = cutter->getPiece(index);
        // Each piece lies in a folder named after its index and keeps the source's file name, so
        // pieces of one file never overwrite each other.
        QCOMPARE(piece, m_work->filePath(QStringLiteral("tmpPiece/%1/game.apk").arg(i)));
        QFile file(piece);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(source.seek(i * kPiece));
        // read stops at the end of the file, so this is also the right length for a short last
        // piece: for kPiece + 1 bytes, index 1 gives one byte.
        const QByteArray expected = source.read(kPiece);
        QCOMPARE(file.size(), qint64(expected.size()));
        QVERIFY(file.readAll() == expected);
    }
    // Indexes start at zero, so the count itself is the first one out of range; for the empty file
    // that is index 0.
    int beyond = count;
    QCOMPARE(cutter->getPiece(beyond), QString());

    // A file that is gone, or that shrank since it was measured, gives no piece.
    QCOMPARE(cutter->setFile(m_work->filePath(QStringLiteral("in/none.apk"))), 0);
    QVERIFY(cutter->lastError().contains(QStringLiteral("文件打开失败")));
    // The empty file is left out because it cannot shrink: size - 1 would be negative.
    if (count > 0) {
        QCOMPARE(cutter->setFile(path), count);
        // The file loses its last byte after it was measured, so the last piece can no longer be
        // filled. getPiece must return an empty path instead of a piece that is one byte short.
        QVERIFY(QFile::resize(path, size - 1));
        int last = count - 1;
        QCOMPARE(cutter->getPiece(last), QString());
    }
}

void tst_upload::chunkCheckReading_data()
{
    // In these rows a piece counts as held when the reply's code is a single digit from 1 to 9,
    // written as a number or as text. The key's position and the spacing must not matter, and a
    // reply that cannot be read that way means the piece has to be sent.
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
    // The body ends right after the colon, so there is no value to look at; reading it must
    // neither run past the end nor report a held piece.
    QTest::newRow("eight characters") << QByteArray("{\"code\":") << false;
    QTest::newRow("not a digit") << QByteArray("<html><body>") << false;
    QTest::newRow("digit at index 8 of no JSON") << QByteArray("HTTP/1.1 500 oops") << false;
}

void tst_upload::chunkCheckReading()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, held);
    // The reading is a static function of the reply's bytes, so these rows need no request to the
    // service.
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
    // 1 / 3 is 33.333... percent, cut to 33.33, while 2 / 3 is 66.666... and rounds to 66.67.
    QTest::newRow("one of three rounds down") << qint64(1) << qint64(3) << "33.33";
    QTest::newRow("two of three rounds up") << qint64(2) << qint64(3) << "66.67";
    QTest::newRow("just below all") << qint64(1999) << qint64(2000) << "99.95";
    // 99999 of 100000 is 99.999 percent, which two decimals round up to the whole; the text is
    // then "100" without decimals, the same as for a finished upload.
    QTest::newRow("rounds up to all") << qint64(99999) << qint64(100000) << "100";
    QTest::newRow("all") << qint64(8) << qint64(8) << "100";
    QTest::newRow("more than all") << qint64(9) << qint64(8) << "100";
    // Both values are beyond a signed 32-bit integer, whose largest value is 2147483647, so a
    // narrowing on the way would spoil the 50 percent.
    QTest::newRow("bytes beyond 32 bits") << qint64(3000000000) << qint64(6000000000) << "50.00";
    // A count of zero must not be divided by; nothing to do reads as all done.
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
    // Twelve pieces are more than go up at once, so the consumers must take further pieces as they
    // finish earlier ones. The last piece is 4321 bytes short of a full one.
    QTest::newRow("twelve pieces") << 12 * kPiece - 4321 << 12;
}

void tst_upload::uploadSucceeds()
{
    QFETCH(qint64, size);
    QFETCH(int, count);
    // The name has Chinese characters and a blank, so the file name check further down also covers
    // its encoding on the way to the service.
    const QString path = m_work->filePath(QStringLiteral("in/游戏 包.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, size, quint32(count)));
    const QString sourceMd5 = uploadedfiles::md5Of(path);

    UploadPageStub page(chid());
    // Taken after the file has been written and digested above, so this test's own reading of the
    // source stays out of the measurement.
    const qint64 readBefore = bytesRead();
    // start returns the number of pieces at once, while the upload goes on behind it. The last
    // argument, 1, comes back as nosdk in the merge request and in the stored record.
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid(), 1), count);
    QVERIFY(page.waitForFinish());
    // The difference must lie between one file size and five file sizes plus 8 MiB. Where
    // /proc/self/io cannot be read, both readings are -1, the difference is 0 and the lower bound
    // fails.
    const qint64 read = bytesRead() - readBefore;

    // One end, the merge reply, with the file id of a file equal to the source.
    QCOMPARE(page.finishes.size(), 1);
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.index, 3);
    QCOMPARE(finish.error, 0);
    QCOMPARE(finish.code, QStringLiteral("0"));
    QVERIFY(!finish.fileid.isEmpty());
    QVERIFY(page.failures.isEmpty());
    // Equal digests show that the service joined the pieces completely and in the right order,
    // whatever order they arrived in.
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
    // The pieces may arrive in any order, so their indexes go into a set. As many different
    // indexes as posts means that no index was sent twice and none is left out.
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
        // Every piece but the last is full. For kPiece + 1 bytes in two pieces, index 1 must carry
        // size - 1 * kPiece, which is one byte.
        QCOMPARE(qint64(file.value("size").toDouble()), index < count - 1 ? kPiece : size - (count - 1) * kPiece);
    }
    QCOMPARE(indexes.size(), count);
    for (const QJsonObject& line : checks) {
        const QJsonObject map = line.value("map").toObject();
        QCOMPARE(map.value("name").toString(), name);
        QCOMPARE(map.value("md5").toString(), sourceMd5);
        // Only the length is checked: an MD5 digest written in hexadecimal has 32 characters.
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
    // Several pieces go up at once, so their progress may be recorded out of order; sorted, the
    // list must be exactly 1 to count, with no gap and no repeat.
    std::sort(page.progress.begin(), page.progress.end());
    QCOMPARE(page.progress, expected);
    // Held pieces are those the service already has, and this file is new to it, so none may be
    // reported.
    QVERIFY(page.heldPieceSizes.isEmpty());
    QVERIFY(page.uploadBars > 0);
    QCOMPARE(QSet<QString>(page.fileMd5s.begin(), page.fileMd5s.end()), QSet<QString> {sourceMd5});

    // The file is read a few times per upload, not once per piece, and the
    // pieces are gone afterwards.
    QVERIFY2(read >= size && read <= 5 * size + (8 << 20),
             qPrintable(QStringLiteral("read %1 bytes of a %2-byte file").arg(read).arg(size)));
    // Polled, because the folder may be removed a little after the page has been told of the
    // finish.
    QTRY_VERIFY(!QDir(m_work->filePath(QStringLiteral("tmpPiece"))).exists());
}

void tst_upload::nothingToUploadIsReported_data()
{
    QTest::addColumn<QString>("file");    // what stands at the chosen path
    // The UploadEnd value travels as an int, so the column needs no metatype for the enum.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // %1: the path
    QTest::newRow("empty file") << "empty" << int(UploadEnd::FileRefused) << QStringLiteral("文件为空，无法上传：%1");
    // Why a file cannot be opened, in Chinese, and that choosing it again
    // once mended is all it takes.
    QTest::newRow("missing file") << "missing" << int(UploadEnd::FileRefused)
                                  << QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    QTest::newRow("a folder") << "folder" << int(UploadEnd::FileRefused)
                              << QStringLiteral("文件打开失败：%1（这是一个文件夹，不是文件）。修正后重新选择该文件即可。");
    // There, and this machine cannot read it: its failure, with the reason,
    // as when it stops being readable while it goes up.
    QTest::newRow("file without read permission") << "unreadable" << int(UploadEnd::LocalFailure)
                                                  << QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
}

void tst_upload::nothingToUploadIsReported()
{
    // The chosen path is the same in all rows and only what stands there differs. Each row must
    // end with one failure and a finish carrying the same text, without a single request to the
    // service.
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QString, message);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    // The folder is made for every row, so in the missing row the file alone is absent, not its
    // parent.
    QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("in"))));
    if (file == "empty" || file == "unreadable")
        QVERIFY(m_work->writeFile(QStringLiteral("in/game.apk"), file == "empty" ? QByteArray() : QByteArray("bytes")));
    else if (file == "folder")
        QVERIFY(QDir().mkpath(path));
    // Root too meets the file's mode; before the page starts its runner's thread.
    FileModesObeyed obeyed;
    // Without this a run as root could read the file despite its mode, and the row without read
    // permission would prove nothing.
    QVERIFY(obeyed.isActive());
    // setPermissions replaces the whole mode, so leaving only WriteOwner takes the read permission
    // away.
    if (file == "unreadable")
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    // The guard also runs when a failed check returns early. Permissions come back first, so that
    // a folder can be entered and emptied; then whichever of folder or file stands at the path is
    // removed, leaving nothing for the next row.
    const auto restore = qScopeGuard([path] {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(path).removeRecursively();
        QFile::remove(path);
    });

    UploadPageStub page(chid());
    // start returns 0 pieces, yet the page still gets its finish, so a caller may rely on that
    // signal even when nothing can be uploaded.
    QCOMPARE(page.start(path, QStringLiteral("3"), 5, url(), chid()), 0);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.failures.size(), 1);
    // The text is copied because replace changes the string in place. A message without %1, as in
    // the row for the unreadable file, passes through unchanged.
    QCOMPARE(page.failures.first(), QString(message).replace(QLatin1String("%1"), path));
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.index, 5);
    QVERIFY(finish.error != 0);
    QCOMPARE(finish.errorString, page.failures.first());
    // The body reads as a refusal with the reason, never as an empty success.
    QCOMPARE(finish.code, QStringLiteral("-1"));
    QCOMPARE(QJsonDocument::fromJson(finish.body).object().value("msg").toString(), page.failures.first());
    QCOMPARE(finish.kind, kind);
    QCOMPARE(finish.message, page.failures.first());
    // An empty journal shows that the file was refused before anything went over the network.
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
    // start still answers with two pieces, because it only measures the file; the trouble shows
    // when the first piece is to be written.
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 2);
    QVERIFY(page.waitForFinish());
    // Neither piece can be written, but the page must hear of it only once.
    QCOMPARE(page.failures.size(), 1);
    QVERIFY2(page.failures.first().contains(QStringLiteral("分片")), qPrintable(page.failures.first()));
    QCOMPARE(page.finishes.size(), 1);
    QVERIFY(page.finishes.first().error != 0);
    // The runner may still be winding down when the finish arrives. Once it has stopped, no late
    // request can slip in after the journal checks below.
    QTRY_VERIFY(!upload::isRunning());
    QVERIFY(journal(QStringLiteral("piece")).isEmpty());
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
}

void tst_upload::resumedUploadPostsNoPiece()
{
    const QString path = m_work->filePath(QStringLiteral("in/game.obb"));
    // Two full pieces and one of 99 bytes make three, and the odd size makes the last piece easy
    // to tell apart in the held sizes below.
    const qint64 size = 2 * kPiece + 99;
    QVERIFY(uploadedfiles::writePatternFile(path, size, 11));

    // The first attempt lands every piece; its merge fails on the way.
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunksMerge"), QJsonObject {{"status", 502}, {"times", 1}}));
    UploadPageStub page(chid());
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    // The error shows that the attempt really failed, although all three pieces had reached the
    // service by then.
    QVERIFY(page.finishes.first().error != 0);
    QCOMPARE(journal(QStringLiteral("piece")).size(), 3);

    // The second finds every piece on the service: no piece is posted.
    m_service->clearJournal();
    // The journal and the page are both emptied, so the counts and the first finish below belong
    // to the second attempt alone. The fault was set for one time only, so this merge goes
    // through.
    page.clear();
    QCOMPARE(page.start(path, QStringLiteral("9"), 9, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.code, QStringLiteral("0"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, finish.fileid), uploadedfiles::md5Of(path));
    // Resuming does not skip the question: each of the three pieces is checked again, and only the
    // posting is saved.
    QCOMPARE(journal(QStringLiteral("chunkCheck")).size(), 3);
    QVERIFY(journal(QStringLiteral("piece")).isEmpty());
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    // The order in which pieces are found held depends on the consumers, so the sizes are sorted,
    // which puts the 99-byte piece first.
    std::sort(page.heldPieceSizes.begin(), page.heldPieceSizes.end());
    QCOMPARE(page.heldPieceSizes, (QList<qint64> {99, kPiece, kPiece}));
    std::sort(page.progress.begin(), page.progress.end());
    // A held piece counts towards progress just like a posted one, so the page still reaches 3 of
    // 3.
    QCOMPARE(page.progress, (QList<int> {1, 2, 3}));
}

void tst_upload::chunkCheckCodeDigit_data()
{
    // The code is a QJsonValue, so that the number 1 and the text "1" reach the reply as different
    // JSON.
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<int>("posts");
    QTest::newRow("number 1: held") << QJsonValue(1) << 0;
    QTest::newRow("text \"1\": held") << QJsonValue(QStringLiteral("1")) << 0;
    QTest::newRow("number 0: not held") << QJsonValue(0) << 1;
    // The value begins with the digit 1, so a reading that looked at the first digit alone would
    // take the piece for held and leave it out.
    QTest::newRow("number 12: not held") << QJsonValue(12) << 1;
    QTest::newRow("text \"400\": not held") << QJsonValue(QStringLiteral("400")) << 1;
}

void tst_upload::chunkCheckCodeDigit()
{
    QFETCH(QJsonValue, code);
    QFETCH(int, posts);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 1000, 5));
    // This case calls the cutter and Http directly, without the runner, so one piece goes through
    // check, post and merge in a fixed order.
    QCOMPARE(PiecesManage::instance()->setFile(path), 1);
    int index = 0;
    const QString piece = PiecesManage::instance()->getPiece(index);
    QVERIFY(QFile::exists(piece));

    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunkCheck"),
                                QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", ""}, {"data", ""}}}}));
    Http http(chid());
    // The spy is connected before the call, since the finish is emitted while pieceUpload runs and
    // nothing waits for it afterwards.
    QSignalSpy finished(&http, &Http::Signal_Finish);
    // The file has only this one piece, so the same call goes on to the merge as soon as the piece
    // counts as held or posted.
    QVERIFY(http.pieceUpload(url(), piece, path, 0, QStringLiteral("3"), chid(), 0, 1, 1000, 0));
    // A check that says held gives 0 posts, any other reply gives 1. The fault replaces only the
    // answer to the check, so the post itself is handled as usual.
    QCOMPARE(journal(QStringLiteral("piece")).size(), posts);
    // The piece counted, the merge went out and its reply reached the page.
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    QCOMPARE(finished.size(), 1);
}

void tst_upload::failedPostsAreRetried_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // The expected posts are the failed ones and the one that gets through: three refusals make 4,
    // two drops make 3, one malformed reply makes 2.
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
    // Less than one full piece gives a single piece, so every post beyond the first in the journal
    // is a retry.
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
    // The journal counts failed posts too, even those whose connection was dropped, which is why
    // the number exceeds the single piece.
    QCOMPARE(journal(QStringLiteral("piece")).size(), posts);
    QCOMPARE(journal(QStringLiteral("chunksMerge")).size(), 1);
    // Progress moves when the piece is held, not with each attempt, so the retries leave exactly
    // one step.
    QCOMPARE(page.progress, QList<int> {1});
}

void tst_upload::pieceRefusedForeverFailsWithoutMerge()
{
    // Three retries on top of the first attempt make four posts for a piece that keeps failing.
    // This must be set before the upload starts.
    setPieceRetries(3);
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    QVERIFY(uploadedfiles::writePatternFile(path, 3 * kPiece, 17));
    // No "times" is given, so the fault meets every post until clearFaults is called further down.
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
    // No piece was ever accepted, so no progress may be reported, however many attempts were made.
    QVERIFY(page.progress.isEmpty());
    QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
    // The failed piece had its four attempts; the others stopped with it.
    const int posts = journal(QStringLiteral("piece")).size();
    // At least the 4 posts of the piece that failed, and at most 3 pieces with 4 attempts each,
    // which is 12; where it lands between depends on how far the others had got.
    QVERIFY2(posts >= 4 && posts <= 3 * 4, qPrintable(QString::number(posts)));
    // No polling is needed here, because the runner has already been seen to stop and the folder
    // must be gone by then.
    QVERIFY(!QDir(m_work->filePath(QStringLiteral("tmpPiece"))).exists());

    // The next upload starts afresh.
    QVERIFY(m_service->clearFaults());
    // Without this, finishes.first() below would still be the failed end of the first upload.
    page.clear();
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid()), 3);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.finishes.first().code, QStringLiteral("0"));
    // The same file goes through on the second try, so the earlier failure has left nothing behind
    // in the runner that stops or spoils a later upload.
    QCOMPARE(uploadedfiles::storedMd5(*m_service, page.finishes.first().fileid), uploadedfiles::md5Of(path));
}

void tst_upload::failureSaysWhetherAnotherTryMendsIt_data()
{
    // The cause is a keyword that the test matches by its beginning, its end or as a whole to
    // choose the fault, so a new row's wording decides which branch it takes.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("gaveUp");
    QTest::addColumn<QString>("message"); // %1: the working folder

    // The network: a later try of the same file may pass. Only a piece that
    // failed every try is a give-up.
    QTest::newRow("every piece dropped") << "pieces dropped" << int(UploadEnd::TransferFailed) << true
                                         << "请检查网络是否断开";
    QTest::newRow("the join's reply lost") << "join dropped" << int(UploadEnd::TransferFailed) << false
                                           << "请检查网络是否断开";
    // This machine: every try fails alike until the user mends what it names.
    QTest::newRow("piece folder cannot be written")
        << "piece folder" << int(UploadEnd::LocalFailure) << false << "无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。";
    QTest::newRow("piece gone before it is sent") << "piece gone" << int(UploadEnd::LocalFailure) << false
                                                  << "分片文件读取失败，上传已停止：%1/tmpPiece/0/game.apk（文件不存在）";
    QTest::newRow("no account key") << "no key" << int(UploadEnd::LocalFailure) << false
                                    << "请求加密失败：尚未取得账户公钥，请重新登录。";
    // The file stops being readable while it goes up: wherever the upload
    // reads it next (to cut a piece, for its digest, at the join), no change
    // of the file and no drop, but this machine's, with the reason.
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("file unreadable before its first piece is cut")
        << "file unreadable before cut" << int(UploadEnd::LocalFailure) << false << unreadable;
    // A checked file no longer has its check's stamp then, and is not read
    // at all: still no change of its bytes.
    QTest::newRow("checked file unreadable before the runner reads it")
        << "checked file unreadable before cut" << int(UploadEnd::LocalFailure) << false << unreadable;
    QTest::newRow("file unreadable while its pieces go up")
        << "file unreadable while pieces go" << int(UploadEnd::LocalFailure) << false << unreadable;
    QTest::newRow("file unreadable before the join")
        << "file unreadable before join" << int(UploadEnd::LocalFailure) << false << unreadable;
    // A file that is gone is no longer the one chosen.
    QTest::newRow("file deleted before the join")
        << "file deleted before join" << int(UploadEnd::FileRefused) << false
        << "文件在上传过程中已被改动，上传已停止，请重新选择文件后再上传：%1/in/game.apk";
    // The upload's workers ended without its outcome: no give-up, and
    // another try may pass.
    QTest::newRow("ended without its outcome") << "no outcome" << int(UploadEnd::TransferFailed) << false
                                               << "上传未完成，请重新上传。";
}

void tst_upload::failureSaysWhetherAnotherTryMendsIt()
{
    QFETCH(QString, cause);
    QFETCH(int, kind);
    QFETCH(bool, gaveUp);
    QFETCH(QString, message);
    // With no retries the first failed post is already the last one, so the row with dropped
    // pieces gives up at once.
    setPieceRetries(0);
    // Before the runner's threads: they read the file as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    // A file of its own: the service keeps the pieces of other rows' uploads.
    // Six pieces: one more than go at once, so the last is read when the
    // file has stopped being readable.
    const QString path = m_work->filePath(QStringLiteral("in/game.apk"));
    const int pieces = cause == "file unreadable while pieces go" ? kConsumerCount + 1 : 1;
    // The size comes to five bytes less than the given number of full pieces: kPiece - 5 for one
    // piece, 6 * kPiece - 5 for six. The row's name is hashed into the content, so no two rows
    // upload the same file.
    QVERIFY(uploadedfiles::writePatternFile(path, (pieces - 1) * kPiece + kPiece - 5,
                                            qHash(QByteArray(QTest::currentDataTag()))));
    // At most one of these is set per row and the rest stay null, which the checks below rely on.
    // They are declared before the page, so the chosen one outlives it.
    std::unique_ptr<LocalUploadFault> local;
    std::unique_ptr<RunnerFileChange> change;
    std::unique_ptr<HeldRequest> join;
    std::unique_ptr<UploadWithoutOutcome> unfinished;
    // The order of the branches matters: "file unreadable before cut" fits both the test for its
    // ending and the later one for its beginning, and must take the first. The other two causes
    // that begin with "file unreadable" share one fault and differ in the number of pieces.
    if (cause == "pieces dropped")
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"), QJsonObject {{"drop", true}}));
    else if (cause == "join dropped")
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunksMerge"), QJsonObject {{"drop", true}}));
    else if (cause.endsWith("file unreadable before cut"))
        change = std::make_unique<RunnerFileChange>(path, RunnerFileChange::Unreadable);
    else if (cause.startsWith("file unreadable"))
        local = std::make_unique<LocalUploadFault>(QStringLiteral("file unreadable"), *m_service, path);
    else if (cause == "file deleted before join") {
        // The file is deleted when the piece's post arrives at the service. By then the piece has
        // been cut into its own file, so the post can still finish, and the loss shows only at the
        // join.
        join = std::make_unique<HeldRequest>(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"), 1);
        QVERIFY(join->isSet());
        join->whenArrived([path] { QFile::remove(path); });
    } else if (cause == "no outcome")
        unfinished = std::make_unique<UploadWithoutOutcome>();
    else
        local = std::make_unique<LocalUploadFault>(cause, *m_service, path);
    QVERIFY(!local || local->isSet());
    const auto readableAgain = qScopeGuard([path] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });

    UploadPageStub page(chid());
    // Only the cause beginning with "checked" hands start a stamp of the file; the other rows pass
    // a default one.
    const FileStamp checked = cause.startsWith("checked") ? FileStamp::of(path) : FileStamp();
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, url(), chid(), 0, checked), pieces);
    QVERIFY(page.waitForFinish());
    QTRY_VERIFY(!upload::isRunning());
    QCOMPARE(page.finishes.size(), 1);
    const UploadPageStub::Finish finish = page.finishes.first();
    QCOMPARE(finish.kind, kind);
    QCOMPARE(finish.gaveUp, gaveUp);
    // %1 stands for the working folder here, not for the file's path as in the earlier table, and
    // a message without it stays as it is.
    QCOMPARE(finish.message, message.arg(m_work->path()));
    // Causes beginning with "file unreadable" are left out because pieces may already have gone
    // up, as in the row with six. For the other local failures nothing may have been posted.
    if (kind == int(UploadEnd::LocalFailure) && !cause.startsWith("file unreadable"))
        QVERIFY(journal(QStringLiteral("piece")).isEmpty());
    // Nothing is joined of a file that is not read to its end.
    if (kind != int(UploadEnd::TransferFailed))
        QVERIFY(journal(QStringLiteral("chunksMerge")).isEmpty());
    // The count shows that the change took place exactly once, so the outcome checked above really
    // comes from it.
    if (change)
        QCOMPARE(change->count(), 1);
    if (unfinished)
        QCOMPARE(unfinished->count(), 1);
}

// A QCoreApplication is enough here, as the page is a stub and no widgets are shown, so this test
// needs no display.
QTEST_GUILESS_MAIN(tst_upload)
#include "tst_upload.moc"
