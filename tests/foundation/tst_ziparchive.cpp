// Reading archives: what the test of every entry tells of one that fails.

#include "foundation/check/ZipArchive.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QtTest>

class tst_ziparchive : public QObject
{
    Q_OBJECT

private slots:
    void damagedEntryIsNamedAsItIs_data();
    void damagedEntryIsNamedAsItIs();
    void entryThatCannotBeOpenedIsNamedAsItIs_data();
    void entryThatCannotBeOpenedIsNamedAsItIs();
};

void tst_ziparchive::damagedEntryIsNamedAsItIs_data()
{
    QTest::addColumn<QString>("entryName");
    QTest::newRow("plain") << "assets/big.bin";
    // What looks like a place for the error code is part of the name.
    QTest::newRow("a place for the code") << "assets/50%2off.bin";
    QTest::newRow("both places") << "assets/%2 and %1.bin";
}

// A stored entry whose bytes no longer match its CRC fails the test, named
// as the archive holds it.
void tst_ziparchive::damagedEntryIsNamedAsItIs()
{
    QFETCH(QString, entryName);
    TempWorkDir dir;
    const QByteArray marker = ZipFixtures::markerBytes(4096, 11);
    QVERIFY(ZipFixtures::writeZip(dir.filePath("sound.zip"), {{"AndroidManifest.xml", "manifest"}, {entryName, marker, true}}));
    QVERIFY(ZipFixtures::damagedCopy(dir.filePath("sound.zip"), dir.filePath("damaged.zip"), marker));
    QVERIFY(ZipArchive::testEntries(dir.filePath("sound.zip")));
    QString problem;
    QVERIFY(!ZipArchive::testEntries(dir.filePath("damaged.zip"), &problem));
    QCOMPARE(problem, QStringLiteral("entry ") + entryName + QStringLiteral(" is damaged (error -105)"));
}

void tst_ziparchive::entryThatCannotBeOpenedIsNamedAsItIs_data()
{
    damagedEntryIsNamedAsItIs_data();
}

// An entry the central directory lists but whose own header is gone fails
// the test, named as the archive holds it.
void tst_ziparchive::entryThatCannotBeOpenedIsNamedAsItIs()
{
    QFETCH(QString, entryName);
    TempWorkDir dir;
    QVERIFY(ZipFixtures::writeZip(dir.filePath("sound.zip"), {{"AndroidManifest.xml", "manifest"}, {entryName, "bytes"}}));
    QVERIFY(ZipFixtures::spoiledHeaderCopy(dir.filePath("sound.zip"), dir.filePath("spoiled.zip"), entryName,
                                           ZipFixtures::Header::Local));
    QString problem;
    QVERIFY(!ZipArchive::testEntries(dir.filePath("spoiled.zip"), &problem));
    QCOMPARE(problem, QStringLiteral("cannot open entry ") + entryName + QStringLiteral(" (error -103)"));
}

QTEST_GUILESS_MAIN(tst_ziparchive)
#include "tst_ziparchive.moc"
