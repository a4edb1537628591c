/*
 * Lists small-package records in a table, runs the actions clicked on a row and follows ordered
 * chains until they end. getList() fills the rows and the row-keyed download links, and
 * slot_view() turns the clicked column into an action. orderChain() puts an accepted order into
 * m_pendingJobs, keyed by package md5; each timer tick sends a copy of that map to the poller in
 * its own thread. The answers return to slot_get_state(), which updates the matching rows and
 * drops finished chains. init() has to run after construction, since the constructor connects
 * neither the table nor the poller.
 */
#include "jobs/smallpackage/pack_history.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "foundation/widgets/progressbar.h"
#include "jobs/JobReply.h"
#include "jobs/RecordPaging.h"
#include "jobs/Set_Fun.h"
#include "jobs/TrialScript.h"
#include "jobs/smallpackage/Link_GetState.h"
#include "jobs/syn_widget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>

namespace {

constexpr int kPackRowHeight = 32;

// Record values are texts; anything else reads as empty.
QString packText(const QJsonObject& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

void information(const QString& message)
{
    msg_box_information(message, QMessageBox::Ok, 500, 300);
}

// The chain ordered with `option` has nothing left to run: its last step is
// done or failed, or the hardening it starts with failed. A step of an
// earlier chain that is done already does not end a new one before its own
// steps have run.
bool chainEnded(const QString& option, const QString& apkstate, const QString& chanstate)
{
    // The option is searched for digits, so "12" orders both steps. With "12", apkstate "3" and
    // chanstate "1" the hardening test is passed but the result is false, as the hot update still
    // runs; once chanstate is "2" or "3" it is true. With "1" alone, apkstate "3" is enough.
    const bool hardening = option.contains(QLatin1Char('1'));
    const bool hotUpdate = option.contains(QLatin1Char('2'));
    if (hardening) {
        // A failed hardening ends the whole chain, even when a hot update was ordered after it.
        if (apkstate == QLatin1String("2"))
            return true;
        // Any other value, an empty one included, counts as still running, so an answer without
        // this state keeps the chain followed.
        if (apkstate != QLatin1String("3") && apkstate != QLatin1String("6"))
            return false;
    }
    if (hotUpdate)
        return chanstate == QLatin1String("2") || chanstate == QLatin1String("3");
    return true;
}

} // namespace

// slot_view() compares the status cell with these texts, and getList() fills that cell from the
// service's "note". They must therefore equal the service's wording to the character, or the
// checks before download, sync and remake no longer hold.
const QString pack_history::kMakingText = QStringLiteral("小包制作中……");
const QString pack_history::kFailedText = QStringLiteral("小包制作失败");
const QString pack_history::kSystemMadeText =
    QStringLiteral("该版本小包由系统自动生成，请在测试确认体验流畅后再正式外发。如体验较差，请联系Movane重新分包。");

pack_history::pack_history(int chid, QStandardItemModel* model, QVector<item_data> rows, QWidget* parent)
    : RecordListPage(model, parent)
    , m_chid(chid)
    , m_rows(std::move(rows))
{
    // The entries stand in the order of the Column enum. Cells are read, written and clicked by
    // those indexes, so a column added or moved here must be changed there too.
    buildRecordPage(QStringLiteral("您的位置：分包记录 » <font color='#16A5FD'>分包记录</font>"),
                    {{QStringLiteral("note"), QStringLiteral("状态"), 120},
                     {QStringLiteral("oldname"), QStringLiteral("文件名"), 350},
                     {QStringLiteral("vername"), QStringLiteral("版本名称"), 100},
                     {QStringLiteral("vercode"), QStringLiteral("版本号"), 80},
                     {QStringLiteral("chkvcode"), QString(), 25},
                     {QStringLiteral("pkgname"), QStringLiteral("包名"), 170},
                     {QStringLiteral("bmd5"), QStringLiteral("完整包md5"), 270},
                     {QStringLiteral("modifytime"), QStringLiteral("开始时间"), 150},
                     {QStringLiteral("endtime"), QStringLiteral("完成时间"), 0},
                     {QStringLiteral("ssize"), QStringLiteral("试玩包"), 100},
                     {QString(), QStringLiteral("下载"), 75},
                     {QString(), QStringLiteral("设置"), 75},
                     {QString(), QStringLiteral("重新制作"), 100},
                     {QString(), QStringLiteral("删除"), 75},
                     {QString(), QStringLiteral("同步"), 75}});
    tableView()->verticalHeader()->setDefaultSectionSize(kPackRowHeight);
    paging()->pageBox()->setRange(1, 99);
    // One map serves both the delegate and the page, so the two agree on which column carries
    // which button.
    const QMap<int, int> roles {{progressbar::DownloadRole, DownloadColumn},
                                {progressbar::SettingsRole, LinkColumn},
                                {progressbar::RemakeRole, RedoColumn},
                                {progressbar::DeleteRole, DeleteColumn},
                                {progressbar::SyncRole, SyncColumn}};
    m_delegate = new progressbar(roles, this);
    setProgressDelegate(roles, m_delegate);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. The destructor deletes it instead.
    m_poller = new Link_GetState(g_urlSdkTrial, kPollIntervalMs);
}

pack_history::~pack_history()
{
    // The order matters: no new tick is sent, stop() makes a running pass give up before its next
    // request, and quit() then ends the thread's event loop.
    m_pollTimer.stop();
    m_poller->stop();
    m_pollThread.quit();
    // Blocks until the thread has finished, so the poller is deleted only when no code of it can
    // still be running. If init() never ran, there is no thread to wait for.
    m_pollThread.wait();
    delete m_poller;
}

void pack_history::init()
{
    // Signals between threads are queued, and Qt can queue only argument types it knows by name.
    // Without these registrations the ticks would not reach the poller.
    qRegisterMetaType<Core::QUEUE>("Core::QUEUE");
    qRegisterMetaType<QMap<QString, Core::QUEUE>>("QMap<QString,Core::QUEUE>");
    connect(tableView(), &QTableView::clicked, this, &pack_history::slot_view);
    connect(tableView(), &QTableView::entered, this, &pack_history::slot_tooptip);
    connect(paging()->jumpButton(), &QPushButton::clicked, this, &pack_history::slot_jump);
    connect(refreshButton(), &QPushButton::clicked, this, &pack_history::slot_jump);
    connect(&m_pollTimer, &QTimer::timeout, this, &pack_history::pollOnce);
    // Starting before the poller is connected loses no tick, as timeouts are delivered by the
    // event loop and not during init().
    m_pollTimer.start(kPollIntervalMs);
    m_poller->moveToThread(&m_pollThread);
    // The receiver lives in the other thread by the time of an emit, so the slot runs there and
    // not in the page's thread.
    connect(this, &pack_history::timeout, m_poller, &Link_GetState::slot_get_state);
    m_pollThread.start();
    connect(m_poller, &Link_GetState::signal_get_state, this, &pack_history::slot_get_state);
    // With the page as context object the lambda runs in the page's thread. The flag is thus
    // touched by one thread only and needs no lock.
    connect(m_poller, &Link_GetState::passEnded, this, [this] { m_passUnderWay = false; });
}

void pack_history::pollOnce()
{
    // The pass's answers reach this thread before its end does; a list taken
    // before they are read would ask once more about a chain they ended.
    if (m_passUnderWay)
        return;
    // Raised before the tick goes out and lowered only by passEnded(). Ticks of the timer in
    // between are skipped, not saved up.
    m_passUnderWay = true;
    // The map travels by value, so chains added or removed here during the pass do not change it.
    // slot_get_state() therefore checks again whether an answer is still wanted.
    emit timeout(m_pendingJobs);
}

QString pack_history::sizeText(const QString& bytes)
{
    // 1048576 is 1024 * 1024, so "1572864" gives "1.50M". Empty or non-numeric text converts to 0
    // and reads "0.00M".
    return QString::number(bytes.toLongLong() / 1048576.0, 'f', 2) + QLatin1Char('M');
}

QString pack_history::cell(int row, int column) const
{
    return getCellData(row, column).toString();
}

void pack_history::clearRows()
{
    // Removing rows keeps the column headers, which the model's clear() would drop as well.
    model()->removeRows(0, model()->rowCount());
}

bool pack_history::getList(QString page)
{
    // A failed load leaves the table as it was found. slot_jump() clears it beforehand, so there a
    // failure leaves an empty table.
    const JobRequest request = TrialScript::getList(chidText(), page);
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    if (!reply.isSuccess()) {
        show_error_box(this, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return false;
    }
    const QJsonObject data = reply.dataObject();
    const QJsonObject bar = data.value(QLatin1String("pagebar")).toObject();
    // Both page values are kept as text: slot_jump() converts the total for its range check, and
    // delTrial() reuses the current page to reload it.
    m_totalPages = JobReply::stateText(bar, QStringLiteral("totalpage"));
    m_curPage = JobReply::stateText(bar, QStringLiteral("pagecode"));
    showRecordPage(paging(), m_curPage, m_totalPages);

    clearRows();
    // Links are keyed by row number and clearRows() does not touch them. Left in place, a link of
    // the former page would answer for a new record in the same row.
    m_downloadUrls.clear();
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    for (int row = 0; row < list.size(); ++row) {
        const QJsonObject record = list.at(row).toObject();
        setCellItem(row, StatusColumn, new QStandardItem(packText(record, "note")));
        setCellItem(row, FileNameColumn, new QStandardItem(packText(record, "oldname")));
        setCellItem(row, VersionNameColumn, new QStandardItem(packText(record, "vername")));
        setCellItem(row, VersionCodeColumn, new QStandardItem(packText(record, "vercode")));
        setCellItem(row, PackageColumn, new QStandardItem(packText(record, "pkgname")));
        setCellItem(row, Md5Column, new QStandardItem(packText(record, "bmd5")));
        setCellItem(row, StartColumn, new QStandardItem(packText(record, "modifytime")));
        setCellItem(row, EndColumn, new QStandardItem(packText(record, "endtime")));
        setCellItem(row, SizeColumn, new QStandardItem(sizeText(packText(record, "ssize"))));
        // "0" marks a package the system made by itself: the cell gets the warning icon, and its
        // text serves as the tooltip in slot_tooptip(). Other rows get an empty item, so no tip
        // appears for them.
        if (packText(record, "chkvcode") == QLatin1String("0"))
            setCellItem(row, WarningColumn, new QStandardItem(QIcon(QStringLiteral(":/White/warning.png")), kSystemMadeText));
        else
            setCellItem(row, WarningColumn, new QStandardItem());
        m_downloadUrls.insert(row, packText(record, "download"));
        tableView()->setRowHeight(row, kPackRowHeight);
    }
    return true;
}

void pack_history::slot_jump()
{
    // Jump and refresh buttons both end here, so a refresh loads the page number standing in the
    // box.
    const int page = paging()->pageBox()->value();
    clearRows();
    // A page beyond the total falls back to the first: with 3 pages, 5 loads page 1. Before a list
    // has loaded the total is empty and converts to 0, which also leads to page 1.
    if (page != 0 && page <= m_totalPages.toInt())
        getList(QString::number(page));
    else
        getList(QStringLiteral("1"));
}

void pack_history::slot_tooptip(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int column = index.column();
    if (column == StatusColumn || column == FileNameColumn || column == WarningColumn || column == PackageColumn)
        QToolTip::showText(QCursor::pos(), cell(index.row(), column));
}

void pack_history::slot_view(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    // The decisions below rest on the text shown in the status cell, not on a state code.
    const QString status = cell(row, StatusColumn);
    switch (index.column()) {
    case DownloadColumn:
        // Finished records may still lack a link; value() then yields an empty text and the last
        // branch asks the user to wait.
        if (status == kMakingText || status == kFailedText)
            information(QStringLiteral("请在小包制作完成后,点击下载"));
        else if (!m_downloadUrls.value(row).isEmpty())
            openWebAddress(m_downloadUrls.value(row));
        else
            information(QStringLiteral("请在制作完成后,点击下载"));
        return;
    case LinkColumn:
        orderChain(row);
        return;
    case RedoColumn:
        // Unlike download and sync, making again is allowed for a failed record; only one still
        // being made is held back.
        if (status == kMakingText)
            information(QStringLiteral("请在小包制作完成或失败状态下点击"));
        else
            redoTrial(row);
        return;
    case DeleteColumn:
        if (msg_box_confirm(QStringLiteral("删除后不可恢复! 大小包都会删除, 确认删除?"), 500, 300))
            delTrial(row);
        return;
    case SyncColumn:
        if (status == kMakingText || status == kFailedText)
            information(QStringLiteral("请在小包制作完成后,点击同步"));
        else
            requestResPath(row);
        return;
    default:
        return;
    }
}

void pack_history::orderChain(int row)
{
    Set_Fun picker(500, 300, 4);
    if (picker.exec() != QDialog::Accepted)
        return;
    // The md5 identifies the chain from here on: it is the key in m_pendingJobs and comes back
    // with each answer.
    const Core::QUEUE entry {cell(row, Md5Column), 9, picker.chosenOption};
    const JobRequest request =
        TrialScript::linkage(chidText(), entry.md5, entry.option, QLatin1String(TrialScript::kRecordsLinkTag));
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    // Transport failures and refusals share one box here, and either way nothing is added to the
    // followed chains.
    if (!reply.isSuccess()) {
        msg_box_warning(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // Followed only when the service took the order.
    m_pendingJobs.insert(entry.md5, entry);
    // An earlier chain on the same package has just been replaced, so the new option now decides
    // when following ends. Dropping the old failure mark lets a failed query of the new chain be
    // told again.
    m_failing.remove(entry.md5);
    information(reply.object().value(QLatin1String("msg")).toString());
}

void pack_history::redoTrial(int row)
{
    const JobRequest request = TrialScript::redoTrial(chidText(), cell(row, Md5Column));
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return;
    }
    // Goes back to the first page, whereas delTrial() reloads the page the user was on.
    clearRows();
    getList(QStringLiteral("1"));
}

void pack_history::delTrial(int row)
{
    // Read before the post because it is needed afterwards to stop following the package, and the
    // row itself disappears with the reload.
    const QString md5 = cell(row, Md5Column);
    const JobRequest request = TrialScript::delTrial(chidText(), md5);
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return;
    }
    // Nothing of a deleted record is followed any longer.
    m_pendingJobs.remove(md5);
    // With the package out of both collections, an answer still on its way is ignored by
    // slot_get_state().
    m_failing.remove(md5);
    clearRows();
    getList(m_curPage.isEmpty() ? QStringLiteral("1") : m_curPage);
}

void pack_history::requestResPath(int row)
{
    const JobRequest request = TrialScript::resPath(chidText(), cell(row, VersionCodeColumn), cell(row, PackageColumn),
                                                    cell(row, Md5Column));
    const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return;
    }
    // The guide lives on the stack for as long as the dialog runs; its destructor then frees the
    // shell.
    syn_widget guide(chidText(), reply.dataObject().value(QLatin1String("fullrespath")).toString());
    // syn_down() posts to this address, so it has to be set before the dialog lets the user press
    // the button.
    guide.url = g_urlSdkTrial;
    guide.shell->initDialog(QStringLiteral("同步指引"), guide.buildLayout(), QMargins(10, 0, 10, 0), QSize(800, 450));
    connect(guide.downloadButton, &QPushButton::clicked, &guide, &syn_widget::syn_down);
    guide.shell->execDialog();
}

void pack_history::setStatus(int row, const QString& status)
{
    auto* item = new QStandardItem;
    // A standard item stores edit and display text as one, so the status is both shown and
    // readable through cell().
    item->setData(status, Qt::EditRole);
    setCellItem(row, StatusColumn, item);
}

void pack_history::slot_get_state(QByteArray array, QString error, int error_code, QString md5, QString option)
{
    if (!m_pendingJobs.contains(md5))
        return; // deleted, or ended, while the answer was on its way
    // Rebuilds the post's result from the signal's plain values, so that polled answers are judged
    // by the same ServiceReply rules as direct requests.
    PostResult posted;
    posted.body = array;
    posted.errorText = error;
    posted.errorCode = error_code;
    const ServiceReply reply(posted, QStringLiteral("GetState"));
    if (!reply.isSuccess()) {
        // Told once; asked again at the next tick. A box left because
        // another was open told nothing: a later tick tells it.
        if (!m_failing.contains(md5) && m_failureBox.showError(reply.message(), this))
            m_failing.insert(md5);
        return;
    }
    // A good answer clears the mark, so the next failure of this package is told anew.
    m_failing.remove(md5);
    const QJsonObject data = reply.dataObject();
    const QString chanstate = JobReply::stateText(data, QStringLiteral("chanstate"));
    const QString apkstate = JobReply::stateText(data, QStringLiteral("apkstate"));
    const QString download = packText(data, "download");
    const QString note = packText(data, "note");
    // Rows are matched by md5, not by a remembered row number, since the list may have been
    // reloaded or turned to another page since the order. With no match nothing is drawn, yet the
    // chain can still end below.
    for (int row = 0; row < model()->rowCount(); ++row) {
        if (cell(row, Md5Column) != md5)
            continue;
        // An answer without a link keeps the one already known.
        if (!download.isEmpty())
            m_downloadUrls.insert(row, download);
        // While chanstate is "0" the hardening decides the text, afterwards the hot update does.
        // Apkstate "1" with chanstate "0" shows 加固中; apkstate "3" with chanstate "1" shows 热更中;
        // chanstate "2" shows the service's note. Values outside "1" to "3", such as apkstate "6",
        // leave the cell unchanged.
        const QString& decides = chanstate == QLatin1String("0") ? apkstate : chanstate;
        if (decides == QLatin1String("1"))
            setStatus(row, chanstate == QLatin1String("0") ? QStringLiteral("加固中") : QStringLiteral("热更中"));
        else if (decides == QLatin1String("2") || decides == QLatin1String("3"))
            setStatus(row, note);
    }
    // A chain with nothing left to run is not asked about again.
    if (chainEnded(option, apkstate, chanstate))
        m_pendingJobs.remove(md5);
}
