// The SDK package the merge tool puts into games and the merge tool's dex
// rules: the download at start-up (four attempts on a pool thread), the
// check of the integration page, and what is kept when something fails.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "integration/merge/AsynDownLoad.h"
#include "integration/merge/DexRules.h"
#include "integration/merge/PackWin.h"
#include "integration/merge/SdkPackageStore.h"
#include "integration/startSDKApkAsyncUpdate.h"
#include "support/DevService.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// Relative to the service's files folder. The same string is used for the download address in the
// profile and for the key of a download fault.
const QString kSdkFile = QStringLiteral("sdk/movane-sdk-3.2.1.apk");
// Not a real package; the tests only compare its bytes and its digest.
const QString kOldPackage = QStringLiteral("the package in place before");

} // namespace

class tst_sdkpackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startupDownload_data();
    void startupDownload();
    void startupAndPageTogether();
    void pageCheck_data();
    void pageCheck();
    void pageCheckFailures_data();
    void pageCheckFailures();
    void dexRules_data();
    void dexRules();
    void dexRulesTransportFailure();

private:
    QString offeredMd5() const;
    QByteArray offeredBytes() const;
    void setProfile(const QJsonObject& members);
    void placeOldPackage(const QString& storedMd5);
    QStringList filesRequested() const;

    // One service serves the whole run, so its database, faults and journal outlast a test and
    // init has to reset them. The working directory and the store are made anew for each test.
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<SdkPackageStore> m_store;
};

void tst_sdkpackage::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // Both settings apply to the whole class and not to one object; cleanupTestCase sets them back
    // with -1 and 0.
    AsynDownLoad::setPauseForTesting(10);
    SdkPackageStore::setSilenceLimitForTesting(2000);
}

void tst_sdkpackage::init()
{
    m_work = std::make_unique<TempWorkDir>();
    // Signing in comes before the journal is cleared, so the journal afterwards holds only what
    // the test itself asks for.
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    m_store = std::make_unique<SdkPackageStore>("80001");
    // Puts the seeded offer back, because an earlier test may have left another digest in the
    // account.
    setProfile({});
}

void tst_sdkpackage::cleanup()
{
    // A download task may still be running on the pool. It has to end before the working directory
    // is removed, or it could write into the next test's files.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    m_store.reset();
    m_work.reset();
}

void tst_sdkpackage::cleanupTestCase()
{
    AsynDownLoad::setPauseForTesting(-1);
    SdkPackageStore::setSilenceLimitForTesting(0);
    m_service.reset();
}

QByteArray tst_sdkpackage::offeredBytes() const
{
    // Read directly from the service's folder, without a request, so it adds nothing to the
    // journal that the tests count.
    QFile file(m_service->statePath() + "/files/" + kSdkFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString tst_sdkpackage::offeredMd5() const
{
    // Worked out from the file each time, so the tests keep matching if the demo package is
    // replaced.
    return getBytesMd5(offeredBytes());
}

// The demo account's offer as seeded (the package under files/sdk/), with
// `members` laid over it.
void tst_sdkpackage::setProfile(const QJsonObject& members)
{
    QJsonObject profile {{"sdkmd5", offeredMd5()}, {"sdkurl", "/files/" + kSdkFile}};
    // insert replaces a key that is already there: passing only "sdkmd5" changes the digest and
    // keeps the download address.
    for (auto it = members.begin(); it != members.end(); ++it)
        profile.insert(it.key(), it.value());
    m_service->sql("UPDATE accounts SET profile = ? WHERE id = 80001",
                   {QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))});
}

// The digest is the caller's choice and need not be that of the file. The "rulemd5" entry is there
// to show that an update of "sdkmd5" leaves its neighbours alone.
void tst_sdkpackage::placeOldPackage(const QString& storedMd5)
{
    QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", kOldPackage.toUtf8()));
    QVERIFY(writeMapToIni(m_store->iniPath(), {{"sdkmd5", storedMd5}, {"rulemd5", "rules-digest"}}));
}

QStringList tst_sdkpackage::filesRequested() const
{
    QStringList paths;
    // Paths come in the order of the journal, and a file asked for twice is listed twice, so the
    // size is the number of requests.
    for (const QJsonObject& line : m_service->journal("files"))
        paths << line.value("action").toString();
    return paths;
}

void tst_sdkpackage::startupDownload_data()
{
    QTest::addColumn<QString>("before");          // "none", "old", "correct"
    QTest::addColumn<QJsonObject>("fault");       // on the package's download
    QTest::addColumn<QString>("namedMd5");        // empty: the package's own
    QTest::addColumn<int>("downloads");
    QTest::addColumn<bool>("installed");

    QTest::newRow("no downloading.ini yet") << "none" << QJsonObject() << "" << 1 << true;
    QTest::newRow("newer package over an old one") << "old" << QJsonObject() << "" << 1 << true;
    // The package is there but downloading.ini is not. Nothing is fetched, yet the digest has to
    // be stored afterwards.
    QTest::newRow("correct file already there") << "correct" << QJsonObject() << "" << 0 << true;
    // A stored digest alone is not enough: with the file gone or cut short, the package is fetched
    // again.
    QTest::newRow("current digest stored, package deleted") << "deleted" << QJsonObject() << "" << 1 << true;
    QTest::newRow("current digest stored, package damaged") << "damaged" << QJsonObject() << "" << 1 << true;
    // The fault applies to two requests, so the third attempt succeeds and the count is 3.
    QTest::newRow("two dropped transfers, then whole") << "old" << QJsonObject {{"drop", true}, {"times", 2}} << ""
                                                       << 3 << true;
    // Without "times" the fault stays, so all four attempts fail and the old package remains.
    QTest::newRow("four failures") << "old" << QJsonObject {{"status", 500}} << "" << 4 << false;
    // Each transfer is complete here, but its digest is not the one named, so it is thrown away
    // and tried again up to the fourth time.
    QTest::newRow("four digests that differ") << "old" << QJsonObject() << "0123456789abcdef0123456789abcdef" << 4
                                              << false;
}

void tst_sdkpackage::startupDownload()
{
    QFETCH(QString, before);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, namedMd5);
    QFETCH(int, downloads);
    QFETCH(bool, installed);

    // An empty column means the package's real digest; otherwise the profile names one that no
    // download can match.
    const QString named = namedMd5.isEmpty() ? offeredMd5() : namedMd5;
    setProfile({{"sdkmd5", named}});
    if (before == "old")
        placeOldPackage(getBytesMd5(kOldPackage.toUtf8()));
    if (before == "correct")
        QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", offeredBytes()));
    // downloading.ini names the package on offer, but sdk.apk no longer has it.
    if (before == "deleted" || before == "damaged")
        QVERIFY(writeMapToIni(m_store->iniPath(), {{"sdkmd5", named}, {"rulemd5", "rules-digest"}}));
    // The first 100 bytes only, so the file exists but its digest differs from the stored one.
    if (before == "damaged")
        QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", offeredBytes().left(100)));
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("files:" + kSdkFile, fault));

    // Given no button to press: it is there to show that the start-up task opens no message box,
    // even when all attempts fail.
    ModalAnswerer none;
    LogCapture log;
    startSDKApkAsyncUpdate();
    // The work is done on the global pool, so waiting for the pool is enough and the event loop
    // need not run.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(none.toldCount(), 0);
    // Each attempt writes one such line, so an attempt is counted here even if its request went
    // wrong.
    QCOMPARE(log.messages().filter("SDK package fetch, attempt").size(), downloads);

    const QJsonObject check = m_service->journal("mvtool.php").first().value("map").toObject();
    QCOMPARE(check.value("action").toString(), QStringLiteral("customsdk"));
    // The test signs in with plat "a", while the request carries "1".
    QCOMPARE(check.value("plat").toString(), QStringLiteral("1"));
    // Only a digest that the package in place has is named.
    QCOMPARE(check.value("sdkmd5").toString(), before == "old" ? getBytesMd5(kOldPackage.toUtf8()) : QString());
    // One request per attempt: every reply but a drop is whole.
    QCOMPARE(filesRequested().size(), downloads);

    quint32 block = kFileMd5BlockSize;
    const QString inPlace = getFileMd5(m_store->packagePath(), block);
    const QMap<QString, QString> ini = readIniToMap(m_store->iniPath());
    // Package and stored digest change together or not at all; a new digest beside the old file
    // would make the next check believe that it is up to date.
    if (installed) {
        QCOMPARE(inPlace, offeredMd5());
        QCOMPARE(ini.value("sdkmd5"), named);
    } else {
        QCOMPARE(inPlace, getBytesMd5(kOldPackage.toUtf8()));
        QCOMPARE(ini.value("sdkmd5"), getBytesMd5(kOldPackage.toUtf8()));
    }
    // In the two rows left out there was no downloading.ini before the run, so there is no entry
    // to keep.
    if (before != "none" && before != "correct")
        QCOMPARE(ini.value("rulemd5"), QStringLiteral("rules-digest"));
    // No download left behind beside the package.
    QCOMPARE(QDir(m_store->folder()).entryList(QDir::Files), (QStringList {"downloading.ini", "sdk.apk"}));
}

void tst_sdkpackage::startupAndPageTogether()
{
    // The start-up task is still fetching (slowly) when the page is shown:
    // both fetch, and the package in place is whole and the named one.
    QVERIFY(m_service->setFault("files:" + kSdkFile, QJsonObject {{"pace_ms", 150}, {"times", 1}}));
    startSDKApkAsyncUpdate();
    // Waits for the first request, so the slow transfer, which is granted only once, goes to the
    // start-up task. The page's own transfer then runs at full speed beside it.
    QTRY_VERIFY(!filesRequested().isEmpty());
    {
        PackWin page;
        page.init(80001, 3);
        ModalAnswerer none;
        page.startSDKApkUpdateQuery();
        QCOMPARE(none.toldCount(), 0);
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    quint32 block = kFileMd5BlockSize;
    // Whichever transfer ends last, the file has to be one complete package and not a mixture of
    // two.
    QCOMPARE(getFileMd5(m_store->packagePath(), block), offeredMd5());
    QCOMPARE(readIniToMap(m_store->iniPath()).value("sdkmd5"), offeredMd5());
    QCOMPARE(QDir(m_store->folder()).entryList(QDir::Files), (QStringList {"downloading.ini", "sdk.apk"}));
}

void tst_sdkpackage::pageCheck_data()
{
    QTest::addColumn<QString>("package");   // sdk.apk while downloading.ini names the package on offer
    QTest::addColumn<bool>("current");       // the package in place is the one on offer

    // The only row without downloading.ini; the others store the offered digest and differ in what
    // sdk.apk holds.
    QTest::newRow("package fetched") << "none, no digest stored" << false;
    QTest::newRow("nothing new") << "the one on offer" << true;
    QTest::newRow("package deleted") << "none" << false;
    QTest::newRow("package damaged") << "damaged" << false;
}

void tst_sdkpackage::pageCheck()
{
    QFETCH(QString, package);
    QFETCH(bool, current);
    if (package != "none, no digest stored")
        QVERIFY(writeMapToIni(m_store->iniPath(), {{"sdkmd5", offeredMd5()}}));
    if (package == "the one on offer")
        QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", offeredBytes()));
    if (package == "damaged")
        QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", offeredBytes().left(100)));
    PackWin page;
    page.init(80001, 3);
    auto* status = page.findChild<QLabel*>("sdkStateLabel");
    // Here a message box would be an error: success is not announced.
    ModalAnswerer none;
    page.startSDKApkUpdateQuery();
    QCOMPARE(none.toldCount(), 0);
    // The label is back at its idle text, which says that there is no update. isHidden is asked
    // because the page is never shown, so isVisible would be false in any case.
    QCOMPARE(status->text(), QStringLiteral("暂无更新..."));
    QVERIFY(status->isHidden());
    // The page fetches once, where the start-up task makes up to four attempts.
    QCOMPARE(filesRequested().size(), current ? 0 : 1);
    quint32 block = kFileMd5BlockSize;
    QCOMPARE(getFileMd5(m_store->packagePath(), block), offeredMd5());
    QCOMPARE(readIniToMap(m_store->iniPath()).value("sdkmd5"), offeredMd5());

    // Then the dex rules, every time.
    const QList<QJsonObject> tool = m_service->journal("mvtool.php");
    // The rules are asked for last, after the SDK check, even when no package had to be fetched.
    QCOMPARE(tool.last().value("action").toString(), QStringLiteral("getDexConfig"));
    QCOMPARE(tool.last().value("map").toObject().value("chid").toString(), QStringLiteral("80001"));
    QFile rules(DexRules::rulesPath());
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QVERIFY(rules.readAll().contains("com/movane/sdk/MovaneApp.class"));
}

void tst_sdkpackage::pageCheckFailures_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("namedMd5");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // A server error and a transfer cut off halfway lead to the same message about the download;
    // only a complete file with the wrong digest gets the MD5 message.
    QTest::newRow("download failed") << "files:" + kSdkFile << QJsonObject {{"status", 500}} << ""
                                     << "错误"
                                     << "当前您的SDK更新下载失败了，请您检测网络是否能正常访问网站，网络正常后重启工具重新登录再试试。";
    QTest::newRow("half the package") << "files:" + kSdkFile << QJsonObject {{"drop", true}} << "" << "错误"
                                      << "当前您的SDK更新下载失败了，请您检测网络是否能正常访问网站，网络正常后重启工具重新登录再试试。";
    QTest::newRow("digest differs") << "" << QJsonObject() << "0123456789abcdef0123456789abcdef" << "错误"
                                    << "当前您的SDK更新下载MD5不相符，请您检测网络是否能正常访问网站，网络正常后重启工具重新登录再试试。";
    // When the service refuses the check, its own "msg" is shown to the user.
    QTest::newRow("check refused") << "mvtool.php:customsdk"
                                   << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}}
                                   << "" << "错误" << "账号已冻结";
    // A reply that does not arrive has another title, and its text contains the name of the
    // request.
    QTest::newRow("check not delivered") << "mvtool.php:customsdk" << QJsonObject {{"status", 502}} << "" << "提示"
                                         << "Down_Sdk";
}

void tst_sdkpackage::pageCheckFailures()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, namedMd5);
    QFETCH(QString, title);
    QFETCH(QString, text);

    placeOldPackage("00000000000000000000000000000000");
    // With an empty column the offer set by init stays, so the fault alone causes the failure.
    if (!namedMd5.isEmpty())
        setProfile({{"sdkmd5", namedMd5}});
    if (!faultKey.isEmpty())
        QVERIFY(m_service->setFault(faultKey, fault));

    PackWin page;
    page.init(80001, 3);
    // Has to exist before the query starts, because the message box blocks the call until it is
    // answered.
    ModalAnswerer answer(QMessageBox::Ok);
    page.startSDKApkUpdateQuery();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    // Only a part is compared, so the message may hold more than the text in the table.
    QVERIFY2(answer.text().contains(text), qPrintable(answer.text()));

    // The package in place and its digest stay, so the next check offers it again.
    QFile package(m_store->packagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), kOldPackage.toUtf8());
    QCOMPARE(readIniToMap(m_store->iniPath()).value("sdkmd5"), QStringLiteral("00000000000000000000000000000000"));
    // The failed update leaves the other entry of the file as it was, too.
    QCOMPARE(readIniToMap(m_store->iniPath()).value("rulemd5"), QStringLiteral("rules-digest"));
    QCOMPARE(QDir(m_store->folder()).entryList(QDir::Files), (QStringList {"downloading.ini", "sdk.apk"}));
    // The dex rules are asked for all the same.
    QCOMPARE(m_service->journal("mvtool.php").last().value("action").toString(), QStringLiteral("getDexConfig"));
    QVERIFY(!page.findChild<QLabel*>("sdkStateLabel")->isVisible());
}

void tst_sdkpackage::dexRules_data()
{
    QTest::addColumn<QJsonValue>("reply");   // the whole reply; undefined: the stand-in's own
    QTest::addColumn<bool>("written");

    // An undefined value sets no fault at all, so the service answers with its own rules.
    QTest::newRow("the stand-in's rules") << QJsonValue(QJsonValue::Undefined) << true;
    // The code is a number here and a string in the "code 7" row. The data is the rule text in
    // base64.
    QTest::newRow("code 0 with rules") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}, {"data", QString::fromLatin1(QByteArray("a/B.class\n").toBase64())}})
                                       << true;
    QTest::newRow("code 7") << QJsonValue(QJsonObject {{"code", "7"}, {"msg", "no"}, {"data", QString::fromLatin1(QByteArray("x\n").toBase64())}})
                            << false;
    QTest::newRow("no data") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}}) << false;
    // A reply with code 0 but nothing in it counts as a failure; otherwise it would empty the
    // rules in place.
    QTest::newRow("empty data") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}, {"data", ""}}) << false;
    QTest::newRow("not base64") << QJsonValue(QJsonObject {{"code", 0}, {"msg", ""}, {"data", "%%% not base64 %%%"}})
                                << false;
    // The data is valid in this row, so only the missing code can be the reason for the refusal:
    // it is not taken as 0.
    QTest::newRow("no code") << QJsonValue(QJsonObject {{"msg", ""}, {"data", QString::fromLatin1(QByteArray("y\n").toBase64())}})
                             << false;
    // A string instead of an object marks a reply that is sent as raw text.
    QTest::newRow("not JSON") << QJsonValue("<html>oops</html>") << false;
}

void tst_sdkpackage::dexRules()
{
    QFETCH(QJsonValue, reply);
    QFETCH(bool, written);

    QVERIFY(m_work->writeFile("data/apkmerger/dexTool/dex/mainDexClasses.rules", "rules in place\n"));
    // An object is sent as a proper reply and a string as a malformed one. The undefined value
    // matches neither branch.
    if (reply.isObject())
        QVERIFY(m_service->setFault("mvtool.php:getDexConfig", QJsonObject {{"reply", reply}}));
    else if (reply.isString())
        QVERIFY(m_service->setFault("mvtool.php:getDexConfig", QJsonObject {{"malformed", reply}}));

    const DexRules::Outcome outcome = DexRules::update("80001");
    QCOMPARE(outcome.written, written);
    // The message is empty exactly when the rules were written, so each failure comes with a
    // reason.
    QCOMPARE(outcome.message.isEmpty(), written);
    QFile rules(DexRules::rulesPath());
    QVERIFY(rules.open(QIODevice::ReadOnly));
    const QByteArray content = rules.readAll();
    // Only a change is checked, since the service's own rules are not known to this test.
    if (written)
        QVERIFY(content != "rules in place\n" && !content.isEmpty());
    else
        QCOMPARE(content, QByteArray("rules in place\n"));
    // No temporary file may stay beside the rules, whether they were written or not.
    QCOMPARE(QDir(QFileInfo(DexRules::rulesPath()).absolutePath()).entryList(QDir::Files),
             QStringList {"mainDexClasses.rules"});
}

void tst_sdkpackage::dexRulesTransportFailure()
{
    QVERIFY(m_work->writeFile("data/apkmerger/dexTool/dex/mainDexClasses.rules", "rules in place\n"));
    // Set without "times", so the fault also hits the second request further down.
    QVERIFY(m_service->setFault("mvtool.php:getDexConfig", QJsonObject {{"drop", true}}));
    PackWin page;
    page.init(80001, 3);
    ModalAnswerer answer(QMessageBox::Ok);
    page.getDexConfig();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    // The name of the request is part of the message, so the user's report shows which one failed.
    QVERIFY2(answer.text().contains("getDexConfig"), qPrintable(answer.text()));
    QFile rules(DexRules::rulesPath());
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QCOMPARE(rules.readAll(), QByteArray("rules in place\n"));

    // No rules file yet: an empty one is made before asking.
    QVERIFY(QFile::remove(DexRules::rulesPath()));
    // A new answerer for the second box; the first has already done its work.
    ModalAnswerer again(QMessageBox::Ok);
    page.getDexConfig();
    QVERIFY(again.done());
    QVERIFY(QFileInfo(DexRules::rulesPath()).isFile());
    // The request failed again, so the file holds nothing, but it exists for whatever opens it
    // next.
    QCOMPARE(QFileInfo(DexRules::rulesPath()).size(), 0);
}

QTEST_MAIN(tst_sdkpackage)
#include "tst_sdkpackage.moc"
