// Unpacking archives below one folder and nowhere else.

#include "foundation/check/ZipExtractor.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

// Checks that unpacking keeps every entry below the target folder and that failures are reported
// with the exact names involved. entryNames tests the path rule alone, while the other tests build
// real archives in a temporary folder and run extractAll on them. For refused archives they look
// at the disk as well as the return value, since a refusal must leave nothing behind. The tests
// share no state: each makes its own TempWorkDir, so they can run in any order.
class tst_zipextractor : public QObject
{
    Q_OBJECT

private slots:
    void entryNames_data();
    void entryNames();
    void unpacksTreeWithPermissions();
    void escapingArchiveWritesNothing_data();
    void escapingArchiveWritesNothing();
    void unreadableArchiveIsReported();
    void problemNamesWhatItFoundAsItIs_data();
    void problemNamesWhatItFoundAsItIs();
};

void tst_zipextractor::entryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative"); // empty: refused

    QTest::newRow("plain") << "toolupdate/CheckApk/py_script" << "toolupdate/CheckApk/py_script";
    // The trailing slash survives, and with it the mark that tells a folder entry from a file.
    QTest::newRow("folder") << "toolupdate/Merger/" << "toolupdate/Merger/";
    // Backslashes count as separators and come out as slashes. The rows below repeat the climbing
    // and absolute cases with them, because a check for slashes alone would let those through.
    QTest::newRow("backslashes") << "toolupdate\\Sign\\Sign.exe" << "toolupdate/Sign/Sign.exe";
    QTest::newRow("dot segments kept inside") << "toolupdate/./a" << "toolupdate/./a";
    QTest::newRow("dots in a name") << "toolupdate/a..b" << "toolupdate/a..b";
    // The first parent step only cancels toolupdate, the second leaves the target. In "a..b"
    // above, the dots are part of a name and do not climb.
    QTest::newRow("climbs out") << "toolupdate/../../x" << "";
    QTest::newRow("climbs out with backslashes") << "toolupdate\\..\\..\\x" << "";
    QTest::newRow("only a parent") << ".." << "";
    QTest::newRow("absolute") << "/etc/x" << "";
    QTest::newRow("absolute with backslash") << "\\etc\\x" << "";
    QTest::newRow("drive") << "C:/Windows/x" << "";
    // On Windows a drive letter without a slash still leads away from the target, to the current
    // folder of that drive.
    QTest::newRow("drive without slash") << "c:x" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_zipextractor::entryNames()
{
    QFETCH(QString, name);
    QFETCH(QString, relative);
    QCOMPARE(ZipExtractor::safeRelativePath(name), relative);
}

void tst_zipextractor::unpacksTreeWithPermissions()
{
    TempWorkDir dir;
    const QString archive = dir.filePath("a.zip");
    QVERIFY(ZipFixtures::writeZip(archive, {{"top/dir/tool", "#!/bin/sh\necho hi\n"},
                                            {"top/readme.txt", "text"},
                                            {"top/empty/", ""}}));
    QString problem;
    // Neither out nor out/deeper is created here, so the extractor has to make the whole chain of
    // folders.
    QVERIFY2(ZipExtractor::extractAll(archive, dir.filePath("out/deeper"), &problem), qPrintable(problem));
    QFile tool(dir.filePath("out/deeper/top/dir/tool"));
    QVERIFY(tool.open(QIODevice::ReadOnly));
    QCOMPARE(tool.readAll(), QByteArray("#!/bin/sh\necho hi\n"));
    QVERIFY(QFileInfo(dir.filePath("out/deeper/top/empty")).isDir());
    // Without the owner's write permission, an unpacked file could not be changed in place later.
    QVERIFY(QFileInfo(dir.filePath("out/deeper/top/readme.txt")).permissions().testFlag(QFile::WriteOwner));
}

void tst_zipextractor::escapingArchiveWritesNothing_data()
{
    QTest::addColumn<QString>("badName");
    QTest::newRow("parent folders") << "top/../../escaped.txt";
    QTest::newRow("backslash parents") << "top\\..\\..\\escaped.txt";
    // "{dir}": the test's own folder, outside the target.
    QTest::newRow("absolute") << "{dir}/escaped.txt";
}

// One bad entry refuses the archive before the first byte is written, even
// when it comes last.
void tst_zipextractor::escapingArchiveWritesNothing()
{
    QFETCH(QString, badName);
    TempWorkDir dir;
    // The rows are built before the temporary folder exists, so its path is filled in here. Rows
    // without the placeholder stay as they are.
    badName.replace(QStringLiteral("{dir}"), dir.path());
    const QString archive = dir.filePath("a.zip");
    QVERIFY(ZipFixtures::writeZip(archive, {{"top/good.txt", "good"}, {badName, "bad"}}));

    QString problem;
    QVERIFY(!ZipExtractor::extractAll(archive, dir.filePath("out/inner"), &problem));
    // The refused entry is named in the archive's own spelling, backslashes included.
    QVERIFY(problem.contains(badName));
    QVERIFY(!QFile::exists(dir.filePath("out/inner/top/good.txt")));
    // Where an escape would land: the absolute name here, and the climbing ones in out, since
    // out/inner/top/../../escaped.txt comes to out/escaped.txt. The target is two levels deep so
    // that both places lie inside the temporary folder.
    QVERIFY(!QFile::exists(dir.filePath("escaped.txt")));
    QVERIFY(!QFile::exists(dir.filePath("out/escaped.txt")));
}

void tst_zipextractor::unreadableArchiveIsReported()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile("broken.zip", "this is not a zip archive"));
    QString problem;
    QVERIFY(!ZipExtractor::extractAll(dir.filePath("broken.zip"), dir.filePath("out"), &problem));
    QVERIFY(!problem.isEmpty());
    // Above, the file exists but is no archive; here there is no file at all.
    QVERIFY(!ZipExtractor::extractAll(dir.filePath("missing.zip"), dir.filePath("out"), &problem));
}

void tst_zipextractor::problemNamesWhatItFoundAsItIs_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("entryName"); // the entry spoiled; empty: the file is no archive
    QTest::addColumn<int>("spoiled");       // how: -1 a stored entry that fails its CRC, else a ZipFixtures::Header
    QTest::addColumn<QString>("problem");   // {archive}: the archive's path
    // A name may hold what looks like a place for the error code.
    const int crc = -1;
    // The column holds plain ints, so the enum values are cast here and cast back in the test. The
    // CRC case is told apart by being negative.
    const int local = int(ZipFixtures::Header::Local);
    const int central = int(ZipFixtures::Header::Central);
    QTest::newRow("no archive") << "50%2off %1.zip" << "" << crc << "无法打开压缩包 {archive}（错误 -1000）";
    QTest::newRow("damaged entry") << "a.zip" << "top/50%2off %1.txt" << crc
                                   << "条目 top/50%2off %1.txt 已损坏（错误 -105）";
    QTest::newRow("entry that cannot be opened") << "a.zip" << "top/50%2off %1.txt" << local
                                                 << "无法打开条目 top/50%2off %1.txt（错误 -103）";
    QTest::newRow("directory that cannot be read") << "50%2off %1.zip" << "top/a.txt" << central
                                                   << "无法读取压缩包 {archive} 的目录（错误 -103）";
}

void tst_zipextractor::problemNamesWhatItFoundAsItIs()
{
    QFETCH(QString, archiveName);
    QFETCH(QString, entryName);
    QFETCH(int, spoiled);
    QFETCH(QString, problem);
    TempWorkDir dir;
    const QString archive = dir.filePath(archiveName);
    // An empty entry name selects the row whose archive is just a text file. Otherwise a sound
    // archive is written first and a spoiled copy of it goes to the path under test.
    if (entryName.isEmpty()) {
        QVERIFY(dir.writeFile(archiveName, "this is not a zip archive"));
    } else {
        const QByteArray marker = ZipFixtures::markerBytes(4096, 7);
        // The entry is stored, not compressed, so the marker's bytes stand in the archive
        // unchanged and damagedCopy can find them.
        QVERIFY(ZipFixtures::writeZip(dir.filePath("sound.zip"), {{entryName, marker, true}}));
        QVERIFY(spoiled < 0 ? ZipFixtures::damagedCopy(dir.filePath("sound.zip"), archive, marker)
                            : ZipFixtures::spoiledHeaderCopy(dir.filePath("sound.zip"), archive, entryName,
                                                             ZipFixtures::Header(spoiled)));
    }
    QString told;
    QVERIFY(!ZipExtractor::extractAll(archive, dir.filePath("out"), &told));
    // The whole message is compared, so a name altered by filling in the error code would fail.
    // The archive's path is known only now, hence the placeholder.
    QCOMPARE(told, problem.replace(QStringLiteral("{archive}"), archive));
}

QTEST_GUILESS_MAIN(tst_zipextractor)
#include "tst_zipextractor.moc"
