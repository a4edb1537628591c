/*
 * Shows compression jobs as table rows and acts on clicks in the download, redo and delete
 * columns. The constructor lays out the columns and ties the drawn buttons to them; init() must
 * follow before a click reaches slot_index_view. Loading is driven by the base class, which asks
 * listRequest for the post and calls fillRow for each record. Clicks work from the cell texts: the
 * state text decides whether download or redo may go ahead, and the full package's md5 names the
 * record to the service.
 */
#include "ios/jobs/ios_compress_record.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/progressbar.h"
#include "ios/jobs/IosJobRecords.h"
#include "jobs/CompressScript.h"

#include <QMessageBox>
#include <QStandardItem>
#include <QTableView>

// Used twice: fillRow passes it to stateText for the state cell, and slot_index_view compares that
// cell with it to hold back a redo. Both must keep using this one constant.
const QString ios_compress_record::kCompressingText = QStringLiteral("压缩中");

namespace {

QString compressText(const QJsonObject& record, const char* key)
{
    return IosJobRecords::field(record, QLatin1String(key));
}

} // namespace

// The place of each entry in the list is its column number, so the order must follow the Column
// enum: the first entry is StateColumn (0), the eleventh DeleteColumn (10). A column added in the
// middle shifts both.
ios_compress_record::ios_compress_record(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                                         QWidget* parent)
    : IosRecordPage(g_urlSdkComIos, mainChid, model, parent)
{
    Q_UNUSED(rows)
    buildPage(QStringLiteral("您的位置：压缩记录 » <font color='#16A5FD'>压缩记录</font>"),
              {{QString(), QStringLiteral("状态"), 100},
               {QString(), QStringLiteral("文件名"), 300},
               {QString(), QStringLiteral("版本号"), 100},
               {QString(), QStringLiteral("包名"), 150},
               {QString(), QStringLiteral("完整包md5"), 250},
               {QString(), QStringLiteral("试玩包md5"), 250},
               {QString(), QStringLiteral("时间"), 130},
               {QString(), QStringLiteral("试玩包"), 100},
               {QString(), QStringLiteral("下载"), 75},
               {QString(), QStringLiteral("重新制作"), 110},
               {QString(), QStringLiteral("删除"), 75}},
              {{progressbar::DownloadRole, DownloadColumn},
               {progressbar::DeleteRole, DeleteColumn},
               {progressbar::RemakeRole, RedoColumn}});
    // A jump past the last page shows 1 in the box even when the list fails.
    setBoxFollowsFallback(true);
}

void ios_compress_record::init()
{
    // Call once: a second connect would run the slot twice for each click.
    connect(tableView(), &QTableView::clicked, this, &ios_compress_record::slot_index_view);
}

JobRequest ios_compress_record::redoRequest(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("redoComIos")}},
            QStringLiteral("Get_List")};
}

JobRequest ios_compress_record::listRequest(int page) const
{
    return CompressScript::getList(chidText(), page);
}

void ios_compress_record::fillRow(int row, const QJsonObject& record)
{
    setCellItem(row, StateColumn, new QStandardItem(IosJobRecords::stateText(compressText(record, "state"), kCompressingText)));
    setCellItem(row, FileNameColumn, new QStandardItem(compressText(record, "oldname")));
    // Name "1.2" and code "34" give "1.2(34)". The two-argument arg() fills both places in one
    // pass, so a percent sign in the version name is not taken for a place marker.
    setCellItem(row, VersionColumn,
                new QStandardItem(QStringLiteral("%1(%2)").arg(compressText(record, "vername"), compressText(record, "vercode"))));
    setCellItem(row, PackageColumn, new QStandardItem(compressText(record, "pkgname")));
    // This cell is the record's key: redo and delete read the md5 back from it. The smd5 in the
    // next column is for display.
    setCellItem(row, Md5Column, new QStandardItem(compressText(record, "bmd5")));
    setCellItem(row, TrialMd5Column, new QStandardItem(compressText(record, "smd5")));
    setCellItem(row, TimeColumn, new QStandardItem(compressText(record, "modifytime")));
    // The download, redo and delete columns get no item here; the delegate draws their buttons by
    // column.
    setCellItem(row, SizeColumn, new QStandardItem(IosJobRecords::sizeText(compressText(record, "ssize"))));
}

void ios_compress_record::slot_index_view(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const QString state = cell(row, StateColumn);
    const auto notice = [this](const QString& message) {
        show_information_box(this, QStringLiteral("提示"), message, QMessageBox::Ok);
    };
    switch (index.column()) {
    case DownloadColumn:
        if (state == IosJobRecords::kDoneText)
            openDownload(row);
        else
            notice(QStringLiteral("请在小包压缩完成后,点击下载"));
        return;
    case RedoColumn:
        // Only the running text holds a redo back, so done, failed or any other state text goes
        // through.
        if (state != kCompressingText)
            redoRecord(row);
        else
            notice(QStringLiteral("请在小包压缩完成或失败情况下,点击重新制作"));
        return;
    case DeleteColumn: {
        // The record clicked, whatever the table holds once the question is answered.
        const QString md5 = cell(row, Md5Column);
        if (msg_box_confirm(QStringLiteral("删除后不可恢复! 大小包都会删除, 确认删除?"), 500, 300))
            deleteRecord(md5);
        return;
    }
    default:
        return;
    }
}

void ios_compress_record::redoRecord(int row)
{
    // No refusal box is passed, so a refusal is shown in the base class's error box and the rows
    // stay.
    if (!postRowRequest(redoRequest(chidText(), cell(row, Md5Column))))
        return;
    clearRows();
    // A redo goes back to page 1, whichever page was shown; a deletion instead stays on its page
    // where it can.
    getList(1);
}

void ios_compress_record::deleteRecord(const QString& md5)
{
    if (postRowRequest(CompressScript::delCompress(chidText(), md5)))
        reloadAfterDelete();
}
