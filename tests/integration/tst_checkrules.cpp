// The integration check's rules: the "customsdk" question of the check page,
// the rule archive's download, digest and unpacking, the rules kept when
// anything about a new archive is wrong, and the rule set chosen for a row.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "integration/check/CheckRules.h"
#include "integration/check/CheckSDK.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <memory>

namespace {

// Takes the check page through rule updates offered by a local service and looks at what is left
// on disk and on screen. offerArchive() puts a zip below the service's files and its digest and
// URL into the account's profile; updateCheckRule() then asks, downloads and puts the rules in
// place, keeps the old ones or lets the new ones wait. A running check is played by holding the
// worker's ruleUseLock(), in one test by a real script. The digest in downloading.ini has to
// change together with the rules: while an update is refused, fails or waits, it stays the old
// one.
const QString kRules = "data/checksdk/check_rule";
// The account's folder holds the rule archive in use, stored as 123.zip whatever name it was
// offered under, and downloading.ini with the recorded digests.
const QString kAccount = "data/apkmerger/sdkapk/downloading/80001";

// A rule archive: type -> versions, each with both rule sets.
QList<ZipFixtureEntry> ruleEntries(const QMap<QString, QStringList>& types, const QByteArray& mark)
{
    // The mark follows the JSON of both sets. It gives archives of the same layout different
    // digests, and lets a test read from an unpacked file which archive it came from.
    QList<ZipFixtureEntry> entries;
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        // Each version adds eight entries, four per rule set. {"movane": 3.2.0 and 3.2.1, "unity":
        // 1.0} thus makes 24.
        for (const QString& version : it.value()) {
            const QString folder = it.key() + "/" + version + "/";
            entries.append({folder + "subpackage/compare_file_fenbao.json", "{\"files\":[]}" + mark});
            entries.append({folder + "subpackage/compare_content_fenbao_l.xml", "<l/>"});
            entries.append({folder + "subpackage/compare_content_fenbao_p.xml", "<p/>"});
            entries.append({folder + "subpackage/res/values/strings.xml", "<resources/>"});
            entries.append({folder + "update/compare_file_regeng.json", "{\"files\":[]}" + mark});
            entries.append({folder + "update/compare_content_regeng_l.xml", "<l/>"});
            entries.append({folder + "update/compare_content_regeng_p.xml", "<p/>"});
            entries.append({folder + "update/res/values/strings.xml", "<resources/>"});
        }
    }
    return entries;
}

// The placeholder tells a missing file from an empty one in a failed comparison. Two missing files
// compare equal, so a caller comparing before and after must also check that the file exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// init() and cleanup() run around every data row, so a row starts with a new working directory,
// while the service and the two intervals last for the whole class. What a row changes in the
// service therefore has to be undone by init().
class tst_checkrules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ruleSetOfARow_data();
    void ruleSetOfARow();
    void newRulesArrive();
    void noUpdate_data();
    void noUpdate();
    void refusalsAreShown_data();
    void refusalsAreShown();
    void badArchivesKeepTheRules_data();
    void badArchivesKeepTheRules();
    void newRulesWaitForTheRunningCheck();
    void comingBackWhileNewRulesWait_data();
    void comingBackWhileNewRulesWait();
    void rulesArrivingDuringACheckGoInWhenItEnds();
    void rulesThatCannotBePutInPlaceAreNotCalledUpdated_data();
    void rulesThatCannotBePutInPlaceAreNotCalledUpdated();
    void startUnpacksOnlyTheRecordedArchive_data();
    void startUnpacksOnlyTheRecordedArchive();

private:
    // Puts an archive below the stand-in's files/ and offers it to the demo account.
    QString offerArchive(const QString& name, const QList<ZipFixtureEntry>& entries, const QString& md5 = QString());
    void offer(const QString& ruleMd5, const QString& ruleUrl);
    // Rules already in place, as an earlier update left them.
    void installOldRules();

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    // Digest of the archive that installOldRules() puts in place. Tests expect it in
    // downloading.ini wherever an update did not go through, and noUpdate() offers it again as an
    // unchanged rulemd5.
    QString m_oldMd5;
};

void tst_checkrules::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // Long intervals keep the worker's polling and the page's queue timer from acting in the
    // middle of a test. The tests call on_time_for_uncheck() or on_work_thread() themselves at the
    // moment they need.
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK::setQueueIntervalForTesting(3600000);
}

void tst_checkrules::init()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"subpack", "1"}, {"mhot", "1"}}));
    // Tests leave their faults set when they end; this is where they are removed, before the next
    // row sends its question.
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    // The profile is kept by the service and outlasts the row, so the last row's offer is
    // withdrawn by overwriting it with empty values.
    offer(QString(), QString());
}

void tst_checkrules::cleanup()
{
    m_work.reset();
}

void tst_checkrules::cleanupTestCase()
{
    m_service.reset();
    WorkThread::setPollIntervalForTesting(0);
    CheckSDK::setQueueIntervalForTesting(0);
}

// Replaces the whole profile, so a second offer takes the place of the first. The SDK half stays
// fixed at the "5dk" that installOldRules() also records, and offers differ in their rule half
// only.
void tst_checkrules::offer(const QString& ruleMd5, const QString& ruleUrl)
{
    const QJsonObject profile {{"sdkmd5", "5dk"}, {"sdkurl", ""}, {"rulemd5", ruleMd5}, {"ruleurl", ruleUrl}};
    m_service->sql("UPDATE accounts SET profile = ? WHERE id = 80001",
                   {QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))});
}

// Returns the digest of the file as written, even when md5 puts another one on offer, and an empty
// string when the zip cannot be written. The file must be complete before its digest is taken.
QString tst_checkrules::offerArchive(const QString& name, const QList<ZipFixtureEntry>& entries, const QString& md5)
{
    const QString path = m_service->statePath() + "/files/rules/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!ZipFixtures::writeZip(path, entries))
        return QString();
    quint32 block = kFileMd5BlockSize;
    const QString digest = getFileMd5(path, block);
    // The URL is a path on the service: files/rules/rules-2.zip below its state folder is offered
    // as /files/rules/rules-2.zip, and its downloads are counted in the "files" journal.
    offer(md5.isEmpty() ? digest : md5, "/files/rules/" + name);
    return digest;
}

// Takes the same way as a start of the program: the archive is stored as 123.zip, its digest
// recorded, and unpackStored() fills the rule folder. Archive, record and folder therefore agree
// when the test begins.
void tst_checkrules::installOldRules()
{
    const QString archive = m_work->filePath(kAccount + "/123.zip");
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QVERIFY(ZipFixtures::writeZip(archive, ruleEntries({{"movane", {"3.1.0"}}}, " old")));
    quint32 block = kFileMd5BlockSize;
    m_oldMd5 = getFileMd5(archive, block);
    // The record is written before unpackStored() runs, because a stored archive counts only
    // together with its recorded digest.
    QVERIFY(writeMapToIni(m_work->filePath(kAccount + "/downloading.ini"), {{"sdkmd5", "5dk"}, {"rulemd5", m_oldMd5}}));
    CheckRules rules;
    QVERIFY(rules.unpackStored("80001"));
    // Without this check, tests that expect the old rules to survive could start from an empty
    // folder.
    QVERIFY(QFile::exists(m_work->filePath(kRules + "/movane/3.1.0/update/compare_file_regeng.json")));
}

// The two switches choose the folder and the orientation chooses just the XML, _p or _l; the JSON
// and the res folder are the same for both orientations.
void tst_checkrules::ruleSetOfARow_data()
{
    QTest::addColumn<bool>("subpack");
    QTest::addColumn<bool>("mhot");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("res");

    QTest::newRow("subpackage, portrait") << true << false << "portrait" << "subpackage/compare_file_fenbao.json"
                                          << "subpackage/compare_content_fenbao_p.xml" << "subpackage/res";
    QTest::newRow("subpackage, landscape") << true << false << "landscape" << "subpackage/compare_file_fenbao.json"
                                           << "subpackage/compare_content_fenbao_l.xml" << "subpackage/res";
    // With both switches on, the subpackage rules win over the hot-update ones.
    QTest::newRow("both switches: subpackage") << true << true << "landscape" << "subpackage/compare_file_fenbao.json"
                                               << "subpackage/compare_content_fenbao_l.xml" << "subpackage/res";
    QTest::newRow("hot update, portrait") << false << true << "portrait" << "update/compare_file_regeng.json"
                                          << "update/compare_content_regeng_p.xml" << "update/res";
    QTest::newRow("hot update, landscape") << false << true << "landscape" << "update/compare_file_regeng.json"
                                           << "update/compare_content_regeng_l.xml" << "update/res";
    // With no switch on there is no rule set, and all three paths are empty.
    QTest::newRow("neither") << false << false << "portrait" << "" << "" << "";
}

void tst_checkrules::ruleSetOfARow()
{
    QFETCH(bool, subpack);
    QFETCH(bool, mhot);
    QFETCH(QString, orientation);
    QFETCH(QString, json);
    QFETCH(QString, xml);
    QFETCH(QString, res);
    // "/w" does not have to exist, since the paths are put together from the arguments without
    // looking at the disk.
    const CheckRules rules("/w");
    const CheckRules::RuleSet set = rules.ruleSet("movane", "3.2.1", orientation, subpack, mhot);
    const QString folder = "/w/data/checksdk/check_rule/movane/3.2.1/";
    // An empty expectation is not joined to the folder; otherwise the row "neither" would accept a
    // path to the version folder instead of no path.
    QCOMPARE(set.json, json.isEmpty() ? QString() : folder + json);
    QCOMPARE(set.xml, xml.isEmpty() ? QString() : folder + xml);
    QCOMPARE(set.res, res.isEmpty() ? QString() : folder + res);
    // A version nobody chose points into a folder of that name, which the checker does not find.
    if (subpack)
        QVERIFY(rules.ruleSet("movane", "请手动选择版本", orientation, subpack, mhot).json.contains("/请手动选择版本/"));
}

void tst_checkrules::newRulesArrive()
{
    installOldRules();
    // The new archive does not contain 3.1.0, so its absence later shows that the rule folder was
    // replaced and not merged.
    const QString md5 = offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.0", "3.2.1"}}, {"unity", {"1.0"}}}, ""));
    QVERIFY(!md5.isEmpty());
    QVERIFY(m_work->writeFile(kAccount + "/sdk.apk", "the SDK package"));
    // The recorded digest is that of the sdk.apk on disk. It differs from the profile's "5dk", so
    // the question below shows which of the two was sent.
    const QString sdkMd5 = getBytesMd5("the SDK package");
    QVERIFY(writeMapToIni(m_work->filePath(kAccount + "/downloading.ini"), {{"sdkmd5", sdkMd5}}));

    CheckSDK page;
    page.init(3);
    // The old rules are on disk, yet init() leaves the map empty: it is updateCheckRule() that
    // scans them.
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList>()));
    // The answerer has to exist before the call, because a modal box holds updateCheckRule() until
    // somebody answers it.
    ModalAnswerer answer(QMessageBox::Ok);
    page.updateCheckRule();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("完成更新"));

    // The question names the SDK package held; the rules' digest is compared here.
    const QJsonObject map = m_service->journal("mvtool.php").last().value("map").toObject();
    // The map is compared whole, so a rule digest sent along would fail here. The login's plat "a"
    // goes out as "1".
    QCOMPARE(map, (QJsonObject {{"action", "customsdk"}, {"chid", "80001"}, {"plat", "1"}, {"sdkmd5", sdkMd5}}));
    // Nothing drops the connection: each line of the journal is a download.
    QCOMPARE(m_service->journal("files").size(), 1);

    QCOMPARE(page.ruleVersions,
             (QMap<QString, QStringList> {{"movane", {"3.2.0", "3.2.1"}}, {"unity", {"1.0"}}}));
    QVERIFY(QFile::exists(m_work->filePath(kRules + "/unity/1.0/update/res/values/strings.xml")));
    QVERIFY(!QFile::exists(m_work->filePath(kRules + "/movane/3.1.0")));
    const QMap<QString, QString> ini = readIniToMap(m_work->filePath(kAccount + "/downloading.ini"));
    QCOMPARE(ini.value("rulemd5"), md5);
    // Recording the new rule digest must not drop the SDK digest kept in the same file.
    QCOMPARE(ini.value("sdkmd5"), sdkMd5);
    quint32 block = kFileMd5BlockSize;
    // The stored archive has to match its record, or the next start would not unpack it.
    QCOMPARE(getFileMd5(m_work->filePath(kAccount + "/123.zip"), block), md5);
    // Nothing of the work is left beside the rules.
    QCOMPARE(QDir(m_work->filePath("data/checksdk")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"check_rule"});
    QCOMPARE(QDir(m_work->filePath(kAccount)).entryList(QDir::Files),
             (QStringList {"123.zip", "downloading.ini", "sdk.apk"}));
    // Rules put in place at once are reported by the box alone; the rule line is for rules that
    // had to wait.
    QVERIFY(page.findChild<QLabel*>("ruleStateLabel")->isHidden());
    QVERIFY(page.findChild<QLabel*>("ruleLoader")->isHidden());
}

void tst_checkrules::noUpdate_data()
{
    QTest::addColumn<bool>("codeTen");
    QTest::newRow("code \"10\"") << true;
    QTest::newRow("the same rulemd5") << false;
}

void tst_checkrules::noUpdate()
{
    QFETCH(bool, codeTen);
    installOldRules();
    // An archive is on offer in both rows, and each row has one reason to leave it alone. With
    // code "10" the digest on offer is new and the reply itself says no; otherwise the reply is a
    // normal one and the digest equals the recorded one.
    offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.1"}}}, ""), codeTen ? QString() : m_oldMd5);
    if (codeTen)
        QVERIFY(m_service->setFault("mvtool.php:customsdk",
                                    {{"reply", QJsonObject {{"code", "10"}, {"msg", "无更新"}, {"data", ""}}}}));
    CheckSDK page;
    page.init(3);
    // No box is expected. The answerer is there to count one, and to keep the test from hanging on
    // it.
    ModalAnswerer none;
    page.updateCheckRule();
    QCOMPARE(none.toldCount(), 0);
    QCOMPARE(m_service->journal("files").size(), 0);
    // The rules on disk are scanned all the same.
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), m_oldMd5);
    QVERIFY(page.findChild<QLabel*>("ruleStateLabel")->isHidden());
}

void tst_checkrules::refusalsAreShown_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    // A reply with an error code brings its own message, and the box has to show it.
    QTest::newRow("server error") << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "账号异常"}}}} << "账号异常";
    QTest::newRow("transport failure") << QJsonObject {{"status", 502}} << "Get_CheckRule";
    // A reply without a code is handled like a failed transfer: the box names the call, as in the
    // row above.
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "?"}}}} << "Get_CheckRule";
}

void tst_checkrules::refusalsAreShown()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    // With old rules on disk, the last comparison shows that they are scanned even though the
    // question failed.
    installOldRules();
    QVERIFY(m_service->setFault("mvtool.php:customsdk", fault));
    CheckSDK page;
    page.init(3);
    ModalAnswerer answer(QMessageBox::Ok);
    page.updateCheckRule();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QVERIFY2(answer.text().contains(text), qPrintable(answer.text()));
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
}

// Each kind fails at a different step: "http" at the download, "md5" at the digest, "garbage" and
// "escape" at the unpacking, after the digest has matched.
void tst_checkrules::badArchivesKeepTheRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("digest differs") << "md5";
    QTest::newRow("entry climbs out") << "escape";
    QTest::newRow("download fails") << "http";
    QTest::newRow("not an archive") << "garbage";
}

void tst_checkrules::badArchivesKeepTheRules()
{
    QFETCH(QString, kind);
    installOldRules();
    QList<ZipFixtureEntry> entries = ruleEntries({{"movane", {"3.2.1"}}}, "");
    if (kind == "escape")
        entries.append(ZipFixtureEntry {"../x", "outside"});
    offerArchive("rules-2.zip", entries, kind == "md5" ? QStringLiteral("0123456789abcdef0123456789abcdef") : QString());
    if (kind == "http")
        QVERIFY(m_service->setFault("files:rules/rules-2.zip", {{"status", 404}}));
    // The zip is swapped for plain text after offerArchive() has written it, and the text's own
    // digest is offered. The file therefore passes the digest check and fails only when it is
    // opened as an archive.
    if (kind == "garbage") {
        const QString path = m_service->statePath() + "/files/rules/rules-2.zip";
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no zip archive");
        file.close();
        offer(getBytesMd5("this is no zip archive"), "/files/rules/rules-2.zip");
    }
    const QByteArray oldArchive = fileBytes(m_work->filePath(kAccount + "/123.zip"));

    CheckSDK page;
    page.init(3);
    ModalAnswerer answer(QMessageBox::Ok);
    page.updateCheckRule();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), QStringLiteral("更新失败，请联系技术支持"));

    // Were the new digest recorded here, the next question would find nothing to update and the
    // failed archive would not be fetched again.
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), m_oldMd5);
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
    QCOMPARE(fileBytes(m_work->filePath(kRules + "/movane/3.1.0/update/compare_file_regeng.json")),
             QByteArray("{\"files\":[]} old"));
    // The download is gone, the archive in use stays, nothing was written outside.
    QCOMPARE(QDir(m_work->filePath(kAccount)).entryList(QDir::Files), (QStringList {"123.zip", "downloading.ini"}));
    QCOMPARE(fileBytes(m_work->filePath(kAccount + "/123.zip")), oldArchive);
    // Besides leftovers of the unpacking, this listing catches an "x" that climbed one level out
    // of a folder in data/checksdk; the next check looks one level higher.
    QCOMPARE(QDir(m_work->filePath("data/checksdk")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"check_rule"});
    QVERIFY(!QFile::exists(m_work->filePath("data/x")));

    // The next start does not take up what failed.
    CheckSDK restarted;
    // A new page that scans without asking the service works from the stored archive and its
    // record, so a bad archive left as 123.zip would show up here.
    restarted.scanCheckRules();
    QCOMPARE(restarted.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
}

void tst_checkrules::newRulesWaitForTheRunningCheck()
{
    installOldRules();
    const QString md5 = offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.1"}}}, " new"));
    CheckSDK page;
    page.init(3);
    // As the worker does for the whole run of a checker.
    page.worker().ruleUseLock().lock();
    // The test's own thread holds the lock, so the update may not wait for it: a blocking lock
    // would never return from updateCheckRule().
    ModalAnswerer answer(QMessageBox::Ok);
    page.updateCheckRule();
    // Not in place yet: the user is told when they will be.
    QCOMPARE(answer.text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    auto* label = page.findChild<QLabel*>("ruleStateLabel");
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), m_oldMd5);
    // A tick while the lock is still held has to change nothing, neither the rules nor the rule
    // line.
    page.on_time_for_uncheck();
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
    QCOMPARE(label->text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));

    // The order matters: the lock is released first, and the tick after it finds the rules free
    // and puts the waiting archive in place.
    page.worker().ruleUseLock().unlock();
    page.on_time_for_uncheck();
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.2.1"}}}));
    QCOMPARE(label->text(), QStringLiteral("完成更新"));
    // Still the one box from the update. That the rules went in is told by the rule line.
    QCOMPARE(answer.answeredCount(), 1);
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), md5);
    QCOMPARE(fileBytes(m_work->filePath(kRules + "/movane/3.2.1/update/compare_file_regeng.json")),
             QByteArray("{\"files\":[]} new"));
}

void tst_checkrules::comingBackWhileNewRulesWait_data()
{
    QTest::addColumn<bool>("newerMeanwhile");   // the service names another archive on the second visit

    QTest::newRow("the same archive on offer") << false;
    QTest::newRow("a newer archive meanwhile") << true;
}

void tst_checkrules::comingBackWhileNewRulesWait()
{
    QFETCH(bool, newerMeanwhile);
    installOldRules();
    // md5 and version name the archive that must win in the end. They are set anew below when a
    // newer one is offered.
    QString md5 = offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.1"}}}, " new"));
    QString version = "3.2.1";
    CheckSDK page;
    page.init(3);
    // A check runs, as the worker holds the lock for the whole run of a checker.
    page.worker().ruleUseLock().lock();
    {
        // The block ends this answerer before the second visit, so each visit counts its own
        // boxes.
        ModalAnswerer answer(QMessageBox::Ok);
        page.updateCheckRule();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    }
    if (newerMeanwhile) {
        md5 = offerArchive("rules-3.zip", ruleEntries({{"movane", {"3.3.0"}}}, " newer"));
        version = "3.3.0";
    }
    // Taken after the first visit, so the comparison further down sees what the second visit
    // downloaded.
    const int downloads = m_service->journal("files").size();

    // The user comes back to the page while the check still runs.
    {
        ModalAnswerer answer(QMessageBox::Ok);   // a box that should not come is answered all the same
        page.updateCheckRule();
        // An archive that already waits is neither downloaded nor announced again. A different
        // digest on offer means a new download and a new box.
        QCOMPARE(answer.answeredCount(), newerMeanwhile ? 1 : 0);
        if (newerMeanwhile)
            QCOMPARE(answer.text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    }
    // Whichever archive waits, the page says that one does.
    QCOMPARE(page.findChild<QLabel*>("ruleStateLabel")->text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    if (newerMeanwhile)
        QVERIFY(m_service->journal("files").size() > downloads);
    else
        QCOMPARE(m_service->journal("files").size(), downloads);
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));

    // The check ends, the page not shown: the rules that waited go in.
    page.worker().ruleUseLock().unlock();
    // Called directly, as the report of a finished check. This is the other way in for waiting
    // rules, beside the timer tick used in newRulesWaitForTheRunningCheck().
    page.on_work_thread(true, 0);
    // One version only: with a newer archive on offer, 3.3.0 goes in and the 3.2.1 that waited
    // before it is dropped.
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {version}}}));
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), md5);
    // No waiting download may be left in the folder, neither the one put in place nor the one it
    // replaced.
    QCOMPARE(QDir(m_work->filePath(kAccount)).entryList(QDir::Files), (QStringList {"123.zip", "downloading.ini"}));
    quint32 block = kFileMd5BlockSize;
    QCOMPARE(getFileMd5(m_work->filePath(kAccount + "/123.zip"), block), md5);
    QCOMPARE(QDir(m_work->filePath("data/checksdk")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"check_rule"});
}

// A checker that runs against the rules: the new archive arrives meanwhile and
// goes in once the check is over. The box says so when the update arrives;
// when the check ends, the page's rule line, not a further box, says "完成更新".
void tst_checkrules::rulesArrivingDuringACheckGoInWhenItEnds()
{
    installOldRules();
    const QString md5 = offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.1"}}}, " new"));
    // Two files let test and script wait for each other: the script creates "started" once it runs
    // and ends when it sees "go".
    const QString started = m_work->filePath("started");
    const QString go = m_work->filePath("go");
    // The loop gives up after 3000 turns of 0.02 seconds, about a minute, so the script ends even
    // if "go" never appears. Its last line is the reply of a successful check.
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_checkSdkPath,
                                             ": > '" + started.toUtf8() + "'\n"
                                             "n=0\n"
                                             "while [ ! -e '" + go.toUtf8() + "' ] && [ $n -lt 3000 ]; do\n"
                                             "  sleep 0.02; n=$((n + 1))\n"
                                             "done\n"
                                             "echo '{\"flag\":\"sccess\",\"type\":\"0\"}'\n"));
    // The checker ends with the test, whatever happens.
    const auto release = qScopeGuard([this] { m_work->writeFile("go", ""); });
    QVERIFY(m_work->writeFile("games/game.apk", "apk"));

    // The worker has to find the queued item by itself here, so it polls quickly. The guard
    // restores the long interval, also when a check fails halfway, because the setting is shared
    // by the tests that follow.
    WorkThread::setPollIntervalForTesting(20);
    const auto restore = qScopeGuard([] { WorkThread::setPollIntervalForTesting(3600000); });
    CheckSDK page;
    page.init(3);
    auto* label = page.findChild<QLabel*>("ruleStateLabel");
    CheckItem item;
    item.file = m_work->filePath("games/game.apk");
    item.version = "3.1.0";
    item.ticket = CheckItem::nextTicket();
    checkqueue::append(item);
    // Waits until the checker really runs. An update before that moment would find the rules free
    // and put them in at once.
    QTRY_VERIFY(QFile::exists(started));

    {
        ModalAnswerer answer(QMessageBox::Ok, [](QWidget* box) { grabs::grabToPng(box, "checkrules-waiting-box"); });
        page.updateCheckRule();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QCOMPARE(answer.text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    }
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("新的校验规则将在当前校验结束后生效"));
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.1.0"}}}));
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), m_oldMd5);
    page.resize(1200, 500);
    grabs::grabToPng(&page, "checkrules-waiting");

    // Counts boxes from here to the end of the test; the end of the check must not open one.
    ModalAnswerer none;
    QVERIFY(m_work->writeFile("go", ""));
    // QTRY_COMPARE keeps the event loop running, which lets the worker's report reach the page
    // while the test waits.
    QTRY_COMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", {"3.2.1"}}}));
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), md5);
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("完成更新"));
    QCOMPARE(none.toldCount(), 0);
    grabs::grabToPng(&page, "checkrules-in-place");
}

void tst_checkrules::rulesThatCannotBePutInPlaceAreNotCalledUpdated_data()
{
    QTest::addColumn<bool>("checkRuns");   // the rules wait for a running check to end

    QTest::newRow("put in place at once") << false;
    QTest::newRow("put in place when the check ends") << true;
}

// The archive is downloaded, passes its digest and unpacks, but putting it in
// place fails (its name is taken by a folder): the page does not say
// "完成更新", neither in the box nor in its rule line.
void tst_checkrules::rulesThatCannotBePutInPlaceAreNotCalledUpdated()
{
    QFETCH(bool, checkRuns);
    installOldRules();
    offerArchive("rules-2.zip", ruleEntries({{"movane", {"3.2.1"}}}, " new"));
    // The folder has content, so it can be neither overwritten by a file nor removed as an empty
    // folder. Moving the new archive to this name must therefore fail.
    const auto takeTheArchiveName = [this] {
        const QString archive = m_work->filePath(kAccount + "/123.zip");
        return QFile::remove(archive) && QDir().mkpath(archive + "/in-the-way");
    };
    CheckSDK page;
    page.init(3);
    auto* label = page.findChild<QLabel*>("ruleStateLabel");
    // The two rows block the name at different moments: before the update, or after the archive
    // has been downloaded and waits. The failure thus shows in the box in one row and in the rule
    // line in the other.
    if (checkRuns)
        page.worker().ruleUseLock().lock();
    else
        QVERIFY(takeTheArchiveName());
    {
        ModalAnswerer answer(QMessageBox::Ok);
        page.updateCheckRule();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        // While the check runs nothing has failed yet, so the box still announces the waiting
        // rules.
        QCOMPARE(answer.text(), checkRuns ? QStringLiteral("新的校验规则将在当前校验结束后生效")
                                          : QStringLiteral("更新失败，请联系技术支持"));
    }
    if (checkRuns) {
        QVERIFY(takeTheArchiveName());
        page.worker().ruleUseLock().unlock();
        page.on_time_for_uncheck();
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("更新失败，请联系技术支持"));
    } else {
        // The line may be hidden or carry another text; what it may not do is report a finished
        // update.
        QVERIFY(label->isHidden() || label->text() != QStringLiteral("完成更新"));
    }
    // The archive is not in place, so its digest may not be recorded; with the old one kept, the
    // next question still sees an update.
    QCOMPARE(readIniToMap(m_work->filePath(kAccount + "/downloading.ini")).value("rulemd5"), m_oldMd5);
}

// 9.9.9 is the version lying in the rule folder beforehand. Finding 3.1.0 means the archive was
// unpacked over it; finding 9.9.9 means the folder was left as it was.
void tst_checkrules::startUnpacksOnlyTheRecordedArchive_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("versions");

    QTest::newRow("the recorded archive") << "recorded" << QStringList {"3.1.0"};
    QTest::newRow("another archive") << "other" << QStringList {"9.9.9"};
    QTest::newRow("no archive") << "none" << QStringList {"9.9.9"};
}

void tst_checkrules::startUnpacksOnlyTheRecordedArchive()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, versions);
    // Used here for its archive and its record; the folder it unpacks is removed right away and
    // filled with 9.9.9.
    installOldRules();
    // What lies in the rule folder before the page is built.
    QDir(m_work->filePath(kRules)).removeRecursively();
    QVERIFY(m_work->writeFile(kRules + "/movane/9.9.9/update/compare_file_regeng.json", "{}"));
    // This zip is readable, but its digest is not the one in downloading.ini, so 4.0 must not
    // appear.
    if (archive == "other")
        QVERIFY(ZipFixtures::writeZip(m_work->filePath(kAccount + "/123.zip"), ruleEntries({{"movane", {"4.0"}}}, "")));
    if (archive == "none")
        QVERIFY(QFile::remove(m_work->filePath(kAccount + "/123.zip")));
    // What an update cut short by the end of the program left behind.
    QVERIFY(m_work->writeFile("data/checksdk/check_rule.new-1234abcd/movane/1.0/x.json", "{}"));
    // Leftovers of both steps are laid out, a half-unpacked folder and a partial download, and
    // have to disappear in all three rows, including those where nothing is unpacked.
    QVERIFY(m_work->writeFile(kAccount + "/123.zip.download", "part"));

    CheckSDK page;
    page.scanCheckRules();
    QCOMPARE(page.ruleVersions, (QMap<QString, QStringList> {{"movane", versions}}));
    QCOMPARE(QDir(m_work->filePath("data/checksdk")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"check_rule"});
    QVERIFY(!QFile::exists(m_work->filePath(kAccount + "/123.zip.download")));
}

QTEST_MAIN(tst_checkrules)
#include "tst_checkrules.moc"
