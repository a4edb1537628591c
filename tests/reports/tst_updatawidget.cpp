// The update statistics page and its trend chart against the stand-in: the
// "bill_data" requests with their JSON types, the summary and day tables,
// the page label taken from the reply, the notices, and the chart page that
// gets its figures once it has loaded.

#include "foundation/LoginValues.h"
#include "reports/HtmlStatistic.h"
#include "reports/UpDataWidget.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <memory>

namespace {

// Runs one UpDataWidget against a DevService and reads back what it did: the requests the service
// journalled, the page's model, label and page box, and the JavaScript state of the chart page.
// The folder, the service and the sign-in are made once, while init() gives each test and data row
// a new page, an empty journal and no faults. A test works either on the service's own figures or
// on a reply planted with setFault before the call. Where a modal window is expected, a
// ModalAnswerer has to exist before the call that opens it.
constexpr int kDemo = 80001;

// Counts back from today, so a larger number is an earlier day. Both ends of a range belong to it:
// day(39) to day(0) is 40 days.
QString day(int daysAgo)
{
    return QDate::currentDate().addDays(-daysAgo).toString("yyyy-MM-dd");
}

// The figures are JSON values, not strings, because the page treats "7" and 7 differently and the
// tests need to send either.
QJsonObject dayRow(const QString& date, const QJsonValue& added, const QJsonValue& total)
{
    return {{"ddate", date}, {"dload_new", added}, {"dload_total", total}};
}

// Code 0 is the accepted reply; the refusal row passes 4 and expects the message given here in its
// notice.
QJsonObject billData(const QJsonObject& data, const QJsonValue& code = 0)
{
    return {{"code", code}, {"msg", "测试消息"}, {"data", data}};
}

QStringList headers(const QStandardItemModel* model)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    return texts;
}

// Reads the display text of each cell; a cell without any gives an empty string, so the list is as
// long as the model is wide.
QStringList rowTexts(const QStandardItemModel* model, int row)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

// The script has to end in a string of JSON, hence the JSON.stringify in the callers. Anything
// that does not parse as an object comes back as an empty one, whose missing values read as 0.
QJsonObject evaluateJson(HtmlStatistic* chart, const QString& script)
{
    const QString text = chart->webView()->page()->mainFrame()->evaluateJavaScript(script).toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// QtTest finds the private slots by name: initTestCase and cleanupTestCase run once, init and
// cleanup around every test and every row of a _data table.
class tst_updatawidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void summaryAndDaysArriveAsNumbers();
    void detailLabelShowsTheReplysPageCount_data();
    void detailLabelShowsTheReplysPageCount();
    void summaryShowsTheFirstRowOnly_data();
    void summaryShowsTheFirstRowOnly();
    void failuresShowTheirNotices_data();
    void failuresShowTheirNotices();
    void secondPressDuringAWaitIsRefused();

    void trendChartDrawsTheDays();
    void trendChartWithoutDaysIsEmpty();
    void figuresWaitForThePageToLoad();
    void missingChartPageIsReported();

private:
    QList<QJsonObject> requests() const;
    void setRange(int fromDaysAgo, int toDaysAgo);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<UpDataWidget> m_page;
};

void tst_updatawidget::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    // The chart page as the build installs it into the working directory.
    QFile page(testpaths::workDir() + "/data/html/statistic.html");
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    // The chart looks for its page in the working folder; missingChartPageIsReported uses a folder
    // without this file to make the load fail.
    QVERIFY(m_work->writeFile("data/html/statistic.html", page.readAll()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

void tst_updatawidget::init()
{
    // A fault planted by the test before would otherwise answer this one's requests.
    if (m_service->hasFaults())
        QVERIFY(m_service->clearFaults());
    // Tests count the requests or take the last one, so earlier tests' entries must be gone.
    m_service->clearJournal();
    m_page = std::make_unique<UpDataWidget>();
    m_page->setMainChid(kDemo);
    m_page->resize(1200, 760);
}

void tst_updatawidget::cleanup()
{
    m_page.reset();
    // Chart windows left open, also by a test that stopped at a failed check, are found among the
    // top-level widgets. The list is a copy, so deleting windows while walking it does not disturb
    // the loop.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<HtmlStatistic*>(window))
            delete window;
    }
}

void tst_updatawidget::cleanupTestCase()
{
    // Taken down in the reverse of the order in which initTestCase set them up.
    m_service.reset();
    m_work.reset();
}

// Gives the JSON part of each journalled request in the journal's order. Callers use last() on the
// result, which needs a non-empty list, so a request must have gone out first.
QList<QJsonObject> tst_updatawidget::requests() const
{
    QList<QJsonObject> sent;
    for (const QJsonObject& line : m_service->journal("statistics.php"))
        sent << line.value("json").toObject();
    return sent;
}

// Nothing here puts the two dates in order: setRange(0, 3) makes the start later than the end,
// which the last step of summaryAndDaysArriveAsNumbers relies on.
void tst_updatawidget::setRange(int fromDaysAgo, int toDaysAgo)
{
    m_page->startDateEdit()->setDate(QDate::currentDate().addDays(-fromDaysAgo));
    m_page->endDateEdit()->setDate(QDate::currentDate().addDays(-toDaysAgo));
}

// Goes through summary, days, page 2, a page past the end and a reversed range on one page object.
// The steps build on each other: the range set at the top serves every request until the reversed
// one.
void tst_updatawidget::summaryAndDaysArriveAsNumbers()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    setRange(39, 0);
    auto* total = m_page->findChild<QPushButton*>("pushButton_total");
    auto* detail = m_page->findChild<QPushButton*>("pushButton_detail");
    auto* jump = m_page->findChild<QPushButton*>("pushButton");
    QVERIFY(total && detail && jump);

    QTest::mouseClick(total, Qt::LeftButton);
    // Comparing whole objects checks the JSON types and the set of keys too: "chid" as text, or
    // one key more, would fail. A summary request carries no pagecode or pagesize.
    QCOMPARE(requests().last(), (QJsonObject {{"action", "bill_data"}, {"chid", kDemo}, {"ver", 215}, {"plat", 1},
                                              {"listlevel", 1}, {"func", 1}, {"sdate", day(39)}, {"edate", day(0)}}));
    // The query has no date limit, so it matches the page only while all the account's new users
    // fall within the 40 days asked for. Older days added to the service's data would break the
    // comparison.
    const int sum = m_service->sql("SELECT SUM(new_users) AS n FROM stat_daily WHERE account_id = 80001")[0]
                        .toObject().value("n").toInt();
    QCOMPARE(headers(m_page->model()), (QStringList {"起止日期", "所选日期内新增用户"}));
    QCOMPARE(m_page->model()->rowCount(), 1);
    QCOMPARE(rowTexts(m_page->model(), 0), (QStringList {day(39) + " 至 " + day(0), QString::number(sum)}));
    QCOMPARE(m_page->model()->item(0, 1)->textAlignment(), Qt::AlignCenter);
    QCOMPARE(m_page->pageLabel()->text(), QStringLiteral("1/1页"));
    QCOMPARE(m_page->table()->columnWidth(1), 550);
    grabs::grabToPng(m_page.get(), "updatawidget-summary");

    // 40 days: 30 on the first page, 10 on the second.
    QTest::mouseClick(detail, Qt::LeftButton);
    QCOMPARE(requests().last(), (QJsonObject {{"action", "bill_data"}, {"chid", kDemo}, {"ver", 215}, {"plat", 1},
                                              {"listlevel", 1}, {"func", 2}, {"pagecode", 1}, {"pagesize", 30},
                                              {"sdate", day(39)}, {"edate", day(0)}}));
    QCOMPARE(headers(m_page->model()), (QStringList {"日期", "截止当日总用数", "当日新增数据"}));
    QCOMPARE(m_page->model()->rowCount(), 30);
    const QJsonObject first = m_service->sql("SELECT new_users FROM stat_daily WHERE day = ?", {day(39)})[0].toObject();
    // users_before is what the account had ahead of its first day, so that day's total is this
    // number plus the day's own new users. Row 0 is day(39), the oldest.
    const int before = m_service->sql("SELECT users_before FROM stat_accounts WHERE account_id = 80001")[0]
                           .toObject().value("users_before").toInt();
    const int added = first.value("new_users").toInt();
    QCOMPARE(rowTexts(m_page->model(), 0),
             (QStringList {day(39), QString::number(before + added), QString::number(added)}));
    QCOMPARE(m_page->pageLabel()->text(), QStringLiteral("1/2页"));
    grabs::grabToPng(m_page.get(), "updatawidget-detail");

    m_page->pageBox()->setValue(2);
    QTest::mouseClick(jump, Qt::LeftButton);
    QCOMPARE(requests().last().value("pagecode"), QJsonValue(2));
    QCOMPARE(requests().last().value("pagesize"), QJsonValue(30));
    // 40 days less the 30 of page 1 leave 10. Row 9 is the last of them and has to be today, which
    // shows that the days run from old to new across the pages.
    QCOMPARE(m_page->model()->rowCount(), 10);
    QCOMPARE(rowTexts(m_page->model(), 9).first(), day(0));
    QCOMPARE(m_page->pageLabel()->text(), QStringLiteral("2/2页"));

    // The page box takes a number above the page count, and the request carries it unchanged. The
    // reply has no rows, the headers stay, and the label puts the page asked for before the real
    // count: 5 of 2.
    m_page->pageBox()->setValue(5);
    QTest::mouseClick(jump, Qt::LeftButton);
    QCOMPARE(requests().last().value("pagecode"), QJsonValue(5));
    QCOMPARE(m_page->model()->rowCount(), 0);
    QCOMPARE(headers(m_page->model()), (QStringList {"日期", "截止当日总用数", "当日新增数据"}));
    QCOMPARE(m_page->pageLabel()->text(), QStringLiteral("5/2页"));

    // The dates go as they stand, even the wrong way round: the service says what it thinks.
    setRange(0, 3);
    // Set up before the click, because the notice is modal and has to be answered while the click
    // is still being handled.
    ModalAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(total, Qt::LeftButton);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(requests().last().value("sdate"), QJsonValue(day(0)));
    QCOMPARE(requests().last().value("edate"), QJsonValue(day(3)));
    QCOMPARE(m_page->model()->rowCount(), 0);
}

// The count appears in the label only when totalpage is a JSON number: 7 gives "5/7页", while "7"
// as text is treated like a missing pagebar and gives "第5页". Zero is a number as well, so it shows
// as "5/0页".
void tst_updatawidget::detailLabelShowsTheReplysPageCount_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("label");
    const QJsonArray oneDay {dayRow("2024-03-01", "5", "105")};
    QTest::newRow("pagebar") << QJsonObject {{"list", oneDay}, {"pagebar", QJsonObject {{"totalpage", 7}}}} << "5/7页";
    QTest::newRow("no pagebar") << QJsonObject {{"list", oneDay}} << "第5页";
    QTest::newRow("totalpage as text") << QJsonObject {{"list", oneDay}, {"pagebar", QJsonObject {{"totalpage", "7"}}}}
                                       << "第5页";
    QTest::newRow("no days") << QJsonObject {{"list", QJsonArray()}, {"pagebar", QJsonObject {{"totalpage", 0}}}}
                             << "5/0页";
}

void tst_updatawidget::detailLabelShowsTheReplysPageCount()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, label);
    QVERIFY(m_service->setFault("statistics.php:bill_data", {{"reply", billData(data)}}));
    // Every row asks for page 5, the number in each expected label. The planted reply decides the
    // rest, so the table must have as many rows as its list.
    QVERIFY(m_page->loadDetail(day(3), day(0), 5, 30));
    QCOMPARE(m_page->pageLabel()->text(), label);
    QCOMPARE(m_page->model()->rowCount(), data.value("list").toArray().size());
}

// Covers no row, one row too many, and a sum of the wrong type. With two rows the second is
// ignored.
void tst_updatawidget::summaryShowsTheFirstRowOnly_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << QJsonArray() << QStringList();
    QTest::newRow("two") << QJsonArray {QJsonObject {{"sdate", "a 至 b"}, {"new_sum", "12"}},
                                        QJsonObject {{"sdate", "c 至 d"}, {"new_sum", "13"}}}
                         << QStringList {"a 至 b", "12"};
    // new_sum is read as text: the number 12 leaves its cell empty, but the row is still shown.
    QTest::newRow("sum as number") << QJsonArray {QJsonObject {{"sdate", "a 至 b"}, {"new_sum", 12}}}
                                   << QStringList {"a 至 b", ""};
}

void tst_updatawidget::summaryShowsTheFirstRowOnly()
{
    QFETCH(QJsonArray, list);
    QFETCH(QStringList, shown);
    // A text that no summary produces, so that a label left alone can be told from one set to
    // "1/1页".
    m_page->pageLabel()->setText("3/4页");
    QVERIFY(m_service->setFault("statistics.php:bill_data", {{"reply", billData({{"list", list}})}}));
    QVERIFY(m_page->loadTotal(day(3), day(0)));
    QCOMPARE(headers(m_page->model()), (QStringList {"起止日期", "所选日期内新增用户"}));
    QCOMPARE(m_page->model()->rowCount(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty())
        QCOMPARE(rowTexts(m_page->model(), 0), shown);
    // An empty summary leaves the label as it was.
    QCOMPARE(m_page->pageLabel()->text(), shown.isEmpty() ? QStringLiteral("3/4页") : QStringLiteral("1/1页"));
}

// What each failed reply tells is the shared post's (tst_reportreply); the
// page shows it, clears its rows on a refusal and keeps them when nothing
// came back whole.
void tst_updatawidget::failuresShowTheirNotices_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("transfer"); // nothing came back whole: the rows shown stay
    const QJsonObject data {{"list", QJsonArray {dayRow("2024-03-01", "5", "105")}}};
    // The refused reply still carries a day, so an empty table afterwards is due to the code and
    // not to an empty list.
    QTest::newRow("refused") << QJsonObject {{"reply", billData(data, 4)}} << "测试消息" << false;
    QTest::newRow("cut off") << QJsonObject {{"drop", "close"}} << "连接在回复传完之前被关闭" << true;
}

void tst_updatawidget::failuresShowTheirNotices()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, notice);
    QFETCH(bool, transfer);
    // Two days are shown first; without rows in the table, keeping them and clearing them would
    // look the same.
    const QJsonObject shownDays {{"list", QJsonArray {dayRow("2024-02-01", "7", "70"), dayRow("2024-02-02", "8", "78")}},
                                 {"pagebar", QJsonObject {{"totalpage", 2}}}};
    QVERIFY(m_service->setFault("statistics.php:bill_data", {{"reply", billData(shownDays)}}));
    QVERIFY(m_page->loadDetail(day(3), day(0), 1, 30));
    QCOMPARE(m_page->model()->rowCount(), 2);
    QCOMPARE(m_page->pageLabel()->text(), QStringLiteral("1/2页"));

    QCOMPARE(m_page->pageBox()->value(), 1);

    // A jump to page 2 fails.
    QVERIFY(m_service->setFault("statistics.php:bill_data", fault));
    // loadDetail is called directly below, so the box is moved by hand, as a user would before
    // pressing the jump button. After a cut-off reply it must be back at 1.
    m_page->pageBox()->setValue(2);
    ModalAnswerer answer(QMessageBox::Ok);
    // True although the request fails: the result tells that the request was taken up, not that it
    // succeeded. A call refused during a wait returns false.
    QVERIFY(m_page->loadDetail(day(3), day(0), 2, 30));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QVERIFY2(answer.text().contains(notice), qPrintable(answer.text()));
    QCOMPARE(headers(m_page->model()), (QStringList {"日期", "截止当日总用数", "当日新增数据"}));
    QCOMPARE(m_page->model()->rowCount(), transfer ? 2 : 0);
    // The pager tells the page of the rows shown: page 1's kept, or page 2's
    // that the refusal left empty.
    QCOMPARE(m_page->pageLabel()->text(), transfer ? QStringLiteral("1/2页") : QStringLiteral("第2页"));
    QCOMPARE(m_page->pageBox()->value(), transfer ? 1 : 2);
}

// Holds back the summary's reply and, while loadTotal is still waiting for it, calls loadDetail
// and openTrend on the same page. Both must turn the call down without sending anything.
void tst_updatawidget::secondPressDuringAWaitIsRefused()
{
    HeldRequest total(*m_service, "statistics.php", "bill_data");
    QVERIFY(total.isSet());
    // Both start with the opposite of the expected result, so the test also fails if the callback
    // never runs. The pointer made from 1 is just a non-null marker and must not be dereferenced.
    bool detail = true;
    HtmlStatistic* chart = reinterpret_cast<HtmlStatistic*>(1);
    total.whenArrived([&] {
        detail = m_page->loadDetail(day(3), day(0), 1, 30);
        chart = m_page->openTrend(day(3), day(0));
    });
    QVERIFY(m_page->loadTotal(day(3), day(0)));
    QVERIFY(!detail);
    QVERIFY(!chart);
    // One journal entry, with func 1, proves that the refused calls did not reach the service; the
    // summary headers below show that they left the table alone too.
    QCOMPARE(requests().size(), 1);
    QCOMPARE(requests().first().value("func"), QJsonValue(1));
    QCOMPARE(headers(m_page->model()), (QStringList {"起止日期", "所选日期内新增用户"}));
}

// The first chart is opened by the button with the service's own figures, the second by openTrend
// with a planted reply that has a gap.
void tst_updatawidget::trendChartDrawsTheDays()
{
    setRange(9, 0);
    auto* trend = m_page->findChild<QPushButton*>("pushButton_2");
    QVERIFY(trend);
    // The chart windows are modal; they stay open to be read.
    ModalAnswerer charts;
    // One leave() for each of the two chart windows this test opens.
    charts.leave().leave();
    QTest::mouseClick(trend, Qt::LeftButton);
    // The chart uses the day list request (func 2) but asks for 40 days on a single page, where
    // the table asks for 30.
    QCOMPARE(requests().last(), (QJsonObject {{"action", "bill_data"}, {"chid", kDemo}, {"ver", 215}, {"plat", 1},
                                              {"listlevel", 1}, {"func", 2}, {"pagecode", 1}, {"pagesize", 40},
                                              {"sdate", day(9)}, {"edate", day(0)}}));
    // A QPointer turns null when its window is deleted, which the last check on the second chart
    // depends on.
    QPointer<HtmlStatistic> chart = m_page->lastTrendWindow();
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->windowTitle(), QStringLiteral("趋势图"));
    QCOMPARE(chart->windowModality(), Qt::ApplicationModal);
    // The page loads in the event loop, so its chartState can be read only after this wait.
    QTRY_VERIFY(chart->isPageLoaded());

    const QJsonObject state = evaluateJson(chart, "JSON.stringify(chartState)");
    // What the page received must equal what the window was given, so nothing is lost or retyped
    // on the way into JavaScript.
    QCOMPARE(state.value("received").toObject(), chart->chartData());
    const QJsonArray cate = chart->chartData().value("cate").toArray();
    QCOMPARE(cate.size(), 10);
    QCOMPARE(cate.first().toString(), day(9));
    QCOMPARE(cate.last().toString(), day(0));
    QCOMPARE(state.value("days").toInt(), 10);
    QCOMPARE(state.value("points").toInt(), 10);
    QCOMPARE(state.value("bars").toInt(), 10);
    QWebFrame* frame = chart->webView()->page()->mainFrame();
    // Counts the drawn elements themselves, since chartState holds only the page's own tally.
    QCOMPARE(frame->evaluateJavaScript("document.querySelectorAll('#chart circle').length").toInt(), 10);
    QCOMPARE(frame->evaluateJavaScript("document.querySelectorAll('#chart rect.bar').length").toInt(), 10);
    grabs::grabToPng(chart, "updatawidget-trend");

    // A day sent with a number for its new users is a gap among the bars.
    QVERIFY(m_service->setFault("statistics.php:bill_data",
                                {{"reply", billData({{"list", QJsonArray {dayRow("2024-03-01", "5", "105"),
                                                                          dayRow("2024-03-02", 7, "112"),
                                                                          dayRow("2024-03-03", "9", "121")}}})}}));
    QPointer<HtmlStatistic> second = m_page->openTrend(day(2), day(0));
    QVERIFY(second && second != chart);
    QTRY_VERIFY(second->isPageLoaded());
    // The 7 sent as a number becomes an empty string, which keeps its place so that the three days
    // stay aligned. All three totals are text, hence 3 points but 2 bars.
    QCOMPARE(second->chartData().value("adduser").toArray(), (QJsonArray {"5", "", "9"}));
    const QJsonObject gaps = evaluateJson(second, "JSON.stringify(chartState)");
    QCOMPARE(gaps.value("bars").toInt(), 2);
    QCOMPARE(gaps.value("points").toInt(), 3);

    // A closed chart window goes.
    second->close();
    // Deletion may come after close() has returned, so it is waited for.
    QTRY_VERIFY(second.isNull());
}

void tst_updatawidget::trendChartWithoutDaysIsEmpty()
{
    QVERIFY(m_service->setFault("statistics.php:bill_data", {{"reply", billData({{"list", QJsonArray()}})}}));
    ModalAnswerer charts;
    charts.leave();
    QPointer<HtmlStatistic> chart = m_page->openTrend(day(3), day(0));
    QVERIFY(chart);
    QTRY_VERIFY(chart->isPageLoaded());
    const QJsonObject state = evaluateJson(chart, "JSON.stringify(chartState)");
    // Without days the three arrays are still there, only empty; the page does not have to cope
    // with missing keys.
    QCOMPARE(state.value("received").toObject(),
             (QJsonObject {{"cate", QJsonArray()}, {"adduser", QJsonArray()}, {"alluser", QJsonArray()}}));
    QCOMPARE(state.value("points").toInt(), 0);
    QCOMPARE(state.value("bars").toInt(), 0);
    QCOMPARE(chart->webView()->page()->mainFrame()->evaluateJavaScript("document.querySelector('#chart text.empty').textContent").toString(),
             QStringLiteral("所选日期内没有数据"));
    grabs::grabToPng(chart, "updatawidget-trend-empty");

    // A failed request opens the window all the same, with nothing to draw.
    QVERIFY(m_service->setFault("statistics.php:bill_data", {{"status", 500}}));
    // Answers are used in order: OK for the notice about the failed request, then the chart window
    // that opens after it is left standing.
    ModalAnswerer answer(QMessageBox::Ok);
    answer.leave();   // the chart window
    QPointer<HtmlStatistic> failed = m_page->openTrend(day(3), day(0));
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QVERIFY(failed);
    QTRY_VERIFY(failed->isPageLoaded());
    QCOMPARE(evaluateJson(failed, "JSON.stringify(chartState)").value("days").toInt(), 0);
}

// callFetchData before the load is remembered and served once the page is ready; after the load it
// hands the figures over within the call.
void tst_updatawidget::figuresWaitForThePageToLoad()
{
    const QJsonObject data {{"cate", QJsonArray {"2024-03-01", "2024-03-02"}}, {"adduser", QJsonArray {"4", "6"}},
                            {"alluser", QJsonArray {"104", "110"}}};
    auto* chart = new HtmlStatistic;
    QSignalSpy handedOver(chart, &HtmlStatistic::dataHandedOver);
    chart->setChartData(data);
    ModalAnswerer shown;
    shown.leave();
    chart->show();
    // Asked before the page has loaded: the figures wait for it.
    QVERIFY(!chart->isPageLoaded());
    chart->callFetchData();
    // Zero straight after the call shows that nothing went out early; the wait below then lets the
    // event loop finish the load.
    QCOMPARE(handedOver.count(), 0);
    QTRY_COMPARE(handedOver.count(), 1);
    QCOMPARE(evaluateJson(chart, "JSON.stringify(chartState.received)"), data);
    QCOMPARE(evaluateJson(chart, "JSON.stringify(chartState)").value("points").toInt(), 2);

    // Once loaded, at once.
    chart->setChartData({{"cate", QJsonArray {"2024-03-01"}}, {"adduser", QJsonArray {"1"}},
                         {"alluser", QJsonArray {"2"}}});
    chart->callFetchData();
    // No wait here: the second handover must have happened by the time callFetchData returns.
    QCOMPARE(handedOver.count(), 2);
    // One point, not three: new figures replace the earlier ones.
    QCOMPARE(evaluateJson(chart, "JSON.stringify(chartState)").value("points").toInt(), 1);
    delete chart;
}

void tst_updatawidget::missingChartPageIsReported()
{
    // Has to exist before the chart is made, so that the chart page is looked for in a folder that
    // lacks it.
    TempWorkDir empty;
    auto* chart = new HtmlStatistic;
    QSignalSpy failed(chart, &HtmlStatistic::pageFailed);
    QSignalSpy handedOver(chart, &HtmlStatistic::dataHandedOver);
    // Counts both loads, the failed chart page and the notice put in its place. Handing over
    // figures after the second would be wrong, so dataHandedOver is checked only once both are
    // done.
    QSignalSpy loads(chart->webView(), &QWebView::loadFinished);
    chart->callFetchData();
    QTRY_COMPARE(failed.count(), 1);
    // The notice shown in the page's place has loaded as well, and nothing was handed over.
    QTRY_COMPARE(loads.count(), 2);
    QCOMPARE(handedOver.count(), 0);
    QVERIFY(chart->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("趋势图页面无法打开")));
    delete chart;
}

QTEST_MAIN(tst_updatawidget)
#include "tst_updatawidget.moc"
