// The "customsdk" question of the SDK pages and of the check made when the
// main window is built: what is sent (the digest last downloaded) and when
// another package or rule set is due.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "integration/check/CheckSDK.h"
#include "integration/CustomSdkQuery.h"
#include "integration/merge/AsynDownLoad.h"
#include "integration/startSDKApkAsyncUpdate.h"
#include "support/DevService.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QLabel>
#include <QMessageBox>
#include <QThreadPool>
#include <QMovie>
#include <QtTest>

#include <memory>

// Checks the customsdk request from both ends: the fields that arrive, read back from the journal
// of a local DevService, and the decision, log line, message box or label that follows the answer.
// One service and one TempWorkDir serve the whole run, while init() signs in afresh and clears
// journal, faults, stored digest and package before each test. Tests set the answer with offer()
// or setFault() and then trigger the request through ask(), startSDKApkAsyncUpdate() or CheckSDK.
// replyIsRead() sends nothing and hands reply bodies straight to read().
class tst_customsdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void replyIsRead_data();
    void replyIsRead();
    void checkWhenTheWindowIsBuilt();
    void checkFailureShowsItsText();
    void pagesShowTheOutcome();
    void loaderAnimationIsCompiledIn();

private:
    void offer(const QString& sdkMd5, const QString& sdkUrl, const QString& ruleMd5 = QString(),
               const QString& ruleUrl = QString());

    // Declared before the service, so that destruction in reverse order also takes the service
    // down first, as cleanupTestCase() does.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_customsdk::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // A failure here makes QtTest skip the test functions, so none of them runs without a service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
}

void tst_customsdk::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    // Emptied after signing in, so that the single entry expected in checkWhenTheWindowIsBuilt()
    // is the request of the test itself.
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    // The work directory outlives each test, so a digest and package left by an earlier one would
    // change what is sent. The result is not checked because the files are usually absent.
    QFile::remove(CustomSdkQuery::downloadingIniPath("80001"));
    QFile::remove(QFileInfo(CustomSdkQuery::downloadingIniPath("80001")).absolutePath() + "/sdk.apk");
    offer(QString(), QString());
}

void tst_customsdk::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

// What the stand-in names for the demo account.
void tst_customsdk::offer(const QString& sdkMd5, const QString& sdkUrl, const QString& ruleMd5,
                          const QString& ruleUrl)
{
    // Replaces the whole profile, so rule values left out of a call become empty and do not
    // survive from an earlier offer.
    const QJsonObject profile {{"sdkmd5", sdkMd5}, {"sdkurl", sdkUrl}, {"rulemd5", ruleMd5}, {"ruleurl", ruleUrl}};
    m_service->sql("UPDATE accounts SET profile = ? WHERE id = 80001",
                   {QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))});
}

void tst_customsdk::replyIsRead_data()
{
    // The kind travels as int and is cast back in replyIsRead(), so the enum needs no metatype
    // declaration.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("newer");

    const int sdk = CustomSdkQuery::SdkPackage;
    const int rules = CustomSdkQuery::CheckRules;
    QTest::newRow("another package") << sdk << "aaa" << QByteArray(R"({"code":0,"msg":"","data":{"sdkmd5":"bbb","sdkurl":"http://h/sdk.apk"}})") << true << true;
    // The code may come as the string "0" as well as the number 0. With nothing stored, a digest
    // that has an address counts as newer.
    QTest::newRow("first package") << sdk << "" << QByteArray(R"({"code":"0","msg":"","data":{"sdkmd5":"bbb","sdkurl":"http://h/sdk.apk"}})") << true << true;
    QTest::newRow("same package") << sdk << "bbb" << QByteArray(R"({"code":0,"msg":"","data":{"sdkmd5":"bbb","sdkurl":"http://h/sdk.apk"}})") << true << false;
    // The digests differ, but without an address there is nothing to fetch, so the reply is
    // answered and not newer.
    QTest::newRow("no address") << sdk << "aaa" << QByteArray(R"({"code":0,"msg":"","data":{"sdkmd5":"bbb","sdkurl":""}})") << true << false;
    // Here data is an empty string and not an object; that still counts as an answer.
    QTest::newRow("nothing on offer") << sdk << "" << QByteArray(R"({"code":0,"msg":"","data":""})") << true << false;
    QTest::newRow("rule keys") << rules << "r1" << QByteArray(R"({"code":0,"msg":"","data":{"sdkmd5":"x","sdkurl":"http://h/a","rulemd5":"r2","ruleurl":"http://h/r.zip"}})") << true << true;
    // The stored "r2" equals rulemd5 but not sdkmd5 "x", so false shows that only the rule pair is
    // compared for this kind.
    QTest::newRow("rules unchanged") << rules << "r2" << QByteArray(R"({"code":0,"msg":"","data":{"sdkmd5":"x","sdkurl":"http://h/a","rulemd5":"r2","ruleurl":"http://h/r.zip"}})") << true << false;
    // A different package is named, yet a code other than 0 makes the reply unanswered and so
    // never newer.
    QTest::newRow("refused") << sdk << "aaa" << QByteArray(R"({"code":"4","msg":"no","data":{"sdkmd5":"bbb","sdkurl":"http://h/sdk.apk"}})") << false << false;
    QTest::newRow("not JSON") << sdk << "aaa" << QByteArray("<html>") << false << false;
    // A missing code must not pass for 0.
    QTest::newRow("no code") << sdk << "aaa" << QByteArray(R"({"data":{"sdkmd5":"bbb","sdkurl":"http://h/sdk.apk"}})") << false << false;
}

void tst_customsdk::replyIsRead()
{
    QFETCH(int, kind);
    QFETCH(QString, stored);
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    QFETCH(bool, newer);
    const CustomSdkQuery query(static_cast<CustomSdkQuery::Kind>(kind));
    const CustomSdkQuery::Outcome outcome = query.read(body, stored);
    QCOMPARE(outcome.answered, answered);
    QCOMPARE(outcome.newer, newer);
    // The message is empty exactly when the reply was answered; a failure has to bring a text.
    QCOMPARE(outcome.message.isEmpty(), answered);
}

// The stages build on each other: nothing stored, then a package in place whose replacement cannot
// be fetched, then direct questions that rely on the digest and file left behind.
void tst_customsdk::checkWhenTheWindowIsBuilt()
{
    // The digest last downloaded is sent; reading it makes no file.
    const QString ini = CustomSdkQuery::downloadingIniPath("80001");
    QVERIFY(ini.startsWith(QDir::currentPath() + "/data/apkmerger/sdkapk/downloading/80001/"));
    startSDKApkAsyncUpdate();
    QVERIFY(!QFile::exists(ini));
    QCOMPARE(m_service->journal().size(), 1);
    QJsonObject map = m_service->journal().last().value("map").toObject();
    QCOMPARE(map.value("action").toString(), QStringLiteral("customsdk"));
    QCOMPARE(map.value("chid").toString(), QStringLiteral("80001"));
    QCOMPARE(map.value("sdkmd5").toString(), QString());
    // init() passes plat "a" to signInForTest(), while this request is expected to carry "1".
    QCOMPARE(map.value("plat").toString(), QStringLiteral("1"));

    // The digest of the package in place is sent.
    QVERIFY(m_work->writeFile("data/apkmerger/sdkapk/downloading/80001/sdk.apk", "the package in place"));
    // Computed from the same bytes as the file, so the ini and the package agree.
    const QString held = getBytesMd5("the package in place");
    QVERIFY(writeMapToIni(ini, {{"sdkmd5", held}}));
    offer("fedcba9876543210fedcba9876543210", m_service->url("files/sdk.apk"));
    LogCapture log;
    // Has to be set before the check, because the fetch starts from within it on the global thread
    // pool. It goes back to -1 only when the pool is idle.
    AsynDownLoad::setPauseForTesting(0);
    startSDKApkAsyncUpdate();
    // Narrowed to mvtool.php, since the background fetch may already have added its own entries to
    // the journal.
    map = m_service->journal("mvtool.php").last().value("map").toObject();
    QCOMPARE(map.value("sdkmd5").toString(), held);
    QVERIFY(log.contains("a newer package is named"));
    // The package named does not exist: four attempts, then the stored digest stays.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    AsynDownLoad::setPauseForTesting(-1);
    // Counted on both sides: nothing drops a connection, so each request
    // journalled is an attempt.
    const QStringList fetches = log.messages().filter(QStringLiteral("SDK package fetch, attempt"));
    QCOMPARE(fetches.size(), 4);
    QCOMPARE(m_service->journal("files").size(), 4);
    QCOMPARE(readIniToMap(ini).value("sdkmd5"), held);

    const CustomSdkQuery query(CustomSdkQuery::SdkPackage);
    QVERIFY(query.ask("80001").newer);
    // Offering the very digest that is held turns the same question from newer to not newer.
    offer(held, m_service->url("files/sdk.apk"));
    QVERIFY(!query.ask("80001").newer);
    // A digest recorded for a package that is no longer there counts as none.
    QVERIFY(QFile::remove(QFileInfo(ini).absolutePath() + "/sdk.apk"));
    QVERIFY(query.ask("80001").newer);
    // The ini still records the digest, but with sdk.apk gone an empty one is sent, which is why
    // the unchanged offer counts as newer again.
    QCOMPARE(m_service->journal("mvtool.php").last().value("map").toObject().value("sdkmd5").toString(), QString());
}

void tst_customsdk::checkFailureShowsItsText()
{
    // A request that does not get through is shown; a refusal is only logged.
    QVERIFY(m_service->setFault("mvtool.php:customsdk", QJsonObject {{"status", 502}}));
    // Must exist before the call, since the message box is answered while the call is still
    // running.
    ModalAnswerer answer(QMessageBox::Ok);
    startSDKApkAsyncUpdate();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QVERIFY2(answer.text().contains("Down_Sdk"), qPrintable(answer.text()));

    QVERIFY(m_service->setFault("mvtool.php:customsdk", QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "no"}}}}));
    ModalAnswerer none;
    // Has to be announced before the call; QtTest also fails the test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SDK package check failed: "));
    startSDKApkAsyncUpdate();
    QCOMPARE(none.toldCount(), 0);
}

void tst_customsdk::pagesShowTheOutcome()
{
    CheckSDK check;
    check.init(3);
    auto* ruleState = check.findChild<QLabel*>("ruleStateLabel");
    QCOMPARE(ruleState->text(), QStringLiteral("校验规则生成中 . . ."));
    {
        // The scope ends this answerer before the next one is made, so each watches a single
        // update.
        ModalAnswerer none;
        check.updateCheckRule();
        QCOMPARE(none.toldCount(), 0);
    }
    // isHidden() tells that the label itself was hidden; isVisible() would be false anyway,
    // because the page is never shown.
    QVERIFY(ruleState->isHidden());
    QCOMPARE(m_service->journal().last().value("map").toObject().value("action").toString(),
             QStringLiteral("customsdk"));
    offer(QString(), QString(), "abc", m_service->url("files/rules.zip"));
    {
        ModalAnswerer answer(QMessageBox::Ok);
        check.updateCheckRule();
        QCOMPARE(answer.text(), QStringLiteral("更新失败，请联系技术支持"));
    }
    QVERIFY(m_service->setFault("mvtool.php:customsdk", QJsonObject {{"drop", true}}));
    {
        ModalAnswerer answer(QMessageBox::Ok);
        check.updateCheckRule();
        QCOMPARE(answer.title(), QStringLiteral("错误"));
    }
    QVERIFY(ruleState->isHidden());
}

void tst_customsdk::loaderAnimationIsCompiledIn()
{
    QMovie loader(":/loader.gif");
    QVERIFY(loader.isValid());
    QVERIFY(loader.frameCount() > 1);
    // QMovie has no current image until a frame is decoded, so the size can only be read after
    // this jump.
    QVERIFY(loader.jumpToFrame(0));
    QCOMPARE(loader.currentImage().size(), QSize(32, 32));
}

QTEST_MAIN(tst_customsdk)
#include "tst_customsdk.moc"
