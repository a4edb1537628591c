// The admin home page: its basic-information request stores the account's
// values for the pages built after it; its SDK guide opens web pages only.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "reports/SystemSettingWin.h"
#include "reports/SystemSubstance.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

class tst_systemsubstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void basicInfoStoresLoginValues_data();
    void basicInfoStoresLoginValues();
    void refusalStoresNothing();
    void homePageLoadsItsData();
    void sdkGuideOpensWebPagesOnly();

private:
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    UrlCatcher m_browser;
};

void tst_systemsubstance::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_browser, "open");
}

void tst_systemsubstance::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    m_browser.opened.clear();
}

void tst_systemsubstance::cleanupTestCase()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    m_service.reset();
    m_work.reset();
}

void tst_systemsubstance::basicInfoStoresLoginValues_data()
{
    QTest::addColumn<QJsonObject>("gameinfo");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("secid");
    QTest::addColumn<QString>("domain");

    QTest::newRow("numbers") << QJsonObject {{"gameflag", 294912}, {"secid", "ab12"}, {"gamedomain", "g.example.test"}}
                             << "294912" << "ab12" << "g.example.test";
    QTest::newRow("flag as text") << QJsonObject {{"gameflag", "524288"}, {"secid", "x"}, {"gamedomain", "d"}}
                                  << "524288" << "x" << "d";
    QTest::newRow("flag not a number") << QJsonObject {{"gameflag", "lots"}, {"secid", "x"}, {"gamedomain", "d"}}
                                       << "0" << "x" << "d";
    QTest::newRow("members missing") << QJsonObject {} << "0" << "" << "";
}

void tst_systemsubstance::basicInfoStoresLoginValues()
{
    QFETCH(QJsonObject, gameinfo);
    QFETCH(QString, flag);
    QFETCH(QString, secid);
    QFETCH(QString, domain);
    QVERIFY(m_service->setFault("mvbasic.php:basicinfo",
                                QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""},
                                                                    {"data", QJsonObject {{"gameinfo", gameinfo}}}}}}));
    SystemSubstance page;
    page.setAccountInfo(80001, 3, "demo", "127.0.0.1", "2024-05-01");
    QVERIFY(page.getBasicInfo());
    QCOMPARE(loginValue("flag_"), flag);
    QCOMPARE(loginValue("secid"), secid);
    QCOMPARE(loginValue("gamedomain"), domain);
    QCOMPARE(page.findChild<QLabel*>("domainLabel")->text(), domain);
    const QJsonObject map = m_service->journal().last().value("map").toObject();
    QCOMPARE(map.value("action").toString(), QStringLiteral("basicinfo"));
    QCOMPARE(map.value("chid").toString(), QStringLiteral("80001"));
}

void tst_systemsubstance::refusalStoresNothing()
{
    setLoginValue("flag_", "32768");
    const QList<QJsonObject> faults {
        QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}},
        QJsonObject {{"malformed", "<html>oops</html>"}},
        QJsonObject {{"status", 500}},
    };
    for (const QJsonObject& fault : faults) {
        QVERIFY(m_service->setFault("mvbasic.php:basicinfo", fault));
        SystemSubstance page;
        page.setAccountInfo(80001, 3, "demo", "127.0.0.1", "2024-05-01");
        ModalAnswerer answer(QMessageBox::Ok);
        QVERIFY(!page.getBasicInfo());
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        QCOMPARE(loginValue("flag_"), QStringLiteral("32768"));
    }
}

void tst_systemsubstance::homePageLoadsItsData()
{
    SystemSettingWin home;
    home.init(80001, 3, "demo", "10.1.1.1", "2024-05-01 09:30:00");
    QStringList actions;
    for (const QJsonObject& line : m_service->journal())
        actions.append(line.value("action").toString());
    QCOMPARE(actions, (QStringList {"basicinfo", "getSign"}));
    QCOMPARE(home.substance()->findChild<QLabel*>("ipLabel")->text(), QStringLiteral("10.1.1.1"));
    QCOMPARE(loginValue("gamedomain"), QStringLiteral("game80001.movane.test"));
}

void tst_systemsubstance::sdkGuideOpensWebPagesOnly()
{
    SystemSubstance page;
    auto* guide = page.findChild<QPushButton*>("sdkGuideButton");
    g_urlSdkGuide = QStringLiteral("https://www.movane.cn/");
    guide->click();
    QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl("https://www.movane.cn/")}));

    g_urlSdkGuide = QStringLiteral("file:///etc/passwd");
    ModalAnswerer answer(QMessageBox::Ok);
    guide->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(m_browser.opened.size(), 1);

    // No guide named: the button opens nothing.
    g_urlSdkGuide.clear();
    guide->click();
    QCOMPARE(m_browser.opened.size(), 1);
}

QTEST_MAIN(tst_systemsubstance)
#include "tst_systemsubstance.moc"
