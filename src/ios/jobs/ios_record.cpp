/*
 * Shows subpackage jobs as table rows and acts on clicks in the download, redo, delete and sync
 * columns. The constructor lays out the columns, and init() must follow before clicks and hover
 * reach their slots. The base class loads the list, calling listRequest for the post and fillRow
 * for each record. The slots then work from the cell texts: the state text gates download, redo
 * and sync, and the md5 cell names the record in requests. Sync differs from the other row
 * actions: it posts by itself, leaves the list alone and opens a guide dialog.
 */
#include "ios/jobs/ios_record.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "foundation/widgets/progressbar.h"
#include "ios/jobs/IosJobRecords.h"
#include "jobs/TrialScript.h"
#include "jobs/syn_widget.h"

#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QTableView>
#include <QToolTip>

// Passed to stateText when a row is filled and compared with the state cell on a redo click, so
// both places must share it.
const QString ios_record::kMakingText = QStringLiteral("制作中");
// Stored as the text of the warning cell, from where slot_tooltip reads it back.
const QString ios_record::kSystemMadeText =
    QStringLiteral("该版本小包由系统自动生成，请在测试确认体验流畅后再正式外发。如体验较差，请联系Movane重新分包。");

namespace {

QString trialText(const QJsonObject& record, const char* key)
{
    return IosJobRecords::field(record, QLatin1String(key));
}

} // namespace

// An entry's place in the list is its column number and must agree with the column constants used
// by fillRow, the slots and the role map below. The untitled entry, 25 wide, holds the warning
// icon.
ios_record::ios_record(int lvl, int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                       QWidget* parent)
    : IosRecordPage(g_urlSdkTrialIos, mainChid, model, parent)
{
    Q_UNUSED(lvl)
    Q_UNUSED(rows)
    buildPage(QStringLiteral("您的位置：分包记录 » <font color='#16A5FD'>分包记录</font>"),
              {{QString(), QStringLiteral("状态"), 100},
               {QString(), QStringLiteral("文件名"), 250},
               {QString(), QStringLiteral("版本名称"), 100},
               {QString(), QStringLiteral("版本号"), 100},
               {QString(), QString(), 25},
               {QString(), QStringLiteral("包名"), 200},
               {QString(), QStringLiteral("完成包md5"), 300},
               {QString(), QStringLiteral("时间"), 130},
               {QString(), QStringLiteral("试玩包"), 100},
               {QString(), QStringLiteral("下载"), 75},
               {QString(), QStringLiteral("重新制作"), 110},
               {QString(), QStringLiteral("删除"), 75},
               {QString(), QStringLiteral("同步"), 75}},
              {{progressbar::DownloadRole, DownloadColumn},
               {progressbar::DeleteRole, DeleteColumn},
               {progressbar::RemakeRole, RedoColumn},
               {progressbar::SyncRole, SyncColumn}});
}

ios_record::~ios_record()
{
    qDebug() << "ios_record 释放资源";
}

void ios_record::init()
{
    connect(tableView(), &QTableView::clicked, this, &ios_record::slot_index_view);
    // QTableView emits entered() on plain hovering only while mouse tracking is on for the view.
    connect(tableView(), &QTableView::entered, this, &ios_record::slot_tooltip);
}

JobRequest ios_record::listRequest(int page) const
{
    return TrialScript::getList(chidText(), QString::number(page));
}

void ios_record::fillRow(int row, const QJsonObject& record)
{
    setCellItem(row, StateColumn, new QStandardItem(IosJobRecords::stateText(trialText(record, "state"), kMakingText)));
    setCellItem(row, FileNameColumn, new QStandardItem(trialText(record, "oldname")));
    setCellItem(row, VersionNameColumn, new QStandardItem(trialText(record, "vername")));
    setCellItem(row, VersionCodeColumn, new QStandardItem(trialText(record, "vercode")));
    // Only a "chkvcode" of exactly "0" brings the icon and its text. Other records get a blank
    // item, so the cell reads as empty text.
    if (trialText(record, "chkvcode") == QLatin1String("0"))
        setCellItem(row, WarningColumn, new QStandardItem(QIcon(QStringLiteral(":/White/warning.png")), kSystemMadeText));
    else
        setCellItem(row, WarningColumn, new QStandardItem());
    setCellItem(row, PackageColumn, new QStandardItem(trialText(record, "pkgname")));
    // Redo, delete and sync read this md5 back to name the record, so the cell must hold the
    // service's value unchanged.
    setCellItem(row, Md5Column, new QStandardItem(trialText(record, "bmd5")));
    setCellItem(row, TimeColumn, new QStandardItem(trialText(record, "modifytime")));
    setCellItem(row, SizeColumn, new QStandardItem(IosJobRecords::sizeText(trialText(record, "ssize"))));
}

void ios_record::slot_tooltip(QModelIndex index)
{
    if (!index.isValid() || index.column() != WarningColumn)
        return;
    // An empty text makes QToolTip hide the tip, so moving from a marked row to an unmarked one
    // takes the old message away.
    QToolTip::showText(QCursor::pos(), cell(index.row(), WarningColumn));
}

void ios_record::slot_index_view(QModelIndex index)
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
            notice(QStringLiteral("请在小包制作完成后,点击下载"));
        return;
    case RedoColumn:
        // Blocked only while the job runs; done, failed or any other state text may be made again.
        // Download and sync are stricter and need the done text.
        if (state != kMakingText)
            redoRecord(row);
        else
            notice(QStringLiteral("请在小包制作完成或失败情况下,点击重新制作"));
        return;
    case DeleteColumn: {
        // The record clicked, whatever the table holds once the question is answered.
        const QString md5 = cell(row, Md5Column);
        if (msg_box_confirm(QStringLiteral("删除后不可恢复! 大小包都会删除, 确认删除?"), 500, 300))
            deleteRecord(md5);
        return;
    }
    case SyncColumn:
        if (state == IosJobRecords::kDoneText)
            showSyncGuide(row);
        else
            notice(QStringLiteral("请在小包制作完成后,点击同步"));
        return;
    default:
        return;
    }
}

void ios_record::redoRecord(int row)
{
    // The lambda shows a refusal in a titled box of its own. A transport failure never reaches it
    // and appears in the base class's error box.
    const bool taken = postRowRequest(TrialScript::redoTrial(chidText(), cell(row, Md5Column)), [](const ServiceReply& reply) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
    });
    if (!taken)
        return;
    clearRows();
    // Starts again at page 1, whichever page was shown; the rows are already gone, so a failed
    // list leaves the table empty.
    getList(1);
}

void ios_record::deleteRecord(const QString& md5)
{
    if (postRowRequest(TrialScript::delTrial(chidText(), md5)))
        reloadAfterDelete();
}

// Asks the service for the record's resource path, named by version code, package and md5 from the
// row's cells, then shows it in a guide dialog.
void ios_record::showSyncGuide(int row)
{
    const JobRequest request =
        TrialScript::resPath(chidText(), cell(row, VersionCodeColumn), cell(row, PackageColumn), cell(row, Md5Column));
    const ServiceReply reply(request.post(scriptUrl()), request.tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // A refusal gets this fixed text, not the service's message; only a transport failure shows
    // its own.
    if (!reply.isSuccess()) {
        msg_box_error(QStringLiteral("同步资源失败"), QMessageBox::Ok, 500, 300);
        return;
    }
    // On the stack, so the guide and the connection made below end with this call. A reply without
    // "fullrespath" passes an empty path.
    syn_widget guide(chidText(), reply.dataObject().value(QLatin1String("fullrespath")).toString());
    guide.url = scriptUrl();
    QLayout* content = guide.buildLayout();
    guide.shell->initDialog(QStringLiteral("同步指引"), content, QMargins(10, 0, 10, 0), QSize(750, 450));
    // Wider than 750 when the guide's lines need it (a long resource path,
    // the fonts of the style sheet).
    guide.shell->dialog->ensurePolished();
    // Polishing may have changed the fonts, so the layout's cached size is dropped before it is
    // measured.
    content->invalidate();
    // The 20 is the left and right margin of 10 each given to initDialog. A hint of 800 makes the
    // content 820 wide; a hint of 700 needs 720 and stays at 750.
    const int needed = content->sizeHint().width() + 20;
    if (needed > 750)
        guide.shell->contentWidget->setFixedSize(needed, 450);
    connect(guide.downloadButton, &QPushButton::clicked, &guide, &syn_widget::syn_down);
    guide.shell->execDialog();
}
