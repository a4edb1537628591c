// A digest handed to the file-digest cache by another reader of the whole
// file (the package probe): kept only for the file as it was read, and an
// upload that starts with it known joins to the source all the same.

#include "foundation/LoginValues.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "support/DevService.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Checks when the cache accepts a digest it did not compute, when it drops one, and that an upload
// can build on it. remember() takes a path, the stamp of the file as it was read and the digest;
// cached() then tells what is known, and md5() falls back to reading the file. The cache is one
// shared instance, so init() empties it before every test and data row.
class tst_filemd5cache : public QObject
{
    Q_OBJECT

private slots:
    void init() { FileMd5Cache::instance().clear(); }
    void remembersOnlyTheFileAsRead_data();
    void remembersOnlyTheFileAsRead();
    void forgetReadsAgain();
    void uploadWithAKnownDigest();
};

void tst_filemd5cache::remembersOnlyTheFileAsRead_data()
{
    QTest::addColumn<QString>("digest");
    // What happens to the file between the reading and the digest's arrival.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");

    // The digest is invented, so getting it back proves that it was remembered and not computed.
    // Its mixed case shows that the cache hands digests out in lower case.
    QTest::newRow("as read") << "0123456789abcdef0123456789ABCDEF" << "" << true;
    QTest::newRow("other size") << "0123456789abcdef0123456789abcdef" << "grown" << false;
    QTest::newRow("other time") << "0123456789abcdef0123456789abcdef" << "touched" << false;
    QTest::newRow("same size and time, other bytes") << "0123456789abcdef0123456789abcdef" << "rewritten" << false;
    QTest::newRow("replaced by another file") << "0123456789abcdef0123456789abcdef" << "replaced" << false;
    // Here and in the next row the file is unchanged, so the refusal rests on the digest's form
    // alone.
    QTest::newRow("not a digest") << "not-a-digest" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void tst_filemd5cache::remembersOnlyTheFileAsRead()
{
    QFETCH(QString, digest);
    QFETCH(QString, change);
    QFETCH(bool, kept);
    TempWorkDir work;
    QVERIFY(work.writeFile(QStringLiteral("a.apk"), QByteArray(1000, 'a')));
    const QString path = work.filePath(QStringLiteral("a.apk"));
    const QDateTime modified = QFileInfo(path).lastModified();
    // Taken before the change below, as a reader would take it before reading; remember() later
    // gets this old stamp together with the changed file.
    const FileStamp read = FileStamp::of(path);
    QVERIFY(read.isValid());
    if (change == QLatin1String("grown")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("b"), qint64(1));
    } else if (change == QLatin1String("touched")) {
        QFile file(path);
        // ReadWrite does not truncate. The size and bytes stay as they were, and the time alone
        // moves, by five seconds.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addSecs(-5), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("rewritten")) {
        // The modification time put back as it was: the stamp still tells.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(QByteArray(1000, 'z')), qint64(1000));
        // Closing flushes the written bytes first. Flushed after the time was set back, they would
        // move it again and the case would no longer have equal times.
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("replaced")) {
        // The new file matches the old one in size, bytes and, after the next step, modification
        // time, so the stamp has to recognise that it is another file.
        QVERIFY(work.writeFile(QStringLiteral("other.apk"), QByteArray(1000, 'a')));
        const QString other = work.filePath(QStringLiteral("other.apk"));
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        // QFile::rename() does not overwrite an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    }
    FileMd5Cache::instance().remember(path, read, digest);
    QCOMPARE(FileMd5Cache::instance().cached(path), kept ? digest.toLower() : QString());
    // A change after the reading drops it.
    if (kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("b");
        file.close();
        QVERIFY(FileMd5Cache::instance().cached(path).isEmpty());
        // The file has grown from 1000 to 1001 bytes. md5() must read it anew and give the real
        // digest, not the one remembered.
        QCOMPARE(FileMd5Cache::instance().md5(path), uploadedfiles::md5Of(path));
    }
}

void tst_filemd5cache::forgetReadsAgain()
{
    TempWorkDir work;
    QVERIFY(work.writeFile(QStringLiteral("b.apk"), QByteArray(4096, 'b')));
    const QString path = work.filePath(QStringLiteral("b.apk"));
    FileMd5Cache::instance().remember(path, FileStamp::of(path), QString(32, QLatin1Char('0')));
    // The remembered value comes back although it is not the digest of the content, which shows
    // that md5() did not read the file.
    QCOMPARE(FileMd5Cache::instance().md5(path), QString(32, QLatin1Char('0')));
    FileMd5Cache::instance().forget(path);
    QVERIFY(FileMd5Cache::instance().cached(path).isEmpty());
    QCOMPARE(FileMd5Cache::instance().md5(path), uploadedfiles::md5Of(path));
}

// The runner takes the known digest and the producer the pieces' digests:
// the joined file is the source.
void tst_filemd5cache::uploadWithAKnownDigest()
{
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    TempWorkDir work;
    QVERIFY(signInForTest(service, {}));
    const QString path = work.filePath(QStringLiteral("c.apk"));
    // 12 * 1048576 + 17 = 12582929 bytes, an odd length that does not divide evenly into pieces of
    // whole kilobytes.
    QVERIFY(uploadedfiles::writePatternFile(path, 12 * 1024 * 1024 + 17, 3));
    // Unlike in the tests above, this is the file's true digest, since the upload relies on it.
    FileMd5Cache::instance().remember(path, FileStamp::of(path), uploadedfiles::md5Of(path));

    const QString chid = QString::number(service.demoAccount().id);
    UploadPageStub page(chid);
    page.start(path, QStringLiteral("3"), 3, service.url(QStringLiteral("uploadfile.php")), chid);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.finishes.size(), 1);
    const QString fileid = page.finishes.first().fileid;
    QVERIFY(!fileid.isEmpty());
    // Compares what the service stored with the local file, so a piece lost or joined in the wrong
    // place would show even though the upload reported a file id.
    QCOMPARE(uploadedfiles::storedMd5(service, fileid), uploadedfiles::md5Of(path));
}

QTEST_MAIN(tst_filemd5cache)
#include "tst_filemd5cache.moc"
