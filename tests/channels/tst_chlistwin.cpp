// The channel list page as the main window uses it, against the stand-in:
// its toolbar follows the login values, reloads never run inside each other,
// the searches, expanding and paging through the view, the sorting header,
// and the toolbar's guards.

#include "ChListTesting.h"

#include "batch/BatchEdit.h"
#include "channels/ChListDelegate.h"
#include "channels/ChListModel.h"
#include "channels/ChListWin.h"
#include "foundation/LoginValues.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace chlisttest;

namespace {

const QString kAccount = PageFixture::account();

// Gathers the labels in findChildren() order, so a comparison checks the order of the buttons as
// well as their presence. isHidden() is asked rather than isVisible(), because the page is never
// shown here and no child of an unshown window counts as visible. The search buttons, labelled
// "查询", are left out.
QStringList toolbarTexts(ChListWin& page)
{
    QStringList texts;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (!button->isHidden() && button->text() != QStringLiteral("查询"))
            texts.append(button->text());
    }
    return texts;
}

} // namespace

class tst_chlistwin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these four by name: initTestCase() and cleanupTestCase() once, init() and
    // cleanup() around each data row. The other slots run in the order declared, with a "_data"
    // slot supplying the rows of the slot it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void buttonsFollowLoginValues_data();
    void buttonsFollowLoginValues();
    void searchesNeverOverlapTheButtons_data();
    void searchesNeverOverlapTheButtons();
    void reloadsNeverRunInsideEachOther();
    void searchesAndRefresh();
    void searchFieldsFollowTheSearch_data();
    void searchFieldsFollowTheSearch();
    void expandAndPageThroughTheView();
    void sortThenPageKeepsTheOrder();
    void failedReloadIsWordedInChinese();
    void batchEditNeedsTheRight_data();
    void batchEditNeedsTheRight();
    void mergeNeedsTheFeature();
    void toolbarRights_data();
    void toolbarRights();
    void hoverTips();
    void laterPageShowsTheRowsInTheirShape();
    void lookAtIt();

private:
    // Lives as long as the test object, so the service started in initTestCase() serves each case
    // until cleanupTestCase() stops it.
    PageFixture m_fx;
};

void tst_chlistwin::initTestCase()
{
    applyConsoleLook();
    // A failure here makes Qt Test skip the cases, so the service's own error string is printed as
    // the reason.
    QVERIFY2(m_fx.start(), qPrintable(m_fx.service().errorString()));
}

void tst_chlistwin::init()
{
    // Login values are set again before each data row, since cases below switch "is_merge" and
    // "is_dirs" themselves.
    QVERIFY(m_fx.reset({{"plat", "a"}, {"main_chid", kAccount}, {"is_dirs", "1"}, {"is_merge", "1"}, {"subpack", "1"}}));
}

void tst_chlistwin::cleanup()
{
}

void tst_chlistwin::cleanupTestCase()
{
    m_fx.stop();
}

void tst_chlistwin::buttonsFollowLoginValues_data()
{
    // "is_dirs" adds two buttons, "设置指定目录" and "批量更新", and "is_merge" adds one, "合并渠道"; "刷新" stays
    // last. With both at "1" the three basic buttons become six. An empty value must count as "0".
    QTest::addColumn<QString>("isDirs");
    QTest::addColumn<QString>("isMerge");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("neither") << "0" << "0" << QStringList {"新增渠道", "批量编辑", "刷新"};
    QTest::newRow("directories") << "1" << "0" << QStringList {"新增渠道", "批量编辑", "设置指定目录", "批量更新", "刷新"};
    QTest::newRow("merge") << "0" << "1" << QStringList {"新增渠道", "批量编辑", "合并渠道", "刷新"};
    QTest::newRow("both") << "1" << "1"
                          << QStringList {"新增渠道", "批量编辑", "设置指定目录", "批量更新", "合并渠道", "刷新"};
    QTest::newRow("absent") << "" << "" << QStringList {"新增渠道", "批量编辑", "刷新"};
}

void tst_chlistwin::buttonsFollowLoginValues()
{
    QFETCH(QString, isDirs);
    QFETCH(QString, isMerge);
    QFETCH(QStringList, buttons);
    // Set before init(), because the toolbar is built from these values and a page already built
    // keeps its buttons.
    setLoginValue("is_dirs", isDirs);
    setLoginValue("is_merge", isMerge);
    ChListWin page;
    page.init(kAccount, 3, "demo", QString());
    QCOMPARE(toolbarTexts(page), buttons);
    // Building the page sends nothing.
    QVERIFY(m_fx.service().journal().isEmpty());
}

void tst_chlistwin::searchesNeverOverlapTheButtons_data()
{
    // The second column says whether the searches are expected beside the buttons (1800 wide) or
    // on a line below them (1000 wide).
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("wide page") << 1800 << true;
    // The page beside the navigation of a main window of its first size.
    QTest::newRow("narrow page") << 1000 << false;
}

void tst_chlistwin::searchesNeverOverlapTheButtons()
{
    QFETCH(int, width);
    QFETCH(bool, oneLine);
    ChListWin page;
    page.init(kAccount, 3, "demo", QString());
    page.resize(width, 700);
    page.show();
    // Geometry is only meaningful once the window is shown and laid out, so the test waits for
    // that before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Narrow, then as wide as the case: the searches move both ways.
    page.resize(600, 700);
    // Lets the layout settle at 600 before the next resize; without it the two resizes could merge
    // and the searches would never move back.
    QApplication::processEvents();
    page.resize(width, 700);
    QApplication::processEvents();
    // The page can be that narrow: it does not force a wider main window.
    QCOMPARE(page.width(), width);

    // Takes the visible buttons, the two "查询" included, plus both search fields, which are
    // everything that could collide.
    QList<QWidget*> widgets;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (!button->isHidden())
            widgets.append(button);
    }
    widgets << page.findChild<QLineEdit*>("nameEdit") << page.findChild<QLineEdit*>("chidEdit");
    // The widgets may have different parents, so their rectangles are mapped to the page's
    // coordinates before they are compared.
    auto place = [&page](QWidget* widget) { return QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size()); };
    // Starting j at i + 1 compares each pair once and never a widget with itself.
    for (int i = 0; i < widgets.size(); ++i) {
        QVERIFY2(page.rect().contains(place(widgets.at(i))), qPrintable(widgets.at(i)->objectName()));
        // Whole, not cut by the widget that holds it.
        const QRect holder = place(widgets.at(i)->parentWidget());
        QVERIFY2(holder.contains(place(widgets.at(i))), qPrintable(widgets.at(i)->objectName()));
        for (int j = i + 1; j < widgets.size(); ++j)
            QVERIFY2(!place(widgets.at(i)).intersects(place(widgets.at(j))),
                     qPrintable(widgets.at(i)->objectName() + " / " + widgets.at(j)->objectName()));
    }
    const QRect add = place(page.findChild<QPushButton*>("addChannelButton"));
    const QRect search = place(page.findChild<QLineEdit*>("nameEdit"));
    // On one line the field's top lies above the button's bottom; wrapped onto a second line it
    // lies below. The comparison must therefore equal the expected oneLine.
    QCOMPARE(search.top() < add.bottom(), oneLine);
    // The table has to start below the lower of the two, whichever way the toolbar is arranged.
    QVERIFY(place(page.tableView()).top() > qMax(add.bottom(), search.bottom()));
    if (!oneLine)
        QVERIFY(!grabs::grabToPng(&page, QStringLiteral("chlist_page_narrow_toolbar")).isEmpty());
}

void tst_chlistwin::reloadsNeverRunInsideEachOther()
{
    ChListWin& page = m_fx.page();
    // The stand-in holds the reload until the second reload and a row action
    // have been turned away; the searches are not.
    QVERIFY(m_fx.setFault("mvota.php:channellist", QJsonObject {{"wait_for", "reload"}, {"times", 1}}));
    bool busyMeanwhile = false;
    // The zero timer cannot fire before an event loop runs, and the next one to run is the wait
    // inside page.refresh() below. The lambda therefore acts in the middle of the held reload.
    // Opening the gate comes last, as it is what lets that reload finish.
    QTimer::singleShot(0, &page, [&] {
        busyMeanwhile = page.isBusy();
        page.refresh();
        page.findChild<QPushButton*>("refreshButton")->click();
        m_fx.click(rowOf(*g_chListModel, "120001"), 15);
        QVERIFY(m_fx.service().openGate("reload"));
    });
    page.refresh();
    QVERIFY(busyMeanwhile);
    QVERIFY(!page.isBusy());
    // Two refreshes and a row click were tried during the wait, yet only the outer reload reached
    // the service.
    QCOMPARE(m_fx.actions(), QStringList {"channellist"});
    // kindRuns() writes the row kinds from top to bottom, with "*n" for a run. Here 4 is the title
    // row, 1*25 are the channels of a page and 7 is the channel pager. An expansion adds 5, 2 and
    // 8 for the header, rows and pager of main versions, and 6, 3 and 9 for those of sub-versions.
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1*25 7"));

    // Once it is over, the next one goes out.
    page.refresh();
    // The fault was set for one time only, so this reload is not held; the second entry shows that
    // the page accepts work again.
    QCOMPARE(m_fx.actions(), (QStringList {"channellist", "channellist"}));
}

void tst_chlistwin::searchesAndRefresh()
{
    ChListWin& page = m_fx.page();
    auto* nameEdit = page.findChild<QLineEdit*>("nameEdit");
    auto* chidEdit = page.findChild<QLineEdit*>("chidEdit");
    auto* nameSearch = page.findChild<QPushButton*>("nameSearchButton");
    auto* chidSearch = page.findChild<QPushButton*>("chidSearchButton");

    {
        // Both boxes are answered with OK. shown() accumulates them as "title: text", which is why
        // the second comparison lists the first box again.
        Boxes boxes(Boxes::ok(2));
        nameSearch->click();
        QCOMPARE(boxes.shown(), QStringList {"提示: 渠道名称不能为空"});
        chidSearch->click();
        QCOMPARE(boxes.shown(), (QStringList {"提示: 渠道名称不能为空", "提示: Clientchid不能为空"}));
    }
    // An empty search is stopped in the page, before any request is sent.
    QCOMPARE(m_fx.actions(), QStringList());

    // The other field is filled on purpose: a search by name must empty it and send "chname"
    // alone, never both filters together.
    chidEdit->setText("xqzj");
    nameEdit->setText("官方");
    nameSearch->click();
    QCOMPARE(chidEdit->text(), QString());
    QCOMPARE(m_fx.lastMap("channellist").value("chname").toString(), QStringLiteral("官方"));
    QVERIFY(!m_fx.lastMap("channellist").contains("clientchid"));
    // Two channels match "官方", so the title row, two channel rows and the pager remain.
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1*2 7"));

    chidEdit->setText("sgby_");
    chidSearch->click();
    QCOMPARE(nameEdit->text(), QString());
    QCOMPARE(m_fx.lastMap("channellist").value("clientchid").toString(), QStringLiteral("sgby_"));
    QVERIFY(!m_fx.lastMap("channellist").contains("chname"));
    QCOMPARE(pagerLabel(*g_chListModel, pagerOf(*g_chListModel)), QStringLiteral("1/2页"));

    // Showing the page again keeps the search; the refresh button drops it
    // and stays on the page shown.
    g_chListModel->clickCell(g_chListModel->index(pagerOf(*g_chListModel), 11));
    // The pager had been turned to page 2, but the request asks for page 1: refresh() keeps the
    // filter and starts again from the first page.
    page.refresh();
    QCOMPARE(m_fx.lastMap("channellist").value("clientchid").toString(), QStringLiteral("sgby_"));
    QCOMPARE(m_fx.lastMap("channellist").value("pagecode").toString(), QStringLiteral("1"));
    // Turns to page 2 again, so that the "2" expected after the button can only come from the page
    // shown.
    g_chListModel->clickCell(g_chListModel->index(pagerOf(*g_chListModel), 11));
    chidEdit->setText("x");
    // The "x" was typed but never searched for; the button empties the field all the same. Without
    // the filter the list has three pages instead of two, hence "2/3页".
    page.findChild<QPushButton*>("refreshButton")->click();
    QCOMPARE(chidEdit->text(), QString());
    QVERIFY(!m_fx.lastMap("channellist").contains("clientchid"));
    QCOMPARE(m_fx.lastMap("channellist").value("pagecode").toString(), QStringLiteral("2"));
    QCOMPARE(pagerLabel(*g_chListModel, pagerOf(*g_chListModel)), QStringLiteral("2/3页"));
}

// Whatever drops the search also empties its field, as "刷新" does, so the
// fields say what the table shows; what fails keeps both.
void tst_chlistwin::searchFieldsFollowTheSearch_data()
{
    // An empty fault object means the service answers normally. "dropped" says whether the field,
    // the filter and the narrowed table are expected to be gone afterwards.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");   // "sort" by name, or "offline" for 120032 (sgby_official)
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("dropped");

    const QJsonObject sortFails {{"status", 500}, {"times", 1}};
    // A refusal inside a successful HTTP reply, unlike sortFails, which fails at the HTTP level.
    // Both must leave the search in place.
    const QJsonObject releaseRefused {
        {"reply", QJsonObject {{"code", "4"}, {"msg", "该渠道已经设置版本回退,请勿上线"}, {"data", ""}}}, {"times", 1}};
    QTest::newRow("sort after a name search") << "nameEdit" << "官方" << "sort" << QJsonObject {} << true;
    QTest::newRow("sort after a ClientChid search") << "chidEdit" << "sgby_o" << "sort" << QJsonObject {} << true;
    QTest::newRow("failed sort") << "nameEdit" << "官方" << "sort" << sortFails << false;
    QTest::newRow("offline after a name search") << "nameEdit" << "三国霸业-官方" << "offline" << QJsonObject {} << true;
    QTest::newRow("offline after a ClientChid search") << "chidEdit" << "sgby_official" << "offline" << QJsonObject {}
                                                       << true;
    QTest::newRow("refused offline") << "chidEdit" << "sgby_official" << "offline" << releaseRefused << false;
}

void tst_chlistwin::searchFieldsFollowTheSearch()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, dropped);

    ChListWin& page = m_fx.page();
    // The next case finds the channels in their own order, 120032 online.
    const auto restore = qScopeGuard([this] {
        m_fx.service().sql("UPDATE main_versions SET publishflag = '1' WHERE subchid = 120032"
                           " AND gamever = (SELECT MAX(gamever) FROM main_versions WHERE subchid = 120032)");
        g_chListModel->orderField.clear();
        g_chListModel->orderType.clear();
        g_chListModel->nameFilter.clear();
        g_chListModel->chidFilter.clear();
        m_fx.page(true);
    });
    auto* edit = page.findChild<QLineEdit*>(field);
    edit->setText(text);
    page.findChild<QPushButton*>(field == QLatin1String("nameEdit") ? "nameSearchButton" : "chidSearchButton")->click();
    const QString filtered = kindRuns(*g_chListModel);
    // Makes sure the search really narrowed the table and kept 120032; otherwise a dropped search
    // would look the same as a kept one, and the offline click would have no row.
    QVERIFY2(filtered != QLatin1String("4 1*25 7") && rowOf(*g_chListModel, "120032") > 0, qPrintable(filtered));

    if (!fault.isEmpty())
        QVERIFY(m_fx.setFault(action == QLatin1String("sort") ? "mvota.php:channellist" : "mvota.php:release", fault));
    {
        // Taking a channel offline brings one box and a failure brings one more: a sort that works
        // shows 0, a failed sort 1, a successful offline 1 and a refused offline 2.
        const int expected = (action == QLatin1String("offline") ? 1 : 0) + (dropped ? 0 : 1);
        Boxes boxes(Boxes::ok(expected));
        // Column 2 sorts by name. The signal is emitted directly, in place of a mouse click on the
        // header.
        if (action == QLatin1String("sort"))
            emit page.tableView()->horizontalHeader()->sectionClicked(2);
        else
            m_fx.click(rowOf(*g_chListModel, "120032"), 12);
        QCOMPARE(boxes.shown().size(), expected);
    }
    QCOMPARE(edit->text(), dropped ? QString() : text);
    // Only one of the two filters is set by the search, so joining them gives its text, or nothing
    // once it is dropped.
    QCOMPARE(g_chListModel->nameFilter + g_chListModel->chidFilter, dropped ? QString() : text);
    // The rows must agree with the field: the full page of 25 after a drop, the same narrowed rows
    // after a failure.
    QCOMPARE(kindRuns(*g_chListModel), dropped ? QStringLiteral("4 1*25 7") : filtered);
    if (QTest::currentDataTag() == QLatin1String("sort after a name search"))
        QVERIFY(!grabs::grabToPng(&page, QStringLiteral("chlist_sorted_search_dropped")).isEmpty());
}

void tst_chlistwin::expandAndPageThroughTheView()
{
    ChListWin& page = m_fx.page();
    // Column 15 expands a row. The header, 25 main versions and their pager appear below 120001,
    // and the other 24 channels follow.
    m_fx.click(rowOf(*g_chListModel, "120001"), 15);
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1 5 2*25 8 1*24 7"));
    QVERIFY(page.tableView()->isColumnHidden(0));
    // The third argument picks the main version within the channel. Version 30 is the first of its
    // page, so one 2 stands before the sub-version rows and 24 after them.
    m_fx.click(rowOf(*g_chListModel, "120001", "30"), 15);
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1 5 2 6 3*25 9 2*24 8 1*24 7"));
    // The sub-version pager's "下一页", then the main-version pager's "跳转".
    m_fx.click(pagerOf(*g_chListModel, "120001", "30"), 8);
    // The second page holds the remaining 3 sub-versions and replaces the 25 of the first; the
    // main versions around them stay.
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1 5 2 6 3*3 9 2*24 8 1*24 7"));
    const int mainPager = pagerOf(*g_chListModel, "120001");
    // The page number is entered in the pager's own cell first, since the click on column 14 then
    // jumps to it.
    g_chListModel->setData(g_chListModel->index(mainPager, 13), "2", Qt::EditRole);
    m_fx.click(mainPager, 14);
    // Page 2 has the last 5 main versions. Version 30 is no longer listed, so its sub-versions are
    // gone as well.
    QCOMPARE(kindRuns(*g_chListModel), QStringLiteral("4 1 5 2*5 8 1*24 7"));
    QCOMPARE(m_fx.actions(), (QStringList {"mainverlist", "subverlist", "subverlist", "mainverlist"}));
    QCOMPARE(m_fx.lastMap("mainverlist").value("pagecode").toString(), QStringLiteral("2"));
    // The channel pager's "下一页".
    m_fx.click(pagerOf(*g_chListModel), 11);
    QCOMPARE(pagerLabel(*g_chListModel, pagerOf(*g_chListModel)), QStringLiteral("2/3页"));
    QVERIFY(!page.isBusy());
}

void tst_chlistwin::sortThenPageKeepsTheOrder()
{
    ChListWin& page = m_fx.page();
    QHeaderView* header = page.tableView()->horizontalHeader();
    // Column 4 (the second half of the package cell) does not sort.
    emit header->sectionClicked(4);
    QCOMPARE(m_fx.actions(), QStringList());
    // g_headerSortUp holds the direction of the next sort, not of the current one. It starts true
    // and turns over only after a sort that worked.
    QVERIFY(g_headerSortUp);

    emit header->sectionClicked(2);
    QCOMPARE(m_fx.lastMap("channellist").value("order_field").toString(), QStringLiteral("chname"));
    QCOMPARE(m_fx.lastMap("channellist").value("order_type").toString(), QStringLiteral("up"));
    // Emitting sectionClicked() does not move Qt's indicator as a real click would, so this shows
    // that the page sets it itself.
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(!g_headerSortUp);

    // Turning the page must send the order again, or page 2 would come from a differently ordered
    // list.
    m_fx.click(pagerOf(*g_chListModel), 11);
    QJsonObject next = m_fx.lastMap("channellist");
    QCOMPARE(next.value("pagecode").toString(), QStringLiteral("2"));
    QCOMPARE(next.value("order_field").toString(), QStringLiteral("chname"));
    QCOMPARE(next.value("order_type").toString(), QStringLiteral("up"));

    // A sort that fails keeps the order, the direction and the indicator.
    QVERIFY(m_fx.setFault("mvota.php:channellist", QJsonObject {{"status", 500}, {"times", 1}}));
    {
        Boxes boxes(Boxes::ok(1));
        emit header->sectionClicked(5);
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.shown().first().startsWith(QStringLiteral("错误: ")));
    }
    // Still false from the sort by name: the failure did not use up the direction, so the next
    // sort can still go down.
    QVERIFY(!g_headerSortUp);
    QCOMPARE(header->sortIndicatorSection(), 2);
    // Column 10 turns back from page 2 to page 1, and the request still carries "chname" rather
    // than the field that failed.
    m_fx.click(pagerOf(*g_chListModel), 10);
    next = m_fx.lastMap("channellist");
    QCOMPARE(next.value("pagecode").toString(), QStringLiteral("1"));
    QCOMPARE(next.value("order_field").toString(), QStringLiteral("chname"));

    // The title row's names sort as the header does.
    m_fx.click(0, 5);
    QCOMPARE(m_fx.lastMap("channellist").value("order_field").toString(), QStringLiteral("vercode"));
    QCOMPARE(m_fx.lastMap("channellist").value("order_type").toString(), QStringLiteral("down"));
    QCOMPARE(header->sortIndicatorSection(), 5);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(g_headerSortUp);
    // Sorted downwards by version code, the first channel row carries the highest version.
    QCOMPARE(g_chListModel->cellText(1, 5), QStringLiteral("4.0.0(190)"));
}

// The server's HTTP 500 reaches the user as the console words it: Chinese,
// the status named beside the network layer's code, no English of Qt's.
void tst_chlistwin::failedReloadIsWordedInChinese()
{
    ChListWin& page = m_fx.page();
    QVERIFY(m_fx.setFault("mvota.php:channellist", QJsonObject {{"status", 500}, {"times", 1}}));
    QString title;
    QString text;
    ModalAnswerer answer;
    // Title and text are copied while the box is open, and the comparisons follow once the click
    // has returned.
    answer.press(QMessageBox::Ok, [&](QWidget* box) {
        title = answer.title();
        text = answer.text();
        QVERIFY(!grabs::grabToPng(box, QStringLiteral("chlist_reload_http500")).isEmpty());
    });
    page.findChild<QPushButton*>("refreshButton")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));

    QCOMPARE(title, QStringLiteral("提示"));
    // The 401 is QNetworkReply::InternalServerError, Qt's number for this error, and not an HTTP
    // status. That is why the real status, 500, is named beside it.
    QCOMPARE(text, QStringLiteral("请求功能:\tchannellist\n\n"
                                  "错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：injected HTTP error\n\n"
                                  "错误代码:\t401（服务器返回 HTTP 500）"));
    // Both phrases belong to the error string that QNetworkReply builds for a failed transfer.
    QVERIFY(!text.contains(QStringLiteral("Error transferring")));
    QVERIFY(!text.contains(QStringLiteral("server replied")));
}

void tst_chlistwin::batchEditNeedsTheRight_data()
{
    // Role 0 is refused even with every bit of 0x3ff set, and role 1 is allowed with none. Only
    // role 2 depends on the bits: 0x3fd is 0x3ff without 0x2.
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<bool>("opens");
    QTest::newRow("role 0") << 0 << 0x3ff << false;
    QTest::newRow("role 1") << 1 << 0 << true;
    QTest::newRow("role 2 without 0x2") << 2 << 0x3fd << false;
    QTest::newRow("role 2 with 0x2") << 2 << 0x2 << true;
}

void tst_chlistwin::batchEditNeedsTheRight()
{
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(bool, opens);
    g_userRole = role;
    g_userRights = rightBits;
    setLoginValue("settable_mobile", "1");
    ChListWin page;
    page.init(kAccount, 3, "demo", QString());
    bool editorOpened = false;
    // Starts at -1 so that a dialog that never opened, or is no BatchEdit, cannot pass for the
    // expected 1.
    int settableMobile = -1;
    QString chid;
    ModalAnswerer answer;
    // The answer is arranged before the click, because the click returns only after the modal
    // dialog has been closed.
    if (opens) {
        answer.close([&](QWidget* dialog) {
            auto* editor = qobject_cast<BatchEdit*>(dialog);
            editorOpened = editor != nullptr;
            settableMobile = editor ? editor->settableMobile() : -1;
            chid = editor ? editor->chid() : QString();
        });
    } else {
        answer.press(QMessageBox::Ok);
    }
    page.findChild<QPushButton*>("editButton")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(editorOpened, opens);
    if (opens) {
        QCOMPARE(settableMobile, 1);
        QCOMPARE(chid, QString(kAccount));
        // The list comes back from the service once the dialog is gone.
        QCOMPARE(m_fx.actions().last(), QStringLiteral("channellist"));
    } else {
        QCOMPARE(answer.title(), QStringLiteral("提示"));
    }
}

void tst_chlistwin::mergeNeedsTheFeature()
{
    // The button must exist to be clicked, so the feature is on while the page is built.
    setLoginValue("is_merge", "1");
    ChListWin page;
    page.init(kAccount, 3, "demo", QString());
    QPushButton* merge = page.findChild<QPushButton*>("combinButton");
    QVERIFY(merge);
    // Switched off since the page was built: the notice, nothing else.
    setLoginValue("is_merge", "0");
    ModalAnswerer answer(QMessageBox::Ok);
    merge->click();
    // The button is still there although the feature is off, so the value has to be read again at
    // the click.
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QVERIFY(answer.text().contains(QStringLiteral("未开通此功能,如需要请开通")));
}

// Batch update, update directories and merging change channels as the
// guarded row actions do: each checks its right before anything opens.
void tst_chlistwin::toolbarRights_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<QString>("refusal");

    const QString noRight = QStringLiteral("您的账号无权限执行此操作!");
    const QString missing = QStringLiteral("您的账号没有权限进行此项操作!");
    // Each button with the one bit it needs. Four rows are made for each, 12 in all;
    // "updateButton" without its right gets 0x3ff & ~0x20 = 0x3df, and with its right 0x20 alone.
    const QList<QPair<const char*, int>> buttons {{"batchButton", 0x8}, {"updateButton", 0x20}, {"combinButton", 0x2}};
    for (const auto& button : buttons) {
        QTest::addRow("%s, role 0", button.first) << button.first << 0 << 0x3ff << noRight;
        QTest::addRow("%s, role 2 without its right", button.first) << button.first << 2 << (0x3ff & ~button.second)
                                                                    << missing;
        QTest::addRow("%s, role 2 with its right", button.first) << button.first << 2 << button.second << QString();
        QTest::addRow("%s, role 1", button.first) << button.first << 1 << 0 << QString();
    }
}

void tst_chlistwin::toolbarRights()
{
    QFETCH(QString, button);
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(QString, refusal);

    ChListWin page;
    page.init(kAccount, 3, "demo", QString());
    // Role and rights are set after init(), so the case passes only if they are checked at the
    // click and not when the page is built.
    g_userRole = role;
    g_userRights = rightBits;
    // An empty refusal marks the rows where the action is allowed. For the others exactly one box
    // with this text must appear, and the case ends there.
    if (!refusal.isEmpty()) {
        Boxes boxes(Boxes::ok(1));
        page.findChild<QPushButton*>(button)->click();
        QCOMPARE(boxes.texts(), QStringList {refusal});
        return;
    }
    // Allowed: the action's own window opens (closed here), no box.
    QStringList opened;
    ModalAnswerer answers;
    // Notes the class of each window before closing it, so that a message box can be told from the
    // action's own window.
    answers.close([&](QWidget* window) { opened.append(QString::fromLatin1(window->metaObject()->className())); });
    page.findChild<QPushButton*>(button)->click();
    QVERIFY(!opened.contains(QStringLiteral("MsgDialog")));
    QVERIFY(!opened.contains(QStringLiteral("msg_box_widget")));
}

void tst_chlistwin::hoverTips()
{
    ChListWin& page = m_fx.page();
    QTableView* view = page.tableView();
    const int channel = rowOf(*g_chListModel, "120001");
    QToolTip::hideText();
    // The version of a channel row and the MD5 of a main-version row.
    emit view->entered(g_chListModel->index(channel, 5));
    QCOMPARE(QToolTip::text(), QStringLiteral("4.0.0(190)"));
    QToolTip::hideText();
    // hideText() takes the tip down after a short delay, so this is polled. Otherwise the old tip
    // could still be up when column 8 is checked to show none.
    QTRY_VERIFY(!QToolTip::isVisible());
    emit view->entered(g_chListModel->index(channel, 8));
    QVERIFY(!QToolTip::isVisible());
    g_chListModel->clickCell(g_chListModel->index(channel, 15));
    // Looked up after the expansion, as the version's row does not exist before it.
    const int version = rowOf(*g_chListModel, "120001", "30");
    emit view->entered(g_chListModel->index(version, 3));
    QCOMPARE(QToolTip::text(), g_chListModel->cellText(version, 3));
    // An MD5 written in hexadecimal has 32 characters, so the tip holds the whole sum.
    QCOMPARE(QToolTip::text().size(), 32);
    QToolTip::hideText();
    // Names wider than their column have their text as a tip.
    QCOMPARE(g_chListModel->index(channel, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("星穹战记-官方渠道"));
    // The title row gives no tip text, even in a column whose channel rows do.
    QVERIFY(!g_chListModel->index(0, 2).data(Qt::ToolTipRole).isValid());
}

void tst_chlistwin::laterPageShowsTheRowsInTheirShape()
{
    // Loads the list afresh, so an expansion left by an earlier case does not shift the rows.
    m_fx.page(true);
    const int channel = rowOf(*g_chListModel, "120002");
    g_chListModel->clickCell(g_chListModel->index(channel, 15));
    g_chListModel->clickCell(g_chListModel->index(rowOf(*g_chListModel, "120002", "5"), 15));
    // A page built while the model holds rows (a second main window) shows
    // them as the page that loaded them does, before its own first reload.
    m_fx.service().clearJournal();
    ChListWin later;
    later.init(kAccount, 3, "demo", QString());
    QTableView* view = later.tableView();
    QVERIFY(view->isColumnHidden(0));
    QVERIFY(view->isColumnHidden(16));
    QVERIFY(!view->isColumnHidden(15));
    // The package cell of a channel row covers columns 3 and 4, while the version header right
    // below keeps them apart. Spans belong to the view and not to the model, so the new page has
    // to set them itself.
    QCOMPARE(view->columnSpan(channel, 3), 2);
    QCOMPARE(view->columnSpan(channel + 1, 3), 1);
    const int subHeader = rowOf(*g_chListModel, "120002", "5") + 1;
    QCOMPARE(g_chListModel->rowKind(subHeader), int(chlist::SubHeader));
    QCOMPARE(view->columnSpan(subHeader, 5), 3);
    QCOMPARE(view->rowHeight(subHeader), 40);
    QCOMPARE(view->columnWidth(3), 300);
    // The delegate belongs to the shared model, and both pages must draw with that same object.
    QVERIFY(view->itemDelegate() == g_chListModel->delegate);
    QVERIFY(m_fx.service().journal().isEmpty());
}

// Makes pictures for a person to look at; it fails only if a picture cannot be made. The first
// shows both levels expanded.
void tst_chlistwin::lookAtIt()
{
    ChListWin& page = m_fx.page(true);
    g_chListModel->clickCell(g_chListModel->index(rowOf(*g_chListModel, "120002"), 15));
    g_chListModel->clickCell(g_chListModel->index(rowOf(*g_chListModel, "120002", "5"), 15));
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("chlist_page")).isEmpty());
    g_chListModel->loadChannels("1", page.tableView(), kAccount, 3);
    // The channel pager is the last row, so scrolling down brings it into the picture.
    page.tableView()->scrollToBottom();
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("chlist_page_bottom")).isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc include must follow the
// class, since Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(tst_chlistwin)
#include "tst_chlistwin.moc"
