// The add-test-user dialog and the test users page: how an entry is read,
// what is sent for it, how the service's answers end the dialog, the
// IP-lookup link, and the list that the page reloads afterwards.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/ExternalLink.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "versions/TestUser.h"
#include "versions/TestUserEntry.h"
#include "versions/addtestuer.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the web browser: takes the addresses handed to it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they arrived; init() empties the list, so a case sees just its own.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Finds the entry field by its object name in the form; a renamed widget gives null here and the
// cases that use it would crash.
QLineEdit* entryOf(addtestuer& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_3"));
}

QPushButton* okOf(addtestuer& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("pushButton_2"));
}

} // namespace

class tst_addtestuer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void entryIsSorted_data();
    void entryIsSorted();
    void dialogForm();
    void lookupLinkFollowsTheChannel_data();
    void lookupLinkFollowsTheChannel();
    void acceptedEntryIsSent_data();
    void acceptedEntryIsSent();
    void refusedEntryIsNotSent_data();
    void refusedEntryIsNotSent();
    void serviceRefusalClosesTheDialog();
    void transportFailureKeepsTheDialog();
    void pageListsTestersAndReloadsAfterTheDialog();

private:
    // Created before the service and released after it, so the folder exists for as long as the
    // service does.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    UrlCatcher m_browser;
};

// Runs once. The service must be running before the sign-in, which talks to it, and channel 80001
// set here is the one the dialogs below are opened with.
void tst_addtestuer::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{QStringLiteral("plat"), QStringLiteral("a")},
                                       {QStringLiteral("main_chid"), QStringLiteral("80001")}}));
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        // Returning true after recording the address tells the caller that it was dealt with.
        m_browser.open(url);
        return true;
    });
}

// Qt Test calls this before each test function and again for each data row. The emptied journal is
// what lets cases assert that nothing was sent, or that exactly one request was.
void tst_addtestuer::init()
{
    m_service->clearJournal();
    // A case may end with a fault still set, as the page test does with its 500 for the list, so
    // faults are dropped here.
    QVERIFY(m_service->clearFaults());
    // Cases count the rows of this table and insert testers of their own, so leftovers would
    // change their results.
    m_service->sql(QStringLiteral("DELETE FROM testers"));
    m_browser.opened.clear();
}

// The hook's lambda captures this object, so it is removed first; then the service goes, and the
// folder last.
void tst_addtestuer::cleanupTestCase()
{
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

// The rows pin the sorting rule: text with exactly three dots is taken as an attempt at an IP
// address and must be a valid one, while other non-blank text is a device id. The `value` column
// shows that outer blanks are trimmed and that a refused text is still kept as the value.
void tst_addtestuer::entryIsSorted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");

    QTest::newRow("IP address") << "10.0.0.8" << int(TestUserEntry::Ip) << "10.0.0.8";
    QTest::newRow("IP address with blanks") << "  192.168.1.20 \t" << int(TestUserEntry::Ip) << "192.168.1.20";
    QTest::newRow("highest parts") << "255.255.255.255" << int(TestUserEntry::Ip) << "255.255.255.255";
    QTest::newRow("device id") << "A1000023BC45D6" << int(TestUserEntry::DeviceId) << "A1000023BC45D6";
    QTest::newRow("device id with blanks") << " 867530912345678 " << int(TestUserEntry::DeviceId)
                                           << "867530912345678";
    // Two or four dots do not make an address, so these are device ids and not errors.
    QTest::newRow("two dots") << "1.2.3" << int(TestUserEntry::DeviceId) << "1.2.3";
    QTest::newRow("four dots") << "1.2.3.4.5" << int(TestUserEntry::DeviceId) << "1.2.3.4.5";
    QTest::newRow("empty") << "" << int(TestUserEntry::Invalid) << "";
    QTest::newRow("blanks only") << "   " << int(TestUserEntry::Invalid) << "";
    QTest::newRow("empty part") << "10.0..8" << int(TestUserEntry::Invalid) << "10.0..8";
    QTest::newRow("trailing dot") << "10.0.8." << int(TestUserEntry::Invalid) << "10.0.8.";
    QTest::newRow("part above 255") << "10.0.0.256" << int(TestUserEntry::Invalid) << "10.0.0.256";
    QTest::newRow("letters") << "a.b.c.d" << int(TestUserEntry::Invalid) << "a.b.c.d";
    QTest::newRow("signed part") << "10.-1.0.8" << int(TestUserEntry::Invalid) << "10.-1.0.8";
    // "0008" is 8 as a number, yet four digits in a part are refused.
    QTest::newRow("long part") << "10.0.0.0008" << int(TestUserEntry::Invalid) << "10.0.0.0008";
    // Trimming touches only the ends: a blank inside leaves three dots and a part that is no
    // number.
    QTest::newRow("inner blank") << "10.0. 0.8" << int(TestUserEntry::Invalid) << "10.0. 0.8";
}

// Checks the facts derived from the kind as well: an error text exists exactly when the entry is
// invalid, an IP goes with type "2" and key "ip", a device id with type "1" and key "meid", and an
// invalid entry has neither.
void tst_addtestuer::entryIsSorted()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, value);
    const TestUserEntry entry = TestUserEntry::fromText(text);
    QCOMPARE(int(entry.kind()), kind);
    QCOMPARE(entry.value(), value);
    QCOMPARE(entry.isValid(), kind != TestUserEntry::Invalid);
    QCOMPARE(entry.error().isEmpty(), entry.isValid());
    QCOMPARE(entry.type(), kind == TestUserEntry::Ip ? QStringLiteral("2")
                               : kind == TestUserEntry::DeviceId ? QStringLiteral("1")
                                                                 : QString());
    QCOMPARE(entry.key(), kind == TestUserEntry::Ip ? QStringLiteral("ip")
                              : kind == TestUserEntry::DeviceId ? QStringLiteral("meid")
                                                                : QString());
}

// Pins the form's texts and layout, then the cancel button. The widgets are looked up by object
// name, so the names in the form are part of what this test relies on.
void tst_addtestuer::dialogForm()
{
    addtestuer dialog(QStringLiteral("80001"));
    // The same size at which the page opens the dialog, so the width checked below is the one a
    // user gets.
    dialog.setFixedSize(750, 450);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("测试用户IP"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("测试手机IP："));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_4"))->text(),
             QStringLiteral("#必填   (在手机浏览器中百度“本机IP”可查看本机IP地址)"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->text(), QStringLiteral("取消"));
    QCOMPARE(okOf(dialog)->text(), QStringLiteral("确定"));
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("addtestuer")).isEmpty());
    // The entry keeps room beside its hint.
    QVERIFY(entryOf(dialog)->width() >= 200);

    // "取消" closes without a request.
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    QVERIFY(!dialog.isVisible());
    // init() emptied the journal, so any request from building, showing or cancelling the dialog
    // would show up here.
    QVERIFY(m_service->journal().isEmpty());
}

// The limit is 80000 and belongs to the high side: 79999 gets the ordinary address, 80000 and
// 80001 the high one. Text that is not a number falls to the ordinary one.
void tst_addtestuer::lookupLinkFollowsTheChannel_data()
{
    QTest::addColumn<QString>("chid");
    QTest::addColumn<bool>("high");
    QTest::newRow("79999") << "79999" << false;
    QTest::newRow("80000") << "80000" << true;
    QTest::newRow("80001") << "80001" << true;
    QTest::newRow("not a number") << "abc" << false;
}

void tst_addtestuer::lookupLinkFollowsTheChannel()
{
    QFETCH(QString, chid);
    QFETCH(bool, high);
    const QString saved = g_urlShowIpHigh;
    // A configured address is written into the label's rich text: it must
    // not be able to change the link's markup.
    g_urlShowIpHigh = QStringLiteral("https://sdk2.example.test/showip.php?a=1&b=\"2\"");
    const QString expected = high ? g_urlShowIpHigh : g_urlShowIp;
    QCOMPARE(addtestuer::showIpAddress(chid), expected);

    addtestuer dialog(chid);
    auto* link = dialog.findChild<QLabel*>(QStringLiteral("label_5"));
    QVERIFY(link->text().startsWith(QStringLiteral("测试IP获取:    <a href=")));
    QVERIFY(link->text().endsWith(QStringLiteral(">点击获取</a>")));
    // With openExternalLinks on, QLabel would open the address itself and not emit linkActivated,
    // so neither the check of the address nor the hook would be reached.
    QVERIFY(!link->openExternalLinks());
    // Emitted by hand with the plain address: this tests the handler, not how the label parses its
    // markup.
    emit link->linkActivated(expected);
    QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl(expected)}));

    // Only web addresses reach the browser.
    m_browser.opened.clear();
    // Must exist before the signal is emitted: the warning has to be answered while the emit runs,
    // as done() is read right after it.
    ModalAnswerer answer(QMessageBox::Ok);
    emit link->linkActivated(QStringLiteral("file:///etc/passwd"));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("警告"));
    QVERIFY(m_browser.opened.isEmpty());
    g_urlShowIpHigh = saved;
}

void tst_addtestuer::acceptedEntryIsSent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("IP address") << " 10.0.0.8 " << "2" << "ip" << "10.0.0.8";
    QTest::newRow("device id") << "867530912345678" << "1" << "meid" << "867530912345678";
    // Two dots are too few for an address, so even dotted text goes out as a "meid".
    QTest::newRow("device id with two dots") << "a.b.c" << "1" << "meid" << "a.b.c";
}

// Follows one accepted entry from the field to the database: the dialog closes as accepted, one
// request reaches the service, and one tester is stored. The IP row has blanks around it, so it
// also shows that the trimmed value is sent.
void tst_addtestuer::acceptedEntryIsSent()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, key);
    QFETCH(QString, value);
    addtestuer dialog(QStringLiteral("80001"));
    dialog.show();
    entryOf(dialog)->setText(text);
    okOf(dialog)->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<QJsonObject> sent = m_service->journal(QStringLiteral("mvbasic.php"));
    QCOMPARE(sent.size(), 1);
    const QJsonObject map = sent.at(0).value(QStringLiteral("map")).toObject();
    QCOMPARE(map.value(QStringLiteral("action")).toString(), QStringLiteral("addtester"));
    QCOMPARE(map.value(QStringLiteral("chid")).toString(), QStringLiteral("80001"));
    QCOMPARE(map.value(QStringLiteral("type")).toString(), type);
    QCOMPARE(map.value(key).toString(), value);
    // action, chid, type and the one key make four; a request carrying both "ip" and "meid" would
    // fail here.
    QCOMPARE(map.size(), 4);
    QCOMPARE(m_service->sql(QStringLiteral("SELECT type FROM testers")).size(), 1);
}

void tst_addtestuer::refusedEntryIsNotSent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "请填写";
    QTest::newRow("blanks") << "  " << "请填写";
    QTest::newRow("empty part") << "10.0..8" << "不是有效的IP地址";
    QTest::newRow("part above 255") << "300.1.1.1" << "不是有效的IP地址";
}

// A refusal made by the dialog itself: the message appears, the dialog stays open for a
// correction, and the service hears nothing.
void tst_addtestuer::refusedEntryIsNotSent()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    addtestuer dialog(QStringLiteral("80001"));
    dialog.show();
    entryOf(dialog)->setText(text);
    ModalAnswerer answer(QMessageBox::Ok);
    okOf(dialog)->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY2(answer.text().contains(message), qPrintable(answer.text()));
    QVERIFY(dialog.isVisible());
    // The field keeps the text as typed, blanks included, and not its trimmed form.
    QCOMPARE(entryOf(dialog)->text(), text);
    QVERIFY(m_service->journal().isEmpty());
}

// Here the service does answer, but with a refusal. The dialog then closes as rejected, unlike
// after a transport failure, where it stays open.
void tst_addtestuer::serviceRefusalClosesTheDialog()
{
    // The stand-in refuses an IP it already has.
    m_service->sql(QStringLiteral("INSERT INTO testers (account_id, chid, type, ip, meid, addtime) "
                                  "VALUES (80001, 80001, '2', '10.0.0.9', '', '2024-01-01 10:00:00')"));
    addtestuer dialog(QStringLiteral("80001"));
    dialog.show();
    entryOf(dialog)->setText(QStringLiteral("10.0.0.9"));
    ModalAnswerer answer(QMessageBox::Ok);
    okOf(dialog)->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QVERIFY(answer.text().contains(QStringLiteral("该测试用户已存在")));
    QVERIFY(!dialog.isVisible());
    // Rejected is also the result of a dialog that was never finished, so the visibility check
    // before this line is what proves that it closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// An HTTP 503 is no answer about the entry, so the dialog must stay open with its text and allow
// another try.
void tst_addtestuer::transportFailureKeepsTheDialog()
{
    // The key names the script and the action, so the fault hits just the adding of a tester.
    QVERIFY(m_service->setFault(QStringLiteral("mvbasic.php:addtester"), QJsonObject {{"status", 503}}));
    addtestuer dialog(QStringLiteral("80001"));
    dialog.show();
    entryOf(dialog)->setText(QStringLiteral("10.0.0.8"));
    ModalAnswerer answer(QMessageBox::Ok);
    okOf(dialog)->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QVERIFY(answer.text().contains(QStringLiteral("Add_TestUser")));
    QVERIFY(dialog.isVisible());
    QCOMPARE(entryOf(dialog)->text(), QStringLiteral("10.0.0.8"));

    // Once the service answers, the same entry goes through.
    QVERIFY(m_service->clearFaults());
    // Nothing is typed again: the text kept in the field is what this second click sends.
    okOf(dialog)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Goes through the page's whole round: list one tester, add another through the real dialog,
// reload, then fail a reload. The order matters, because the row counts build on each other: 1,
// then 2, then still 2.
void tst_addtestuer::pageListsTestersAndReloadsAfterTheDialog()
{
    m_service->sql(QStringLiteral("INSERT INTO testers (account_id, chid, type, ip, meid, addtime) "
                                  "VALUES (80001, 80001, '1', '', 'MEID-1', '2024-01-01 10:00:00')"));
    TestUser page;
    page.setMainChid(80001, 1);
    page.getList(page.firstPageRequest());
    auto* table = page.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("MEID-1"));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("label_page"))->text(), QStringLiteral("1/1页"));
    // The list request is the latest in the journal; the page size travels as the string "17", and
    // one tester therefore fits on page 1 of 1.
    QCOMPARE(m_service->journal().last().value(QStringLiteral("map")).toObject().value(QStringLiteral("pagesize")).toString(),
             QStringLiteral("17"));

    // The add button runs the dialog at 750 x 450 and reloads the list afterwards.
    m_service->clearJournal();
    // Filled while the dialog is open, since it can no longer be measured once the click on the
    // add button has returned.
    QSize dialogSize;
    ModalAnswerer answer;
    // The callback plays the user inside the modal dialog: it fills in the entry and presses OK,
    // which ends the dialog and lets the page go on.
    answer.leave([&](QWidget* dialog) {
        dialogSize = dialog->size();
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_3"))->setText(QStringLiteral("10.1.2.3"));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    });
    page.findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(dialogSize, QSize(750, 450));
    QStringList actions;
    for (const QJsonObject& line : m_service->journal())
        actions.append(line.value(QStringLiteral("action")).toString());
    // The exact order is checked: a list fetched before the adding would not contain the new
    // tester. The first listing is not counted, as the journal was cleared after it.
    QCOMPARE(actions, (QStringList {QStringLiteral("addtester"), QStringLiteral("testerlist")}));
    QCOMPARE(table->rowCount(), 2);
    // The new tester comes first, above the one inserted at the start. Column 1 shows the IP here
    // and showed the device id for the other type.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("10.1.2.3"));

    // A failed reload says so and keeps the rows.
    QVERIFY(m_service->setFault(QStringLiteral("mvbasic.php:testerlist"), QJsonObject {{"status", 500}}));
    ModalAnswerer failure(QMessageBox::Ok);
    page.getList(page.firstPageRequest());
    QVERIFY2(failure.done(), qPrintable(failure.error()));
    // Two rows still standing means that the table is not emptied before a good answer has
    // arrived.
    QCOMPARE(table->rowCount(), 2);
    page.resize(1180, 900);
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("testuser")).isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc include that follows is
// required because the Q_OBJECT classes are defined in this .cpp and not in a header.
QTEST_MAIN(tst_addtestuer)
#include "tst_addtestuer.moc"
