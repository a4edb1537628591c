// The admin home page: its basic-information request publishes the account's
// values for the pages built after it, an Android account's keystore and
// sign.ini are fetched without ever damaging what is stored or leaking a
// secret, and "SDK下载" opens web pages only.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/SignConfig.h"
#include "foundation/secrets/ProtectedData.h"
#include "foundation/widgets/ExternalLink.h"
#include "integration/signing/SignKeystore.h"
#include "integration/signing/SignSettingDialog.h"
#include "reports/SystemSettingWin.h"
#include "reports/SystemSubstance.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestSecretKey.h"
#include "support/WidgetGrab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the browser. The hook set in initTestCase() passes each address here, and init()
// empties the list, so a test can compare the whole list and also prove that nothing was opened.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// An unreadable or missing file gives the same empty array as an empty one, so comparisons mean
// something only when the expected bytes are not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A label that is not found gives a text such as "<no label_39>", so a renamed label fails the
// comparison with its name instead of crashing on a null pointer.
QString labelText(QWidget* page, const char* name)
{
    auto* label = page->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Builds a fault for DevService that replaces the answer to basicinfo with a successful one. Tests
// vary gameinfo; accinfo defaults to an Android account with subpackages.
QJsonObject basicInfoReply(const QJsonObject& gameinfo, const QJsonObject& accinfo = {{"plat", "a"}, {"is_subpack", "1"}})
{
    return QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "success"},
                                               {"data", QJsonObject {{"gameinfo", gameinfo}, {"accinfo", accinfo}}}}}};
}

} // namespace

// All tests share one DevService, started in initTestCase(). Each test builds its own page, lets
// it send requests to the service, then checks the journal of requests, the login values, the
// labels and the files under the work directory. Faults set on the service replace single answers
// by "script:action". init() resets what a test could leave to the next one, so tests and data
// rows do not depend on each other's order.
class tst_systemsubstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void androidHomePage();
    void basicInfoIsRead_data();
    void basicInfoIsRead();
    void failedBasicInfoKeepsLabelsAndValues_data();
    void failedBasicInfoKeepsLabelsAndValues();
    void missingAccountDataIsAskedForAgain_data();
    void missingAccountDataIsAskedForAgain();
    void rowsFollowPlatformAndSubpack_data();
    void rowsFollowPlatformAndSubpack();
    void signatureFailuresKeepKeystoreAndSignIni_data();
    void signatureFailuresKeepKeystoreAndSignIni();
    void iosHomePage();
    void savedSignatureReloadsTheBasicInfo();
    void localAddress_data();
    void localAddress();
    void copyMenu();
    void sdkDownload_data();
    void sdkDownload();
    void sdkDownloadFailures();

private:
    // The signing data the service holds for account 80001, read straight from its database and
    // state folder, so that downloads are compared with the source and not with another answer of
    // the service. It is filled as an aggregate, so the order of the fields matters.
    struct Seeded {
        QString keystoreFile, alias, storePass, keyPass;
        QByteArray bytes;
    };
    // Builds the whole admin window for account 80001. The requests have been made by the time it
    // returns, so callers read the journal directly afterwards.
    std::unique_ptr<SystemSettingWin> buildHome(const QString& name = "demo");
    QStringList actions() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<TestSecretKey> m_key;
    std::unique_ptr<DevService> m_service;
    UrlCatcher m_browser;
    Seeded m_seeded;
    QString m_seckey;
};

// Starts the fixtures in the order work directory, secret key, service; cleanupTestCase() takes
// them down in reverse. If a check fails here, QtTest runs none of the tests.
void tst_systemsubstance::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_key = std::make_unique<TestSecretKey>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });

    const QJsonObject row = m_service->sql("SELECT keystorefile, keyalias, keypwd, aliaspwd, path FROM keystores"
                                           " WHERE account_id = 80001").first().toObject();
    // The column names mislead: keypwd is the password of the store and aliaspwd that of the key,
    // which is the order Seeded expects. androidHomePage() confirms it against sign/storepass and
    // sign/aliaspass.
    m_seeded = {row.value("keystorefile").toString(), row.value("keyalias").toString(), row.value("keypwd").toString(),
                row.value("aliaspwd").toString(), readAll(m_service->statePath() + "/" + row.value("path").toString())};
    // Guards the later comparisons: readAll() gives an empty array for a missing file, so an empty
    // reference would match a keystore that was never downloaded.
    QVERIFY(m_seeded.bytes.size() > 100);
}

// Runs before every test function and every data row. Signing in comes before clearing the
// journal, so that no request made by the sign-in is counted as one of the page's.
void tst_systemsubstance::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"subpack", "1"}, {"main_chid", "80001"}}));
    m_service->clearJournal();
    // A fault stays in force for every matching request until it is cleared, so one left by the
    // previous row would spoil this one.
    QVERIFY(m_service->clearFaults());
    m_browser.opened.clear();
    // Removes the signing folders of all accounts, so a keystore or sign.ini found by a test was
    // put there by that test.
    QDir(m_work->filePath("data/signcfg")).removeRecursively();
}

void tst_systemsubstance::cleanupTestCase()
{
    // The hook's lambda holds this object, so it is taken out before the object goes away.
    setWebAddressHookForTesting({});
    m_service.reset();
    m_key.reset();
    m_work.reset();
}

// The fixed name, address and time are the ones androidHomePage() expects to find in the labels.
std::unique_ptr<SystemSettingWin> tst_systemsubstance::buildHome(const QString& name)
{
    auto home = std::make_unique<SystemSettingWin>();
    home->init(80001, 3, name, "10.1.1.1", "2024-05-01 09:30:00");
    return home;
}

QStringList tst_systemsubstance::actions() const
{
    QStringList list;
    for (const QJsonObject& line : m_service->journal())
        list.append(line.value("script").toString() + " " + line.value("action").toString());
    return list;
}

// Follows one complete load for an Android account: the three requests, the labels and login
// values taken from the first, the keystore and sign.ini written from the other two, the signing
// form, and finally the log.
void tst_systemsubstance::androidHomePage()
{
    // An older sign.ini with a key of its own, readable by all: the download
    // replaces it whole.
    ScopedUmask mask(0022);
    QDir().mkpath(signConfigDir(80001));
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // so the old sign.ini is on disk before its mode is read and before the page is built.
        QSettings old(signConfigPath(80001), QSettings::IniFormat);
        old.setValue("sign/store", "/old/place.keystore");
        old.setValue("sign/alias", "old");
        old.setValue("sign/storepass", "old-pass");
        old.setValue("sign/aliaspass", "old-pass");
        old.setValue("sign/v1only", "true");
    }
    // Confirms the starting point: 0666 without the bits of umask 0022 is 0644. Otherwise the
    // check for 600 further down would not show that the replacement narrows the rights.
    QCOMPARE(fileMode(signConfigPath(80001)), 0644);

    // Capturing starts before the window is built, so the messages of all three requests are
    // covered.
    LogCapture log;
    std::unique_ptr<SystemSettingWin> home = buildHome();
    SystemSubstance* page = home->substance();

    // The order is fixed by the data: getSign returns the keystore's name, and downloadSignFile
    // sends that name back as keystorefile.
    QCOMPARE(actions(), (QStringList {"mvbasic.php basicinfo", "mvtool.php getSign", "mvtool.php downloadSignFile"}));
    const QList<QJsonObject> journal = m_service->journal();
    QCOMPARE(journal.at(0).value("map").toObject(), (QJsonObject {{"action", "basicinfo"}, {"chid", "80001"}}));
    QCOMPARE(journal.at(1).value("map").toObject(), (QJsonObject {{"action", "getSign"}, {"chid", "80001"}}));
    QCOMPARE(journal.at(2).value("map").toObject(),
             (QJsonObject {{"action", "downloadSignFile"}, {"chid", "80001"}, {"keystorefile", m_seeded.keystoreFile}}));

    // The labels and the login values.
    const SystemSubstance::BasicInfo& info = page->basicInfo();
    m_seckey = info.seckey;
    // Both must hold text before they are used below: two empty secids would compare equal, and
    // every log line contains the empty string.
    QVERIFY(!info.secid.isEmpty() && !info.seckey.isEmpty());
    QCOMPARE(loginValue("secid"), info.secid);
    // 32768 + 262144 = 294912, the same value that basicInfoIsRead_data() passes in as text.
    QCOMPARE(loginValue("flag_"), QString::number((1 << 15) | (1 << 18)));
    QCOMPARE(loginValue("gamedomain"), QStringLiteral("game80001.movane.test"));
    QCOMPARE(labelText(page, "label_chid"), QStringLiteral("80001"));
    QCOMPARE(labelText(page, "label_user_name"), QStringLiteral("demo"));
    QCOMPARE(labelText(page, "label_ip_last"), QStringLiteral("10.1.1.1"));
    QCOMPARE(labelText(page, "label_time"), QStringLiteral("2024-05-01 09:30:00"));
    QCOMPARE(labelText(page, "label_39"), info.secid);
    QCOMPARE(page->findChild<QLabel*>("label_41")->toolTip(), QStringLiteral("需要集成到ManiFest.xml中"));
    QCOMPARE(labelText(page, "label_domain"), QStringLiteral("game80001.movane.test"));
    QCOMPARE(labelText(page, "label_domainbak"), QStringLiteral("game80001-bak.movane.test"));
    QCOMPARE(labelText(page, "label_resdomain"), QStringLiteral("res80001.movane.test"));
    QCOMPARE(labelText(page, "label_resdomainbak"), QStringLiteral("res80001-bak.movane.test"));
    QCOMPARE(labelText(page, "label_sign_config"), QStringLiteral("已配置"));
    QCOMPARE(info.gameName, QStringLiteral("演示账号"));

    // The keystore as the service keeps it; sign.ini exactly its four keys.
    const QString keystore = m_work->filePath("data/signcfg/80001/default.keystore");
    QCOMPARE(readAll(keystore), m_seeded.bytes);
    QCOMPARE(lastKeyfilePath(), keystore);
    QSettings ini(signConfigPath(80001), QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList {"sign/alias", "sign/aliaspass", "sign/store", "sign/storepass"}));
    // The passwords are checked in three ways: the stored values are in protected form,
    // readSignConfig() turns them back into the service's plain ones, and the raw file holds
    // neither of those.
    QVERIFY(ProtectedData::isProtected(ini.value("sign/storepass").toByteArray()));
    QVERIFY(ProtectedData::isProtected(ini.value("sign/aliaspass").toByteArray()));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 80001));
    QCOMPARE(store, keystore);
    QCOMPARE(alias, m_seeded.alias);
    QCOMPARE(storePass, m_seeded.storePass);
    QCOMPARE(aliasPass, m_seeded.keyPass);
    // Searching the raw bytes also finds a password written under some other key or in a comment,
    // which reading single keys would miss.
    const QByteArray iniBytes = readAll(signConfigPath(80001));
    QVERIFY(!iniBytes.contains(m_seeded.storePass.toUtf8()) && !iniBytes.contains(m_seeded.keyPass.toUtf8()));
    // Both are the account's secrets: their owner's alone.
    QCOMPARE(QString::number(fileMode(signConfigPath(80001)), 8), QStringLiteral("600"));
    // The mode is compared as octal text so that a failure reads as 644 and not as 420.
    QCOMPARE(QString::number(fileMode(keystore), 8), QStringLiteral("600"));

    // The signing form in the page's stack, filled from it, with the account's values.
    auto* stack = page->findChild<QStackedWidget*>("stackedWidget");
    QCOMPARE(stack->count(), 1);
    auto* form = qobject_cast<SignSettingDialog*>(stack->currentWidget());
    QVERIFY(form);
    QCOMPARE(form, page->signSettings());
    QCOMPARE(form->gameName(), QStringLiteral("演示账号"));
    QCOMPARE(form->findChild<QLineEdit*>("le_store")->text(), keystore);
    // The window has not been shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the widget would appear once the page does.
    QVERIFY(page->findChild<QWidget*>("widget_merger")->isVisibleTo(page));

    // Nothing secret in the log.
    const QString keystoreHead = QString::fromUtf8(m_seeded.bytes.left(24)).chopped(1);
    for (const QString& line : log.messages()) {
        QVERIFY2(!line.contains(m_seeded.storePass) && !line.contains(m_seeded.keyPass), qPrintable(line));
        QVERIFY2(!line.contains(info.seckey), qPrintable(line));
        // The searched text comes from the first 24 bytes of the keystore. Its last character is
        // dropped because the cut may fall inside a UTF-8 sequence, and the broken end would then
        // never match a log line.
        QVERIFY2(!line.contains(keystoreHead), qPrintable(line));
    }
    // Proves that the capture worked: with no messages at all, the loop above would pass without
    // checking anything.
    QVERIFY(log.contains("Get_BasicInfo"));

    home->resize(1000, 1200);
    // Only checks that a picture was made; it is not compared with a reference.
    QVERIFY(!grabs::grabToPng(home.get(), "adminhome-android").isEmpty());
}

// The rows fix how lenient the reading is. A gameflag may be text or a number, a mvsecid counts
// only as text, and of the keystore values tried here only "1" means configured.
void tst_systemsubstance::basicInfoIsRead_data()
{
    QTest::addColumn<QJsonObject>("gameinfo");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("secid");
    QTest::addColumn<QString>("secidLabel");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("signLabel");

    const QString configured = QStringLiteral("已配置");
    const QString notConfigured = QStringLiteral("<font color='red'>未配置</font>");
    QTest::newRow("as the service sends it")
        << QJsonObject {{"gameflag", "294912"}, {"mvsecid", "ab12"}, {"keystore", "1"}}
        << "294912" << "ab12" << "ab12" << "需要集成到ManiFest.xml中" << configured;
    // The service sends text, but a JSON number is accepted for the flag as well and published in
    // decimal.
    QTest::newRow("numbers") << QJsonObject {{"gameflag", 524288}, {"mvsecid", "x"}, {"keystore", 0}} << "524288" << "x"
                             << "x" << "需要集成到ManiFest.xml中" << notConfigured;
    // A flag that cannot be read becomes 0, and a keystore value other than "1" counts as not
    // configured, yet the load as a whole still succeeds.
    QTest::newRow("flag not a number") << QJsonObject {{"gameflag", "lots"}, {"mvsecid", "x"}, {"keystore", "yes"}}
                                       << "0" << "x" << "x" << "需要集成到ManiFest.xml中" << notConfigured;
    // The placeholder is for the label alone: the login value stays empty, so later pages do not
    // take "无" for a secid.
    QTest::newRow("empty secid") << QJsonObject {{"gameflag", "0"}, {"mvsecid", ""}} << "0" << "" << "\t无\t"
                                 << "请与技术支持联系" << notConfigured;
    // Unlike the flag, a numeric secid is not converted; it is treated as if there were none.
    QTest::newRow("secid as a number") << QJsonObject {{"mvsecid", 1234}} << "0" << "" << "\t无\t"
                                       << "请与技术支持联系" << notConfigured;
    QTest::newRow("members missing") << QJsonObject {} << "0" << "" << "\t无\t" << "请与技术支持联系" << notConfigured;
}

void tst_systemsubstance::basicInfoIsRead()
{
    QFETCH(QJsonObject, gameinfo);
    QFETCH(QString, flag);
    QFETCH(QString, secid);
    QFETCH(QString, secidLabel);
    QFETCH(QString, tooltip);
    QFETCH(QString, signLabel);
    QVERIFY(m_service->setFault("mvbasic.php:basicinfo", basicInfoReply(gameinfo)));
    // An old value shows whether the load really writes: in the rows without a usable secid it has
    // to be replaced by an empty one, not left standing.
    setLoginValue("secid", "before");
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    QVERIFY(page.loadBasicInfo());
    QCOMPARE(loginValue("flag_"), flag);
    QCOMPARE(loginValue("secid"), secid);
    QCOMPARE(labelText(&page, "label_39"), secidLabel);
    QCOMPARE(page.findChild<QLabel*>("label_41")->toolTip(), tooltip);
    // The picture has to be there in every row, also when the secid is missing and only the
    // tooltip changes.
    QVERIFY(!page.findChild<QLabel*>("label_41")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(labelText(&page, "label_sign_config"), signLabel);
}

// The title "提示" marks an answer that arrived but was refused or unusable, "错误" a failed request.
// An empty text means that the wording is not compared.
void tst_systemsubstance::failedBasicInfoKeepsLabelsAndValues_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The code may come as text: "7" is recognised as a refusal, and the service's own message is
    // shown unchanged.
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}}
                             << "提示" << "账号已冻结";
    // An answer without a code is not taken for success. The service gave no message, so the box
    // names the request and says what is missing.
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", QJsonObject {}}}}} << "提示"
                             << "请求功能:\tGet_BasicInfo\n\n服务器返回的数据缺少结果代码，请稍后重试。";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>oops</html>"}} << "提示"
                              << "请求功能:\tGet_BasicInfo\n\n服务器返回的数据无法识别，请稍后重试。";
    QTest::newRow("server error") << QJsonObject {{"status", 500}} << "错误" << "";
}

// Loads once without a fault to get real values, then lets a second load fail and checks that the
// labels and login values of the first one are still there.
void tst_systemsubstance::failedBasicInfoKeepsLabelsAndValues()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    QVERIFY(page.loadBasicInfo());
    const QString secid = loginValue("secid");
    const QString flag = loginValue("flag_");
    const QString domain = labelText(&page, "label_domain");

    QVERIFY(m_service->setFault("mvbasic.php:basicinfo", fault));
    // Has to exist before the call, because the box opens and is answered inside loadBasicInfo().
    ModalAnswerer answer(QMessageBox::Ok);
    QVERIFY(!page.loadBasicInfo());
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!text.isEmpty())
        QCOMPARE(answer.text(), text);
    QCOMPARE(loginValue("secid"), secid);
    QCOMPARE(loginValue("flag_"), flag);
    QCOMPARE(labelText(&page, "label_domain"), domain);
}

// One answer refused by its code and one failed at the HTTP level, since both have to leave the
// account's data marked as missing.
void tst_systemsubstance::missingAccountDataIsAskedForAgain_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "维护中"}, {"data", ""}}}};
    QTest::newRow("server error") << QJsonObject {{"status", 500}};
}

void tst_systemsubstance::missingAccountDataIsAskedForAgain()
{
    // Until the account's data has loaded its secid is unknown, and the
    // package checks cannot compare theirs: showing the page asks again.
    QFETCH(QJsonObject, fault);
    // Counts only the basicinfo requests, so signing requests sent by the window do not disturb
    // the numbers below.
    const auto basicInfoRequests = [this] { return actions().count("mvbasic.php basicinfo"); };
    QVERIFY(m_service->setFault("mvbasic.php:basicinfo", fault));
    std::unique_ptr<SystemSettingWin> home;
    {
        // The answerer lives in its own block so that it deals with the box of this one load; the
        // next load gets a new one.
        ModalAnswerer failed(QMessageBox::Ok);
        home = buildHome();
        QVERIFY2(failed.done(), qPrintable(failed.error()));
    }
    // loadedLoginValue() returns an optional, which keeps "never loaded" apart from "loaded but
    // empty". Signing in alone does not set the secid.
    QVERIFY(!loadedLoginValue("secid"));
    {
        ModalAnswerer failed(QMessageBox::Ok);
        home->loadAccountDataIfMissing();
        QVERIFY2(failed.done(), qPrintable(failed.error()));
    }
    // One request from building the window and one from the repeated attempt, which failed as
    // well.
    QCOMPARE(basicInfoRequests(), 2);
    QVERIFY(!loadedLoginValue("secid"));

    QVERIFY(m_service->clearFaults());
    home->loadAccountDataIfMissing();
    // With the fault gone, the third request succeeds and ends the missing state.
    QCOMPARE(basicInfoRequests(), 3);
    const std::optional<QString> secid = loadedLoginValue("secid");
    QVERIFY(secid && !secid->isEmpty());
    QCOMPARE(labelText(home->substance(), "label_39"), *secid);
    // Loaded data is not asked for again.
    home->loadAccountDataIfMissing();
    QCOMPARE(basicInfoRequests(), 3);
}

// The merger area depends on the platform alone. The subpackage rows are hidden only for "0",
// while the signing row needs both Android and an explicit "1".
void tst_systemsubstance::rowsFollowPlatformAndSubpack_data()
{
    QTest::addColumn<QString>("plat");
    QTest::addColumn<QString>("subpack");
    QTest::addColumn<bool>("subpackRows");
    QTest::addColumn<bool>("signRow");
    QTest::addColumn<bool>("merger");
    QTest::newRow("Android with subpackages") << "a" << "1" << true << true << true;
    QTest::newRow("Android without") << "a" << "0" << false << false << true;
    // A missing value is read differently by the two rules: it is not "0", so the domain rows
    // stay, and it is not "1", so the signing row is hidden.
    QTest::newRow("subpack missing") << "a" << "" << true << false << true;
    QTest::newRow("iOS") << "i" << "1" << true << false << false;
}

void tst_systemsubstance::rowsFollowPlatformAndSubpack()
{
    QFETCH(QString, plat);
    QFETCH(QString, subpack);
    QFETCH(bool, subpackRows);
    QFETCH(bool, signRow);
    QFETCH(bool, merger);
    // init() has signed in with plat "a" and subpack "1", which would otherwise remain in the row
    // without a subpack.
    clearLoginValues();
    setLoginValue("plat", plat);
    // An empty column means that the value is not set at all, which is not the same as setting it
    // to an empty text.
    if (!subpack.isEmpty())
        setLoginValue("subpack", subpack);
    // Built only after the login values are in place. Every row asks for account 80001, so the
    // differences come from those values and not from the request.
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    QVERIFY(page.loadBasicInfo());
    for (const char* name : {"label_resdomain", "label_resdomainbak", "label_resdomain_title", "label_resdomainbak_title"})
        QCOMPARE(page.findChild<QLabel*>(name)->isVisibleTo(&page), subpackRows);
    QCOMPARE(page.findChild<QLabel*>("label_sign")->isVisibleTo(&page), signRow);
    QCOMPARE(page.findChild<QLabel*>("label_sign_config")->isVisibleTo(&page), signRow);
    QCOMPARE(page.findChild<QWidget*>("widget_merger")->isVisibleTo(&page), merger);
}

// Only a getSign request that fails in transport opens a box. Refused or unreadable answers to it,
// and every kind of failed keystore download, pass without one.
void tst_systemsubstance::signatureFailuresKeepKeystoreAndSignIni_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("errorBox");

    // Complete credentials for the answer without a code: they look usable but must not be stored,
    // because the success code is missing.
    const QJsonObject credentials {{"keystorefile", "k.keystore"}, {"keyalias", "a"}, {"keypwd", "p"}, {"aliaspwd", "q"}};
    QTest::newRow("getSign transport") << "mvtool.php:getSign" << QJsonObject {{"status", 502}} << true;
    QTest::newRow("getSign cut off") << "mvtool.php:getSign" << QJsonObject {{"drop", true}} << true;
    QTest::newRow("getSign refused")
        << "mvtool.php:getSign" << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "未配置"}, {"data", ""}}}}
        << false;
    QTest::newRow("getSign without code")
        << "mvtool.php:getSign" << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", credentials}}}} << false;
    QTest::newRow("getSign not JSON") << "mvtool.php:getSign" << QJsonObject {{"malformed", "<html/>"}} << false;
    QTest::newRow("keystore transport") << "mvtool.php:downloadSignFile" << QJsonObject {{"drop", true}} << false;
    QTest::newRow("keystore refused")
        << "mvtool.php:downloadSignFile"
        << QJsonObject {{"reply", QJsonObject {{"code", 6}, {"msg", "签名文件不存在"}, {"data", ""}}}} << false;
    // The request itself succeeds here, but an empty file must not take the place of the stored
    // keystore.
    QTest::newRow("keystore empty") << "mvtool.php:downloadSignFile" << QJsonObject {{"reply", ""}} << false;
}

// Prepares a folder with a keystore at the download's target and a sign.ini that points to the
// user's own keystore, then builds the window with one request failing and checks that nothing in
// the folder has changed.
void tst_systemsubstance::signatureFailuresKeepKeystoreAndSignIni()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, errorBox);

    const QString dir = signConfigDir(80001);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(m_work->writeFile("data/signcfg/80001/default.keystore", "kept keystore"));
    QVERIFY(m_work->writeFile("keys/mine.keystore", "my keystore"));
    // Saving also copies the chosen keystore into the account's folder, which is why mine.keystore
    // is among the files expected below.
    QVERIFY(saveSignConfig(m_work->filePath("keys/mine.keystore"), "mine", "p1", "p2", 80001));
    // The raw bytes are kept, so even a rewrite of sign.ini with the same settings but different
    // protected text would be noticed.
    const QByteArray ini = readAll(signConfigPath(80001));

    QVERIFY(m_service->setFault(faultKey, fault));
    std::unique_ptr<ModalAnswerer> answer;
    // Set up before the window is built, since the box appears during buildHome().
    if (errorBox)
        answer = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    std::unique_ptr<SystemSettingWin> home = buildHome();
    if (answer) {
        QVERIFY2(answer->done(), qPrintable(answer->error()));
        QCOMPARE(answer->title(), QStringLiteral("错误"));
    }
    QCOMPARE(readAll(dir + "/default.keystore"), QByteArray("kept keystore"));
    QCOMPARE(readAll(signConfigPath(80001)), ini);
    // Listing the folder also catches a partial or temporary file left behind by a download that
    // was given up.
    QStringList files = QDir(dir).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList {"default.keystore", "mine.keystore", "sign.ini"}));
    // The form is shown all the same, filled from what is stored.
    auto* form = home->substance()->signSettings();
    QVERIFY(form);
    QCOMPARE(form->findChild<QLineEdit*>("le_alias")->text(), QStringLiteral("mine"));
}

void tst_systemsubstance::iosHomePage()
{
    // Replaces the Android sign-in done by init(). The journal is cleared again afterwards because
    // init() cleared it before this second sign-in.
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"subpack", "1"}, {"main_chid", "80002"}}));
    m_service->clearJournal();
    auto home = std::make_unique<SystemSettingWin>();
    home->init(80002, 1, "demo-ios", "10.1.1.2", "2024-05-02 10:00:00");
    SystemSubstance* page = home->substance();

    // An iOS account has no keystore to fetch, so the load ends after basicinfo and neither
    // getSign nor downloadSignFile is sent.
    QCOMPARE(actions(), QStringList {"mvbasic.php basicinfo"});
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->count(), 0);
    QVERIFY(!page->signSettings());
    QVERIFY(!page->findChild<QWidget*>("widget_merger")->isVisibleTo(page));
    QVERIFY(!page->findChild<QLabel*>("label_sign")->isVisibleTo(page));
    // The profile column is text with the secid somewhere in it, so the test looks for the
    // published value inside it. Every text contains the empty one, hence the check that the value
    // is not empty.
    const QString secid = m_service->sql("SELECT profile FROM accounts WHERE id = 80002").first().toObject()
                              .value("profile").toString();
    QVERIFY(secid.contains(loginValue("secid")));
    QVERIFY(!loginValue("secid").isEmpty());
    QCOMPARE(labelText(page, "label_39"), loginValue("secid"));
    QCOMPARE(page->findChild<QLabel*>("label_41")->toolTip(), QStringLiteral("请集成到Info.plist里的MOVANE_SECID"));
    QCOMPARE(page->basicInfo().plat, QStringLiteral("i"));
    // Even an empty signing folder would show that the Android steps had run.
    QVERIFY(!QFile::exists(signConfigDir(80002)));

    home->resize(1000, 700);
    QVERIFY(!grabs::grabToPng(home.get(), "adminhome-ios").isEmpty());
}

// Walks through a first-time signature: the label says not configured, the form uploads and saves
// a keystore, and the page then asks for its basic information again, which changes the label.
void tst_systemsubstance::savedSignatureReloadsTheBasicInfo()
{
    // An account without a keystore: "未配置" until the form saves one.
    const DevService::Account studio = m_service->addAccount("studio", "pw", QJsonObject {{"subpack", "1"}});
    g_pubkeyPath = studio.publicKeyPath;
    SystemSubstance page(studio.id, 1, "studio", "127.0.0.1", "2024-05-01");
    QVERIFY(page.loadBasicInfo());
    QCOMPARE(labelText(&page, "label_sign_config"), QStringLiteral("<font color='red'>未配置</font>"));
    page.showSignSettings(studio.id, 1, 0, page.basicInfo().gameName);
    SignSettingDialog* form = page.signSettings();
    QVERIFY(form);

    // The file holds the bytes of the seeded keystore, so the seeded alias and passwords entered
    // below really belong to it.
    QVERIFY(m_work->writeFile("keys/studio.keystore", m_seeded.bytes));
    ModalAnswerer upload;
    // The file dialog opens inside the click on the next line, so its answer has to be prepared
    // first.
    upload.leave(chooseFiles({m_work->filePath("keys/studio.keystore")}, QStringLiteral("选择签名文件")));
    form->findChild<QPushButton*>("pb_sel_store")->click();
    QVERIFY2(upload.done(), qPrintable(upload.error()));
    form->findChild<QLineEdit*>("le_alias")->setText(m_seeded.alias);
    form->findChild<QLineEdit*>("le_spass")->setText(m_seeded.storePass);
    form->findChild<QLineEdit*>("le_apass")->setText(m_seeded.keyPass);
    // Leaves only the requests caused by the save in the journal, so that the list below can be
    // exact.
    m_service->clearJournal();
    ModalAnswerer saved(QMessageBox::Ok);
    form->findChild<QPushButton*>("pb_sign_save")->click();
    QVERIFY2(saved.done(), qPrintable(saved.error()));
    QCOMPARE(saved.text(), QStringLiteral("配置成功"));

    // The first request stores the signature and the second is the page reloading itself. Without
    // the second, the label would go on saying that nothing is configured.
    QCOMPARE(actions(), (QStringList {"mvbasic.php appinfo", "mvbasic.php basicinfo"}));
    const QJsonObject sent = m_service->journal().first().value("map").toObject();
    QCOMPARE(sent.value("plat").toString(), QStringLiteral("a"));
    QCOMPARE(sent.value("is_subpack").toString(), QStringLiteral("1"));
    QCOMPARE(sent.value("seckey").toString(), page.basicInfo().seckey);
    QCOMPARE(labelText(&page, "label_sign_config"), QStringLiteral("已配置"));
    // The reload updates the labels only; the form the user is working in must not be rebuilt
    // under them.
    QCOMPARE(page.signSettings(), form);

    // A new form replaces the old one.
    QPointer<SignSettingDialog> old(form);
    page.showSignSettings(studio.id, 1, 0, QString());
    // QPointer becomes null when its object is destroyed, so this shows that the old form is
    // already deleted when showSignSettings() returns and not merely taken out of the stack.
    QVERIFY(!old);
    QCOMPARE(page.findChild<QStackedWidget*>("stackedWidget")->count(), 1);
}

// The last IPv4 address that is not loopback is shown. IPv6 addresses are skipped wherever they
// stand, and an empty text means that none was left.
void tst_systemsubstance::localAddress_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("shown");
    QTest::newRow("loopback only") << QStringList {"127.0.0.1", "::1"} << "";
    QTest::newRow("other loopback") << QStringList {"127.0.1.1"} << "";
    QTest::newRow("one") << QStringList {"127.0.0.1", "192.168.1.20", "fe80::1"} << "192.168.1.20";
    QTest::newRow("several: the last") << QStringList {"10.0.0.5", "127.0.0.1", "172.17.0.1", "::1"} << "172.17.0.1";
    QTest::newRow("none") << QStringList() << "";
}

void tst_systemsubstance::localAddress()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, shown);
    QList<QHostAddress> list;
    for (const QString& address : addresses)
        list.append(QHostAddress(address));
    // The list is passed in, so the result does not depend on the network interfaces of the
    // machine running the test.
    QCOMPARE(SystemSubstance::localIpv4(list), shown);
}

void tst_systemsubstance::copyMenu()
{
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    QVERIFY(page.loadBasicInfo());
    for (const char* name : {"label_chid", "label_39"}) {
        // Emptied for each label, so that the second comparison cannot be met by text left over
        // from before.
        QApplication::clipboard()->clear();
        auto* label = page.findChild<QLabel*>(name);
        QCOMPARE(label->contextMenuPolicy(), Qt::CustomContextMenu);
        // Emitting the signal directly takes the place of a right click. The code goes on at once
        // with the menu open, so the menu must not block in a loop of its own.
        emit label->customContextMenuRequested(QPoint(2, 2));
        QMenu* menu = page.findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("复制"));
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QApplication::clipboard()->text(), label->text());
        // The closed menu is deleted later, from the event loop, which QTRY_VERIFY keeps running
        // while it waits. Without the wait, the next round could find the old menu instead of its
        // own.
        QTRY_VERIFY(!page.findChild<QMenu*>());
    }
    QCOMPARE(QApplication::clipboard()->text(), loginValue("secid"));
}

void tst_systemsubstance::sdkDownload_data()
{
    QTest::addColumn<QString>("sdkurl");
    QTest::addColumn<QString>("opened"); // empty: nothing opened (refused with a box)
    QTest::newRow("no scheme") << "sdk.movane.cn/android/sdk.zip" << "http://sdk.movane.cn/android/sdk.zip";
    QTest::newRow("https") << "https://sdk.movane.cn/sdk.zip" << "https://sdk.movane.cn/sdk.zip";
    QTest::newRow("http") << "http://sdk.movane.cn/sdk.zip" << "http://sdk.movane.cn/sdk.zip";
    // QUrl turns the scheme into lower case, so the check has to accept capitals and the opened
    // address differs from the one sent.
    QTest::newRow("scheme in capitals") << "HTTP://sdk.movane.cn/sdk.zip" << "http://sdk.movane.cn/sdk.zip";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
}

void tst_systemsubstance::sdkDownload()
{
    QFETCH(QString, sdkurl);
    QFETCH(QString, opened);
    QVERIFY(m_service->setFault("mvtool.php:customsdk",
                                QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""},
                                                                    {"data", QJsonObject {{"sdkurl", sdkurl}}}}}}));
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    std::unique_ptr<ModalAnswerer> refusal;
    // A box is expected only when the address is refused. It opens inside the click, so the
    // answerer is created before it.
    if (opened.isEmpty())
        refusal = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    page.findChild<QPushButton*>("pushButton_sdk_download")->click();
    if (refusal)
        QVERIFY2(refusal->done(), qPrintable(refusal->error()));
    // Comparing the whole list also rules out that an address is opened twice.
    QCOMPARE(m_browser.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl(opened)});

    const QJsonObject sent = m_service->journal("mvtool.php").last().value("map").toObject();
    // The platform goes out as "1" here, not as the "a" of the login values. Comparing the
    // complete object catches added or dropped parameters too.
    QCOMPARE(sent, (QJsonObject {{"action", "customsdk"}, {"chid", "80001"}, {"ver", "215"}, {"plat", "1"}, {"sdkver", "0"}}));
}

// Starts with one successful download, which proves that the button works, so that the empty list
// at the end can only come from the failures.
void tst_systemsubstance::sdkDownloadFailures()
{
    SystemSubstance page(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    auto* button = page.findChild<QPushButton*>("pushButton_sdk_download");

    // The seeded package of the demo account, served by the stand-in.
    button->click();
    QCOMPARE(m_browser.opened.size(), 1);
    QCOMPARE(m_browser.opened.first().toString(), m_service->url("files/sdk/movane-sdk-3.2.1.apk"));
    // Emptied once before the loop and not inside it, so the final check covers all the cases
    // together.
    m_browser.opened.clear();

    // Two cases look almost right: a usable address without a code, and a success code with an
    // empty address. Neither may open anything, and both are reported as "提示", as a refusal is.
    const QList<QPair<QJsonObject, QString>> cases {
        {QJsonObject {{"reply", QJsonObject {{"code", "3"}, {"msg", "没有可用的SDK"}, {"data", ""}}}}, "提示"},
        {QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", QJsonObject {{"sdkurl", "https://x/y"}}}}}}, "提示"},
        {QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"sdkurl", ""}}}}}}, "提示"},
        {QJsonObject {{"status", 502}}, "错误"},
    };
    for (const auto& [fault, title] : cases) {
        QVERIFY(m_service->setFault("mvtool.php:customsdk", fault));
        ModalAnswerer answer(QMessageBox::Ok);
        button->click();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), title);
    }
    QVERIFY(m_browser.opened.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_MAIN(tst_systemsubstance)
#include "tst_systemsubstance.moc"
