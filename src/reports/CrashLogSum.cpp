/*
 * Builds a query page of filters, a table and a page bar, and fills it from the crash-log service.
 * The filter and jump buttons both end in getGatherList, which posts the query, rebuilds the table
 * from the reply and records the page and page count that the next jump is checked against.
 * getName and getGatherList share m_busy, so one is refused while the other waits. The page can be
 * destroyed during a wait, so both check for that before they touch a member.
 */
#include "reports/CrashLogSum.h"

#include "foundation/widgets/MsgDialog.h"
#include "reports/CrashLogRequest.h"
#include "reports/PageBusy.h"
#include "reports/ReportPageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QHeaderView>
#include <QItemDelegate>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

CrashLogSum::CrashLogSum(QWidget* parent)
    : QWidget(parent)
{
    setupForm();
    m_table = reportform::makeTable(this);
    m_model = qobject_cast<QStandardItemModel*>(m_table->model());
    m_delegate = qobject_cast<QItemDelegate*>(m_table->itemDelegate());
    reportform::layOut(this, QStringLiteral("您的位置：闪退日志 » <font color='#16A5FD'>异常汇总</font>"), ui.widget_sum,
                       m_table, ui.widget_page_sum);
    // Matches the on_..._clicked slots with child widgets by object name, so it has to follow the
    // building of the form. Renaming a button or a slot on one side only breaks the link without a
    // compile error.
    QMetaObject::connectSlotsByName(this);
}

CrashLogSum::~CrashLogSum()
{
    qDebug() << "CrashLogSum---------------";
}

void CrashLogSum::setupForm()
{
    const reportform::PageBar paging =
        reportform::makePageBar(this, QStringLiteral("widget_page_sum"), QStringLiteral("label_page_2"),
                                QStringLiteral("spinBox_sum"), QStringLiteral("pushButton_skip_sum"));
    ui.widget_page_sum = paging.bar;
    ui.label_page_2 = paging.label;
    ui.spinBox_sum = paging.pageBox;
    ui.pushButton_skip_sum = paging.jumpButton;

    ui.widget_sum = new QWidget(this);
    ui.widget_sum->setObjectName(QStringLiteral("widget_sum"));
    ui.label_8 = reportform::boldLabel(QStringLiteral("开启时间"), QStringLiteral("label_8"));
    ui.dateEdit_start_sum = reportform::dateEdit(QStringLiteral("dateEdit_start_sum"), 100);
    ui.label_9 = reportform::boldLabel(QStringLiteral("结束时间"), QStringLiteral("label_9"));
    ui.dateEdit_end_sum = reportform::dateEdit(QStringLiteral("dateEdit_end_sum"), 100);
    ui.label_13 = reportform::boldLabel(QStringLiteral("异常类型"), QStringLiteral("label_13"));
    // These texts are also what getGatherList sends as "type", so changing a label changes the
    // request.
    ui.comboBox_type_sum = reportform::filterBox(QStringLiteral("comboBox_type_sum"),
                                                 {QStringLiteral("ALL"), QStringLiteral("Java"), QStringLiteral("Native")});
    ui.label_14 = reportform::boldLabel(QStringLiteral("异常点"), QStringLiteral("label_14"));
    ui.comboBox_name_sum = reportform::filterBox(QStringLiteral("comboBox_name_sum"), {QStringLiteral("ALL")});
    ui.pushButton_filter_sum = reportform::queryButton(QStringLiteral("筛选"), QStringLiteral("pushButton_filter_sum"));
    reportform::fillQueryRow(ui.widget_sum,
                             {{ui.label_8, ui.dateEdit_start_sum},
                              {ui.label_9, ui.dateEdit_end_sum},
                              {ui.label_13, ui.comboBox_type_sum},
                              {ui.label_14, ui.comboBox_name_sum}},
                             {ui.pushButton_filter_sum});
}

void CrashLogSum::setMainChid(int mainChid)
{
    // Only stored: lists and rows already shown stay until the next post, which uses the new id.
    m_mainChid = mainChid;
}

QString CrashLogSum::startDate() const
{
    // The zero-padded format matters to the range check, which joins the parts into a number:
    // 2024-09-30 gives 20240930, whereas 2024-9-30 would give 2024930 and sort before every padded
    // date of that year.
    return ui.dateEdit_start_sum->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString CrashLogSum::endDate() const
{
    return ui.dateEdit_end_sum->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool CrashLogSum::getName()
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    const ReportReply reply = CrashLogRequest::post(
        m_mainChid, QJsonObject {{QStringLiteral("action"), QStringLiteral("getname")}}, QStringLiteral("Get_Name"));
    // pageAlive() comes first: after the wait `this` may be gone, and then neither `ui` nor
    // another member may be used.
    if (!busy.pageAlive() || !reply.isSuccess())
        return false;
    // A reply without a "name" array yields an empty one here, which leaves "ALL" as the sole
    // choice.
    CrashLogRequest::refill(ui.comboBox_name_sum, reply.data().toObject().value(QLatin1String("name")).toArray());
    return true;
}

bool CrashLogSum::getGatherList(const QString& sdate, const QString& edate, int page)
{
    PageBusy busy(this, m_busy);
    if (!busy.acquired())
        return false;
    // Checked once the page is claimed, so a call refused as busy shows no message box, and the
    // flag stays set while this one is open.
    if (!CrashLogRequest::isRangeAccepted(sdate, edate)) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("起始时间必须小于结束时间"), QMessageBox::Ok);
        return false;
    }
    // The service decides how many sums make a page: no "pagesize".
    const ReportReply reply = CrashLogRequest::post(m_mainChid,
                                                    QJsonObject {
                                                        {QStringLiteral("action"), QStringLiteral("getgatherlist")},
                                                        {QStringLiteral("sdate"), sdate},
                                                        {QStringLiteral("edate"), edate},
                                                        {QStringLiteral("p"), page},
                                                        {QStringLiteral("type"), ui.comboBox_type_sum->currentText()},
                                                        {QStringLiteral("name"), ui.comboBox_name_sum->currentText()},
                                                    },
                                                    QStringLiteral("Get_GatherList"));
    if (!busy.pageAlive())
        return false;
    // Nothing came back whole: the rows shown stay, and so does their page.
    if (reply.isTransferFailure()) {
        // Puts back the number the user typed for the jump. The result is still true, because the
        // action was not refused.
        ui.spinBox_sum->setValue(m_page);
        return true;
    }
    // Stays empty when the server answers without success: the table is then emptied below, while
    // m_pageCount keeps its earlier value.
    QJsonArray rows;
    if (reply.isSuccess()) {
        rows = reply.list();
        m_pageCount = reply.pagebarTotalPage();
    }

    // clear() drops the headers and columns along with the rows, so the labels, the hidden id
    // column and the widths have to be set again on each load.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("异常类型"), QStringLiteral("异常点"),
                                        QStringLiteral("异常信息"), QStringLiteral("异常次数")});
    for (const QJsonValue& value : rows) {
        const QJsonObject sum = value.toObject();
        const auto field = [&sum](const char* key) { return ReportReply::text(sum, QLatin1String(key)); };
        QList<QStandardItem*> cells {
            new QStandardItem(field("id")),
            new QStandardItem(CrashLogRequest::typeText(field("type"))),
            new QStandardItem(field("name")),
            new QStandardItem(field("msg")),
            new QStandardItem(field("sum_times")),
        };
        // The column has a fixed width, so a long message is readable in full through the tooltip.
        cells[3]->setToolTip(field("msg"));
        for (QStandardItem* cell : cells)
            cell->setTextAlignment(Qt::AlignCenter);
        // The model takes ownership of the cells and deletes them at the next clear().
        m_model->appendRow(cells);
    }
    m_table->setColumnHidden(0, true);
    // The first width belongs to the hidden id column; it is there to keep the indexes in step.
    const int widths[] = {200, 150, 350, 500, 200};
    for (int column = 0; column < 5; ++column)
        m_table->setColumnWidth(column, widths[column]);
    // Moved on only after the rows were replaced, so a failed transfer above can still return to
    // the old page.
    m_page = page;
    ui.label_page_2->setText(QStringLiteral("%1/%2页").arg(page).arg(m_pageCount));
    ui.spinBox_sum->setValue(page);
    return true;
}

void CrashLogSum::on_pushButton_filter_sum_clicked()
{
    // Starts at page 1, since changed filters may give fewer pages than the one now shown.
    getGatherList(startDate(), endDate(), 1);
}

void CrashLogSum::on_pushButton_skip_sum_clicked()
{
    const int page = ui.spinBox_sum->value();
    // The limit is the count from the last successful reply, 1 before there is one. With 7 pages,
    // a jump to 9 loads page 1, not page 7.
    getGatherList(startDate(), endDate(), page > m_pageCount ? 1 : page);
}
