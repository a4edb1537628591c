/*
 * Checks the functions that judge a package file: whether it is signed, which libraries or Chinese
 * names it holds, its digests, its soundness and the facts a helper script reports about it.
 * Simple archives come from zipWith, real APKs from ApkFixtureBuilder, and the answers of the
 * helper from small shell scripts installed in its place. Most files go into the shared m_dir,
 * where rows write the same names over again; the scripted getApkInfo tests use a directory of
 * their own for each row.
 */
#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/PackageProbes.h"
#include "foundation/check/ZipArchive.h"
#include "support/ApkFixtureBuilder.h"
#include "support/HelperToolFixture.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimer>
#include <QtTest>

class tst_packageprobes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void isApkSigned_data();
    void isApkSigned();
    void hasCarrierPayLibs_data();
    void hasCarrierPayLibs();
    void getFileTailMd5_data();
    void getFileTailMd5();
    void findChineseZipEntries();
    void getFileMd5Threaded();

    void checkZipFile_data();
    void checkZipFile();
    void getApkInfoOfARealApk();
    void getApkInfoReadsWhatTheProbeLeavesOutAsEmpty_data();
    void getApkInfoReadsWhatTheProbeLeavesOutAsEmpty();
    void getApkInfoFailsWithoutAnAnswer_data();
    void getApkInfoFailsWithoutAnAnswer();

private:
    QString zipWith(const QString& name, const QStringList& entries);

    TempWorkDir m_dir;
};

void tst_packageprobes::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Each entry holds its own name as content. A failure to write is only logged, because QVERIFY
// returns without a value and cannot be used in a function that returns a string.
QString tst_packageprobes::zipWith(const QString& name, const QStringList& entries)
{
    QList<ZipFixtureEntry> list;
    for (const QString& entry : entries)
        list.append({entry, entry.toUtf8()});
    const QString path = m_dir.filePath(name);
    QString error;
    if (!ZipFixtures::writeZip(path, list, &error))
        qWarning() << error;
    return path;
}

void tst_packageprobes::isApkSigned_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("isSigned");

    QTest::newRow("all three") << QStringList {"META-INF/MANIFEST.MF", "META-INF/CERT.SF", "META-INF/CERT.RSA",
                                               "classes.dex"}
                               << true;
    // One entry is enough: the manifest alone counts as signed, and so does CERT.RSA alone in the
    // next row.
    QTest::newRow("manifest only") << QStringList {"META-INF/MANIFEST.MF"} << true;
    QTest::newRow("certificate only") << QStringList {"classes.dex", "META-INF/CERT.RSA"} << true;
    // The name is matched with its case, so cert.rsa does not count.
    QTest::newRow("lower-case certificate") << QStringList {"META-INF/cert.rsa", "classes.dex"} << false;
    // A signer name other than CERT does not count by itself, and this row has no MANIFEST.MF that
    // would make it signed.
    QTest::newRow("other signer name") << QStringList {"META-INF/ANDROID.SF", "META-INF/ANDROID.RSA"} << false;
    QTest::newRow("none") << QStringList {"AndroidManifest.xml", "classes.dex"} << false;
}

void tst_packageprobes::isApkSigned()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, isSigned);
    // The leading :: selects the probe; the plain name would mean this test slot. The same holds
    // for the other probes that share a slot's name.
    QCOMPARE(::isApkSigned(zipWith(QStringLiteral("signed.zip"), entries)), isSigned);
}

void tst_packageprobes::hasCarrierPayLibs_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("carrier");

    // Three libraries in two ABI folders make six paths, and each one alone must be enough.
    for (const char* lib : {"lib/armeabi/libmegjb.so", "lib/armeabi-v7a/libmegjb.so", "lib/armeabi/libcasdkjni.so",
                            "lib/armeabi/libidentifyapp.so", "lib/armeabi-v7a/libcasdkjni.so",
                            "lib/armeabi-v7a/libidentifyapp.so"})
        QTest::newRow(lib) << QStringList {"classes.dex", QString::fromLatin1(lib)} << true;
    // Both file names are on the list above but lie in other folders, so the folder has to match
    // as well as the name.
    QTest::newRow("other ABI") << QStringList {"lib/arm64-v8a/libidentifyapp.so", "lib/x86/libmegjb.so"} << false;
    QTest::newRow("other library") << QStringList {"lib/armeabi-v7a/libgame.so"} << false;
}

void tst_packageprobes::hasCarrierPayLibs()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, carrier);
    QCOMPARE(::hasCarrierPayLibs(zipWith(QStringLiteral("carrier.zip"), entries)), carrier);
}

void tst_packageprobes::getFileTailMd5_data()
{
    // Files of uploadedfiles::writePatternFile(path, size, 7). The digests
    // were made apart from the console: the same xorshift32 words written by
    // a script, then `tail -c 65558 file | md5sum`.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("digest");
    // The MD5 of no bytes at all. An empty file thus has a digest, whereas a missing file gives an
    // empty string.
    QTest::newRow("empty") << 0 << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("short") << 100 << "75ecff1a4fdaa466c7f23c2c2522bdb3";
    QTest::newRow("one byte short of the tail") << 65557 << "2e875eeb4dfc3853af895ce76d39fb69";
    QTest::newRow("exactly the tail: the whole file") << 65558 << "b074ed1863585db7f37452162e39ea96";
    // 65559 - 65558 = 1, so the tail starts at offset 1 and its digest differs from that of the
    // whole file. The rows on either side of 65558 catch a start that is off by one.
    QTest::newRow("one byte longer: all but the first") << 65559 << "57df6949e33bb967361534f85f099f7c";
    QTest::newRow("long") << 300000 << "02ab51a07f5a7e3c233ecbd1dbbc32d5";
}

void tst_packageprobes::getFileTailMd5()
{
    QFETCH(int, size);
    QFETCH(QString, digest);
    const QString path = m_dir.filePath(QStringLiteral("tail.bin"));
    // The seed 7 is part of the expected digests; another seed would need a new set of them.
    QVERIFY(uploadedfiles::writePatternFile(path, size, 7));
    // Checked first, so that a fixture of the wrong length is not mistaken for a wrong digest.
    QCOMPARE(QFileInfo(path).size(), qint64(size));
    QCOMPARE(::getFileTailMd5(path), digest);
    // Up to the tail's length the whole file is the tail.
    QCOMPARE(::getFileTailMd5(path) == uploadedfiles::md5Of(path), size <= 65558);
    QCOMPARE(::getFileTailMd5(m_dir.filePath(QStringLiteral("missing.bin"))), QString());
}

void tst_packageprobes::findChineseZipEntries()
{
    QVERIFY(::findChineseZipEntries({}).isEmpty());

    // The full-width Latin letters of the last entry are not ASCII but not Chinese either, and
    // they must not be reported.
    const QString first = zipWith(QStringLiteral("first.zip"),
                                  {"assets/关卡一.png", "assets/level2.png", "res/raw/说明.txt", "ｆｕｌｌｗｉｄｔｈ.txt"});
    const QString second = zipWith(QStringLiteral("second.zip"), {"assets/图标.png"});
    const QString plain = zipWith(QStringLiteral("plain.zip"), {"assets/level2.png"});
    const QString missing = m_dir.filePath(QStringLiteral("nothing.zip"));

    // One pair comes back for each archive, in the order given. An archive that does not exist
    // keeps its place with an empty text, just like one without Chinese names.
    const auto found = ::findChineseZipEntries({first, second, plain, missing});
    QCOMPARE(found.size(), 4);
    // The names are joined into one text, each between two tabs and followed by a line break, in
    // archive order; assets/level2.png is passed over.
    QCOMPARE(found.at(0), qMakePair(first, QStringLiteral("\tassets/关卡一.png\t\n\tres/raw/说明.txt\t\n")));
    QCOMPARE(found.at(1), qMakePair(second, QStringLiteral("\tassets/图标.png\t\n")));
    QCOMPARE(found.at(2), qMakePair(plain, QString()));
    QCOMPARE(found.at(3), qMakePair(missing, QString()));
}

void tst_packageprobes::getFileMd5Threaded()
{
    const QByteArray bytes = ZipFixtures::markerBytes(8 * 1024 * 1024, 42);
    QVERIFY(m_dir.writeFile(QStringLiteral("big.bin"), bytes));
    const QString path = m_dir.filePath(QStringLiteral("big.bin"));

    // The calling thread keeps handling its events while the digest is computed.
    bool eventHandled = false;
    // A zero timer fires on the next pass through an event loop. This slot does not return to the
    // loop before the check, so the flag turns true only if events are handled during the digest
    // call.
    QTimer::singleShot(0, this, [&eventHandled] { eventHandled = true; });
    quint32 block = kFileMd5BlockSize;
    QCOMPARE(::getFileMd5Threaded(path), getFileMd5(path, block));
    QVERIFY(eventHandled);

    QCOMPARE(::getFileMd5Threaded(m_dir.filePath(QStringLiteral("missing.bin"))), QString());
}

// Each row names one of five files. The test builds the first four every time and then checks the
// one named; missing.apk is never made.
void tst_packageprobes::checkZipFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("sound");
    QTest::newRow("sound APK") << "sound.apk" << true;
    QTest::newRow("entry damaged") << "damaged.apk" << false;
    QTest::newRow("cut short") << "truncated.apk" << false;
    QTest::newRow("not an archive") << "text.apk" << false;
    QTest::newRow("missing file") << "missing.apk" << false;
}

void tst_packageprobes::checkZipFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, sound);
    // A failure and not a skip, so a machine without the tools cannot pass as having checked real
    // packages.
    if (!ApkFixtureBuilder::toolsAvailable())
        QFAIL("aapt and android-framework-res are needed (scripts/install-deps)");
    QVERIFY(HelperToolFixture::installStandIns(m_dir.path()));

    // The same bytes go into assets/blob.bin and to damagedCopy below, so both must use this one
    // array. The damaged and truncated files are copies of sound.apk and need it to be built
    // first.
    const QByteArray marker = ZipFixtures::markerBytes(4096, 99);
    QString error;
    QVERIFY2(ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc")
                 .addEntry("assets/blob.bin", marker, true)
                 .build(m_dir.filePath("sound.apk"), &error),
             qPrintable(error));
    QVERIFY(ZipFixtures::damagedCopy(m_dir.filePath("sound.apk"), m_dir.filePath("damaged.apk"), marker));
    QVERIFY(ZipFixtures::truncatedCopy(m_dir.filePath("sound.apk"), m_dir.filePath("truncated.apk"), 2000));
    // Starts with "PK", the first two bytes of a zip signature, with no archive behind them, so
    // looking at those two letters alone would not be enough.
    QVERIFY(m_dir.writeFile("text.apk", "PK not really"));

    QCOMPARE(::checkZipFile(m_dir.filePath(fileName)), sound);
}

void tst_packageprobes::getApkInfoOfARealApk()
{
    if (!ApkFixtureBuilder::toolsAvailable())
        QFAIL("aapt and android-framework-res are needed (scripts/install-deps)");
    QVERIFY(HelperToolFixture::installStandIns(m_dir.path()));
    const QString path = m_dir.filePath(QStringLiteral("info.apk"));
    QString error;
    QVERIFY2(ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc")
                 .setPackage("com.movane.game")
                 .setVersion(37, "3.7.0")
                 .setMetaData("movane_vercode", "5")
                 .build(path, &error),
             qPrintable(error));

    QString md5, meta, pkg, obbMd5, verName, appName, sdkFlag, isBig, secid, movaneVercode;
    // Starting at -1 makes a number that is never filled in stand out, since the rows that leave a
    // number out expect 0.
    int chid = -1, verCode = -1;
    QVERIFY(getApkInfo(path, md5, meta, pkg, chid, verCode, obbMd5, verName, appName, sdkFlag, isBig, secid,
                       movaneVercode));
    quint32 block = kFileMd5BlockSize;
    QCOMPARE(md5, getFileMd5(path, block));
    // The three arguments of movaneApk come back as chid (1234), meta (store01) and secid
    // (sec-abc). Package, version and movane_vercode come from the setters above.
    QCOMPARE(meta, QStringLiteral("store01"));
    QCOMPARE(pkg, QStringLiteral("com.movane.game"));
    QCOMPARE(chid, 1234);
    QCOMPARE(verCode, 37);
    QCOMPARE(obbMd5, QString());
    QCOMPARE(verName, QStringLiteral("3.7.0"));
    // No call in this test sets the application name; it comes with the package that movaneApk
    // prepares.
    QCOMPARE(appName, QStringLiteral("com.movane.sdk.MovaneApp"));
    QCOMPARE(sdkFlag, QStringLiteral("1"));
    QCOMPARE(isBig, QStringLiteral("0"));
    QCOMPARE(secid, QStringLiteral("sec-abc"));
    QCOMPARE(movaneVercode, QStringLiteral("5"));
}

void tst_packageprobes::getApkInfoReadsWhatTheProbeLeavesOutAsEmpty_data()
{
    // Shell commands that print the probe's whole answer, so a row controls both the output and
    // the exit code.
    QTest::addColumn<QByteArray>("script");
    // md5, meta, pkg, chid, verCode, obbMd5, verName, appName, sdkFlag, isBig, secid, movaneVercode
    QTest::addColumn<QStringList>("facts");

    // An object without a single fact is still a success: texts come back empty and both numbers
    // as 0, replacing the -1 they start with.
    QTest::newRow("empty answer") << QByteArray("echo '{}'\n")
                                  << QStringList {"", "", "", "0", "0", "", "", "", "", "", "", ""};
    QTest::newRow("the SDK's facts left out")
        << QByteArray("echo '{\"capkmd5\":\"0123\",\"capkpkg\":\"com.x\",\"capkver\":\"3\",\"capverName\":\"1.0\","
                      "\"csdkflag\":\"0\",\"cisbig\":\"0\"}'\n")
        << QStringList {"0123", "", "com.x", "0", "3", "", "1.0", "", "0", "0", "", ""};
    // An empty "error" counts as no error, and the exit code of 1 does not turn a readable answer
    // into a failure.
    QTest::newRow("empty error beside every fact, exit 1")
        << QByteArray("echo '{\"error\":\"\",\"capkmd5\":\"0123\",\"capkpkg\":\"com.x\",\"capkchid\":\"1234\","
                      "\"capkmeta\":\"store01\",\"cpmeta\":\"store01\",\"capkver\":\"3\",\"capverName\":\"1.0\","
                      "\"capanName\":\"com.x.App\",\"csdkflag\":\"1\",\"cisbig\":\"0\",\"cobb_md5\":\"\","
                      "\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"3\"}'\nexit 1\n")
        << QStringList {"0123", "store01", "com.x", "1234", "3", "", "1.0", "com.x.App", "1", "0", "sec-abc", "3"};
}

void tst_packageprobes::getApkInfoReadsWhatTheProbeLeavesOutAsEmpty()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, facts);
    // A new directory for each row, so no script of an earlier row can answer.
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, script));

    QString md5, meta, pkg, obbMd5, verName, appName, sdkFlag, isBig, secid, movaneVercode;
    int chid = -1, verCode = -1;
    // a.apk is never created; the installed script prints its answer without looking at the
    // package.
    QVERIFY(getApkInfo(dir.filePath("a.apk"), md5, meta, pkg, chid, verCode, obbMd5, verName, appName, sdkFlag,
                       isBig, secid, movaneVercode));
    // All twelve facts are compared as one list, in the order given above the "facts" column, with
    // the numbers as text. The extra parentheses keep the macro from splitting the braced list at
    // its commas.
    QCOMPARE((QStringList {md5, meta, pkg, QString::number(chid), QString::number(verCode), obbMd5, verName, appName,
                           sdkFlag, isBig, secid, movaneVercode}),
             facts);
}

void tst_packageprobes::getApkInfoFailsWithoutAnAnswer_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no probe installed

    QTest::newRow("no probe") << QByteArray();
    // Unlike the empty error text that getApkInfo accepts, one with words in it makes the call
    // fail.
    QTest::newRow("unreadable package") << QByteArray("echo '{\"error\":\"aapt failed\"}'; exit 1\n");
    QTest::newRow("not JSON") << QByteArray("echo 'Traceback (most recent call last):'\n");
    // Each line is valid JSON, but the output as a whole is not one document, so the chid in the
    // first object must not be taken.
    QTest::newRow("two objects") << QByteArray("echo '{\"capkchid\":\"1234\"}'; echo '{}'\n");
    // Facts beside an error are not the package's facts.
    QTest::newRow("error beside every fact") << QByteArray(
        "echo '{\"error\":\"manifest read in part\",\"capkmd5\":\"0123\",\"capkpkg\":\"com.x\",\"capkchid\":\"1234\","
        "\"capkmeta\":\"store01\",\"cpmeta\":\"store01\",\"capkver\":\"3\",\"capverName\":\"1.0\","
        "\"capanName\":\"com.x.App\",\"csdkflag\":\"1\",\"cisbig\":\"0\",\"cobb_md5\":\"\","
        "\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"3\"}'\nexit 1\n");
}

void tst_packageprobes::getApkInfoFailsWithoutAnAnswer()
{
    QFETCH(QByteArray, script);
    TempWorkDir dir;
    // The row without a script leaves the directory empty, so getApkInfo finds no probe to run and
    // has to report failure.
    if (!script.isEmpty())
        QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, script));

    QString md5, meta, pkg, obbMd5, verName, appName, sdkFlag, isBig, secid, movaneVercode;
    int chid = -1, verCode = -1;
    QVERIFY(!getApkInfo(dir.filePath("a.apk"), md5, meta, pkg, chid, verCode, obbMd5, verName, appName, sdkFlag,
                        isBig, secid, movaneVercode));
    // The last row's answer does carry the name com.x.App, so this shows that a refused answer
    // leaves nothing of it behind.
    QCOMPARE(appName, QString());
}

// No widgets are used, so a core application is enough and no display is needed; it still provides
// the event loop that getFileMd5Threaded is tested with.
QTEST_GUILESS_MAIN(tst_packageprobes)
#include "tst_packageprobes.moc"
