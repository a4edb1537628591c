// The test-user page against the stand-in: the pages of the account's test
// users, deleting one and the ticked ones, the test switch, jumping to a page,
// and what a failure leaves on the page.

#include "foundation/LoginValues.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "versions/TestUser.h"
#include "versions/TestUserList.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The account every test signs in with and seeds. The SQL and the expected request maps further
// down spell it out as 80001, so changing it here means changing those too.
constexpr int kMainChid = 80001;

// Widgets are found by object name, so the names set on the page are part of what these tests rely
// on. A renamed widget gives a null pointer, which the callers dereference without a check.
QTableWidget* tableOf(TestUser& page)
{
    return page.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
}

QString pageLabelOf(TestUser& page)
{
    return page.findChild<QLabel*>(QStringLiteral("label_page"))->text();
}

// Column 1 carries the text that identifies a row's test user: the IMEI, or the IP address when
// there is no IMEI. Reading it from top to bottom gives the order of the rows as well.
QStringList deviceColumn(TestUser& page)
{
    QStringList texts;
    QTableWidget* table = tableOf(page);
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, 1)->text();
    return texts;
}

// The check box sits inside a container widget set on the cell, so it is reached through
// cellWidget() and then by type, not through an item of the table.
QCheckBox* checkOf(TestUser& page, int row)
{
    return tableOf(page)->cellWidget(row, 0)->findChild<QCheckBox*>();
}

// The switch a row shows: 1 on, 0 off, -1 no switch.
int switchShown(TestUser& page, int row)
{
    // Column 4 shows the switch as a picture in a label. The picture must be there, but the state
    // is read from the label's "switchedOn" property, which spares the tests from comparing
    // images.
    QWidget* cell = tableOf(page)->cellWidget(row, 4);
    QLabel* label = cell ? cell->findChild<QLabel*>() : nullptr;
    if (!label || label->pixmap(Qt::ReturnByValue).isNull())
        return -1;
    return label->property("switchedOn").toBool() ? 1 : 0;
}

// visualRect() gives viewport coordinates, so the click is sent to the viewport and not to the
// table itself. The cell must be laid out and in view, which is why openPage() sizes and shows the
// page first. The journal is read straight after such clicks, so a click has to return with its
// request and the reload finished.
void clickCell(TestUser& page, int row, int column)
{
    QTableWidget* table = tableOf(page);
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

QSpinBox* pageBoxOf(TestUser& page)
{
    return page.findChild<QSpinBox*>(QStringLiteral("spinBox"));
}

// Works as the operator does: the number goes into the box, then the button asks for the page. The
// box must accept numbers beyond the last page, because the tests use them to provoke the refusal.
void jumpTo(TestUser& page, int number)
{
    page.findChild<QSpinBox*>(QStringLiteral("spinBox"))->setValue(number);
    page.findChild<QPushButton*>(QStringLiteral("pushButton_3"))->click();
}

} // namespace

class tst_testuser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Must stay the first test: Qt Test runs the slots in the order they are declared, and the
    // first resetTesters() replaces the seeded users this one counts on.
    void seededUsersOnTwoPages();
    void rowsFollowTheirUser_data();
    void rowsFollowTheirUser();
    void switchShowsTheRowsOwnNewState();
    void deleteOne_data();
    void deleteOne();
    void deleteTicked();
    void deletingTheLastOfTheLastPage();
    void selectAllTurnsOver();
    void failuresKeepThePage_data();
    void failuresKeepThePage();
    void clicksDuringARequestAreDropped();
    void emptyList();
    void iosAccountHidesRemarks();
    void addingReloadsPageOne();
    void replyReading_data();
    void replyReading();

private:
    // Replaces the account's test users by `count` known ones: test user i
    // (1..count) is "10.0.<i>.8" for odd i, IMEI "8600000000<i, five digits>"
    // for even i, remarks "机<i>", switched off when i is a multiple of 4.
    // The list shows the newest (the highest i) first. The statements of
    // `more` follow in the same transaction.
    void resetTesters(int count, const QList<DevService::Statement>& more = {});
    std::unique_ptr<TestUser> openPage(const QString& pageCode = QStringLiteral("1"));
    QStringList journalActions() const;
    QJsonObject lastMap(const QString& action) const;

    bool setFault(const QString& key, const QJsonObject& fault)
    {
        // Noted before the call, so that init() clears the faults even when setting one reported a
        // failure.
        m_faulted = true;
        return m_service->setFault(key, fault);
    }

    // Declared before the service, so that the work directory also outlives it when the members
    // are destroyed without cleanupTestCase().
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    bool m_faulted = false;
};

void tst_testuser::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // "plat" set to "a" gives the page its remarks column; iosAccountHidesRemarks() changes the
    // value for a moment and puts it back.
    QVERIFY(signInForTest(*m_service, {{QStringLiteral("plat"), QStringLiteral("a")},
                                       {QStringLiteral("main_chid"), QString::number(kMainChid)}}));
}

void tst_testuser::init()
{
    m_service->clearJournal();
    // Each call of the stand-in's admin is a process: faults are cleared only after one was set.
    if (m_faulted)
        QVERIFY(m_service->clearFaults());
    // Reached only when clearing succeeded. After a failed attempt the flag stays set, and the
    // next test's init() tries again.
    m_faulted = false;
}

void tst_testuser::cleanupTestCase()
{
    // The service goes first, in the reverse of the order in which the two were created.
    m_service.reset();
    m_work.reset();
}

void tst_testuser::resetTesters(int count, const QList<DevService::Statement>& more)
{
    // The old users are deleted in the same batch that inserts the new ones. The rows of `more`
    // are inserted last, which makes them the newest and puts them at the top of the list.
    QList<DevService::Statement> batch {
        {QStringLiteral("DELETE FROM testers WHERE account_id = ?"), {QString::number(kMainChid)}}};
    // One statement for all of them, in one transaction with the rest.
    QStringList rows;
    QStringList params;
    for (int i = 1; i <= count; ++i) {
        const bool byIp = i % 2 == 1;
        rows << QStringLiteral("(?, ?, ?, ?, ?, '2024-10-01 10:00:00', ?, ?)");
        params << QString::number(kMainChid) << QString::number(kMainChid) << (byIp ? "2" : "1")
               << (byIp ? QStringLiteral("10.0.%1.8").arg(i) : QString())
               << (byIp ? QString() : QStringLiteral("8600000000%1").arg(i, 5, 10, QLatin1Char('0')))
               << QStringLiteral("机%1").arg(i) << (i % 4 == 0 ? "0" : "1");
    }
    // With a count of 0 the INSERT would end after VALUES, which is not valid SQL, so just the
    // DELETE and the statements of `more` are sent.
    if (!rows.isEmpty())
        batch.append({QStringLiteral("INSERT INTO testers (account_id, chid, type, ip, meid, addtime, remarks, status) "
                                     "VALUES ")
                          + rows.join(QStringLiteral(", ")),
                      params});
    batch += more;
    // The service answers with one result for each statement, so equal sizes show that the whole
    // batch was carried out.
    QCOMPARE(m_service->sqlBatch(batch).size(), batch.size());
    // The journal starts empty for the page opened next. openPage() does not clear it again, so
    // its own "testerlist" request is the first entry a test finds.
    m_service->clearJournal();
}

std::unique_ptr<TestUser> tst_testuser::openPage(const QString& pageCode)
{
    auto page = std::make_unique<TestUser>();
    // The account is set before the list is asked for, as the page's later requests carry it as
    // their "chid".
    page->setMainChid(kMainChid, 1);
    page->resize(1180, 900);
    page->show();
    // The rows are in the table when this returns; callers read them at once, without waiting.
    page->getList(TestUserList::listRequest(kMainChid, pageCode));
    return page;
}

QStringList tst_testuser::journalActions() const
{
    QStringList actions;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvbasic.php")))
        actions << line.value(QStringLiteral("action")).toString();
    return actions;
}

// Searches from the end, because an action such as "testerlist" is usually in the journal more
// than once. With no match it returns an empty object, which fails the comparison in the test.
// Comparing a whole map also catches a field too many.
QJsonObject tst_testuser::lastMap(const QString& action) const
{
    const QList<QJsonObject> lines = m_service->journal(QStringLiteral("mvbasic.php"));
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).value(QStringLiteral("action")).toString() == action)
            return lines.at(i).value(QStringLiteral("map")).toObject();
    }
    return {};
}

void tst_testuser::seededUsersOnTwoPages()
{
    // The demo account's twenty seeded test users, as a fresh stand-in holds them.
    std::unique_ptr<TestUser> page = openPage();
    QCOMPARE(lastMap(QStringLiteral("testerlist")),
             (QJsonObject {{"action", "testerlist"}, {"chid", "80001"}, {"pagesize", "17"}, {"pagecode", "1"}}));
    // Twenty users at 17 a page make a full first page and three rows on the second.
    QCOMPARE(tableOf(*page)->rowCount(), 17);
    QCOMPARE(pageLabelOf(*page), QStringLiteral("1/2页"));
    // Nothing is ticked after a load, so "批量删除" deletes nothing unasked.
    for (int row = 0; row < 17; ++row)
        QVERIFY(!checkOf(*page, row)->isChecked());
    // Each row's switch is that user's own state.
    const QJsonArray states = m_service->sql(
        QStringLiteral("SELECT status FROM testers WHERE account_id = 80001 ORDER BY id DESC LIMIT 17"));
    int off = 0;
    for (int row = 0; row < 17; ++row) {
        const bool on = states.at(row).toObject().value(QStringLiteral("status")).toString() != QLatin1String("0");
        off += on ? 0 : 1;
        QCOMPARE(switchShown(*page, row), on ? 1 : 0);
    }
    // Without at least one user switched off, the loop above would also pass for a page that draws
    // every switch as on.
    QVERIFY(off > 0);
    QVERIFY(!grabs::grabToPng(page.get(), QStringLiteral("testuser_page1")).isEmpty());

    jumpTo(*page, 2);
    QCOMPARE(lastMap(QStringLiteral("testerlist")).value(QStringLiteral("pagecode")).toString(), QStringLiteral("2"));
    QCOMPARE(tableOf(*page)->rowCount(), 3);
    QCOMPARE(pageLabelOf(*page), QStringLiteral("2/2页"));
    QCOMPARE(pageBoxOf(*page)->value(), 2);
    QVERIFY(!grabs::grabToPng(page.get(), QStringLiteral("testuser_page2")).isEmpty());

    // A page beyond the last is refused without a request.
    m_service->clearJournal();
    // Created before the jump because the message box keeps the click from returning until it is
    // answered. The same holds for each ModalAnswerer below.
    ModalAnswerer beyond(QMessageBox::Ok);
    jumpTo(*page, 3);
    QVERIFY2(beyond.done(), qPrintable(beyond.error()));
    QCOMPARE(beyond.text(), QStringLiteral("当前总页数为:2页"));
    QVERIFY(journalActions().isEmpty());
    QCOMPARE(pageLabelOf(*page), QStringLiteral("2/2页"));
    // The page box names the page shown, not the one refused.
    QCOMPARE(pageBoxOf(*page)->value(), 2);
}

// `shown` is the text expected in column 1 and also the value sent; `key` is the name it is sent
// under, and `type` goes with it.
void tst_testuser::rowsFollowTheirUser_data()
{
    QTest::addColumn<QString>("imei");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");

    QTest::newRow("IP address") << "" << "10.0.0.8" << "10.0.0.8" << "ip" << "2";
    QTest::newRow("IMEI") << "861234567890123" << "" << "861234567890123" << "meid" << "1";
    // Looks like an IP address when dots are counted, yet it is stored as a device id. The kind
    // must come from the field that is filled, not from the shape of the text.
    QTest::newRow("device id with three dots") << "a.b.c.d" << "" << "a.b.c.d" << "meid" << "1";
    // When both fields are filled, the IMEI is shown and sent, and the IP address appears in
    // neither place.
    QTest::newRow("IMEI and IP") << "861234567890123" << "10.0.0.9" << "861234567890123" << "meid" << "1";
}

void tst_testuser::rowsFollowTheirUser()
{
    QFETCH(QString, imei);
    QFETCH(QString, ip);
    QFETCH(QString, shown);
    QFETCH(QString, key);
    QFETCH(QString, type);
    // Three rows result: the added user in row 0, then test user 2 in row 1 and test user 1 in row
    // 2.
    resetTesters(2, {{QStringLiteral("INSERT INTO testers (account_id, chid, type, ip, meid, addtime, remarks, status) "
                                     "VALUES (80001, 80001, ?, ?, ?, '2024-10-02 10:00:00', '我的测试机', '1')"),
                      {type, ip, imei}}});
    std::unique_ptr<TestUser> page = openPage();
    QCOMPARE(deviceColumn(*page).value(0), shown);
    QCOMPARE(tableOf(*page)->item(0, 2)->text(), QStringLiteral("我的测试机"));
    QCOMPARE(switchShown(*page, 0), 1);
    QCOMPARE(switchShown(*page, 1), 1); // test user 2
    QCOMPARE(switchShown(*page, 2), 1); // test user 1

    // The switch names the user; the service turns it over, the page redraws it.
    m_service->clearJournal();
    clickCell(*page, 0, 4);
    QCOMPARE(journalActions(), (QStringList {"distester", "testerlist"}));
    QCOMPARE(lastMap(QStringLiteral("distester")),
             (QJsonObject {{"action", "distester"}, {"chid", "80001"}, {key, shown}, {"type", type}}));
    QCOMPARE(switchShown(*page, 0), 0);
    QCOMPARE(switchShown(*page, 1), 1);
    clickCell(*page, 0, 4);
    QCOMPARE(switchShown(*page, 0), 1);
    // Another row's switch is that row's alone.
    clickCell(*page, 2, 4);
    QCOMPARE(switchShown(*page, 0), 1);
    QCOMPARE(switchShown(*page, 2), 0);
    // Asks the service's database as well, so that the new state is known to be stored for test
    // user 1 and not just drawn on the page.
    QCOMPARE(m_service->sql(QStringLiteral("SELECT status FROM testers WHERE ip = '10.0.1.8'"))
                 .at(0).toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("0"));
}

void tst_testuser::switchShowsTheRowsOwnNewState()
{
    // Rows 0..4 are test users 5..1; user 4 (row 1) is switched off.
    resetTesters(5);
    std::unique_ptr<TestUser> page = openPage();
    QCOMPARE(switchShown(*page, 1), 0);
    QCOMPARE(switchShown(*page, 0), 1);
    // While its request waits, a clicked switch shows where that row's own
    // state goes, whichever switch was clicked before.
    for (const auto& [row, expected] : {std::pair {1, 1}, std::pair {0, 0}, std::pair {3, 0}}) {
        // Holds one "distester" request and is made anew for each click. The callback runs while
        // clickCell() is still waiting, the one moment when the state drawn before the reply can
        // be seen.
        HeldRequest request(*m_service, QStringLiteral("mvbasic.php"), QStringLiteral("distester"));
        QVERIFY(request.isSet());
        // switchShown() never returns -2, so a callback that did not run fails the comparison.
        int shownWhileWaiting = -2;
        // The row is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        request.whenArrived([&page, &shownWhileWaiting, row = row] { shownWhileWaiting = switchShown(*page, row); });
        clickCell(*page, row, 4);
        QCOMPARE(shownWhileWaiting, expected);
        // Checked again after the reload: the state the service answers with must agree with the
        // one shown in advance. Row 1 goes from off to on; rows 0 and 3 go from on to off.
        QCOMPARE(switchShown(*page, row), expected);
    }
    QCOMPARE(journalActions().count(QStringLiteral("distester")), 3);
}

void tst_testuser::deleteOne_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("确定") << int(QMessageBox::Ok) << true;
    QTest::newRow("否") << int(QMessageBox::No) << false;
}

void tst_testuser::deleteOne()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    resetTesters(20);
    std::unique_ptr<TestUser> page = openPage(QStringLiteral("2"));
    // Rows 17 to 19 of the newest-first list are test users 3, 2 and 1, so the row deleted below
    // is the one with an IMEI.
    QCOMPARE(deviceColumn(*page), (QStringList {"10.0.3.8", "860000000000002", "10.0.1.8"}));
    m_service->clearJournal();

    ModalAnswerer confirm(answer);
    clickCell(*page, 1, 3);
    QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    QCOMPARE(confirm.text(), QStringLiteral("确定删除?"));
    if (!deleted) {
        QVERIFY(journalActions().isEmpty());
        QCOMPARE(tableOf(*page)->rowCount(), 3);
        return;
    }
    QCOMPARE(journalActions(), (QStringList {"deltester", "testerlist"}));
    QCOMPARE(lastMap(QStringLiteral("deltester")),
             (QJsonObject {{"action", "deltester"}, {"chid", "80001"}, {"members", "860000000000002"}}));
    // The page the service last answered is loaded again, not page 1.
    QCOMPARE(lastMap(QStringLiteral("testerlist")).value(QStringLiteral("pagecode")).toString(), QStringLiteral("2"));
    // Nineteen users are left, 17 and 2, so page 2 still exists and the label keeps its count of
    // two pages.
    QCOMPARE(deviceColumn(*page), (QStringList {"10.0.3.8", "10.0.1.8"}));
    QCOMPARE(pageLabelOf(*page), QStringLiteral("2/2页"));
}

void tst_testuser::deleteTicked()
{
    resetTesters(20);
    std::unique_ptr<TestUser> page = openPage();
    QPushButton* batch = page->findChild<QPushButton*>(QStringLiteral("pushButton_2"));
    m_service->clearJournal();

    // Nothing ticked: a notice, no request.
    {
        ModalAnswerer empty(QMessageBox::Ok);
        batch->click();
        QVERIFY2(empty.done(), qPrintable(empty.error()));
        QCOMPARE(empty.text(), QStringLiteral("列表为空,确认后在操作"));
    }
    // Page 1 shows test users 20 down to 4, so rows 0, 3 and 4 are users 20, 17 and 16. Their
    // column 1 texts are expected below in row order, joined by "+". The choice mixes IMEIs and an
    // IP address in one request.
    checkOf(*page, 0)->setChecked(true);
    checkOf(*page, 3)->setChecked(true);
    checkOf(*page, 4)->setChecked(true);
    // Cancel at the question sends nothing.
    {
        ModalAnswerer cancel(QMessageBox::Cancel);
        batch->click();
        QVERIFY2(cancel.done(), qPrintable(cancel.error()));
        QCOMPARE(cancel.text(), QStringLiteral("确定删除"));
    }
    QVERIFY(journalActions().isEmpty());

    // The ticks were not touched after the cancelled attempt, so this second click also shows that
    // cancelling leaves them in place.
    ModalAnswerer confirm(QMessageBox::Ok);
    batch->click();
    QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    QCOMPARE(journalActions(), (QStringList {"deltester", "testerlist"}));
    QCOMPARE(lastMap(QStringLiteral("deltester")).value(QStringLiteral("members")).toString(),
             QStringLiteral("860000000000020+10.0.17.8+860000000000016"));
    // Twenty less three leaves 17, exactly one full page, which is why the label goes from two
    // pages to one.
    QCOMPARE(m_service->sql(QStringLiteral("SELECT COUNT(*) AS n FROM testers WHERE account_id = 80001"))
                 .at(0).toObject().value(QStringLiteral("n")).toInt(),
             17);
    QCOMPARE(tableOf(*page)->rowCount(), 17);
    QCOMPARE(pageLabelOf(*page), QStringLiteral("1/1页"));
    QVERIFY(!deviceColumn(*page).contains(QStringLiteral("10.0.17.8")));
}

void tst_testuser::deletingTheLastOfTheLastPage()
{
    // 17 users fill page 1 and test user 1 is alone on page 2, so deleting it leaves the page
    // being shown without rows.
    resetTesters(18);
    std::unique_ptr<TestUser> page = openPage(QStringLiteral("2"));
    QCOMPARE(deviceColumn(*page), (QStringList {"10.0.1.8"}));
    ModalAnswerer confirm(QMessageBox::Ok);
    clickCell(*page, 0, 3);
    QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    // Page 2 is gone: the page shows what is now the last page.
    QCOMPARE(pageLabelOf(*page), QStringLiteral("1/1页"));
    QCOMPARE(tableOf(*page)->rowCount(), 17);
}

void tst_testuser::selectAllTurnsOver()
{
    resetTesters(5);
    std::unique_ptr<TestUser> page = openPage();
    QHeaderView* header = tableOf(*page)->horizontalHeader();
    auto ticked = [&page] {
        int count = 0;
        for (int row = 0; row < tableOf(*page)->rowCount(); ++row)
            count += checkOf(*page, row)->isChecked() ? 1 : 0;
        return count;
    };
    QCOMPARE(ticked(), 0);
    // The signal is emitted directly, which stands for a click on the title of column 0 without
    // needing its position on the screen.
    emit header->sectionClicked(0);
    QCOMPARE(ticked(), 5);
    emit header->sectionClicked(0);
    QCOMPARE(ticked(), 0);
    // Some ticked: the title ticks the rest.
    checkOf(*page, 2)->setChecked(true);
    emit header->sectionClicked(0);
    QCOMPARE(ticked(), 5);
    // Other titles do nothing.
    emit header->sectionClicked(1);
    QCOMPARE(ticked(), 5);
    // A reload starts unticked, whatever the title did before.
    page->getList(TestUserList::listRequest(kMainChid, QStringLiteral("1")));
    QCOMPARE(ticked(), 0);
    // All rows were ticked before the reload. A page that remembered this instead of looking at
    // the boxes would now untick, and the count would stay at 0.
    emit header->sectionClicked(0);
    QCOMPARE(ticked(), 5);
}

// The fault key is the script and the action, joined by a colon. `refused` is a proper reply with
// an error code, whose message must reach the operator; `down` is an HTTP error, where the box
// must contain the name of the operation instead. The box's title is "提示" for deleting a single
// user and "错误" in the other cases.
void tst_testuser::failuresKeepThePage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QJsonObject refused {{"reply", QJsonObject {{"code", "7"}, {"msg", "操作太频繁"}, {"data", ""}}}};
    const QJsonObject down {{"status", 502}};
    QTest::newRow("switch refused") << "switch" << "mvbasic.php:distester" << refused << "错误" << "操作太频繁";
    QTest::newRow("switch, no answer") << "switch" << "mvbasic.php:distester" << down << "错误" << "Test_User_Switch";
    QTest::newRow("delete refused") << "delete" << "mvbasic.php:deltester" << refused << "提示" << "操作太频繁";
    QTest::newRow("delete, no answer") << "delete" << "mvbasic.php:deltester" << down << "提示" << "Test_User_Del";
    QTest::newRow("batch refused") << "batch" << "mvbasic.php:deltester" << refused << "错误" << "操作太频繁";
    QTest::newRow("batch, no answer") << "batch" << "mvbasic.php:deltester" << down << "错误" << "Test_User_BatchDel";
    QTest::newRow("reload, no answer") << "jump" << "mvbasic.php:testerlist" << down << "错误" << "TestUser";
    QTest::newRow("reload refused") << "jump" << "mvbasic.php:testerlist" << refused << "错误" << "操作太频繁";
    // The reply reports success and has a list, but says nothing about pages. It must count as
    // unreadable and not as an empty page.
    QTest::newRow("list without its page bar")
        << "jump" << "mvbasic.php:testerlist"
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"list", QJsonArray()}}}}}}
        << "错误" << "无法读取";
    QTest::newRow("list that is not JSON") << "jump" << "mvbasic.php:testerlist"
                                           << QJsonObject {{"malformed", "<html>502</html>"}} << "错误" << "";
}

void tst_testuser::failuresKeepThePage()
{
    QFETCH(QString, operation);
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    resetTesters(20);
    std::unique_ptr<TestUser> page = openPage(QStringLiteral("2"));
    const QStringList before = deviceColumn(*page);
    // Set after the page has loaded, so the fault meets just the operation under test. The journal
    // keeps the opening "testerlist", which is why the count below is 1, or 2 when a jump asks
    // again.
    QVERIFY(setFault(faultKey, fault));

    ModalAnswerer answers;
    // Both kinds of delete ask for confirmation first, so two boxes are answered: the question,
    // then the failure. The text compared afterwards is that of the failure box.
    if (operation == QLatin1String("delete") || operation == QLatin1String("batch"))
        answers.press(QMessageBox::Ok);
    answers.press(QMessageBox::Ok);
    if (operation == QLatin1String("switch")) {
        clickCell(*page, 0, 4);
    } else if (operation == QLatin1String("delete")) {
        clickCell(*page, 0, 3);
    } else if (operation == QLatin1String("batch")) {
        // Without a tick the button would show its notice about the empty list and send no request
        // for the fault to meet.
        checkOf(*page, 0)->setChecked(true);
        page->findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    } else {
        jumpTo(*page, 1);
    }
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), title);
    QVERIFY2(answers.text().contains(text), qPrintable(answers.text()));
    // Nothing reloaded; the rows, the page and the switches are as before.
    QCOMPARE(journalActions().count(QStringLiteral("testerlist")), operation == QLatin1String("jump") ? 2 : 1);
    QCOMPARE(deviceColumn(*page), before);
    QCOMPARE(pageLabelOf(*page), QStringLiteral("2/2页"));
    // The pager names the page of the rows shown, in its box too: not the
    // page a failed jump asked for.
    QCOMPARE(pageBoxOf(*page)->value(), 2);
    // Row 0 of page 2 is test user 3, who is switched on. The switch is drawn as off while the
    // request waits, so after a failure it must have been turned back.
    QCOMPARE(switchShown(*page, 0), 1);
}

void tst_testuser::clicksDuringARequestAreDropped()
{
    resetTesters(5);
    std::unique_ptr<TestUser> page = openPage();
    m_service->clearJournal();
    HeldRequest request(*m_service, QStringLiteral("mvbasic.php"), QStringLiteral("distester"));
    QVERIFY(request.isSet());
    // Answers a box that a dropped click must not open, so that a fault ends the test.
    ModalAnswerer stray;
    stray.close();
    // While the switch's request waits, the operator clicks another switch
    // and a delete: neither may start a request of its own.
    bool clicked = false;
    // Runs inside the outer clickCell(), while the page waits for its reply. The third click, the
    // jump button, would start a reload of its own.
    request.whenArrived([&page, &clicked] {
        clickCell(*page, 1, 4);
        clickCell(*page, 2, 3);
        page->findChild<QPushButton*>(QStringLiteral("pushButton_3"))->click();
        clicked = true;
    });
    clickCell(*page, 0, 4);
    // Proves that the callback ran; otherwise the checks below would pass without a single click
    // having been made.
    QVERIFY(clicked);
    // One switch request and the reload that follows it, both from the first click.
    QCOMPARE(journalActions(), (QStringList {"distester", "testerlist"}));
    QCOMPARE(stray.toldCount(), 0);
    QCOMPARE(tableOf(*page)->rowCount(), 5);
}

void tst_testuser::emptyList()
{
    resetTesters(0);
    std::unique_ptr<TestUser> page = openPage();
    QCOMPARE(tableOf(*page)->rowCount(), 0);
    // An empty list reports zero pages while the page number stays 1, so even a jump to page 1
    // lies beyond the last page and is refused.
    QCOMPARE(pageLabelOf(*page), QStringLiteral("1/0页"));
    ModalAnswerer refused(QMessageBox::Ok);
    jumpTo(*page, 1);
    QVERIFY2(refused.done(), qPrintable(refused.error()));
    QCOMPARE(refused.text(), QStringLiteral("当前总页数为:0页"));
    QCOMPARE(journalActions(), QStringList {"testerlist"});
}

void tst_testuser::iosAccountHidesRemarks()
{
    setLoginValue(QStringLiteral("plat"), QStringLiteral("i"));
    TestUser ios;
    // Put back straight after the constructor, which is where the page reads the value. Doing it
    // before the first check keeps a failing comparison, which returns at once, from leaving "i"
    // behind for later tests.
    setLoginValue(QStringLiteral("plat"), QStringLiteral("a"));
    QTableWidget* table = ios.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QCOMPARE(table->columnWidth(1), 700);
    QVERIFY(table->isColumnHidden(2));
    TestUser android;
    table = android.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QCOMPARE(table->columnWidth(1), 400);
    QVERIFY(!table->isColumnHidden(2));
}

// Cancelling the dialog is enough: the list is loaded again even though no user was added, and
// from page 1 although page 2 was showing.
void tst_testuser::addingReloadsPageOne()
{
    resetTesters(20);
    std::unique_ptr<TestUser> page = openPage(QStringLiteral("2"));
    m_service->clearJournal();
    ModalAnswerer cancel;
    cancel.pressText(QStringLiteral("取消"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QCOMPARE(journalActions(), QStringList {"testerlist"});
    QCOMPARE(lastMap(QStringLiteral("testerlist")).value(QStringLiteral("pagecode")).toString(), QStringLiteral("1"));
    QCOMPARE(pageLabelOf(*page), QStringLiteral("1/2页"));
}

// The data is the inner object of a reply. The first two cases swap which page number is a text
// and which a number, so both forms must be accepted for each. The rest must be refused: a missing
// list, an entry that is not an object, and a page count of 1.5.
void tst_testuser::replyReading_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("rows");

    QTest::newRow("texts") << QByteArray(R"({"list":[{"imei":"","ip":"1.2.3.4","remarks":"r","status":"0"}],
                                            "pagebar":{"pagecode":"3","totalpage":4}})")
                           << true << "3/4页" << 1;
    QTest::newRow("numbers") << QByteArray(R"({"list":[],"pagebar":{"pagecode":2,"totalpage":"5"}})") << true
                             << "2/5页" << 0;
    QTest::newRow("no list") << QByteArray(R"({"pagebar":{"pagecode":"1","totalpage":1}})") << false << "" << 0;
    QTest::newRow("entry not an object") << QByteArray(R"({"list":["x"],"pagebar":{"pagecode":"1","totalpage":1}})")
                                         << false << "" << 0;
    QTest::newRow("page count a fraction") << QByteArray(R"({"list":[],"pagebar":{"pagecode":"1","totalpage":1.5}})")
                                           << false << "" << 0;
}

void tst_testuser::replyReading()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, readable);
    QFETCH(QString, label);
    QFETCH(int, rows);
    TestUserList list;
    QString error;
    QCOMPARE(list.read(QJsonDocument::fromJson(data).object(), &error), readable);
    // The error text and the result must agree: a reply that was read leaves it empty, a refused
    // one fills it.
    QCOMPARE(error.isEmpty(), readable);
    // After a refusal the label and the rows are not looked at, so the values given for them in
    // those cases have no effect.
    if (readable) {
        QCOMPARE(list.pageLabel(), label);
        QCOMPARE(list.rows().size(), rows);
    }
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the moc output, required because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(tst_testuser)
#include "tst_testuser.moc"
