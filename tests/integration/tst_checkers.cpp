// The stand-ins of the integration check: the probe's "sdkver" mode and its
// reading of App Bundles, CheckSdk against a rule set, check_ipa.

#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "support/ApkFixtureBuilder.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

// Runs the helper programs of the integration check on packages built for the purpose and compares
// their JSON replies and the files they write. initTestCase() builds an APK with the SDK's
// metadata, a bare APK and an App Bundle in one temporary directory, which the cases share. For
// CheckSdk, rules() first lays a rule set on disk and checkSdk() then passes its paths to the
// program. The directory is not reset between rows, so a test that reads a result file deletes it,
// or a later row could take an old result for its own.
class tst_checkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void probeReadsTheSdk_data();
    void probeReadsTheSdk();
    void checkSdkComparesEntries_data();
    void checkSdkComparesEntries();
    void checkSdkRefusesWithoutRules_data();
    void checkSdkRefusesWithoutRules();
    void checkIpaJudgesTheAccount_data();
    void checkIpaJudgesTheAccount();

private:
    QString rules(const QJsonObject& list);
    HelperToolResult checkSdk(const QString& package, const QString& json, const QString& xml, const QString& res);

    std::unique_ptr<TempWorkDir> m_work;
    QString m_apk;
    QString m_plainApk;
    QString m_aab;
};

// The directory comes first because the helpers are installed into it and the packages are built
// below it. If a check fails here, QtTest runs none of the test functions.
void tst_checkers::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and android-framework-res are needed (scripts/install-deps)");
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    QVERIFY2(HelperToolFixture::installBuilt(m_work->path(), g_checkSdkPath), "CheckSdk stand-in is built");
    QVERIFY2(HelperToolFixture::installBuilt(m_work->path(), g_checkIpaPath), "check_ipa stand-in is built");

    // Holds the metadata common to the APK and the bundle and is not built itself. Both packages
    // start from a copy, so the APK's root entries do not end up in the bundle.
    ApkFixtureBuilder builder = ApkFixtureBuilder::movaneApk("80001", "store01", "sec-1");
    builder.setMetaData("movane_sdktype", "movane").setMetaData("movane_sdkver", "3.2.1").setMetaData("movane_show", "0");
    QString error;
    m_apk = m_work->filePath("games/movane.apk");
    QDir().mkpath(m_work->filePath("games"));
    QVERIFY2(ApkFixtureBuilder(builder)
                 .addEntry("classes.dex", "dex")
                 .addEntry("assets/movane/sdk.properties", "v")
                 .build(m_apk, &error),
             qPrintable(error));
    // No metadata is set here, which is why the "sdkver" row for this package expects three empty
    // strings.
    m_plainApk = m_work->filePath("games/plain.apk");
    QVERIFY2(ApkFixtureBuilder().build(m_plainApk, &error), qPrintable(error));
    // A bundle keeps its base module below base/, with the dex file in base/dex. The second
    // movane_show replaces the copied "0", so the probe must answer "1" for the bundle and "0" for
    // the APK.
    m_aab = m_work->filePath("games/bundle.aab");
    QVERIFY2(ApkFixtureBuilder(builder)
                 .setMetaData("movane_show", "1")
                 .addEntry("base/dex/classes.dex", "dex")
                 .addEntry("base/assets/movane/sdk.properties", "v")
                 .buildAab(m_aab, &error),
             qPrintable(error));
}

void tst_checkers::cleanupTestCase()
{
    m_work.reset();
}

void tst_checkers::probeReadsTheSdk_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject sdk {{"sdktype", "movane"}, {"sdkver", "3.2.1"}, {"show", "0"}};
    QTest::newRow("APK, sdkver") << "movane.apk" << "sdkver" << sdk;
    // Absent metadata comes back as empty strings under the same three keys, not as missing keys.
    QTest::newRow("APK without the SDK") << "plain.apk" << "sdkver"
                                         << QJsonObject {{"sdktype", ""}, {"sdkver", ""}, {"show", ""}};
    QTest::newRow("bundle, sdkver") << "bundle.aab" << "sdkver"
                                    << QJsonObject {{"sdktype", "movane"}, {"sdkver", "3.2.1"}, {"show", "1"}};
    // This mode adds account and version values to the three SDK values. The reply is compared
    // whole, so a key too many fails the row as well.
    QTest::newRow("bundle, check_apk_info")
        << "bundle.aab" << "check_apk_info"
        << QJsonObject {{"sdktype", "movane"}, {"sdkver", "3.2.1"}, {"show", "1"},
                        {"mainchid", "80001"}, {"Movane_secid", "sec-1"}, {"clientchid", "store01"},
                        {"vercode", "1"},      {"version", "1.0"},        {"movane_vercode", "1"},
                        {"versionCode", "1"}};
}

void tst_checkers::probeReadsTheSdk()
{
    QFETCH(QString, package);
    QFETCH(QString, mode);
    QFETCH(QJsonObject, expected);
    const HelperToolResult result = runHelperTool(g_pyScriptPath, {m_work->filePath("games/" + package), mode}, 60000);
    // The status is compared first, so a helper that did not finish is reported as such and not as
    // a wrong object.
    QCOMPARE(result.status, HelperToolResult::Finished);
    QCOMPARE(result.object, expected);
}

// Writes to the same paths on every call, so a row's list takes the place of the one before. Of
// the content files it writes the landscape one (_l); the row "orientation without rules" relies
// on there being no _p file.
QString tst_checkers::rules(const QJsonObject& list)
{
    const QString folder = m_work->filePath("data/checksdk/check_rule/movane/3.2.1/update");
    m_work->writeFile("data/checksdk/check_rule/movane/3.2.1/update/compare_file_regeng.json",
                      QJsonDocument(list).toJson());
    m_work->writeFile("data/checksdk/check_rule/movane/3.2.1/update/compare_content_regeng_l.xml", "<compare/>");
    QDir().mkpath(folder + "/res");
    return folder;
}

// Keeps the program's argument order in one place. The version matches the folder that rules()
// fills, and the secid and account number match what the APK was built with.
HelperToolResult tst_checkers::checkSdk(const QString& package, const QString& json, const QString& xml,
                                        const QString& res)
{
    return runHelperTool(g_checkSdkPath,
                         {package, json, xml, res, "3.2.1", m_work->path(), m_work->filePath("sdk.apk"), "sec-1",
                          "80001"},
                         60000);
}

// The result file has a line for each entry of "files", in list order, with "@" before an entry
// the package contains. In these rows "type" follows the "hotupdate" list: "1" when its entry is
// not in the package, "0" when it is there or the list is empty.
void tst_checkers::checkSdkComparesEntries_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("hotupdate");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("type");

    const QStringList both {"classes.dex", "assets/movane/sdk.properties"};
    QTest::newRow("everything there") << "games/movane.apk" << both << QStringList {"assets/movane/sdk.properties"}
                                      << QByteArray("@classes.dex\n@assets/movane/sdk.properties\n") << "0";
    // classes.dex is in the APK and gets its "@"; lib/libmovane.so is not and stands bare. A gap
    // in "files" leaves the type at "0".
    QTest::newRow("one missing") << "games/movane.apk" << QStringList {"classes.dex", "lib/libmovane.so"}
                                 << QStringList() << QByteArray("@classes.dex\nlib/libmovane.so\n") << "0";
    // Both files are found as in the first row, but hot.properties is not in the APK, so the type
    // alone changes.
    QTest::newRow("no hot-update part") << "games/movane.apk" << both << QStringList {"assets/movane/hot.properties"}
                                        << QByteArray("@classes.dex\n@assets/movane/sdk.properties\n") << "1";
    // The rules name entries as an APK has them. In the bundle the checker has to find classes.dex
    // at base/dex/classes.dex and the assets below base/assets.
    QTest::newRow("bundle's base module") << "games/bundle.aab"
                                          << QStringList {"AndroidManifest.xml", "classes.dex", "assets/movane/sdk.properties"}
                                          << QStringList()
                                          << QByteArray("@AndroidManifest.xml\n@classes.dex\n@assets/movane/sdk.properties\n")
                                          << "0";
    // An empty list still has to produce a result file, just without lines, since the test opens
    // it before comparing.
    QTest::newRow("nothing to compare") << "games/plain.apk" << QStringList() << QStringList() << QByteArray() << "0";
}

void tst_checkers::checkSdkComparesEntries()
{
    QFETCH(QString, package);
    QFETCH(QStringList, files);
    QFETCH(QStringList, hotupdate);
    QFETCH(QByteArray, result);
    QFETCH(QString, type);

    const QString folder = rules({{"files", QJsonArray::fromStringList(files)},
                                  {"hotupdate", QJsonArray::fromStringList(hotupdate)}});
    const QString path = m_work->filePath(package);
    const HelperToolResult reply = checkSdk(path, folder + "/compare_file_regeng.json",
                                            folder + "/compare_content_regeng_l.xml", folder + "/res");
    QCOMPARE(reply.object, (QJsonObject {{"flag", "sccess"}, {"type", type}}));
    // The result lies beside the package, under its name up to the first dot: games/movane.apk
    // gives games/movane_compare_result.txt.
    const QString resultPath = QFileInfo(path).absolutePath() + "/" + QFileInfo(path).fileName().section('.', 0, 0)
        + "_compare_result.txt";
    QFile file(resultPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(resultPath));
    QCOMPARE(file.readAll(), result);
    // Three rows check movane.apk and so share this file name, and checkSdkRefusesWithoutRules()
    // expects the file to be absent.
    file.remove();
    // The checker leaves a dated log where the page's details look.
    QVERIFY(!QDir(m_work->filePath("data/checksdk/check_log")).entryList(QDir::Files).isEmpty());
}

// The second row lacks just the JSON and the third just the XML, so one missing file has to be
// enough for a refusal.
void tst_checkers::checkSdkRefusesWithoutRules_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("xml");

    const QString folder = "data/checksdk/check_rule/movane/3.2.1/update/";
    QTest::newRow("no rule set") << QString() << QString();
    QTest::newRow("version without rules") << "data/checksdk/check_rule/movane/请手动选择版本/update/compare_file_regeng.json"
                                           << folder + "compare_content_regeng_l.xml";
    QTest::newRow("orientation without rules") << folder + "compare_file_regeng.json"
                                               << folder + "compare_content_regeng_p.xml";
}

void tst_checkers::checkSdkRefusesWithoutRules()
{
    QFETCH(QString, json);
    QFETCH(QString, xml);
    // A rule set is on disk in every row, so the refusal comes from the paths passed and not from
    // an empty rule folder.
    const QString folder = rules({{"files", QJsonArray {"classes.dex"}}});
    const HelperToolResult reply = checkSdk(m_apk, json.isEmpty() ? json : m_work->filePath(json),
                                            xml.isEmpty() ? xml : m_work->filePath(xml), folder + "/res");
    QCOMPARE(reply.object.value("flag").toString(), QStringLiteral("fail"));
    QVERIFY(!QFile::exists(m_work->filePath("games/movane_compare_result.txt")));
}

// The program is asked about account 80001 each time, while the id and secid inside the package
// vary. The right id with an empty secid is still "wrong".
void tst_checkers::checkIpaJudgesTheAccount_data()
{
    QTest::addColumn<qint64>("appId");
    QTest::addColumn<QString>("secid");
    QTest::addColumn<QString>("checkFlag");

    QTest::newRow("the account's") << qint64(80001) << "sec-1" << "right";
    QTest::newRow("another account's") << qint64(70001) << "sec-1" << "wrong";
    QTest::newRow("no secid") << qint64(80001) << "" << "wrong";
}

void tst_checkers::checkIpaJudgesTheAccount()
{
    QFETCH(qint64, appId);
    QFETCH(QString, secid);
    QFETCH(QString, checkFlag);
    // The second dot shows where the result's name is cut: game.v2.ipa gives
    // game_compare_result.txt.
    const QString path = m_work->filePath("games/game.v2.ipa");
    QVERIFY(IpaFixtureBuilder::movaneIpa(appId, secid).build(path));
    const HelperToolResult reply = runHelperTool(g_checkIpaPath, {path, "80001"}, 60000);
    // The flag tells that the check ran, not how it came out. It is the same for another account's
    // package; the verdict is check_flag in the result file.
    QCOMPARE(reply.object, (QJsonObject {{"flag", "sccess"}}));
    QFile result(m_work->filePath("games/game_compare_result.txt"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(result.readAll()).object().value("check_flag").toString(), checkFlag);
    result.remove();

    // With a file that is no zip the check cannot run, and then the flag itself turns to "fail".
    const QString notAnIpa = m_work->filePath("games/broken.ipa");
    QVERIFY(m_work->writeFile("games/broken.ipa", "not a zip"));
    QCOMPARE(runHelperTool(g_checkIpaPath, {notAnIpa, "80001"}, 60000).object.value("flag").toString(),
             QStringLiteral("fail"));
}

QTEST_MAIN(tst_checkers)
#include "tst_checkers.moc"
