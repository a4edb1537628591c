/*
 * Asks the statistics service for an account's daily user figures and shows them as a one-row sum,
 * a paged table or a chart in a separate window. A click takes the dates from the two date boxes
 * and goes to one of three load methods; each takes the page's busy flag, posts through request()
 * and checks that the page still exists before touching a member again. The answer comes back as
 * Days, which keeps a failed transfer apart from a reply without rows: the table keeps its rows
 * after the first and is emptied by the second.
 */
#include "reports/UpDataWidget.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/msg_box_widget.h"
#include "reports/HtmlStatistic.h"
#include "reports/PageBusy.h"
#include "reports/ReportPageForm.h"
#include "reports/ReportReply.h"

#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kUpdateConsoleVersion = 215;
constexpr int kUpdatePlatformAndroid = 1;
// Shared by the detail query and the page jump: with different sizes, page 2 of a jump would not
// follow on from page 1 of the query.
constexpr int kDetailPageSize = 30;
// Sent as the page size of a request for page 1, so the chart asks for at most this many rows
// however long the range is.
constexpr int kTrendDays = 40;

// The caller hands the item to the model with appendRow(), which takes ownership, so nothing here
// deletes it.
QStandardItem* centred(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

UpDataWidget::UpDataWidget(QWidget* parent)
    : QWidget(parent)
{
    // Has to come before layOut(), which is given the widget_date and widget_page created in
    // there.
    setupForm();
    m_table = reportform::makeTable(this);
    // resetTable() and the row code use m_model directly, so makeTable() has to go on supplying a
    // QStandardItemModel.
    m_model = qobject_cast<QStandardItemModel*>(m_table->model());
    m_delegate = qobject_cast<QItemDelegate*>(m_table->itemDelegate());
    reportform::layOut(this, QStringLiteral("您的位置：统计数据 » <font color='#16A5FD'>更新数据</font>"), ui.widget_date,
                       m_table, ui.widget_page);
    // Ties each on_<object name>_clicked() slot to the child with that name, so it runs once the
    // named widgets are in place. Renaming a button without its slot leaves the click without
    // effect.
    QMetaObject::connectSlotsByName(this);
}

UpDataWidget::~UpDataWidget() = default;

void UpDataWidget::setupForm()
{
    ui.widget_date = new QWidget(this);
    ui.widget_date->setObjectName(QStringLiteral("widget_date"));
    ui.label = reportform::boldLabel(QStringLiteral("开启时间"), QStringLiteral("label"));
    ui.dateEdit_start = reportform::dateEdit(QStringLiteral("dateEdit_start"), 150);
    ui.label_2 = reportform::boldLabel(QStringLiteral("结束时间"), QStringLiteral("label_2"));
    ui.dateEdit_end = reportform::dateEdit(QStringLiteral("dateEdit_end"), 150);
    ui.pushButton_total = reportform::queryButton(QStringLiteral("汇总"), QStringLiteral("pushButton_total"));
    ui.pushButton_detail = reportform::queryButton(QStringLiteral("明细"), QStringLiteral("pushButton_detail"));
    ui.pushButton_2 = reportform::queryButton(QStringLiteral("趋势"), QStringLiteral("pushButton_2"));
    ui.pushButton_2->setMinimumSize(120, 40);
    ui.pushButton_2->setMaximumSize(QWIDGETSIZE_MAX, 40);
    reportform::fillQueryRow(ui.widget_date, {{ui.label, ui.dateEdit_start}, {ui.label_2, ui.dateEdit_end}},
                             {ui.pushButton_total, ui.pushButton_detail, ui.pushButton_2}, 40);

    // The jump button gets the bare name "pushButton", which leads its click to
    // on_pushButton_clicked(); the trend button above is "pushButton_2".
    const reportform::PageBar paging = reportform::makePageBar(this, QStringLiteral("widget_page"), QStringLiteral("label_page"),
                                                               QStringLiteral("spinBox"), QStringLiteral("pushButton"));
    ui.widget_page = paging.bar;
    ui.label_page = paging.label;
    ui.spinBox = paging.pageBox;
    ui.pushButton = paging.jumpButton;
}

void UpDataWidget::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

QString UpDataWidget::startDate() const
{
    return ui.dateEdit_start->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString UpDataWidget::endDate() const
{
    return ui.dateEdit_end->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Posts the common fields together with the caller's and turns the reply into Days. The page may
// be gone when post() returns, so the code after it works on locals only, and callers ask
// pageAlive() before they use a member.
UpDataWidget::Days UpDataWidget::request(const QJsonObject& fields)
{
    QJsonObject body {
        {QStringLiteral("action"), QStringLiteral("bill_data")},
        {QStringLiteral("chid"), m_mainChid},
        {QStringLiteral("ver"), kUpdateConsoleVersion},
        {QStringLiteral("plat"), kUpdatePlatformAndroid},
        {QStringLiteral("listlevel"), 1},
    };
    // insert() replaces an existing key, so a caller's field would win over a common one of the
    // same name.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());

    Days days;
    const ReportReply reply = ReportReply::post(g_urlStatistics, body, m_mainChid, QStringLiteral("Bill_Data"));
    days.failed = reply.isTransferFailure();
    if (reply.isSuccess()) {
        days.list = reply.list();
        // The count is taken only when the reply really holds a number there; otherwise pageCount
        // keeps its -1, which loadDetail() tells apart from a real 0.
        const QJsonValue total = reply.data().toObject().value(QLatin1String("pagebar")).toObject().value(
            QLatin1String("totalpage"));
        if (total.isDouble())
            days.pageCount = reply.pagebarTotalPage();
    } else if (!reply.notice().isEmpty()) {
        msg_box_information(reply.notice(), QMessageBox::Ok, 500, 300);
    }
    return days;
}

void UpDataWidget::resetTable(const QStringList& headers)
{
    // clear() drops the header labels along with the rows, so the labels are set again here and
    // the callers set the column widths after each reset.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
}

// Shows the first entry of the reply as the only row. True also covers a failed transfer or an
// empty reply; false means that the action was refused or the page went away while waiting.
bool UpDataWidget::loadTotal(const QString& sdate, const QString& edate)
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    const Days days = request(QJsonObject {
        {QStringLiteral("func"), 1},
        {QStringLiteral("sdate"), sdate},
        {QStringLiteral("edate"), edate},
    });
    if (!busy.pageAlive())
        return false;
    // Nothing came back whole: the rows shown stay.
    if (days.failed)
        return true;
    // An empty list, or a first entry that is no object, gives an empty object here: the new
    // headers appear with no row below them.
    const QJsonObject first = days.list.isEmpty() ? QJsonObject() : days.list.first().toObject();
    resetTable({QStringLiteral("起止日期"), QStringLiteral("所选日期内新增用户")});
    if (first.isEmpty())
        return true;
    m_model->appendRow({centred(ReportReply::text(first, QStringLiteral("sdate"))),
                        centred(ReportReply::text(first, QStringLiteral("new_sum")))});
    m_table->setColumnWidth(0, 300);
    m_table->setColumnWidth(1, 550);
    ui.label_page->setText(QStringLiteral("1/1页"));
    return true;
}

bool UpDataWidget::loadDetail(const QString& sdate, const QString& edate, int page, int pageSize)
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    const Days days = request(QJsonObject {
        {QStringLiteral("func"), 2},
        {QStringLiteral("pagecode"), page},
        {QStringLiteral("pagesize"), pageSize},
        {QStringLiteral("sdate"), sdate},
        {QStringLiteral("edate"), edate},
    });
    if (!busy.pageAlive())
        return false;
    // Nothing came back whole: the rows shown stay, and so does their page.
    if (days.failed) {
        // With page 2 shown and a jump to 5 that fails, the box goes back from 5 to 2, matching
        // the rows still in the table.
        ui.spinBox->setValue(m_page);
        return true;
    }
    resetTable({QStringLiteral("日期"), QStringLiteral("截止当日总用数"), QStringLiteral("当日新增数据")});
    for (const QJsonValue& value : days.list) {
        const QJsonObject day = value.toObject();
        m_model->appendRow({centred(ReportReply::text(day, QStringLiteral("ddate"))),
                            centred(ReportReply::text(day, QStringLiteral("dload_total"))),
                            centred(ReportReply::text(day, QStringLiteral("dload_new")))});
    }
    m_table->setColumnWidth(0, 300);
    m_table->setColumnWidth(1, 400);
    m_table->setColumnWidth(2, 400);
    // A reply without a page count shows the page alone rather than a count
    // it did not give.
    m_page = page;
    // Page 2 of 5 reads "2/5页"; without a count it reads "第2页".
    ui.label_page->setText(days.pageCount >= 0 ? QStringLiteral("%1/%2页").arg(page).arg(days.pageCount)
                                               : QStringLiteral("第%1页").arg(page));
    ui.spinBox->setValue(page);
    return true;
}

// Uses the day-by-day request of loadDetail() for its figures. The busy flag is taken before the
// window is created, so a refused call leaves no window behind.
HtmlStatistic* UpDataWidget::openTrend(const QString& sdate, const QString& edate)
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return nullptr;
    // The page starts loading while the figures are asked for.
    QPointer<HtmlStatistic> chart = new HtmlStatistic;
    const Days days = request(QJsonObject {
        {QStringLiteral("func"), 2},
        {QStringLiteral("pagecode"), 1},
        {QStringLiteral("pagesize"), kTrendDays},
        {QStringLiteral("sdate"), sdate},
        {QStringLiteral("edate"), edate},
    });
    // The QPointer turns null if the chart window is destroyed during the wait.
    if (!chart)
        return nullptr;
    // The chart has no parent and would outlive the page, so it is deleted by hand.
    if (!busy.pageAlive()) {
        delete chart.data();
        return nullptr;
    }
    // The figures are handed over before callFetchData() sets the chart off.
    chart->setChartData(HtmlStatistic::chartDataFromDays(days.list));
    chart->show();
    chart->callFetchData();
    m_lastTrend = chart;
    return chart;
}

void UpDataWidget::on_pushButton_total_clicked()
{
    loadTotal(startDate(), endDate());
}

void UpDataWidget::on_pushButton_detail_clicked()
{
    // A new query starts at page 1, whatever the page box says.
    loadDetail(startDate(), endDate(), 1, kDetailPageSize);
}

void UpDataWidget::on_pushButton_clicked()
{
    // The dates are read afresh, so a jump after changing them asks for that page of the new
    // range.
    loadDetail(startDate(), endDate(), ui.spinBox->value(), kDetailPageSize);
}

void UpDataWidget::on_pushButton_2_clicked()
{
    openTrend(startDate(), endDate());
}
