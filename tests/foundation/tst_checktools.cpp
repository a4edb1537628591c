// The stand-ins of the probe and the archive tester, run on real packages.

#include "foundation/Helpers.h"
#include "foundation/check/FileTailMd5.h"
#include "support/ApkFixtureBuilder.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_checktools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void apkInfoKeysAndTypes();
    void apkInfoValues_data();
    void apkInfoValues();
    void apkInfoFindsTheExpansionFile_data();
    void apkInfoFindsTheExpansionFile();
    void checkApkInfo_data();
    void checkApkInfo();
    void iosGetInfo_data();
    void iosGetInfo();
    void unreadablePackagesGiveNoFacts_data();
    void unreadablePackagesGiveNoFacts();
    void ziptest_data();
    void ziptest();
    void ziptestWithoutAPackage_data();
    void ziptestWithoutAPackage();

private:
    QJsonObject run(const QString& tool, const QStringList& arguments, int* exitCode = nullptr);
    QString apk(const QString& name, const ApkFixtureBuilder& builder);

    QTemporaryDir m_dir;
};

void tst_checktools::initTestCase()
{
    // When a check fails here, Qt Test runs none of the cases, so a missing tool is reported once
    // and not by every row.
    QVERIFY(m_dir.isValid());
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and android-framework-res are needed (scripts/install-deps)");
    for (const char* tool : {"ziptest", "py_script"})
        QVERIFY2(QFileInfo(HelperToolFixture::standInPath(tool)).isExecutable(), tool);
}

// Failures come back as an object whose only key is "test", so the caller's comparison fails and
// its output can show the reason. The exit code is stored before the output is parsed, but stays
// as the caller set it when the tool did not finish; callers therefore start it at a value that
// their check rejects.
QJsonObject tst_checktools::run(const QString& tool, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(HelperToolFixture::standInPath(tool), arguments);
    // Also false when the tool could not be started, so that case gets the same answer as a
    // timeout of two minutes.
    if (!process.waitForFinished(120000))
        return {{QStringLiteral("test"), QStringLiteral("did not finish")}};
    if (exitCode)
        *exitCode = process.exitCode();
    const QByteArray output = process.readAllStandardOutput();
    // An array, an empty output or text around the object is refused here: the tool must print one
    // object and nothing else.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {{QStringLiteral("test"), QStringLiteral("not one object: ") + QString::fromUtf8(output)}};
    return document.object();
}

// A failed build is only logged, because QVERIFY returns without a value and cannot stand in a
// function that returns one. The path is returned all the same, and the tool then answers for
// whatever is there.
QString tst_checktools::apk(const QString& name, const ApkFixtureBuilder& builder)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!builder.build(path, &error))
        qWarning() << error;
    return path;
}

void tst_checktools::apkInfoKeysAndTypes()
{
    const QString path = apk("keys.apk", ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc"));
    const QJsonObject info = run("py_script", {path, "apk_info"});
    for (const char* key : {"capkchid", "capkmd5", "capkpkg", "capkmeta", "cpmeta", "capkver", "capverName",
                            "capanName", "csdkflag", "cisbig", "cobb_md5", "movane_secid", "movane_vercode"}) {
        QVERIFY2(info.value(QLatin1String(key)).isString(), key);
    }
    // The expected digest comes from getFileMd5() with the shared block size, so this holds the
    // probe and the console to the same digest of the same file.
    quint32 block = kFileMd5BlockSize;
    QCOMPARE(info.value("capkmd5").toString(), getFileMd5(path, block));
}

void tst_checktools::apkInfoValues_data()
{
    // Each row changes at most one entry of the same base package and looks at one key of the
    // answer. An empty metaName changes nothing, so those rows read the values that the builder
    // sets by itself.
    QTest::addColumn<QString>("metaName"); // set to metaValue, or removed when the value is null
    QTest::addColumn<QString>("metaValue");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("main channel id") << "MainChId" << "5678" << "capkchid" << "5678";
    QTest::newRow("ClientChId") << "ClientChId" << "渠道-01 \"x\"" << "capkmeta" << "渠道-01 \"x\"";
    QTest::newRow("ClientChId for the reserved word") << "ClientChId" << "mvreservedid" << "cpmeta"
                                                      << "mvreservedid";
    QTest::newRow("secid") << "movane_secid" << "sec-xyz" << "movane_secid" << "sec-xyz";
    QTest::newRow("movane_app") << "movane_app" << "com.movane.sdk.App" << "capanName" << "com.movane.sdk.App";
    // QString() is null and removes the entry, whereas "" would count as a value and be set. The
    // probe is expected to answer an entry that is gone with an empty string.
    QTest::newRow("no movane_app") << "movane_app" << QString() << "capanName" << "";
    QTest::newRow("no main channel id") << "MainChId" << QString() << "capkchid" << "";
    QTest::newRow("service version code") << "movane_vercode" << "77" << "movane_vercode" << "77";
    QTest::newRow("package name") << "" << "" << "capkpkg" << "com.movane.fixture";
    QTest::newRow("version code") << "" << "" << "capkver" << "1";
    QTest::newRow("version name") << "" << "" << "capverName" << "1.0";
    QTest::newRow("SDK flag") << "" << "" << "csdkflag" << "1";
}

void tst_checktools::apkInfoValues()
{
    QFETCH(QString, metaName);
    QFETCH(QString, metaValue);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    ApkFixtureBuilder builder = ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc");
    if (!metaName.isEmpty()) {
        if (metaValue.isNull())
            builder.removeMetaData(metaName);
        else
            builder.setMetaData(metaName, metaValue);
    }
    const QJsonObject info = run("py_script", {apk("values.apk", builder), "apk_info"});
    QCOMPARE(info.value(key).toString(), expected);
}

void tst_checktools::apkInfoFindsTheExpansionFile_data()
{
    // Expansion files of uploadedfiles::writePatternFile(path, size, seed),
    // with their tail digests made apart from the console and the probe
    // (`tail -c 65558 file | md5sum` of the same pattern written by a script).
    QTest::addColumn<qint64>("size");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("digest");
    // A real one is far longer than the tail.
    QTest::newRow("megabytes") << qint64(4 * 1024 * 1024 + 5) << 5u << "5390764506d59cf6dd65d1a85be15470";
    // The tail is the last 65558 bytes. Of 65559 bytes it leaves out just the first, so its digest
    // differs from that of the whole file; in the next row it starts at offset 0 and the two
    // digests are equal.
    QTest::newRow("one byte longer than the tail") << qint64(65559) << 7u << "57df6949e33bb967361534f85f099f7c";
    QTest::newRow("exactly the tail") << qint64(65558) << 7u << "b074ed1863585db7f37452162e39ea96";
}

void tst_checktools::apkInfoFindsTheExpansionFile()
{
    QFETCH(qint64, size);
    QFETCH(quint32, seed);
    QFETCH(QString, digest);
    // A folder for each row, so that no expansion file of an earlier row lies beside the package
    // when it is first probed.
    QTemporaryDir folder;
    const QString path = folder.filePath("game.apk");
    QString error;
    // Version code 9 and package com.movane.big reappear in the name of the expansion file below,
    // main.9.com.movane.big.obb. Change one and the other has to follow, or the probe has nothing
    // to match.
    QVERIFY2(ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc")
                 .setPackage("com.movane.big")
                 .setVersion(9, "9.0")
                 .build(path, &error),
             qPrintable(error));
    // The same package is probed before and after the expansion file is written, so the step of
    // cisbig from 0 to 1 can only come from that file.
    QCOMPARE(run("py_script", {path, "apk_info"}).value("cisbig").toString(), QStringLiteral("0"));

    // The expansion file is named by its tail digest, as the console knows it.
    const QString obb = folder.filePath("main.9.com.movane.big.obb");
    QVERIFY(uploadedfiles::writePatternFile(obb, size, seed));
    const QJsonObject info = run("py_script", {path, "apk_info"});
    QCOMPARE(info.value("cisbig").toString(), QStringLiteral("1"));
    QCOMPARE(info.value("cobb_md5").toString(), digest);
    QCOMPARE(getFileTailMd5(obb), digest);
    // Both sides are booleans: the tail digest must differ from the digest of the whole file
    // exactly when the file is longer than the tail. With 65559 bytes both are true, with 65558
    // both are false.
    QCOMPARE(info.value("cobb_md5").toString() != uploadedfiles::md5Of(obb), size > 65558);
}

void tst_checktools::checkApkInfo_data()
{
    QTest::addColumn<QString>("mainChid");
    QTest::addColumn<QString>("clientChid");
    QTest::addColumn<QString>("secid");

    QTest::newRow("all three") << "1234" << "store01" << "sec-abc";
    QTest::newRow("text ids") << "main-7" << "客户端" << "秘密";
    QTest::newRow("none") << QString() << QString() << QString();
}

void tst_checktools::checkApkInfo()
{
    QFETCH(QString, mainChid);
    QFETCH(QString, clientChid);
    QFETCH(QString, secid);
    ApkFixtureBuilder builder;
    builder.setVersion(307, "3.0.7-测试");
    // The null id of the row "none" stands for all three: the package then gets a version and no
    // ids.
    if (!mainChid.isNull())
        builder.setMetaData("MainChId", mainChid).setMetaData("ClientChId", clientChid).setMetaData("movane_secid", secid);

    const QJsonObject info = run("py_script", {apk("check.apk", builder), "check_apk_info"});
    // The hardening page shows the version beside the ids; the linkage page sorts by the version codes;
    // the SDK's own names (sdktype, sdkver, show) are empty in these packages.
    const QJsonObject expected {{"mainchid", mainChid},   {"Movane_secid", secid},  {"clientchid", clientChid},
                                {"vercode", "307"},       {"version", "3.0.7-测试"}, {"movane_vercode", ""},
                                {"versionCode", "307"},   {"sdktype", ""},          {"sdkver", ""},
                                {"show", ""}};
    // The whole object is compared, so a key too many fails just like a missing one. Null ids turn
    // into empty JSON strings in the expected object, which means that the probe must still list
    // those keys.
    QCOMPARE(info, expected);
}

void tst_checktools::iosGetInfo_data()
{
    QTest::addColumn<bool>("binary");
    // A QVariant keeps the type that goes into the plist, integer or string, and its invalid state
    // marks the row where the key is removed.
    QTest::addColumn<QVariant>("appId"); // invalid: not in the plist
    QTest::addColumn<QJsonValue>("expectedAppId");

    QTest::newRow("XML, integer") << false << QVariant(1234) << QJsonValue(1234);
    // Digits in a string are answered as a number, so "01234" loses its leading zero and becomes
    // 1234. A missing id is an empty string and not 0, which keeps it apart from a real number.
    QTest::newRow("XML, string of digits") << false << QVariant("01234") << QJsonValue(1234);
    QTest::newRow("XML, missing") << false << QVariant() << QJsonValue("");
    QTest::newRow("binary, integer") << true << QVariant(1234) << QJsonValue(1234);
    QTest::newRow("binary, missing") << true << QVariant() << QJsonValue("");
}

void tst_checktools::iosGetInfo()
{
    QFETCH(bool, binary);
    QFETCH(QVariant, appId);
    QFETCH(QJsonValue, expectedAppId);

    IpaFixtureBuilder builder = IpaFixtureBuilder::movaneIpa(0, "秘密-1");
    if (appId.isValid())
        builder.setValue("MOVANE_APPID", appId);
    else
        builder.removeValue("MOVANE_APPID");
    const QString path = m_dir.filePath("game.ipa");
    QString error;
    QVERIFY2(builder.setAppName("游戏").setBinaryPlist(binary).build(path, &error), qPrintable(error));

    const QJsonObject info = run("py_script", {path, "ios_get_info"});
    // Compared as QJsonValue and not as text, so the type counts: the string "1234" would not
    // equal the number 1234.
    QCOMPARE(info.value("MOVANE_APPID"), expectedAppId);
    QCOMPARE(info.value("MOVANE_VERCODE"), QJsonValue(12));
    // The answer spells this key and the next CFBndle, unlike the CFBundle of the plist. With the
    // plist's spelling value() would find nothing and the comparison would fail.
    QCOMPARE(info.value("CFBndleShortVersionString"), QJsonValue("1.0.1"));
    QCOMPARE(info.value("CFBndleIdentifier"), QJsonValue("com.movane.fixture"));
    QCOMPARE(info.value("Movane_secid"), QJsonValue("秘密-1"));
}

void tst_checktools::unreadablePackagesGiveNoFacts_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("absentKey");

    QTest::newRow("text as APK") << "text.apk" << "apk_info" << "capkchid";
    QTest::newRow("text as APK, check mode") << "text.apk" << "check_apk_info" << "mainchid";
    // This package and the next are well formed but of the other kind, so the mode has to notice
    // that the content it looks for is not there.
    QTest::newRow("IPA as APK") << "plain.ipa" << "check_apk_info" << "mainchid";
    QTest::newRow("APK as IPA") << "plain.apk" << "ios_get_info" << "MOVANE_APPID";
    QTest::newRow("missing file") << "missing.ipa" << "ios_get_info" << "MOVANE_APPID";
}

void tst_checktools::unreadablePackagesGiveNoFacts()
{
    QFETCH(QString, fileName);
    QFETCH(QString, mode);
    QFETCH(QString, absentKey);
    QFile text(m_dir.filePath("text.apk"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a package\n");
    text.close();
    QVERIFY(IpaFixtureBuilder::movaneIpa(1, "s").build(m_dir.filePath("plain.ipa")));
    apk("plain.apk", ApkFixtureBuilder());

    // Starts at 0 so that the 1 expected below has to come from the tool; a run that did not
    // finish would leave the 0.
    int exitCode = 0;
    const QJsonObject info = run("py_script", {m_dir.filePath(fileName), mode}, &exitCode);
    QVERIFY2(info.value("error").isString(), qPrintable(QJsonDocument(info).toJson()));
    // The key must be absent, not empty: checkApkInfo() expects "mainchid" as an empty string for
    // a readable package without ids, so an empty value already has a meaning of its own.
    QVERIFY(!info.contains(absentKey));
    QCOMPARE(exitCode, 1);
}

void tst_checktools::ziptest_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("flag");

    QTest::newRow("sound APK") << "sound.apk" << "True";
    QTest::newRow("Chinese entry names") << "chinese.apk" << "True";
    QTest::newRow("sound IPA") << "sound.ipa" << "True";
    QTest::newRow("CRC wrong") << "damaged.apk" << "False";
    QTest::newRow("cut short") << "truncated.apk" << "False";
    QTest::newRow("not an archive") << "text.apk" << "False";
    QTest::newRow("missing") << "missing.apk" << "False";
}

void tst_checktools::ziptest()
{
    QFETCH(QString, fileName);
    QFETCH(QString, flag);
    // The same bytes go into sound.apk as an entry and then to damagedCopy(), which is given them
    // along with the finished package. Both copies are made from sound.apk, so it has to be built
    // first.
    const QByteArray marker = ZipFixtures::markerBytes(2048, 11);
    apk("sound.apk", ApkFixtureBuilder::movaneApk("1", "c", "s").addEntry("assets/blob.bin", marker, true));
    apk("chinese.apk", ApkFixtureBuilder::movaneApk("1", "c", "s").addEntry("assets/关卡/地图.json", "{}"));
    QVERIFY(IpaFixtureBuilder::movaneIpa(1, "s").build(m_dir.filePath("sound.ipa")));
    QVERIFY(ZipFixtures::damagedCopy(m_dir.filePath("sound.apk"), m_dir.filePath("damaged.apk"), marker));
    QVERIFY(ZipFixtures::truncatedCopy(m_dir.filePath("sound.apk"), m_dir.filePath("truncated.apk"), 1500));
    QFile text(m_dir.filePath("text.apk"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a package\n");
    text.close();

    // Neither 0 nor 1, so a run that did not finish cannot pass for either result.
    int exitCode = -1;
    const QJsonObject answer = run("ziptest", {m_dir.filePath(fileName)}, &exitCode);
    // The flag is the text "True" or "False"; a JSON boolean would fail this comparison.
    QCOMPARE(answer.value("flag"), QJsonValue(flag));
    // As a real tester may: a damaged archive is answered, then the exit is 1.
    QCOMPARE(exitCode, flag == QLatin1String("True") ? 0 : 1);
}

void tst_checktools::ziptestWithoutAPackage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("two") << QStringList {"a.apk", "b.apk"};
}

void tst_checktools::ziptestWithoutAPackage()
{
    // A call it cannot serve gets no answer at all, only its usage on stderr.
    QFETCH(QStringList, arguments);
    // Started directly, because run() expects an object on stdout and here stdout has to stay
    // empty.
    QProcess process;
    process.start(HelperToolFixture::standInPath("ziptest"), arguments);
    QVERIFY(process.waitForFinished(120000));
    // Checked first because an exit code means nothing after a crash. The 2 that follows keeps a
    // wrong call apart from a bad archive, which exits with 1.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(process.readAllStandardError().startsWith("usage: ziptest"));
}

QTEST_GUILESS_MAIN(tst_checktools)
#include "tst_checktools.moc"
