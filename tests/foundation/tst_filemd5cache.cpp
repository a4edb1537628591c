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
    QTest::addColumn<int>("sizeDelta");
    QTest::addColumn<int>("secondsDelta");
    QTest::addColumn<bool>("kept");

    QTest::newRow("as read") << "0123456789abcdef0123456789ABCDEF" << 0 << 0 << true;
    QTest::newRow("other size") << "0123456789abcdef0123456789abcdef" << 1 << 0 << false;
    QTest::newRow("other time") << "0123456789abcdef0123456789abcdef" << 0 << -5 << false;
    QTest::newRow("not a digest") << "not-a-digest" << 0 << 0 << false;
    QTest::newRow("empty") << "" << 0 << 0 << false;
}

void tst_filemd5cache::remembersOnlyTheFileAsRead()
{
    QFETCH(QString, digest);
    QFETCH(int, sizeDelta);
    QFETCH(int, secondsDelta);
    QFETCH(bool, kept);
    TempWorkDir work;
    QVERIFY(work.writeFile(QStringLiteral("a.apk"), QByteArray(1000, 'a')));
    const QString path = work.filePath(QStringLiteral("a.apk"));
    const QFileInfo info(path);
    FileMd5Cache::instance().remember(path, info.size() + sizeDelta, info.lastModified().addSecs(secondsDelta), digest);
    QCOMPARE(FileMd5Cache::instance().cached(path), kept ? digest.toLower() : QString());
    // A change after the reading drops it.
    if (kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("b");
        file.close();
        QVERIFY(FileMd5Cache::instance().cached(path).isEmpty());
        QCOMPARE(FileMd5Cache::instance().md5(path), uploadedfiles::md5Of(path));
    }
}

void tst_filemd5cache::forgetReadsAgain()
{
    TempWorkDir work;
    QVERIFY(work.writeFile(QStringLiteral("b.apk"), QByteArray(4096, 'b')));
    const QString path = work.filePath(QStringLiteral("b.apk"));
    const QFileInfo info(path);
    FileMd5Cache::instance().remember(path, info.size(), info.lastModified(), QString(32, QLatin1Char('0')));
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
    QVERIFY(uploadedfiles::writePatternFile(path, 12 * 1024 * 1024 + 17, 3));
    const QFileInfo info(path);
    FileMd5Cache::instance().remember(path, info.size(), info.lastModified(), uploadedfiles::md5Of(path));

    const QString chid = QString::number(service.demoAccount().id);
    UploadPageStub page(chid);
    page.start(path, QStringLiteral("3"), 3, service.url(QStringLiteral("uploadfile.php")), chid);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.finishes.size(), 1);
    const QString fileid = page.finishes.first().fileid;
    QVERIFY(!fileid.isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(service, fileid), uploadedfiles::md5Of(path));
}

QTEST_MAIN(tst_filemd5cache)
#include "tst_filemd5cache.moc"
