/*
 * Shows crash reports page by page, narrowed by date range and filter lists, and opens the log of
 * a clicked report. getSelect() fills the filter lists, getCrashList() sends the chosen values and
 * rebuilds the table, and openCrashDetail() uses the id hidden in a row to ask for its log
 * address. All three share m_busy, so while one waits for its reply the others are refused. m_page
 * and m_pageCount remember what the table shows, for the page label, the jump button and the
 * recovery after a failed transfer.
 */
#include "reports/CrashLog.h"

#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "reports/CrashLogRequest.h"
#include "reports/PageBusy.h"
#include "reports/ReportPageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

namespace {

constexpr int kPageSize = 30;
// The last of the nine columns, counted from 0; it has to match the place of the "详情" cell in
// getCrashList().
constexpr int kLogColumn = 8;

} // namespace

CrashLog::CrashLog(QWidget* parent)
    : QWidget(parent)
{
    // Must run first, because layOut() below takes the query row and the page bar that it creates.
    setupForm();
    m_table = reportform::makeTable(this);
    // m_model is used without a null check later on, so makeTable() has to supply a
    // QStandardItemModel.
    m_model = qobject_cast<QStandardItemModel*>(m_table->model());
    m_delegate = qobject_cast<QItemDelegate*>(m_table->itemDelegate());
    reportform::layOut(this, QStringLiteral("您的位置：闪退日志 » <font color='#16A5FD'>闪退详情</font>"), ui.widget_date,
                      m_table, ui.widget_page);
    connect(m_table, &QTableView::clicked, this, &CrashLog::openCrashDetail);
    // Connects on_pushButton_filter_clicked() and on_pushButton_skip_clicked() by object name. It
    // has to come after the buttons exist as descendants of the page, and renaming a button or its
    // slot breaks the link.
    QMetaObject::connectSlotsByName(this);
}

CrashLog::~CrashLog() = default;

void CrashLog::setupForm()
{
    const reportform::PageBar paging = reportform::makePageBar(this, QStringLiteral("widget_page"), QStringLiteral("label_page"),
                                                               QStringLiteral("spinBox"), QStringLiteral("pushButton_skip"));
    ui.widget_page = paging.bar;
    ui.label_page = paging.label;
    ui.spinBox = paging.pageBox;
    ui.pushButton_skip = paging.jumpButton;

    ui.widget_date = new QWidget(this);
    ui.widget_date->setObjectName(QStringLiteral("widget_date"));
    ui.label = reportform::boldLabel(QStringLiteral("开启时间"), QStringLiteral("label"));
    ui.dateEdit_start = reportform::dateEdit(QStringLiteral("dateEdit_start"), 100);
    ui.label_2 = reportform::boldLabel(QStringLiteral("结束时间"), QStringLiteral("label_2"));
    ui.dateEdit_end = reportform::dateEdit(QStringLiteral("dateEdit_end"), 100);
    ui.label_3 = reportform::boldLabel(QStringLiteral("渠道"), QStringLiteral("label_3"));
    // "ALL" is sent to the server as it stands when the user picks nothing, as the request takes
    // the current text of each list.
    ui.comboBox_subChId = reportform::filterBox(QStringLiteral("comboBox_subChId"), {QStringLiteral("ALL")});
    ui.label_4 = reportform::boldLabel(QStringLiteral("版本"), QStringLiteral("label_4"));
    ui.comboBox_VersionCode = reportform::filterBox(QStringLiteral("comboBox_VersionCode"), {QStringLiteral("ALL")});
    ui.label_5 = reportform::boldLabel(QStringLiteral("机型"), QStringLiteral("label_5"));
    ui.comboBox_model = reportform::filterBox(QStringLiteral("comboBox_model"), {QStringLiteral("ALL")});
    ui.label_6 = reportform::boldLabel(QStringLiteral("异常类型"), QStringLiteral("label_6"));
    // These choices are fixed, which is why getSelect() does not refill this list.
    ui.comboBox_type = reportform::filterBox(QStringLiteral("comboBox_type"),
                                            {QStringLiteral("ALL"), QStringLiteral("Java"), QStringLiteral("Native")});
    ui.label_7 = reportform::boldLabel(QStringLiteral("异常点"), QStringLiteral("label_7"));
    ui.comboBox_name = reportform::filterBox(QStringLiteral("comboBox_name"), {QStringLiteral("ALL")});
    ui.pushButton_filter = reportform::queryButton(QStringLiteral("筛选"), QStringLiteral("pushButton_filter"));

    reportform::fillQueryRow(ui.widget_date,
                         {{ui.label, ui.dateEdit_start},
                          {ui.label_2, ui.dateEdit_end},
                          {ui.label_3, ui.comboBox_subChId},
                          {ui.label_4, ui.comboBox_VersionCode},
                          {ui.label_5, ui.comboBox_model},
                          {ui.label_6, ui.comboBox_type},
                          {ui.label_7, ui.comboBox_name}},
                         {ui.pushButton_filter});
}

void CrashLog::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

QString CrashLog::startDate() const
{
    // Capital MM is the month in Qt's date formats, while mm would be minutes. The fixed width
    // with leading zeros, as in 2024-03-05, makes text order equal to date order.
    return ui.dateEdit_start->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString CrashLog::endDate() const
{
    return ui.dateEdit_end->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool CrashLog::getSelect()
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    const ReportReply reply = CrashLogRequest::post(
        m_mainChid, QJsonObject {{QStringLiteral("action"), QStringLiteral("getselect")}}, QStringLiteral("Get_Select"));
    // pageAlive() is tested first, since the page may be gone after the wait. On a failed reply
    // the lists keep their present entries.
    if (!busy.pageAlive() || !reply.isSuccess())
        return false;
    // Each visit asks again: every list starts over from "ALL", so that a
    // value is offered once however often the page is shown.
    const QJsonObject data = reply.data().toObject();
    CrashLogRequest::refill(ui.comboBox_subChId, data.value(QLatin1String("subChId")).toArray());
    CrashLogRequest::refill(ui.comboBox_VersionCode, data.value(QLatin1String("VersionCode")).toArray());
    CrashLogRequest::refill(ui.comboBox_model, data.value(QLatin1String("model")).toArray());
    CrashLogRequest::refill(ui.comboBox_name, data.value(QLatin1String("name")).toArray());
    return true;
}

// Returns true when the request was made and the page still exists, even if the transfer failed or
// the server refused; false means busy, a rejected date range or a page that is gone.
bool CrashLog::getCrashList(const QString& sdate, const QString& edate, int page, int pageSize)
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    if (!CrashLogRequest::isRangeAccepted(sdate, edate)) {
        // The old rows would not match the dates now entered, so they are removed. m_page and
        // m_pageCount keep their values, and no request is sent.
        m_model->clear();
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("起始时间必须小于结束时间"), QMessageBox::Ok);
        return false;
    }

    const ReportReply reply = CrashLogRequest::post(m_mainChid,
                                                    QJsonObject {
                                                        {QStringLiteral("action"), QStringLiteral("getcrashlist")},
                                                        {QStringLiteral("sdate"), sdate},
                                                        {QStringLiteral("edate"), edate},
                                                        {QStringLiteral("p"), page},
                                                        {QStringLiteral("pagesize"), pageSize},
                                                        {QStringLiteral("subChid"), ui.comboBox_subChId->currentText()},
                                                        {QStringLiteral("versionCode"), ui.comboBox_VersionCode->currentText()},
                                                        {QStringLiteral("model"), ui.comboBox_model->currentText()},
                                                        {QStringLiteral("type"), ui.comboBox_type->currentText()},
                                                        {QStringLiteral("name"), ui.comboBox_name->currentText()},
                                                    },
                                                    QStringLiteral("Get_CrashList"));
    if (!busy.pageAlive())
        return false;
    // Nothing came back whole: the rows shown stay, and so does their page.
    if (reply.isTransferFailure()) {
        // The user may have typed another number before the jump, so the box goes back to the page
        // the rows belong to.
        ui.spinBox->setValue(m_page);
        return true;
    }
    // A reply that arrived but was not a success leaves this empty: the table then shows only its
    // headings, and the earlier page count stays.
    QJsonArray rows;
    if (reply.isSuccess()) {
        rows = reply.list();
        m_pageCount = reply.pagebarTotalPage();
    }

    // clear() removes the headings as well as the rows, so labels, hidden column and widths are
    // set again on each load.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("渠道"), QStringLiteral("版本号"),
                                        QStringLiteral("机型"), QStringLiteral("异常类型"), QStringLiteral("异常点"),
                                        QStringLiteral("异常信息"), QStringLiteral("异常次数"),
                                        QStringLiteral("Log下载")});
    for (const QJsonValue& value : rows) {
        const QJsonObject report = value.toObject();
        const auto field = [&report](const char* key) { return ReportReply::text(report, QLatin1String(key)); };
        // The order must match the headings above. Column 0 carries the id for openCrashDetail(),
        // and the last cell is the one that reacts to a click.
        QList<QStandardItem*> cells {
            new QStandardItem(field("id")),
            new QStandardItem(field("subChId")),
            new QStandardItem(field("VersionCode")),
            new QStandardItem(field("model")),
            new QStandardItem(CrashLogRequest::typeText(field("type"))),
            new QStandardItem(field("name")),
            new QStandardItem(field("msg")),
            new QStandardItem(field("times")),
            new QStandardItem(QStringLiteral("详情")),
        };
        // The message can be longer than its column of 400 pixels, so the full text is offered as
        // a tooltip.
        cells[6]->setToolTip(field("msg"));
        for (QStandardItem* cell : cells)
            cell->setTextAlignment(Qt::AlignCenter);
        // The model takes ownership of the cells.
        m_model->appendRow(cells);
    }
    m_table->setColumnHidden(0, true);
    // Indexed by column number: the leading 0 stands for the hidden id column and is never
    // applied, and column 8 keeps the width the view gives it.
    const int widths[] = {0, 100, 100, 150, 100, 250, 400, 100};
    for (int column = 1; column < 8; ++column)
        m_table->setColumnWidth(column, widths[column]);
    // Stored only now that the rows are of this page, so a later failed transfer can restore the
    // right number.
    m_page = page;
    ui.label_page->setText(QStringLiteral("%1/%2页").arg(page).arg(m_pageCount));
    ui.spinBox->setValue(page);
    return true;
}

void CrashLog::openCrashDetail(const QModelIndex& index)
{
    qDebug() << "getCrashLog_351";
    // Clicks on other columns end here, before the busy guard is taken.
    if (!index.isValid() || index.column() != kLogColumn)
        return;
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return;
    // The id column is hidden but still in the model, so it is read from column 0 of the clicked
    // row.
    const QString id = m_model->index(index.row(), 0).data(Qt::DisplayRole).toString();
    // The request itself (an encrypted body) stays out of the log.
    qDebug().noquote() << "request_data" << "crashdetail id" << id;
    const ReportReply reply = CrashLogRequest::post(m_mainChid,
                                                    QJsonObject {
                                                        {QStringLiteral("action"), QStringLiteral("crashdetail")},
                                                        {QStringLiteral("id"), id},
                                                    },
                                                    QStringLiteral("Crash_Detail"));
    if (busy.pageAlive() && reply.isSuccess()) {
        qDebug().noquote() << "object.value(data)" << reply.data().toVariant().toString();
        // Only a text is an address; and only a web page is opened.
        if (reply.data().isString())
            openWebAddress(reply.data().toString());
    }
    qDebug() << "getCrashLog_417";
}

void CrashLog::on_pushButton_filter_clicked()
{
    // A changed filter can give fewer pages, so the list starts again at page 1. No guard is taken
    // here, because getCrashList() takes m_busy itself and would be refused.
    getCrashList(startDate(), endDate(), 1, kPageSize);
}

void CrashLog::on_pushButton_skip_clicked()
{
    const int page = ui.spinBox->value();
    // A page past the end becomes 1: with 4 pages, a typed 9 loads page 1, and getCrashList() then
    // writes 1 back into the box.
    getCrashList(startDate(), endDate(), page > m_pageCount ? 1 : page, kPageSize);
}
