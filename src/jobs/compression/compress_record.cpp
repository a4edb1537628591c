/*
 * Lists compression records and lets the user download, redo or delete one. getList() posts the
 * query, fills the table and keeps the page numbers; the table is then the only source for the
 * click handler, which reads the status, MD5 and link back from its cells. Redo and delete post
 * their request and, on success, load the list again. Each post is waited for, and its failure is
 * told in a box.
 */
#include "jobs/compression/compress_record.h"

#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/progressbar.h"
#include "jobs/CompressScript.h"
#include "jobs/JobReply.h"
#include "jobs/RecordPaging.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

namespace {

constexpr int kRowHeight = 32;
// Both the text shown for a state and the value that slot_modelindex() compares cells with, so the
// two uses have to share these constants.
const QString kDone = QStringLiteral("已完成");
const QString kFailed = QStringLiteral("失败");

// A missing key gives empty text, and so does any value that is not a JSON string, a number
// included.
QString text(const QJsonObject& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

} // namespace

compress_record::compress_record(QString url, int chid, QStandardItemModel* model, QVector<item_data> rows,
                                 QWidget* parent)
    : RecordListPage(model, parent)
    , m_url(std::move(url))
    , m_chid(QString::number(chid))
    , m_rows(std::move(rows))
{
    const QString reserved = QStringLiteral("预留");
    // The order has to agree with the column constants: getList() writes cells by them and
    // slot_modelindex() reads them back. The zero-width columns keep their places for that reason,
    // and the one keyed "download" holds the address a download opens.
    buildRecordPage(QStringLiteral("您的位置：安卓压缩 » <font color='#16A5FD'>压缩记录</font>"),
                    {{QStringLiteral("state"), QStringLiteral("状态"), 100},
                     {QString(), reserved, 0},
                     {QStringLiteral("oldname"), QStringLiteral("文件名"), 300},
                     {QStringLiteral("vername"), QStringLiteral("版本号"), 150},
                     {QString(), reserved, 0},
                     {QStringLiteral("pkgname"), QStringLiteral("包名"), 200},
                     {QStringLiteral("bmd5"), QStringLiteral("完包md5"), 250},
                     {QStringLiteral("modifytime"), QStringLiteral("开始时间"), 160},
                     {QStringLiteral("endtime"), QStringLiteral("完成时间"), 160},
                     {QStringLiteral("ssize"), QStringLiteral("试玩包"), 100},
                     {QString(), QStringLiteral("下载"), 75},
                     {QString(), QStringLiteral("重新制作"), 100},
                     {QString(), QStringLiteral("删除"), 75},
                     {QStringLiteral("download"), reserved, 0}});
    tableView()->verticalHeader()->setDefaultSectionSize(kRowHeight);
    paging()->pageBox()->setRange(1, 99);
    for (QWidget* widget : paging()->widgets())
        widget->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    // The same map goes to the delegate and to the page, so the cells drawn as buttons are the
    // columns whose clicks slot_modelindex() handles.
    const QMap<int, int> roles {{progressbar::DownloadRole, DownloadColumn},
                                {progressbar::RemakeRole, RedoColumn},
                                {progressbar::DeleteRole, DeleteColumn}};
    m_delegate = new progressbar(roles, this);
    setProgressDelegate(roles, m_delegate);
    // Refresh and jump do the same thing: both load the page number standing in the box, not the
    // page last shown.
    connect(refreshButton(), &QPushButton::clicked, this, &compress_record::slot_refresh);
    connect(paging()->jumpButton(), &QPushButton::clicked, this, &compress_record::slot_refresh);
    connect(tableView(), &QTableView::clicked, this, &compress_record::slot_modelindex);
}

// An unknown state gives an empty cell, and slot_modelindex() then refuses both download and redo
// for that row.
QString compress_record::statusText(const QString& state)
{
    if (state == QLatin1String("1"))
        return QStringLiteral("压缩中");
    if (state == QLatin1String("2"))
        return kFailed;
    if (state == QLatin1String("3"))
        return kDone;
    return QString();
}

// Whole mebibytes, rounded down: 5767168 bytes (5.5 MiB) show as 5M, and 900000 as 0M. Text that
// is not a number counts as 0.
QString compress_record::sizeText(const QString& bytes)
{
    return QString::number(bytes.toLongLong() / 1048576) + QLatin1Char('M');
}

QString compress_record::cell(int row, int column) const
{
    return getCellData(row, column).toString();
}

void compress_record::clearRows()
{
    model()->removeRows(0, model()->rowCount());
}

// Replaces the rows only once the reply is a success; on failure it shows the message, returns
// false and leaves table and page numbers as they were.
bool compress_record::getList(int page)
{
    const JobRequest request = CompressScript::getList(m_chid, page);
    const ServiceReply reply(request.post(m_url), request.tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    clearRows();
    const QJsonObject data = reply.dataObject();
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    for (int row = 0; row < list.size(); ++row) {
        const QJsonObject record = list.at(row).toObject();
        // Not read with text(), which would give an empty string if the state came as a JSON
        // number.
        const QString state = JobReply::stateText(record, QStringLiteral("state"));
        setCellItem(row, StatusColumn, new QStandardItem(statusText(state)));
        setCellItem(row, FileNameColumn, new QStandardItem(text(record, "oldname")));
        setCellItem(row, VersionColumn,
                    new QStandardItem(text(record, "vername") + QLatin1Char('(') + text(record, "vercode") + QLatin1Char(')')));
        setCellItem(row, PackageColumn, new QStandardItem(text(record, "pkgname")));
        setCellItem(row, Md5Column, new QStandardItem(text(record, "bmd5")));
        setCellItem(row, StartColumn, new QStandardItem(text(record, "modifytime")));
        setCellItem(row, EndColumn, new QStandardItem(text(record, "endtime")));
        // A failed job (state 2) uses the size cell for its note, the only place in the row where
        // the reason appears.
        auto* size = new QStandardItem(state == QLatin1String("2") ? text(record, "note") : sizeText(text(record, "ssize")));
        // A failure note is often longer than the cell.
        size->setToolTip(size->text());
        setCellItem(row, SizeColumn, size);
        setCellItem(row, LinkColumn, new QStandardItem(text(record, "download")));
        tableView()->setRowHeight(row, kRowHeight);
    }
    const QJsonObject bar = data.value(QLatin1String("pagebar")).toObject();
    // Kept as text and converted where used: anything that is not a number becomes 0 there, which
    // leads back to page 1.
    m_totalPages = JobReply::stateText(bar, QStringLiteral("totalpage"));
    m_curPage = JobReply::stateText(bar, QStringLiteral("pagecode"));
    showRecordPage(paging(), m_curPage, m_totalPages);
    return true;
}

// Loads the page in the box if it lies within the last known total, otherwise page 1. With a total
// of 5, a 3 loads page 3 and a 9 loads page 1; an empty total counts as 0, so page 1 is loaded.
void compress_record::slot_refresh()
{
    const int page = paging()->pageBox()->value();
    clearRows();
    if (page != 0 && page <= m_totalPages.toInt())
        getList(page);
    else
        getList(1);
}

void compress_record::slot_modelindex(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    // The decision rests on the text in the table, which is as old as the last load; the service's
    // answer to the post has the final say.
    const QString status = cell(row, StatusColumn);
    switch (index.column()) {
    case DownloadColumn:
        if (status == kDone)
            openWebAddress(cell(row, LinkColumn));
        else
            msg_box_information(QStringLiteral("压缩完成状态下,再进行下载"), QMessageBox::Ok, 500, 300);
        return;
    case RedoColumn:
        if (status == kDone || status == kFailed)
            redoCompress(row);
        else
            msg_box_information(QStringLiteral("压缩完成或失败状态下,再进行重新制作"), QMessageBox::Ok, 500, 300);
        return;
    // Deleting asks for confirmation but, unlike the other two actions, sets no condition on the
    // status.
    case DeleteColumn:
        if (msg_box_confirm(QStringLiteral("删除后不可恢复! 确认删除?"), 500, 300))
            delCompress(row);
        return;
    default:
        return;
    }
}

void compress_record::redoCompress(int row)
{
    // The MD5 is taken from the row before the post and before clearRows(), after which the row
    // number no longer names this record.
    const JobRequest request = CompressScript::redoCompress(m_chid, cell(row, Md5Column));
    const ServiceReply reply(request.post(m_url), request.tag);
    // Tested first so that a transport failure gets the plain box and a refusal by the service the
    // titled one. Either way the table stays as it is.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return;
    }
    clearRows();
    // Goes back to the first page, whichever page the record was on.
    getList(1);
}

void compress_record::delCompress(int row)
{
    const JobRequest request = CompressScript::delCompress(m_chid, cell(row, Md5Column));
    const ServiceReply reply(request.post(m_url), request.tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    clearRows();
    // Stays on the page last loaded, so deleting on page 3 reloads page 3; an empty or non-numeric
    // page number falls back to 1. The result can be dropped, as getList() tells its own failures.
    getList(m_curPage.toInt() > 0 ? m_curPage.toInt() : 1);
}
