/*
 * Checks the foundation helpers against small files built for the purpose and against fixed tables
 * of inputs. Tests that touch the disk create a TempWorkDir, write their input below it, call a
 * helper and read the outcome back with QFile or with readIniToMap, so a fault in that reader
 * shows up in the ini writer tests too. Table-driven tests come in pairs, where the slot ending in
 * _data fills the rows and its partner fetches one row per run. Much of what is pinned here is
 * failure behaviour: empty strings, "0", 111 or false instead of an exception.
 */
#include "foundation/Helpers.h"
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "support/TempWorkDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

class tst_helpers : public QObject
{
    Q_OBJECT

private slots:
    void workingPathsJoin();
    void kernelTypeOverride();

    void fileMd5_data();
    void fileMd5();
    void fileMd5OfUnreadableFileIsNotADigest();
    void stringMd5UsesLatin1();

    void readIniToMapMissingAndEmpty();
    void readIniValuesCreatesMissingFile();
    void readIniValuesReadsSections();
    void readIniListPadsWithEmpty();
    void writeIniValuesWritesZeroForEmpty();
    void writeMapToIni();

    void copyFileToPath_data();
    void copyFileToPath();
    void copyDirectory();
    void ensureDirExists();

    void jsonValueToString_data();
    void jsonValueToString();
    void jsonWholeNumbers_data();
    void jsonWholeNumbers();
    void parseReplyCode_data();
    void parseReplyCode();
    void jsonToUrlBase64();
};

void tst_helpers::workingPathsJoin()
{
    TempWorkDir dir;
    // The expectations equate this path with dir.path(), so TempWorkDir has to be constructed
    // first: it makes its folder the current one.
    const QString cwd = QDir::currentPath();
    QCOMPARE(cwd + g_batchUpdateDir + "andriod_ver.ini", dir.path() + "/data/batchupdate/andriod_ver.ini");
    QCOMPARE(cwd + g_signCfgDir + "512" + g_signIni, dir.path() + "/data/signcfg/512/sign.ini");
    QCOMPARE(cwd + g_overlayDir + "common", dir.path() + "/data/apkmerger/overlay/common");
    // The constants differ in where they carry slashes. g_apkToolsDir ends without one and needs
    // it from the file name, while g_signCfgDir ends with one and g_signIni starts with one,
    // giving "/data/signcfg/" + "512" + "/sign.ini".
    QCOMPARE(cwd + g_apkToolsDir + "/aapt.exe", dir.path() + "/data/tools/apktools/aapt.exe");
    QCOMPARE(cwd + "/data/apkmerger" + g_apkMergeIni, dir.path() + "/data/apkmerger/apkmerge.ini");
    QCOMPARE(cwd + g_sdkApkDownloadingDir + "7" + g_downloadingIni,
             dir.path() + "/data/apkmerger/sdkapk/downloading/7/downloading.ini");
}

void tst_helpers::kernelTypeOverride()
{
    platform::setKernelTypeForTesting("darwin");
    QVERIFY(platform::isDarwin());
    QCOMPARE(platform::programSuffix(), QString());
    platform::setKernelTypeForTesting("winnt");
    QVERIFY(!platform::isDarwin());
    QCOMPARE(platform::programSuffix(), QString(".exe"));
    platform::setKernelTypeForTesting("linux");
    QCOMPARE(platform::programSuffix(), QString());
    // A null string removes the override, so that the real kernel type is reported again. The
    // override outlives this slot, and without the reset it would reach the tests that follow.
    platform::setKernelTypeForTesting(QString());
    QCOMPARE(platform::kernelType(), QSysInfo::kernelType());
}

void tst_helpers::fileMd5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint32>("blockSize");

    QByteArray pattern;
    // With i * 7 alone the bytes would repeat every 256, so 4096-byte blocks would all be
    // identical and a block read twice or out of order could go unnoticed. The i / 13 term shifts
    // the sequence.
    for (int i = 0; i < 100000; ++i)
        pattern.append(char(i * 7 + i / 13));
    QTest::newRow("empty file") << QByteArray() << quint32(kFileMd5BlockSize);
    QTest::newRow("one byte blocks") << pattern.left(3000) << quint32(1);
    // 100000 bytes make 24 full blocks of 4096 and a last one of 1696, so the short final read has
    // to be hashed by its real length.
    QTest::newRow("block smaller than file") << pattern << quint32(4096);
    // Three blocks of 33333 cover 99999 bytes and leave a final read of a single byte.
    QTest::newRow("block not dividing file") << pattern << quint32(33333);
    QTest::newRow("block larger than file") << pattern << quint32(kFileMd5BlockSize);
    // A block of zero bytes would make no progress through the file. The digest must still be the
    // right one.
    QTest::newRow("zero block size falls back") << pattern << quint32(0);
}

void tst_helpers::fileMd5()
{
    QFETCH(QByteArray, content);
    QFETCH(quint32, blockSize);
    TempWorkDir dir;
    QVERIFY(dir.writeFile("f.bin", content));
    // The reference digest is taken over the content in memory in one go, so it doesn't depend on
    // the block size. toHex gives lower-case digits, which the helpers must match.
    const QString expected = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
    QCOMPARE(getFileMd5(dir.filePath("f.bin"), blockSize), expected);
    QCOMPARE(getBytesMd5(content), expected);
}

void tst_helpers::fileMd5OfUnreadableFileIsNotADigest()
{
    TempWorkDir dir;
    quint32 block = kFileMd5BlockSize;
    // An empty string marks the failure. The digest of zero bytes would be a valid 32-digit text
    // and would look like that of an empty file.
    QCOMPARE(getFileMd5(dir.filePath("missing.bin"), block), QString());
    // A folder opens on some systems but cannot be read.
    QCOMPARE(getFileMd5(dir.path(), block), QString());
}

void tst_helpers::stringMd5UsesLatin1()
{
    QCOMPARE(getStringMd5("abc"), QString("900150983cd24fb0d6963f7d28e17f72"));
    // "é" is the single byte E9 in Latin-1 but two bytes, C3 A9, in UTF-8, so this fails if the
    // encoding is changed.
    QCOMPARE(getStringMd5(QString::fromUtf8("é")), getBytesMd5(QByteArray("\xe9")));
    // A character outside Latin-1 becomes "?", so different Chinese texts of equal length share
    // one digest.
    QCOMPARE(getStringMd5(QString::fromUtf8("中")), getBytesMd5("?"));
}

void tst_helpers::readIniToMapMissingAndEmpty()
{
    TempWorkDir dir;
    const QMap<QString, QString> missing = readIniToMap(dir.filePath("none.ini"));
    // A missing file gives one entry with an empty key and an empty value, whereas an existing
    // empty file gives an empty map. A caller that tests isEmpty() therefore doesn't notice a
    // missing file.
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.firstKey(), QString());
    QCOMPARE(missing.first(), QString());

    QVERIFY(dir.writeFile("empty.ini", QByteArray()));
    QVERIFY(readIniToMap(dir.filePath("empty.ini")).isEmpty());

    QVERIFY(dir.writeFile("full.ini", "[General]\na=1\n[sign]\nstore=x.jks\n"));
    QMap<QString, QString> full = readIniToMap(dir.filePath("full.ini"));
    // Keys of [General] come back bare, those of other sections with the section and a slash in
    // front.
    QCOMPARE(full.value("a"), QString("1"));
    QCOMPARE(full.value("sign/store"), QString("x.jks"));
    QCOMPARE(full.size(), 2);
}

void tst_helpers::readIniValuesCreatesMissingFile()
{
    TempWorkDir dir;
    const QString path = dir.filePath("new.ini");
    // For a missing file the helper returns "0" for the requested keys and also writes them out,
    // so a read has a side effect on the disk.
    const QMap<QString, QString> values = readIniValues(path, {"sdkmd5", "rulemd5"});
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.value("sdkmd5"), QString("0"));
    QCOMPARE(values.value("rulemd5"), QString("0"));
    QVERIFY(QFile::exists(path));
    const QMap<QString, QString> written = readIniToMap(path);
    QCOMPARE(written.value("sdkmd5"), QString("0"));
    QCOMPARE(written.value("rulemd5"), QString("0"));
}

void tst_helpers::readIniValuesReadsSections()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile("s.ini", "[sign]\nstore=a.jks\n"));
    const QMap<QString, QString> values = readIniValues(dir.filePath("s.ini"), {"sign/store", "sign/alias"});
    QCOMPARE(values.value("sign/store"), QString("a.jks"));
    // In a file that exists, an absent key reads as empty and not as "0", unlike in a file that
    // had to be created.
    QCOMPARE(values.value("sign/alias"), QString());
    // value() returns an empty string for an unknown key as well, so this is the check that shows
    // the key is in the map.
    QVERIFY(values.contains("sign/alias"));
}

void tst_helpers::readIniListPadsWithEmpty()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile("v.ini", QString::fromUtf8("[General]\n1=安卓 4.4\n").toUtf8()));
    // The list is read from keys counted from 1: entry 0 is key "1", and the absent keys "2" and
    // "3" become empty strings so that the size matches the request.
    const QStringList list = readIniList(dir.filePath("v.ini"), 3);
    QCOMPARE(list, QStringList({QString::fromUtf8("安卓 4.4"), QString(), QString()}));
    QVERIFY(readIniList(dir.filePath("v.ini"), 0).isEmpty());
    QVERIFY(readIniList(dir.filePath("v.ini"), -2).isEmpty());
    QCOMPARE(readIniList(dir.filePath("missing.ini"), 2), QStringList({QString(), QString()}));
}

void tst_helpers::writeIniValuesWritesZeroForEmpty()
{
    TempWorkDir dir;
    const QString path = dir.filePath("w.ini");
    // An empty value is stored as "0", so it can't be told from a real zero after reading back.
    // writeMapToIni keeps it empty.
    writeIniValues(path, {{"a", ""}, {"b", "x"}, {"sec/c", "3"}});
    const QMap<QString, QString> back = readIniToMap(path);
    QCOMPARE(back.value("a"), QString("0"));
    QCOMPARE(back.value("b"), QString("x"));
    QCOMPARE(back.value("sec/c"), QString("3"));
}

void tst_helpers::writeMapToIni()
{
    TempWorkDir dir;
    const QString path = dir.filePath("deep/er/m.ini");
    // The leading :: is needed because this slot has the same name as the helper and would hide
    // it. The folders "deep/er" don't exist yet and must be made by the call.
    QVERIFY(::writeMapToIni(path, {{"a", ""}, {"b", "y"}}));
    const QMap<QString, QString> back = readIniToMap(path);
    QCOMPARE(back.value("a"), QString());
    QVERIFY(back.contains("a"));
    QCOMPARE(back.value("b"), QString("y"));

    // A folder that cannot be made: a plain file stands where it should be.
    QVERIFY(dir.writeFile("blocker", "x"));
    QVERIFY(!::writeMapToIni(dir.filePath("blocker/sub/m.ini"), {{"a", "1"}}));
}

void tst_helpers::copyFileToPath_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("targetAfter");

    QTest::newRow("new target") << false << false << true << QByteArray("source");
    // A refused copy must return false and leave the old content in place, which is why the row
    // also states what the target holds afterwards.
    QTest::newRow("existing target, no cover") << true << false << false << QByteArray("old");
    QTest::newRow("existing target, cover") << true << true << true << QByteArray("source");
}

void tst_helpers::copyFileToPath()
{
    QFETCH(bool, targetExists);
    QFETCH(bool, cover);
    QFETCH(bool, expected);
    QFETCH(QByteArray, targetAfter);

    TempWorkDir dir;
    QVERIFY(dir.writeFile("src.txt", "source"));
    if (targetExists)
        QVERIFY(dir.writeFile("dst.txt", "old"));
    QCOMPARE(::copyFileToPath(dir.filePath("src.txt"), dir.filePath("dst.txt"), cover), expected);
    QFile target(dir.filePath("dst.txt"));
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), targetAfter);
}

void tst_helpers::copyDirectory()
{
    TempWorkDir dir;
    QVERIFY(dir.writeFile("src/a.txt", "A"));
    QVERIFY(dir.writeFile("src/sub/b.txt", "B"));
    QVERIFY(dir.writeFile("dst/a.txt", "old"));

    // Without cover the existing file makes the copy fail.
    QVERIFY(!::copyDirectory(dir.filePath("src"), dir.filePath("dst"), false));
    // This runs on whatever the refused copy left behind, so covering must also cope with a target
    // that is partly filled.
    QVERIFY(::copyDirectory(dir.filePath("src"), dir.filePath("dst"), true));
    QFile a(dir.filePath("dst/a.txt"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("A"));
    QVERIFY(QFile::exists(dir.filePath("dst/sub/b.txt")));

    // The target is made one level only: its parent must exist.
    QVERIFY(!::copyDirectory(dir.filePath("src"), dir.filePath("no/such/dst"), true));

    // The same file named with backslashes is the source itself: nothing to copy.
    QString backslashed = dir.filePath("src/a.txt");
    backslashed.replace('/', '\\');
    // The target exists and cover is false, so success here means the paths are recognised as one
    // file before the rule against overwriting applies.
    QVERIFY(::copyFileToPath(dir.filePath("src/a.txt"), backslashed, false));
}

void tst_helpers::ensureDirExists()
{
    TempWorkDir dir;
    QVERIFY(::ensureDirExists(dir.filePath("x/y/z")));
    QVERIFY(QDir(dir.filePath("x/y/z")).exists());
    // A folder that already exists counts as success, so callers may repeat the call.
    QVERIFY(::ensureDirExists(dir.filePath("x/y/z")));
    QVERIFY(dir.writeFile("file", "1"));
    QVERIFY(!::ensureDirExists(dir.filePath("file/sub")));
}

void tst_helpers::jsonValueToString_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << QJsonValue("abc") << "abc";
    // Text passes through unchanged, leading zero included; it isn't read as a number and printed
    // anew.
    QTest::newRow("numeric string") << QJsonValue("012") << "012";
    QTest::newRow("whole number") << QJsonValue(12) << "12";
    QTest::newRow("negative") << QJsonValue(-3) << "-3";
    // 5000000000 is above the int limit of 2147483647 and must come out in plain digits, without
    // an exponent.
    QTest::newRow("beyond 32 bits") << QJsonValue(5000000000.0) << "5000000000";
    // A fraction isn't rounded or cut to "1". It gives "0", like the types below that are neither
    // text nor number.
    QTest::newRow("fraction") << QJsonValue(1.5) << "0";
    QTest::newRow("bool") << QJsonValue(true) << "0";
    QTest::newRow("null") << QJsonValue() << "0";
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << "0";
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << "0";
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << "0";
}

void tst_helpers::jsonValueToString()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(::jsonValueToString(value), expected);
}

void tst_helpers::jsonWholeNumbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("whole");     // jsonWholeNumber
    QTest::addColumn<qint64>("number");
    QTest::addColumn<bool>("fitsInt");   // jsonIntNumber

    QTest::newRow("zero") << QJsonValue(0) << true << qint64(0) << true;
    QTest::newRow("int max") << QJsonValue(2147483647.0) << true << qint64(2147483647) << true;
    QTest::newRow("int min") << QJsonValue(-2147483648.0) << true << qint64(-2147483648LL) << true;
    QTest::newRow("beyond 32 bits") << QJsonValue(3.0e9) << true << qint64(3000000000LL) << false;
    QTest::newRow("2^62") << QJsonValue(4611686018427387904.0) << true << qint64(4611686018427387904LL) << false;
    // 2^63 is one more than the largest qint64, so it must be refused before a cast. Its negative
    // in the next row is exactly the smallest qint64 and is accepted.
    QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << false << qint64(0) << false;
    QTest::newRow("-2^63") << QJsonValue(-9223372036854775808.0) << true << std::numeric_limits<qint64>::min() << false;
    QTest::newRow("1e300") << QJsonValue(1.0e300) << false << qint64(0) << false;
    QTest::newRow("fraction") << QJsonValue(2.5) << false << qint64(0) << false;
    QTest::newRow("text") << QJsonValue("7") << false << qint64(0) << false;
}

void tst_helpers::jsonWholeNumbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, whole);
    QFETCH(qint64, number);
    QFETCH(bool, fitsInt);
    qint64 read = 0;
    QCOMPARE(jsonWholeNumber(value, &read), whole);
    QCOMPARE(read, number);
    // The start value -1 shows that a refused number leaves the output untouched. For 3.0e9 the
    // first helper delivers 3000000000, while this one returns false and small stays -1.
    int small = -1;
    QCOMPARE(jsonIntNumber(value, &small), fitsInt);
    QCOMPARE(small, fitsInt ? int(number) : -1);
}

void tst_helpers::parseReplyCode_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("expected");

    QTest::newRow("string code") << QByteArray(R"({"code":"180","data":{},"msg":""})") << 180;
    QTest::newRow("number code") << QByteArray(R"({"code":0,"data":[],"msg":"ok"})") << 0;
    // A code that is present but unreadable as a whole number gives 0, the same as a real code 0.
    // The value 111 is kept for replies that lack one of the three keys.
    QTest::newRow("text that is not a number") << QByteArray(R"({"code":"abc","data":{},"msg":""})") << 0;
    QTest::newRow("fractional number") << QByteArray(R"({"code":1.5,"data":{},"msg":""})") << 0;
    QTest::newRow("no data") << QByteArray(R"({"code":"0","msg":""})") << 111;
    QTest::newRow("no msg") << QByteArray(R"({"code":"0","data":{}})") << 111;
    QTest::newRow("no code") << QByteArray(R"({"data":{},"msg":""})") << 111;
    QTest::newRow("empty") << QByteArray("{}") << 111;
}

void tst_helpers::parseReplyCode()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, expected);
    const QMap<QString, int> map = ::parseReplyCode(QJsonDocument::fromJson(reply).object());
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.value("code"), expected);
}

void tst_helpers::jsonToUrlBase64()
{
    // ">>>?" encodes to "Pj4+Pw==": a "+" to escape, "=" padding to keep.
    const QJsonObject object{{"k", ">>>?>>>?"}, {"s", "???"}};
    const QByteArray bytes = ::jsonToBytes(object);
    QCOMPARE(bytes, QByteArray(R"({"k":">>>?>>>?","s":"???"})"));
    const QByteArray escaped = ::jsonToUrlBase64(object);
    QVERIFY(!escaped.contains('+'));
    // This proves that the sample really held a "+". Without one, the check above would pass with
    // no escaping at all.
    QVERIFY(escaped.contains("%2B"));
    QByteArray restored = escaped;
    restored.replace("%2B", "+");
    QCOMPARE(QByteArray::fromBase64(restored), bytes);
    // Undoing just the "%2B" must give back the plain Base64 text, so "/" and "=" have to be left
    // unescaped.
    QCOMPARE(restored, bytes.toBase64());
}

// The guiless main sets up a core application, so the tests run without a display. The moc file is
// included because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_helpers)
#include "tst_helpers.moc"
