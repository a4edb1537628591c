// The crash detail and crash summary pages against the stand-in: the filter
// lists filled once per visit, the date check, the requests with their JSON
// types and the filters' texts, the columns, the pagers, the log opened as a
// web page only, the notices, and a page that refuses a second action while
// its post waits.

#include "foundation/LoginValues.h"
#include "foundation/widgets/ExternalLink.h"
#include "reports/CrashLog.h"
#include "reports/CrashLogSum.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Drives two pages by clicks and direct calls against a local service, then compares what was sent
// with what is shown. Requests are read back from the service's journal, rows from the item
// models, message boxes through ModalAnswerer, and opened addresses from a hook that stands in for
// the browser. The service lasts for the whole run, while init() builds both pages anew and clears
// faults, journal and caught addresses. Within a test, faults and answerers are set up before the
// action they concern, and the journal is cleared after the preparing requests.
constexpr int kDemo = 80001;

// Keeps the addresses in the order they were handed over, so a test can compare the whole list and
// notice a second opening as well as a wrong one.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Dates are counted back from today, in the form the requests carry. With today at 2024-03-10,
// day(7) gives "2024-03-03".
QString day(int daysAgo)
{
    return QDate::currentDate().addDays(-daysAgo).toString("yyyy-MM-dd");
}

// Returns the entries in their order in the box, so a comparison also fails on a duplicate or a
// changed order.
QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A model that was cleared altogether has no columns and gives an empty list, while one that only
// lost its rows still gives its titles. The tests rely on that difference.
QStringList headers(const QStandardItemModel* model)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    return texts;
}

// Reads the model and not the view, so a hidden column such as the id in column 0 is part of the
// result. A cell without text counts as an empty string.
QStringList rowTexts(const QStandardItemModel* model, int row)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Builds the envelope of a list reply. totalpage and code are taken as QJsonValue so that a test
// can send the wrong JSON type, such as "3" for 3. The fixed msg is the text the refusal tests
// look for in the box.
QJsonObject listReply(const QJsonArray& list, const QJsonValue& totalpage, const QJsonValue& code = 0)
{
    return {{"code", code}, {"msg", "测试消息"}, {"data", QJsonObject {{"list", list}, {"pagebar", QJsonObject {{"totalpage", totalpage}}}}}};
}

// The position of a title is the column number used in the tests: 3 is the model, 4 the kind, 5
// the name, 8 the cell that opens the log. Moving a title means changing those numbers too.
const QStringList kDetailHeaders {"id", "渠道", "版本号", "机型", "异常类型", "异常点", "异常信息", "异常次数", "Log下载"};
// Has no channel, version, model or log column, so the kind sits in column 1 here and the count in
// column 4.
const QStringList kSumHeaders {"id", "异常类型", "异常点", "异常信息", "异常次数"};

} // namespace

// Qt Test runs initTestCase() and cleanupTestCase() once, and init() and cleanup() around each
// test function and each of its data rows. A row therefore starts with new pages but with the same
// running service.
class tst_crashlog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void visitingTwiceOffersEachValueOnce();
    void dateRanges_data();
    void dateRanges();
    void rowsShowTheirTexts_data();
    void rowsShowTheirTexts();
    void pageLabelAndJumps_data();
    void pageLabelAndJumps();
    void failedLoadKeepsTheHeaders();
    void detailOpensTheLogPage();
    void detailOpensWebPagesOnly_data();
    void detailOpensWebPagesOnly();
    void failuresShowTheirNotices_data();
    void failuresShowTheirNotices();
    void secondActionDuringAWaitIsRefused();

private:
    // Without an action it returns the page's whole traffic, which is what the tests use to prove
    // that nothing else was sent.
    QList<QJsonObject> requests(const QString& action = QString()) const;
    void setRange(QDateEdit* start, QDateEdit* end, int fromDaysAgo, int toDaysAgo);

    // Declared ahead of the service and so destroyed after it, should cleanupTestCase() not get to
    // reset them.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<CrashLog> m_detail;
    std::unique_ptr<CrashLogSum> m_sum;
    // The hook set in init() writes here through this object, which is why cleanup() takes the
    // hook away again.
    UrlCatcher m_browser;
};

void tst_crashlog::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // A failure in initTestCase() makes Qt Test skip the test functions, so a service that did not
    // start is reported once, with its own error text.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // The main_chid signed in with is the text form of kDemo, the id both pages are given in
    // init().
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

void tst_crashlog::init()
{
    // Faults are held by the service and outlive the row that set them. One left over would answer
    // the next row's requests.
    if (m_service->hasFaults())
        QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    m_browser.opened.clear();
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        // True tells the page that the address was opened. detailOpensTheLogPage() later returns
        // false to reach the box with the address instead.
        return true;
    });
    // New pages for each row, since filter choices, page count and rows are kept in the page. The
    // id set next is the chid that the expected requests carry.
    m_detail = std::make_unique<CrashLog>();
    m_detail->setMainChid(kDemo);
    m_detail->resize(1500, 800);
    m_sum = std::make_unique<CrashLogSum>();
    m_sum->setMainChid(kDemo);
    m_sum->resize(1400, 800);
}

void tst_crashlog::cleanup()
{
    // The hook's lambda holds this object, so it is removed at the end of each row. This also
    // drops the hook that detailOpensTheLogPage() puts in place of the usual one.
    setWebAddressHookForTesting({});
    m_detail.reset();
    m_sum.reset();
}

void tst_crashlog::cleanupTestCase()
{
    // The reverse of initTestCase(): the service goes before the directory that was made ahead of
    // it.
    m_service.reset();
    m_work.reset();
}

// Takes the JSON payload of each journal line for crashlog.php, in journal order. The result is
// compared as QJsonObject, which tells types apart: a page sent as "1" does not equal 1.
QList<QJsonObject> tst_crashlog::requests(const QString& action) const
{
    QList<QJsonObject> sent;
    for (const QJsonObject& line : m_service->journal("crashlog.php")) {
        if (action.isEmpty() || line.value("action").toString() == action)
            sent << line.value("json").toObject();
    }
    return sent;
}

// Both arguments count backwards, so a valid range has the larger number first: 7 and 0 run from a
// week ago to today, while 2 and 5 are reversed.
void tst_crashlog::setRange(QDateEdit* start, QDateEdit* end, int fromDaysAgo, int toDaysAgo)
{
    start->setDate(QDate::currentDate().addDays(-fromDaysAgo));
    end->setDate(QDate::currentDate().addDays(-toDaysAgo));
}

// Fills the filter lists twice and compares them with what the database holds, so that entries
// appended by a second visit, or a lost choice, would show.
void tst_crashlog::visitingTwiceOffersEachValueOnce()
{
    // Asks the database for the expected entries, with ALL put in front. The column name goes into
    // the SQL as plain text, in both places of %1, so pass fixed names only. Going through
    // toVariant() also turns numeric columns into text.
    const auto distinct = [this](const QString& column) {
        QStringList values {"ALL"};
        for (const QJsonValue& row : m_service->sql(QStringLiteral("SELECT DISTINCT %1 AS v FROM crash_reports "
                                                                   "WHERE account_id = 80001 ORDER BY %1").arg(column)))
            values << row.toObject().value("v").toVariant().toString();
        return values;
    };

    QVERIFY(m_detail->getSelect());
    // Chosen between the two visits, so that the second fill has a choice other than ALL to keep.
    m_detail->modelBox()->setCurrentText("MI 9");
    QVERIFY(m_detail->getSelect());
    // Two visits give two requests: the lists are asked for anew each time and not taken from the
    // first answer.
    QCOMPARE(requests(), (QList<QJsonObject> {{{"action", "getselect"}, {"chid", kDemo}},
                                              {{"action", "getselect"}, {"chid", kDemo}}}));
    QCOMPARE(items(m_detail->subChIdBox()), distinct("subchid"));
    QCOMPARE(items(m_detail->versionCodeBox()), distinct("versioncode"));
    QCOMPARE(items(m_detail->modelBox()), distinct("model"));
    QCOMPARE(items(m_detail->nameBox()), distinct("name"));
    QCOMPARE(items(m_detail->typeBox()), (QStringList {"ALL", "Java", "Native"}));
    // Guards the test data: with ALL and at least four names in the list, the comparison above
    // covers a real list and not a nearly empty one.
    QVERIFY(m_detail->nameBox()->count() > 4);
    // The value chosen before the second visit stays chosen.
    QCOMPARE(m_detail->modelBox()->currentText(), QStringLiteral("MI 9"));

    // Leaves out the detail page's two requests, so the comparison below holds the summary page's
    // alone.
    m_service->clearJournal();
    QVERIFY(m_sum->getName());
    QVERIFY(m_sum->getName());
    QCOMPARE(requests(), (QList<QJsonObject> {{{"action", "getname"}, {"chid", kDemo}},
                                              {{"action", "getname"}, {"chid", kDemo}}}));
    QCOMPARE(items(m_sum->nameBox()), distinct("name"));
    QCOMPARE(items(m_sum->typeBox()), (QStringList {"ALL", "Java", "Native"}));
}

// The start must lie before the end, and equal days are refused. The rows run for both pages
// because they treat what is already shown differently after a refusal.
void tst_crashlog::dateRanges_data()
{
    QTest::addColumn<bool>("summary");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("accepted");

    for (const bool summary : {false, true}) {
        const char* page = summary ? "summary" : "detail";
        QTest::addRow("%s: same day", page) << summary << 3 << 3 << false;
        // Both dates at today, which is refused like any other equal pair, so a user has to move a
        // date before filtering.
        QTest::addRow("%s: today as built", page) << summary << 0 << 0 << false;
        QTest::addRow("%s: reversed", page) << summary << 2 << 5 << false;
        QTest::addRow("%s: a week", page) << summary << 7 << 0 << true;
        QTest::addRow("%s: a month", page) << summary << 29 << 0 << true;
    }
}

// Loads rows first, then sets filters and dates, clicks the filter button and checks either the
// refusal or the one request and its rows. Expected rows are counted by SQL over the same filters.
void tst_crashlog::dateRanges()
{
    QFETCH(bool, summary);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, accepted);

    // Rows already shown: the summary keeps them when a range is refused.
    QVERIFY(summary ? m_sum->getGatherList(day(29), day(0), 1) : m_detail->getCrashList(day(29), day(0), 1, 30));
    QStandardItemModel* model = summary ? m_sum->model() : m_detail->model();
    const int rowsBefore = model->rowCount();
    // Without rows at the start, neither the kept rows nor the cleared ones below would prove
    // anything.
    QVERIFY(rowsBefore > 0);
    if (summary) {
        // The lists have to be filled before a choice is made: setCurrentText() on a box that
        // cannot be edited picks an existing entry and otherwise changes nothing.
        QVERIFY(m_sum->getName());
        m_sum->typeBox()->setCurrentText("Java");
        m_sum->nameBox()->setCurrentText("java.lang.NullPointerException");
        setRange(m_sum->startDateEdit(), m_sum->endDateEdit(), from, to);
    } else {
        QVERIFY(m_detail->getSelect());
        m_detail->typeBox()->setCurrentText("Native");
        m_detail->modelBox()->setCurrentText("MI 9");
        setRange(m_detail->startDateEdit(), m_detail->endDateEdit(), from, to);
    }
    // Drops the requests of the first load and of the filter lists, so what remains is the click's
    // own.
    m_service->clearJournal();

    // Built before the click because mouseClick() does not return while a modal box raised by it
    // is open.
    ModalAnswerer answer(QMessageBox::Ok);
    auto* filter = summary ? m_sum->findChild<QPushButton*>("pushButton_filter_sum")
                           : m_detail->findChild<QPushButton*>("pushButton_filter");
    QVERIFY(filter);
    QTest::mouseClick(filter, Qt::LeftButton);

    if (!accepted) {
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QVERIFY(answer.text().contains(QStringLiteral("起始时间必须小于结束时间")));
        // The dates are checked before anything is sent, so a refused range leaves no trace at the
        // service.
        QVERIFY(requests().isEmpty());
        if (summary) {
            // The summary keeps both its rows and its titles after a refused range.
            QCOMPARE(model->rowCount(), rowsBefore);
            QCOMPARE(headers(model), kSumHeaders);
        } else {
            // The detail page is emptied before the refusal shows: its titles are gone too, unlike
            // after a refused reply, where they stay.
            QCOMPARE(model->rowCount(), 0);
            QCOMPARE(model->columnCount(), 0);
        }
        return;
    }

    QCOMPARE(answer.toldCount(), 0);
    const QList<QJsonObject> sent = requests();
    QCOMPARE(sent.size(), 1);
    // BETWEEN counts both end days, so the row from 7 days ago to today covers eight calendar
    // days.
    QString where = QStringLiteral("account_id = 80001 AND day BETWEEN '%1' AND '%2'").arg(day(from), day(to));
    if (summary) {
        // Fixes names and types: the page number is a JSON number, and the kind goes out as the
        // text chosen in the list, "Java", where the table stores '0'.
        QCOMPARE(sent.first(), (QJsonObject {{"action", "getgatherlist"}, {"chid", kDemo}, {"sdate", day(from)},
                                             {"edate", day(to)}, {"p", 1}, {"type", "Java"},
                                             {"name", "java.lang.NullPointerException"}}));
        where += " AND type = '0' AND name = 'java.lang.NullPointerException'";
        const QJsonObject sums = m_service->sql("SELECT COUNT(*) AS n, SUM(times) AS t FROM crash_reports WHERE " + where)[0].toObject();
        // The generated data may hold no such crash in the shorter range. SUM is then null in SQL,
        // so only the empty list is checked.
        if (sums.value("n").toInt() == 0) {
            QCOMPARE(model->rowCount(), 0);
        } else {
            // Kind and name are both fixed by the filters, so the matching reports gather into one
            // row whose count is the sum of their times.
            QCOMPARE(model->rowCount(), 1);
            QCOMPARE(rowTexts(model, 0).mid(1, 2), (QStringList {"Java", "java.lang.NullPointerException"}));
            QCOMPARE(rowTexts(model, 0).at(4), QString::number(sums.value("t").toInt()));
        }
        QCOMPARE(headers(model), kSumHeaders);
    } else {
        // Filters left alone are sent as the text ALL and not left out, so the request has the
        // same keys whatever is chosen.
        QCOMPARE(sent.first(), (QJsonObject {{"action", "getcrashlist"}, {"chid", kDemo}, {"sdate", day(from)},
                                             {"edate", day(to)}, {"p", 1}, {"pagesize", 30}, {"subChid", "ALL"},
                                             {"versionCode", "ALL"}, {"model", "MI 9"}, {"type", "Native"},
                                             {"name", "ALL"}}));
        where += " AND type = '1' AND model = 'MI 9'";
        const int count = m_service->sql("SELECT COUNT(*) AS n FROM crash_reports WHERE " + where)[0].toObject().value("n").toInt();
        // One page holds at most 30 rows: 45 matching reports show 30 on page 1, while 12 show 12.
        QCOMPARE(model->rowCount(), qMin(count, 30));
        for (int row = 0; row < model->rowCount(); ++row) {
            QCOMPARE(model->index(row, 3).data().toString(), QStringLiteral("MI 9"));
            QCOMPARE(model->index(row, 4).data().toString(), QStringLiteral("Native"));
        }
        QCOMPARE(headers(model), kDetailHeaders);
    }
}

void tst_crashlog::rowsShowTheirTexts_data()
{
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << QJsonValue("0") << "Java";
    QTest::newRow("1") << QJsonValue("1") << "Native";
    QTest::newRow("2") << QJsonValue("2") << "其他";
    QTest::newRow("empty") << QJsonValue("") << "其他";
    // The number 0 does not count as the text "0" and ends up with the unknown kinds.
    QTest::newRow("number 0") << QJsonValue(0) << "其他";
}

// One crafted report is fed to both pages, and each cell is compared with the text it should give.
void tst_crashlog::rowsShowTheirTexts()
{
    QFETCH(QJsonValue, type);
    QFETCH(QString, shown);
    const QJsonObject report {{"id", "17"}, {"subChId", "8000101"}, {"VersionCode", "215"}, {"model", "MI 9"},
                              {"type", type}, {"name", "libil2cpp.so"}, {"msg", "signal 11"}, {"times", 5},
                              {"sum_times", 5}};
    // The star makes this reply answer both getcrashlist and getgatherlist, though the pages pick
    // different fields from it.
    QVERIFY(m_service->setFault("crashlog.php:*", {{"reply", listReply({report}, 1)}}));

    QVERIFY(m_detail->getCrashList(day(1), day(0), 1, 30));
    // The count was sent as the number 5, not as text, so its cell stays empty. The last cell is
    // the page's own text and has no field in the report.
    QCOMPARE(rowTexts(m_detail->model(), 0),
             (QStringList {"17", "8000101", "215", "MI 9", shown, "libil2cpp.so", "signal 11", "", "详情"}));
    // The column has a fixed width of 400, so a long message is cut in the cell and the tooltip
    // carries it whole.
    QCOMPARE(m_detail->model()->item(0, 6)->toolTip(), QStringLiteral("signal 11"));
    QCOMPARE(m_detail->model()->item(0, 8)->textAlignment(), Qt::AlignCenter);
    // The id is hidden but has to stay in the model: the request for a log is made with the id of
    // the clicked row.
    QVERIFY(m_detail->table()->isColumnHidden(0));
    QCOMPARE(m_detail->table()->columnWidth(6), 400);

    QVERIFY(m_sum->getGatherList(day(1), day(0), 1));
    QCOMPARE(rowTexts(m_sum->model(), 0), (QStringList {"17", shown, "libil2cpp.so", "signal 11", ""}));
    QCOMPARE(m_sum->model()->item(0, 3)->toolTip(), QStringLiteral("signal 11"));
    QVERIFY(m_sum->table()->isColumnHidden(0));
    QCOMPARE(m_sum->table()->columnWidth(3), 500);
}

// "typed" is the page entered and "loaded" the one that must be asked for. A number past the last
// page leads to page 1 and not to the last page: 5 of 3 loads 1.
void tst_crashlog::pageLabelAndJumps_data()
{
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QJsonValue>("totalpage");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("label");

    QTest::newRow("detail: 3 pages, jump to 2") << false << QJsonValue(3) << 2 << 2 << "2/3页";
    QTest::newRow("detail: 3 pages, jump to 5") << false << QJsonValue(3) << 5 << 1 << "1/3页";
    QTest::newRow("detail: no pages") << false << QJsonValue(0) << 1 << 1 << "1/0页";
    // A page count sent as text reads as 0, so page 2 lies past the end and page 1 is loaded.
    QTest::newRow("detail: pages as text") << false << QJsonValue("3") << 2 << 1 << "1/0页";
    QTest::newRow("summary: 4 pages, jump to 4") << true << QJsonValue(4) << 4 << 4 << "4/4页";
    QTest::newRow("summary: 4 pages, jump to 9") << true << QJsonValue(4) << 9 << 1 << "1/4页";
}

// The filter click loads a first list and with it the page count, against which the jump is then
// judged. Without that first load the page would still work with its initial count of 1.
void tst_crashlog::pageLabelAndJumps()
{
    QFETCH(bool, summary);
    QFETCH(QJsonValue, totalpage);
    QFETCH(int, typed);
    QFETCH(int, loaded);
    QFETCH(QString, label);

    QVERIFY(m_service->setFault("crashlog.php:*", {{"reply", listReply({}, totalpage)}}));
    if (summary) {
        // The dates a page starts with are equal and would be refused, so a valid range is set
        // before filtering.
        setRange(m_sum->startDateEdit(), m_sum->endDateEdit(), 3, 0);
        QTest::mouseClick(m_sum->findChild<QPushButton*>("pushButton_filter_sum"), Qt::LeftButton);
        // Entered after the filter click, because a load sets the box to the page it loaded and
        // would overwrite the number.
        m_sum->pageBox()->setValue(typed);
        m_service->clearJournal();
        QTest::mouseClick(m_sum->findChild<QPushButton*>("pushButton_skip_sum"), Qt::LeftButton);
    } else {
        setRange(m_detail->startDateEdit(), m_detail->endDateEdit(), 3, 0);
        QTest::mouseClick(m_detail->findChild<QPushButton*>("pushButton_filter"), Qt::LeftButton);
        m_detail->pageBox()->setValue(typed);
        m_service->clearJournal();
        QTest::mouseClick(m_detail->findChild<QPushButton*>("pushButton_skip"), Qt::LeftButton);
    }
    const QList<QJsonObject> sent = requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("p"), QJsonValue(loaded));
    QCOMPARE(summary ? m_sum->pageLabel()->text() : m_detail->pageLabel()->text(), label);
    // The box shows the page loaded, not the one typed past the last.
    QCOMPARE((summary ? m_sum->pageBox() : m_detail->pageBox())->value(), loaded);
}

// Looks at the pager before any list was loaded, then at what a refused reply leaves of the
// summary: no rows, but its titles and the page count known before.
void tst_crashlog::failedLoadKeepsTheHeaders()
{
    // Before any list the page count is 1: any jump past it loads page 1.
    m_detail->pageBox()->setValue(2);
    setRange(m_detail->startDateEdit(), m_detail->endDateEdit(), 3, 0);
    QTest::mouseClick(m_detail->findChild<QPushButton*>("pushButton_skip"), Qt::LeftButton);
    QCOMPARE(requests().last().value("p"), QJsonValue(1));

    QVERIFY(m_sum->getName());
    QVERIFY(m_sum->getGatherList(day(29), day(0), 1));
    QVERIFY(m_sum->model()->rowCount() > 0);
    m_sum->resize(1000, 600);
    grabs::grabToPng(m_sum.get(), "crashlogsum");
    // Taken from the good load. The refused reply below names a totalpage of 1, which must not
    // replace it.
    const int pages = m_sum->pageCount();
    QJsonObject refused = listReply({}, 1);
    refused.insert("code", 2);
    QVERIFY(m_service->setFault("crashlog.php:getgatherlist", {{"reply", refused}}));
    ModalAnswerer answer(QMessageBox::Ok);
    // True although the service refuses: the result tells that the request was carried out, not
    // that it succeeded. False is what secondActionDuringAWaitIsRefused() expects for a call
    // turned away.
    QVERIFY(m_sum->getGatherList(day(29), day(0), 3));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("测试消息"));
    QCOMPARE(m_sum->model()->rowCount(), 0);
    QCOMPARE(headers(m_sum->model()), kSumHeaders);
    // The refused page 3 still becomes the current page, set against the old page count.
    QCOMPARE(m_sum->pageLabel()->text(), QStringLiteral("3/%1页").arg(pages));
}

// Clicks real cells, so the window is shown and exposed first. Only column 8 asks for a log; the
// address in the reply goes to the browser, or to a box when no browser takes it.
void tst_crashlog::detailOpensTheLogPage()
{
    m_detail->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_detail.get()));
    QVERIFY(m_detail->getSelect());
    setRange(m_detail->startDateEdit(), m_detail->endDateEdit(), 29, 0);
    QTest::mouseClick(m_detail->findChild<QPushButton*>("pushButton_filter"), Qt::LeftButton);
    QCOMPARE(m_detail->model()->rowCount(), 30);
    // Five pages of 30 rows mean that the test data has between 121 and 150 reports in this range.
    QCOMPARE(m_detail->pageLabel()->text(), QStringLiteral("1/5页"));
    // The filters wrap rather than widen the main window, whose page stack is 1000 wide.
    QVERIFY(m_detail->minimumSizeHint().width() <= 1000);
    QVERIFY(m_sum->minimumSizeHint().width() <= 1000);
    grabs::grabToPng(m_detail.get(), "crashlog-detail-wide");
    m_detail->resize(1000, 700);
    grabs::grabToPng(m_detail.get(), "crashlog-detail");

    QTableView* table = m_detail->table();
    // Scrolling comes before visualRect(), which gives the place of the cell in the viewport at
    // that moment. At this width the last column may lie outside the view, where a click would
    // miss it.
    const auto click = [table](int row, int column) {
        const QModelIndex index = table->model()->index(row, column);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    };
    // Cells next to the log column, in the same row, must neither send a request nor open
    // anything.
    m_service->clearJournal();
    click(2, 5);
    click(2, 7);
    QVERIFY(requests().isEmpty());
    QVERIFY(m_browser.opened.isEmpty());

    // Read from the hidden column 0. It is text in the model and must go out as text, not as a
    // number.
    const QString id = m_detail->model()->index(2, 0).data().toString();
    click(2, 8);
    QCOMPARE(requests(), (QList<QJsonObject> {{{"action", "crashdetail"}, {"chid", kDemo}, {"id", id}}}));
    QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl(m_service->url("files/crashlog/" + id + ".txt"))}));
    // Follows the address to the file behind it and checks that the log belongs to the clicked
    // row, by the name in column 5.
    QFile log(m_service->statePath() + "/files/crashlog/" + id + ".txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Crash: " + m_detail->model()->index(2, 5).data().toString().toUtf8()));

    // Without a browser the log's address is given to copy.
    setWebAddressHookForTesting([](const QUrl&) { return false; });
    // The callback copies the text while it has the box at hand, so the comparison below does not
    // depend on the box still existing.
    QString field;
    ModalAnswerer answer(QMessageBox::Ok, [&field](QWidget* box) {
        if (auto* line = box->findChild<QLineEdit*>(QStringLiteral("copyableText")))
            field = line->text();
    });
    click(2, 8);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(field, m_service->url("files/crashlog/" + id + ".txt"));
}

// Three results are possible: a web address opens, other text raises a warning, and a value that
// is empty or not text does nothing at all.
void tst_crashlog::detailOpensWebPagesOnly_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("warned");
    QTest::newRow("https") << QJsonValue("https://logs.example.com/a.txt") << false;
    QTest::newRow("file") << QJsonValue("file:///etc/passwd") << true;
    QTest::newRow("javascript") << QJsonValue("javascript:alert(1)") << true;
    QTest::newRow("relative") << QJsonValue("crashlog/1.txt") << true;
    // The address inside the object is not searched for: the reply's data has to be the text
    // itself.
    QTest::newRow("object") << QJsonValue(QJsonObject {{"url", "https://logs.example.com/a.txt"}}) << false;
    QTest::newRow("number") << QJsonValue(17) << false;
    QTest::newRow("empty") << QJsonValue("") << false;
}

// Calls openCrashDetail() with an index of column 8, so no window and no click are needed. The
// list reply supplies the one row that the index refers to.
void tst_crashlog::detailOpensWebPagesOnly()
{
    QFETCH(QJsonValue, data);
    QFETCH(bool, warned);
    const QJsonObject report {{"id", "9"}, {"type", "0"}};
    QVERIFY(m_service->setFault("crashlog.php:getcrashlist", {{"reply", listReply({report}, 1)}}));
    QVERIFY(m_service->setFault("crashlog.php:crashdetail",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", data}}}}));
    QVERIFY(m_detail->getCrashList(day(1), day(0), 1, 30));

    ModalAnswerer answer(QMessageBox::Ok);
    m_detail->openCrashDetail(m_detail->model()->index(0, 8));
    // The request goes out in each case, as the decision is made on the reply.
    QCOMPARE(requests("crashdetail").size(), 1);
    QCOMPARE(answer.answeredCount(), warned ? 1 : 0);
    const bool web = data.isString() && data.toString().startsWith("https://");
    QCOMPARE(m_browser.opened, web ? QList<QUrl> {QUrl(data.toString())} : QList<QUrl> {});
}

// What each failed reply tells is the shared post's (tst_reportreply); each
// page shows it, clears its rows on a refusal and keeps them when nothing
// came back whole.
void tst_crashlog::failuresShowTheirNotices_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("transfer"); // nothing came back whole: the rows shown stay

    // The refused reply carries a row on purpose: a page that read the list without looking at the
    // code would show it.
    QJsonObject refused = listReply({QJsonObject {{"id", "1"}, {"type", "0"}, {"name", "x"}}}, 1);
    refused.insert("code", 2);
    const QString cutOff = QStringLiteral("连接在回复传完之前被关闭");
    for (const char* action : {"getcrashlist", "getgatherlist"}) {
        QTest::addRow("%s: refused", action) << action << QJsonObject {{"reply", refused}} << "测试消息" << false;
        QTest::addRow("%s: cut off", action) << action << QJsonObject {{"drop", "close"}} << cutOff << true;
    }
}

// Loads page 1, then lets page 2 fail, and compares box, rows, titles and pager with what they
// were before.
void tst_crashlog::failuresShowTheirNotices()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, notice);
    QFETCH(bool, transfer);
    const bool summary = action == "getgatherlist";
    QStandardItemModel* model = summary ? m_sum->model() : m_detail->model();
    QLabel* label = summary ? m_sum->pageLabel() : m_detail->pageLabel();
    QSpinBox* box = summary ? m_sum->pageBox() : m_detail->pageBox();
    const auto load = [&](int page) {
        return summary ? m_sum->getGatherList(day(29), day(0), page)
                       : m_detail->getCrashList(day(29), day(0), page, 30);
    };
    // Hides the helper of the same name in this function. It joins columns 0 and 2, which exist on
    // both pages, into one text per row, enough to tell whether the rows are the same.
    const auto rowTexts = [model] {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString() + QLatin1Char('|') + model->index(row, 2).data().toString();
        return texts;
    };
    QVERIFY(load(1));
    const QStringList shown = rowTexts();
    const QString shownLabel = label->text();
    // Rows that were empty from the start could not show whether they were kept.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(box->value(), 1);

    // A jump to page 2 fails.
    QVERIFY(m_service->setFault("crashlog.php:" + action, fault));
    // Set as a user would for a jump. After a cut-off transfer the page has to put it back to 1 by
    // itself.
    box->setValue(2);
    ModalAnswerer answer(QMessageBox::Ok);
    QVERIFY(load(2));
    if (notice.isEmpty()) {
        QCOMPARE(answer.toldCount(), 0);
    } else {
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        // A cut-off text is compared in part, as the notice may say more around it. A refusal must
        // show the service's message and nothing else.
        if (transfer)
            QVERIFY2(answer.text().contains(notice), qPrintable(answer.text()));
        else
            QCOMPARE(answer.text(), notice);
    }
    QCOMPARE(headers(model), summary ? kSumHeaders : kDetailHeaders);
    // The pager tells the page of the rows shown: page 1's kept, or page 2's
    // that the refusal left empty.
    const int pages = summary ? m_sum->pageCount() : m_detail->pageCount();
    QCOMPARE(label->text(), transfer ? shownLabel : QStringLiteral("2/%1页").arg(pages));
    QCOMPARE(box->value(), transfer ? 1 : 2);
    QCOMPARE(rowTexts(), transfer ? shown : QStringList());
}

// Holds the first list request at the service and tries three further actions while getCrashList()
// is still waiting for its reply.
void tst_crashlog::secondActionDuringAWaitIsRefused()
{
    HeldRequest listing(*m_service, "crashlog.php", "getcrashlist");
    QVERIFY(listing.isSet());
    // Both start as true, so the checks below also fail if the callback never ran.
    bool select = true;
    bool list = true;
    listing.whenArrived([&] {
        select = m_detail->getSelect();
        list = m_detail->getCrashList(day(5), day(0), 2, 30);
        // Gives no result to look at, so its refusal is read from the journal, which must hold a
        // single request.
        m_detail->openCrashDetail(m_detail->model()->index(0, 8));
    });
    QVERIFY(m_detail->getCrashList(day(3), day(0), 1, 30));
    QVERIFY(!select);
    QVERIFY(!list);
    const QList<QJsonObject> sent = requests();
    QCOMPARE(sent.size(), 1);
    // The start date tells the two list calls apart: day(3) belongs to the first, day(5) to the
    // one turned away.
    QCOMPARE(sent.first().value("sdate"), QJsonValue(day(3)));
    // The call turned away asked for page 2. The pager must not have taken that over.
    QCOMPARE(m_detail->pageLabel()->text(), QStringLiteral("1/%1页").arg(m_detail->pageCount()));
}

// Supplies main(). The moc file is included after it because classes with Q_OBJECT are defined in
// this source file and not in a header.
QTEST_MAIN(tst_crashlog)
#include "tst_crashlog.moc"
