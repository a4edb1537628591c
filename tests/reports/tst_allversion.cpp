// The all-versions statistics page against the stand-in: the "all_data"
// requests with their JSON types, the channel and version levels in one
// table, the pagers, the failures' notices and a page that refuses a second
// action while its post waits.

#include "foundation/LoginValues.h"
#include "reports/AllVersion.h"
#include "reports/AllVersionDelegate.h"
#include "reports/AllVersionModel.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QSpinBox>
#include <QStandardItem>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// The page sends this as a JSON number, while the sign-in gives the same channel as text.
constexpr int kDemo = 80001;

// Both counts default to texts, and the QJsonValue type lets a caller give a number instead.
QJsonObject channel(const QString& cpmeta, const QJsonValue& lusercnt = "3", const QJsonValue& usercnt = "9")
{
    return {{"cpmeta", cpmeta}, {"lusercnt", lusercnt}, {"usercnt", usercnt}};
}

// A stand-in reply of "all_data" made by the test.
QJsonObject allData(const QJsonValue& code, const QJsonObject& data)
{
    // The message is fixed because refusalShowsItsNotice looks for this very text in the notice.
    return {{"code", code}, {"msg", "测试消息"}, {"data", data}};
}

} // namespace

// One service and one sign-in serve the whole run, while each test and each data row gets a page
// of its own. What a test leaves in the service, faults and journal, is therefore cleared in init.
class tst_allversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void channelsArriveAsNumbers();
    void channelPagesAndJumps_data();
    void channelPagesAndJumps();
    void openingAndClosingAChannel();
    void versionJumpActsOnItsOwnChannel();
    void pageNumberCellEditsWithASpinBox();
    void refusalShowsItsNotice();
    void transferFailureKeepsTheRows();
    void failedJumpKeepsThePagerOnTheRowsShown_data();
    void failedJumpKeepsThePagerOnTheRowsShown();
    void secondActionDuringAWaitIsRefused();

private:
    // Gives -1 when no channel row has this name. Opening or closing a channel moves the rows
    // below it, so a row number must be looked up again afterwards.
    int rowOf(const QString& cpmeta) const;
    QString cell(int row, int column) const;
    // The page has to be shown first, since the click goes to a place in the table's viewport.
    void click(int row, int column);
    // The JSON bodies of the requests since the journal was last cleared, oldest first.
    QList<QJsonObject> statisticsRequests() const;
    // Every row as its visible cells, "|"-joined.
    QStringList table() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // Made in init and released in cleanup, so it is gone before the service it posts to.
    std::unique_ptr<AllVersion> m_page;
};

void tst_allversion::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

void tst_allversion::init()
{
    // cleanup leaves faults in place, so one set by the test before is removed here. If that
    // fails, the check fails and the test is not run with a wrong reply.
    if (m_service->hasFaults())
        QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    m_page = std::make_unique<AllVersion>();
    // Set before any load, because this value goes out as "chid" in each request the tests
    // compare.
    m_page->mainChid = kDemo;
    m_page->resize(1300, 800);
}

void tst_allversion::cleanup()
{
    m_page.reset();
}

void tst_allversion::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

int tst_allversion::rowOf(const QString& cpmeta) const
{
    for (int row = 0; row < m_page->model()->rowCount(); ++row) {
        // The kind has to be checked too: the version rows of an open channel carry the same name
        // in column 4, so the name alone would not single out the channel.
        if (m_page->model()->rowKind(row) == AllVersionModel::Channel && cell(row, 4) == cpmeta)
            return row;
    }
    return -1;
}

QString tst_allversion::cell(int row, int column) const
{
    // A missing item reads as empty text, so a row of -1 or one past the end gives a failed
    // comparison and not a crash.
    const QStandardItem* item = m_page->model()->item(row, column);
    return item ? item->text() : QString();
}

// A real click on the cell, as the user gives it.
void tst_allversion::click(int row, int column)
{
    QTableView* table = m_page->table();
    const QModelIndex index = m_page->model()->index(row, column);
    // visualRect gives viewport coordinates, and those of a cell scrolled out of view lie outside
    // the viewport. Scrolling first makes the click land on the cell.
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
}

QList<QJsonObject> tst_allversion::statisticsRequests() const
{
    QList<QJsonObject> requests;
    for (const QJsonObject& line : m_service->journal("statistics.php"))
        requests << line.value("json").toObject();
    return requests;
}

void tst_allversion::channelsArriveAsNumbers()
{
    QVERIFY(m_page->loadChannels(1));
    const QList<QJsonObject> sent = statisticsRequests();
    QCOMPARE(sent.size(), 1);
    // Comparing JSON objects also compares types: a "chid" sent as the text "80001" would not
    // equal the number 80001.
    const QJsonObject expected {{"action", "all_data"}, {"chid", kDemo}, {"ver", 215}, {"plat", 1}, {"listlevel", 2},
                                {"func", 0}, {"pagecode", 1}, {"pagesize", 20}};
    QCOMPARE(sent.first(), expected);
    // The body is JSON, yet the request is expected to go out with the content type of a form.
    QCOMPARE(m_service->journal("statistics.php").first().value("content_type").toString(),
             QStringLiteral("application/x-www-form-urlencoded"));

    // The seeded account has 26 channels: a header, 20 channels, the pager.
    AllVersionModel* model = m_page->model();
    QCOMPARE(model->rowCount(), 22);
    QCOMPARE(model->columnCount(), 10);
    // 26 channels at 20 a page make one full page and a second with 6.
    QCOMPARE(m_page->channelPageCount(), 2);
    const QStringList header {"1", "子数目", "", "", "ClientChId", "", "", "昨日访问数/用户总数", "", "展开"};
    for (int column = 0; column < 10; ++column)
        QCOMPARE(cell(0, column), header.at(column));
    // The expected figures come from the service's own tables. The join gives one line per
    // version, and the grouping folds them into one line with the users of all versions added up.
    const QJsonArray figures = m_service->sql(
        "SELECT c.lusercnt, SUM(v.usercnt) AS users FROM stat_channels c JOIN stat_versions v USING (account_id, cpmeta)"
        " WHERE c.cpmeta = 'mv_01_official' GROUP BY c.cpmeta");
    // Column 0 differs by kind of row: "1" in the header, "3" in this channel row and "5" in the
    // channel pager.
    QCOMPARE(cell(1, 0), QStringLiteral("3"));
    // Column 1 of a channel row holds the number of rows open beneath it, 0 while the channel is
    // closed.
    QCOMPARE(cell(1, 1), QStringLiteral("0"));
    QCOMPARE(cell(1, 4), QStringLiteral("mv_01_official"));
    QCOMPARE(cell(1, 7), QStringLiteral("%1/%2").arg(figures[0].toObject().value("lusercnt").toInt())
                             .arg(figures[0].toObject().value("users").toInt()));
    QCOMPARE(cell(1, 9), QStringLiteral(">>"));
    QCOMPARE(cell(21, 0), QStringLiteral("5"));
    QCOMPARE(cell(21, 2), QStringLiteral("1/2页"));
    QCOMPARE(cell(21, 8), QStringLiteral("1"));
    QCOMPARE(cell(21, 9), QStringLiteral("跳转"));
    // Columns 0 and 1 hold the table's own bookkeeping, so they are in the model but hidden in the
    // view.
    QVERIFY(m_page->table()->isColumnHidden(0) && m_page->table()->isColumnHidden(1));
    QCOMPARE(m_page->table()->columnWidth(3), 270);
    QCOMPARE(m_page->table()->rowHeight(0), 40);

    // The look of the rows comes with the model.
    QCOMPARE(model->index(0, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(21, 164, 252));
    QCOMPARE(model->index(0, 4).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    // Channel rows alternate: row 2 is shaded and row 1 white.
    QCOMPARE(model->index(2, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(216, 222, 228));
    QCOMPARE(model->index(1, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    QCOMPARE(model->index(0, 4).data(Qt::FontRole).value<QFont>().pointSize(), 14);
    QCOMPARE(model->index(1, 4).data(Qt::FontRole).value<QFont>().pointSize(), 10);

    // Page 2 holds the other 6.
    m_page->show();
    // The click below needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->model()->item(21, 8)->setText("2");
    click(21, 9);
    QCOMPARE(statisticsRequests().last().value("pagecode"), QJsonValue(2));
    // A header, 6 channels and the pager make 8 rows, so the pager is now row 7.
    QCOMPARE(model->rowCount(), 8);
    QCOMPARE(cell(7, 2), QStringLiteral("2/2页"));
    grabs::grabToPng(m_page.get(), "allversion-channels-page2");
}

// The page count is the total divided by 20 and rounded up: "41" gives 3 and "40" gives 2. A typed
// page above that count loads page 1 instead, as 4 does for "41".
void tst_allversion::channelPagesAndJumps_data()
{
    QTest::addColumn<QJsonValue>("total");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("loaded");

    QTest::newRow("41: jump to 3") << QJsonValue("41") << 3 << 3 << 3;
    QTest::newRow("41: jump to 4") << QJsonValue("41") << 3 << 4 << 1;
    QTest::newRow("40: jump to 2") << QJsonValue("40") << 2 << 2 << 2;
    QTest::newRow("40: jump to 3") << QJsonValue("40") << 2 << 3 << 1;
    // With no pages at all, page 1 is still what is asked for, whether 1 or 2 was typed.
    QTest::newRow("0: every jump to 1") << QJsonValue("0") << 0 << 1 << 1;
    QTest::newRow("0: jump to 2") << QJsonValue("0") << 0 << 2 << 1;
    // A total sent as a JSON number counts as no pages, so 41 gives 0 here where the text "41"
    // gives 3, and the typed 2 falls back to 1.
    QTest::newRow("number: no pages") << QJsonValue(41) << 0 << 2 << 1;
}

void tst_allversion::channelPagesAndJumps()
{
    QFETCH(QJsonValue, total);
    QFETCH(int, pages);
    QFETCH(int, typed);
    QFETCH(int, loaded);

    // The fault has no "times" and also answers the jump. Its reply names no page, so the page
    // shown in the pager can only come from the request.
    QVERIFY(m_service->setFault("statistics.php:all_data",
                                {{"reply", allData(0, {{"list", QJsonArray {channel("mv_a")}}, {"total", total}})}}));
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->loadChannels(1));
    QCOMPARE(m_page->channelPageCount(), pages);
    // The pager is the last row; with the single channel of this reply it is row 2.
    const int pager = m_page->model()->rowCount() - 1;
    QCOMPARE(cell(pager, 2), QStringLiteral("1/%1页").arg(pages));

    m_page->model()->item(pager, 8)->setText(QString::number(typed));
    // Drops the first load from the journal, so the one request counted below is the jump.
    m_service->clearJournal();
    click(pager, 9);
    QCOMPARE(statisticsRequests().size(), 1);
    QCOMPARE(statisticsRequests().first().value("pagecode"), QJsonValue(loaded));
    // The jump rebuilt the rows, so the pager is looked up again as the last one.
    QCOMPARE(cell(m_page->model()->rowCount() - 1, 2), QStringLiteral("%1/%2页").arg(loaded).arg(pages));
}

void tst_allversion::openingAndClosingAChannel()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->loadChannels(1));
    // mv_04_oppo has 4 versions.
    const int row = rowOf("mv_04_oppo");
    // Row 0 is the header, so this rejects both a wrong hit there and the -1 of a channel not
    // found.
    QVERIFY(row > 0);
    const int rowsBefore = m_page->model()->rowCount();
    // Remembered to show later that the next channel is pushed down by opening and comes back up
    // by closing.
    const QString below = cell(row + 1, 4);
    m_service->clearJournal();

    click(row, 9);
    // The versions come from the same action as the channels; "func" 1, the smaller page size and
    // the "cpmeta" tell the two requests apart.
    const QJsonObject expected {{"action", "all_data"}, {"chid", kDemo}, {"ver", 215}, {"plat", 1}, {"listlevel", 2},
                                {"func", 1}, {"pagecode", 1}, {"pagesize", 10}, {"cpmeta", "mv_04_oppo"}};
    QCOMPARE(statisticsRequests(), QList<QJsonObject> {expected});
    // The six new rows are a header, the 4 versions and a pager, and column 1 of the channel then
    // reads 6.
    QCOMPARE(m_page->model()->rowCount(), rowsBefore + 6);
    QCOMPARE(cell(row, 1), QStringLiteral("6"));
    QCOMPARE(m_page->model()->rowKind(row + 1), int(AllVersionModel::VersionHeader));
    QCOMPARE(cell(row + 1, 3), QStringLiteral("MD5"));
    QCOMPARE(cell(row + 1, 8), QStringLiteral("用户数"));
    // Newest first, with the id deciding between equal times, so the order is fixed and the rows
    // can be compared one by one.
    const QJsonArray versions = m_service->sql(
        "SELECT apkmd5, vercode, pkgname, firstdate, firsttime, usercnt FROM stat_versions WHERE cpmeta = 'mv_04_oppo'"
        " ORDER BY firstdate DESC, firsttime DESC, id DESC");
    QCOMPARE(versions.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject version = versions[i].toObject();
        QCOMPARE(m_page->model()->rowKind(row + 2 + i), int(AllVersionModel::Version));
        QCOMPARE(cell(row + 2 + i, 3), version.value("apkmd5").toString());
        QCOMPARE(cell(row + 2 + i, 4), QStringLiteral("mv_04_oppo"));
        QCOMPARE(cell(row + 2 + i, 5), version.value("vercode").toString());
        QCOMPARE(cell(row + 2 + i, 7), version.value("firstdate").toString() + ' ' + version.value("firsttime").toString());
        QCOMPARE(cell(row + 2 + i, 8), QString::number(version.value("usercnt").toInt()));
    }
    QCOMPARE(m_page->model()->rowKind(row + 6), int(AllVersionModel::VersionPager));
    // In a version pager column 1 holds the row of the channel it belongs to, not a count as in a
    // channel row.
    QCOMPARE(cell(row + 6, 1), QString::number(row));
    QCOMPARE(cell(row + 6, 3), QStringLiteral("1/1页"));
    QCOMPARE(cell(row + 6, 7), QStringLiteral("1"));
    QCOMPARE(cell(row + 6, 8), QStringLiteral("跳转"));
    // The next channel stood at row + 1 and is now six rows lower.
    QCOMPARE(cell(row + 7, 4), below);
    QCOMPARE(m_page->model()->index(row + 2, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    QCOMPARE(m_page->model()->index(row + 1, 4).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(111, 126, 149));
    grabs::grabToPng(m_page.get(), "allversion-open-channel");

    // Clicks elsewhere in the row do nothing.
    m_service->clearJournal();
    click(row, 4);
    click(row + 2, 9);
    QVERIFY(statisticsRequests().isEmpty());
    QCOMPARE(m_page->model()->rowCount(), rowsBefore + 6);

    // A second click on the same cell closes the channel. The rows are taken out of the model
    // without a request, and column 1 goes back to 0.
    click(row, 9);
    QVERIFY(statisticsRequests().isEmpty());
    QCOMPARE(m_page->model()->rowCount(), rowsBefore);
    QCOMPARE(cell(row, 1), QStringLiteral("0"));
    QCOMPARE(cell(row + 1, 4), below);
}

void tst_allversion::versionJumpActsOnItsOwnChannel()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->loadChannels(1));
    // mv_05_vivo has 5 versions, mv_02_huawei above it 2.
    click(rowOf("mv_05_vivo"), 9);
    const int opened = rowOf("mv_05_vivo");
    // 5 versions with their header and pager make 7 rows.
    QCOMPARE(cell(opened, 1), QStringLiteral("7"));
    click(rowOf("mv_02_huawei"), 9);
    // 2 versions with their header and pager make the 4 rows that push the vivo block down.
    QCOMPARE(cell(rowOf("mv_02_huawei"), 1), QStringLiteral("4"));

    // The vivo block moved down by 4 rows; its pager still names its channel.
    const int channelRow = rowOf("mv_05_vivo");
    QCOMPARE(channelRow, opened + 4);
    // Below the channel come the header at +1, the versions at +2 to +6 and the pager at +7.
    const int pager = channelRow + 7;
    QCOMPARE(m_page->model()->rowKind(pager), int(AllVersionModel::VersionPager));
    // The pager stores a row number, so it has to be renewed when rows are inserted above. A stale
    // one would still read the row where vivo stood before huawei was opened.
    QCOMPARE(cell(pager, 1), QString::number(channelRow));
    QCOMPARE(m_page->channelRowOf(pager), channelRow);

    // A jump past the last page is sent as typed.
    m_page->model()->item(pager, 7)->setText("9");
    // Cleared after both channels are open, so that only the jump is counted.
    m_service->clearJournal();
    const int rowsBefore = m_page->model()->rowCount();
    click(pager, 8);
    const QList<QJsonObject> sent = statisticsRequests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("cpmeta"), QJsonValue("mv_05_vivo"));
    // The channel pager falls back to page 1 for a page past the last; the version pager does not.
    QCOMPARE(sent.first().value("pagecode"), QJsonValue(9));
    // Page 9 has no versions: header and pager only, under the same channel.
    QCOMPARE(m_page->model()->rowCount(), rowsBefore - 5);
    QCOMPARE(cell(channelRow, 1), QStringLiteral("2"));
    // The pager shows the page asked for beside the real count: 5 versions at 10 a page are one
    // page.
    QCOMPARE(cell(channelRow + 2, 3), QStringLiteral("9/1页"));
    // The channel above is as it was.
    const int huawei = rowOf("mv_02_huawei");
    // Huawei lies above the replaced block, so neither its count nor its rows may change.
    QCOMPARE(cell(huawei, 1), QStringLiteral("4"));
    QCOMPARE(cell(huawei + 2, 4), QStringLiteral("mv_02_huawei"));
}

void tst_allversion::pageNumberCellEditsWithASpinBox()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->loadChannels(1));
    const int pager = m_page->model()->rowCount() - 1;
    QTableView* table = m_page->table();
    const QModelIndex number = m_page->model()->index(pager, 8);
    // Column 8 is a page number only in the channel pager's row; the same column of a channel row
    // is refused below.
    QVERIFY(AllVersionDelegate::isPageNumberCell(number));
    QVERIFY(AllVersionDelegate::isJumpCell(m_page->model()->index(pager, 9)));
    QVERIFY(!AllVersionDelegate::isPageNumberCell(m_page->model()->index(1, 8)));

    // Asking for an editor on a channel's name opens no spin box.
    table->edit(m_page->model()->index(1, 4));
    QVERIFY(!table->findChild<QSpinBox*>());
    table->scrollTo(number);
    table->edit(number);
    auto* box = table->findChild<QSpinBox*>();
    QVERIFY(box);
    // The box allows up to 10000 although there are only 2 pages. A page past the last is dealt
    // with when the jump is made, not while typing.
    QCOMPARE(box->minimum(), 1);
    QCOMPARE(box->maximum(), 10000);
    // The editor starts from the number in the cell.
    QCOMPARE(box->value(), 1);
    box->setValue(2);
    QTest::keyClick(box, Qt::Key_Return);
    // The value may reach the model only after the key event has returned, so the comparison is
    // repeated until it holds or time runs out.
    QTRY_COMPARE(cell(pager, 8), QStringLiteral("2"));
    grabs::grabToPng(m_page.get(), "allversion-pager");
}

// What each failed reply tells is the shared post's (tst_reportreply); the
// page shows it and keeps nothing of the reply.
void tst_allversion::refusalShowsItsNotice()
{
    // The list and total are good ones, so the code 3 alone is what makes the page drop them.
    const QJsonObject list {{"list", QJsonArray {channel("mv_a")}}, {"total", "1"}};
    QVERIFY(m_service->setFault("statistics.php:all_data", {{"reply", allData(3, list)}}));
    // Made before the load because the notice opens within that call and waits for its answer.
    ModalAnswerer answer(QMessageBox::Ok);
    QVERIFY(m_page->loadChannels(1));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), QStringLiteral("测试消息"));
    // Nothing but the header and the pager, with no pages.
    QCOMPARE(m_page->model()->rowCount(), 2);
    QCOMPARE(cell(1, 2), QStringLiteral("1/0页"));
    QCOMPARE(m_page->channelPageCount(), 0);
}

// A reply that never came back whole keeps the rows shown; the page says why.
void tst_allversion::transferFailureKeepsTheRows()
{
    // Loads real rows first, as there must be something to keep.
    QVERIFY(m_page->loadChannels(1));
    QStringList shown;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        shown << cell(row, 4) + QLatin1Char('|') + cell(row, 2);
    const int pages = m_page->channelPageCount();
    // More than a header and a pager, or the comparison after the failure would prove little.
    QVERIFY(shown.size() > 2);

    // Set without "times", so the fault also cuts off the opening of a channel further down.
    QVERIFY(m_service->setFault("statistics.php:all_data", {{"drop", "close"}}));
    const QString cutOff = QStringLiteral("连接在回复传完之前被关闭");
    ModalAnswerer answer(QMessageBox::Ok);
    // True means that the request was made, not that it succeeded. The failure is told by the
    // notice alone, and a false result is what a busy page gives.
    QVERIFY(m_page->loadChannels(1));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    // Only part of the text is looked for, so the notice may say more around it.
    QVERIFY2(answer.text().contains(cutOff), qPrintable(answer.text()));
    QStringList after;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        after << cell(row, 4) + QLatin1Char('|') + cell(row, 2);
    QCOMPARE(after, shown);
    QCOMPARE(m_page->channelPageCount(), pages);

    // Opening a channel fails alike and inserts nothing.
    ModalAnswerer again(QMessageBox::Ok);
    const int row = rowOf("mv_04_oppo");
    QVERIFY(m_page->loadVersions(1, row, "mv_04_oppo"));
    QVERIFY2(again.done(), qPrintable(again.error()));
    QVERIFY2(again.text().contains(cutOff), qPrintable(again.text()));
    QCOMPARE(m_page->model()->rowCount(), shown.size());
    // The count of 0 still marks the channel as closed, in keeping with no rows having been
    // inserted.
    QCOMPARE(cell(row, 1), QStringLiteral("0"));
}

// Goes through every column of the model, hidden ones too, so a comparison also notices a change
// in a channel's row count or a pager's channel row.
QStringList tst_allversion::table() const
{
    QStringList rows;
    for (int row = 0; row < m_page->model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_page->model()->columnCount(); ++column)
            cells << cell(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void tst_allversion::failedJumpKeepsThePagerOnTheRowsShown_data()
{
    QTest::addColumn<bool>("versions"); // the jump is a channel's version pager's, else the channel pager's
    QTest::newRow("channel pages") << false;
    QTest::newRow("version pages of a channel") << true;
}

// A jump whose reply never came back whole leaves the rows shown, and the
// pager on their page: the typed page is not left standing beside them.
void tst_allversion::failedJumpKeepsThePagerOnTheRowsShown()
{
    QFETCH(bool, versions);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Three pages of channels; the stand-in's own rows for the versions.
    if (!versions) {
        // The total "41" gives three pages, so a jump to 3 is within range. With "times" 1 the
        // fault is meant for the first load only.
        QVERIFY(m_service->setFault(
            "statistics.php:all_data",
            {{"reply", allData(0, {{"list", QJsonArray {channel("mv_a"), channel("mv_b")}}, {"total", "41"}})},
             {"times", 1}}));
    }
    QVERIFY(m_page->loadChannels(1));
    // The two pagers are laid out one column apart: the channel pager has its label, number and
    // jump in columns 2, 8 and 9, the version pager in 3, 7 and 8.
    int pager = m_page->model()->rowCount() - 1;
    int numberColumn = 8;
    int jumpColumn = 9;
    if (versions) {
        click(rowOf("mv_05_vivo"), 9);
        // The 5 versions and their header put the pager seven rows below the channel.
        pager = rowOf("mv_05_vivo") + 7;
        numberColumn = 7;
        jumpColumn = 8;
        QCOMPARE(cell(pager, 3), QStringLiteral("1/1页"));
    } else {
        QCOMPARE(cell(pager, 2), QStringLiteral("1/3页"));
    }
    QCOMPARE(m_page->model()->rowKind(pager), versions ? int(AllVersionModel::VersionPager)
                                                       : int(AllVersionModel::ChannelPager));
    QCOMPARE(cell(pager, numberColumn), QStringLiteral("1"));
    // Taken before the 3 is typed, so the comparison at the end also demands that the number is
    // back to 1.
    const QStringList shown = table();

    // Page 3 is asked for; its reply is cut off.
    m_page->model()->item(pager, numberColumn)->setText("3");
    QVERIFY(m_service->setFault("statistics.php:all_data", {{"drop", "close"}}));
    m_service->clearJournal();
    ModalAnswerer answer(QMessageBox::Ok);
    // The click returns once the notice has been answered, so the results can be read directly
    // after it.
    click(pager, jumpColumn);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(statisticsRequests().size(), 1);
    // Page 3 goes out in both rows of the data: it is the last of three channel pages, and the
    // version pager sends any typed page.
    QCOMPARE(statisticsRequests().first().value("pagecode"), QJsonValue(3));

    // The rows of page 1, and the pager reading 1 beside them.
    QCOMPARE(cell(pager, numberColumn), QStringLiteral("1"));
    // Covers the whole table, so neither rows nor labels may have changed.
    QCOMPARE(table(), shown);
    grabs::grabToPng(m_page.get(), versions ? "allversion-failed-version-jump" : "allversion-failed-channel-jump");
}

void tst_allversion::secondActionDuringAWaitIsRefused()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->loadChannels(1));
    const int row = rowOf("mv_04_oppo");
    m_service->clearJournal();
    // Set after the first load, so the request it holds is the one that opens the channel.
    HeldRequest opening(*m_service, "statistics.php", "all_data");
    QVERIFY(opening.isSet());

    // Each starts with the value the test does not want, so the test also fails if the callback
    // never runs.
    bool reloaded = true;
    bool collapsed = true;
    int rowsDuringWait = -1;
    // Runs while the click below is still waiting for its reply. The locals are captured by
    // reference, which works because the click does not return until the wait is over.
    opening.whenArrived([&] {
        QVERIFY(m_page->isBusy());
        // The main window's reload, another open and a jump, all during the wait.
        reloaded = m_page->loadChannels(2);
        collapsed = m_page->collapseChannel(row);
        click(rowOf("mv_02_huawei"), 9);
        // The last row is the channel pager, so this is a jump made during the wait.
        click(m_page->model()->rowCount() - 1, 9);
        rowsDuringWait = m_page->model()->rowCount();
    });
    click(row, 9);
    QVERIFY(!reloaded);
    QVERIFY(!collapsed);
    // The header, 20 channels and the pager: none of the actions during the wait changed the rows.
    QCOMPARE(rowsDuringWait, 22);
    const QList<QJsonObject> sent = statisticsRequests();
    // Only the opening itself was sent; refused actions are not queued for later either.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("cpmeta"), QJsonValue("mv_04_oppo"));
    // The held opening still completes with its 4 versions, header and pager, and the page is free
    // again afterwards.
    QCOMPARE(cell(row, 1), QStringLiteral("6"));
    QCOMPARE(cell(rowOf("mv_02_huawei"), 1), QStringLiteral("0"));
    QVERIFY(!m_page->isBusy());
}

QTEST_MAIN(tst_allversion)
#include "tst_allversion.moc"
