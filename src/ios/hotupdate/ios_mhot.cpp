/*
 * Drives a paged table of channels in which a channel can be opened to show its versions in rows
 * right below it. Loading goes through getList and requestList; a click reaches slot_view_index,
 * which reads the row's kind and ids from hidden columns and starts the action for that column.
 * Most actions check a right, post a request, report a failure, and reload the list when something
 * may have changed. A load can be overtaken by another one, so m_loadSerial, m_expanded and
 * m_ver_rows tell which replies and rows still count.
 */
#include "ios/hotupdate/ios_mhot.h"

#include "foundation/ActionRights.h"
#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/progressbar.h"
#include "ios/hotupdate/IosActionReply.h"
#include "ios/hotupdate/IosChannelInfo.h"
#include "ios/hotupdate/add_channel.h"
#include "ios/hotupdate/ios_edit.h"
#include "ios/hotupdate/iosupdate.h"
#include "ios/hotupdate/mhot_model.h"

#include <QDebug>
#include <QGridLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

namespace {

const QString kListTag = QStringLiteral("GetVerList");
// The service asks before it deletes a channel or version added in the last three days.
constexpr int kRecentChannelCode = 1030;
constexpr int kRecentVersionCode = 1010;
constexpr int kChannelRowHeight = 32;
constexpr int kHeaderRowHeight = 40;

QJsonObject objectOf(const QByteArray& body)
{
    // Text that is not valid JSON gives an empty object, and a missing member converts to an empty
    // object or array in turn. That is why the callers can chain through a reply without checking
    // each level.
    return QJsonDocument::fromJson(body).object();
}

// The list replies' members are texts; another JSON type reads as empty.
QString listText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString versionLabel(const QJsonObject& entry)
{
    const QString name = listText(entry, "gamevername");
    const QString code = listText(entry, "vercode");
    // A channel without versions has neither; its cell stays empty.
    if (name.isEmpty() && code.isEmpty())
        return QString();
    return IosChannelInfo::versionLabel(name, code);
}

// A page number sent as text or as a number; 0 for anything else.
int pageNumber(const QJsonValue& value)
{
    int number = 0;
    if (value.isString())
        return value.toString().toInt(nullptr, 10);
    return jsonIntNumber(value, &number) ? number : 0;
}

QFont searchFont()
{
    return QFont(QStringLiteral("微软雅黑"), 9);
}

} // namespace

ios_mhot::ios_mhot(int mainChid, QStandardItemModel* model, QWidget* parent)
    : common_widget(model, parent)
    , m_chid(QString::number(mainChid))
{
    m_addButton = new QPushButton(QStringLiteral("新增渠道"));
    m_addButton->setObjectName(QStringLiteral("addChannelButton"));
    m_refreshButton = new QPushButton(QStringLiteral("刷新"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));

    m_nameLabel = new QLabel(QStringLiteral("渠道名称:"));
    m_nameLabel->setFont(searchFont());
    m_nameField = new QLineEdit;
    m_nameField->setObjectName(QStringLiteral("channelNameField"));
    m_nameField->setFixedSize(150, 25);
    m_nameField->setFont(searchFont());
    m_nameFind = new QPushButton(QStringLiteral("查找"));
    m_nameFind->setObjectName(QStringLiteral("channelNameFind"));
    m_nameFind->setFixedSize(60, 25);
    m_nameFind->setFont(searchFont());
    m_clientChIdLabel = new QLabel(QStringLiteral("ClientChId:"));
    m_clientChIdLabel->setFont(searchFont());
    m_clientChIdField = new QLineEdit;
    m_clientChIdField->setObjectName(QStringLiteral("clientChIdField"));
    m_clientChIdField->setFixedSize(150, 25);
    m_clientChIdField->setFont(searchFont());
    m_clientChIdFind = new QPushButton(QStringLiteral("查找"));
    m_clientChIdFind->setObjectName(QStringLiteral("clientChIdFind"));
    m_clientChIdFind->setFixedSize(60, 25);
    m_clientChIdFind->setFont(searchFont());

    const bool darwin = platform::isDarwin();
    // The three columns of width 0 at the end hold data for the click handlers, not for the user.
    const QMap<QString, int> widths {
        {QStringLiteral("ClientChId"), 150}, {QStringLiteral("渠道名称"), 120},
        {QStringLiteral("包名"), 200},       {QString(), darwin ? 80 : 88},
        {QStringLiteral("最新版本"), 80},    {QStringLiteral("删除渠道"), 120},
        {QStringLiteral("上传新版本"), 120}, {QStringLiteral("更新设置"), 100},
        {QStringLiteral("上下线"), 80},      {QStringLiteral("展开"), darwin ? 30 : 40},
        {QStringLiteral("subchid"), 0},      {QStringLiteral("level"), 0},
        {QStringLiteral("download/gamever"), 0},
    };
    // The position in this list is the column number. It has to agree with the mhot_model
    // constants and with the plain numbers 0 to 5 used when channel rows are filled.
    const QStringList headers {
        QStringLiteral("ClientChId"), QStringLiteral("渠道名称"), QStringLiteral("包名"),   QString(),
        QStringLiteral("最新版本"),   QString(),                  QStringLiteral("删除渠道"),
        QStringLiteral("上传新版本"), QStringLiteral("更新设置"), QStringLiteral("上下线"), QString(),
        QString(),                    QStringLiteral("展开"),     QStringLiteral("subchid"),
        QStringLiteral("level"),      QStringLiteral("download/gamever"),
    };

    m_paging = new PageControls(this);
    // QSpinBox clamps to this range, so setting page 0 from a reply shows 1.
    m_paging->pageBox()->setRange(1, 99);
    m_paging->label()->setText(QString());

    auto* layout = new QGridLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：IOS热更 » <font color='#16A5FD'>IOS热更</font>")), 0,
                      0);
    layout->addLayout(createToolLayout({m_addButton, m_refreshButton},
                                       {m_nameLabel, m_nameField, m_nameFind, m_clientChIdLabel, m_clientChIdField,
                                        m_clientChIdFind}),
                      1, 0);
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(table, 2, 0);
    layout->addWidget(createPageBar(m_paging->widgets()), 3, 0);

    // Pairs a role of the delegate with the column it serves. The delegate and setProgressDelegate
    // get this one map, so they cannot disagree. The first four columns are clicked in channel
    // rows, the last two in version rows.
    const QMap<int, int> roles {
        {progressbar::DeleteChannelRole, mhot_model::DeleteChannelColumn},
        {progressbar::UploadVersionRole, mhot_model::UploadVersionColumn},
        {progressbar::UpdateSettingsRole, mhot_model::SettingsColumn},
        {progressbar::OnlineRole, mhot_model::OnlineColumn},
        {progressbar::DeleteVersionRole, mhot_model::DeleteVersionColumn},
        {progressbar::DownloadVersionRole, mhot_model::DownloadVersionColumn},
    };
    m_delegate = new progressbar(roles);
    setProgressDelegate(roles, m_delegate);

    connect(m_addButton, &QPushButton::clicked, this, &ios_mhot::slot_add_channel);
    connect(m_refreshButton, &QPushButton::clicked, this, &ios_mhot::slot_update);
    connect(m_nameFind, &QPushButton::clicked, this, &ios_mhot::slot_channel_name);
    connect(m_clientChIdFind, &QPushButton::clicked, this, &ios_mhot::slot_cliemnt_id);
    connect(m_paging->jumpButton(), &QPushButton::clicked, this, &ios_mhot::slot_jump);
    connect(table, &QTableView::clicked, this, &ios_mhot::slot_view_index);
}

ios_mhot::~ios_mhot()
{
    qDebug() << "ios_mhot-----------";
    // The delegate was created without a parent, and a Qt view does not take ownership of its
    // delegate, so it is deleted here.
    delete m_delegate;
    qDebug() << "ios_mhot-----------";
}

QString ios_mhot::cellText(int row, int column) const
{
    return getCellData(row, column).toString();
}

void ios_mhot::setText(int row, int column, const QString& value)
{
    setCellItem(row, column, new QStandardItem(value));
}

// Rows, spans and the set of open channels are reset together: a subchid left in m_expanded would
// make the next click try to close a channel that shows no versions. m_ver_rows may keep old
// counts, since an expansion writes its entry afresh.
void ios_mhot::removeAllRows()
{
    if (m_model)
        m_model->removeRows(0, m_model->rowCount());
    if (m_table)
        m_table->clearSpans();
    m_expanded.clear();
}

QByteArray ios_mhot::requestList(int kind, int page, const QString& filter, const QString& subchid)
{
    QMap<QString, QString> request;
    // Kind 1 asks for a page of 20 channels; otherwise the versions of subchid are fetched, and
    // page and filter are ignored.
    if (kind == 1) {
        // The filter fills just one of the last two fields: cpmeta in query mode 1, chname
        // otherwise.
        request = {
            {QStringLiteral("action"), QStringLiteral("getList")},
            {QStringLiteral("chid"), m_chid},
            {QStringLiteral("pagecode"), QString::number(page)},
            {QStringLiteral("pagesize"), QStringLiteral("20")},
            {QStringLiteral("cpmeta"), m_query_mode == 1 ? filter : QString()},
            {QStringLiteral("chname"), m_query_mode == 1 ? QString() : filter},
        };
    } else {
        request = {
            {QStringLiteral("action"), QStringLiteral("getVerList")},
            {QStringLiteral("chid"), m_chid},
            {QStringLiteral("subchid"), subchid},
        };
    }
    const ServiceReply reply(Http::Post(g_urlIosChannel, request, kListTag, false), kListTag);
    // Both kinds of failure are shown to the user here, so the callers do not report them again;
    // the empty array is their sign that nothing came.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return QByteArray();
    }
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
        return QByteArray();
    }
    return reply.post().body;
}

void ios_mhot::getList(int page, QString filter)
{
    // Marks this load as the newest. If load 5 is still waiting when load 6 starts, 5 finds
    // m_loadSerial at 6 after its request and leaves the table to load 6.
    const int serial = ++m_loadSerial;
    removeAllRows();
    // What the table shows is what the search fields say.
    if (filter.isEmpty()) {
        m_nameField->clear();
        m_clientChIdField->clear();
    }
    const QByteArray body = requestList(1, page, filter, QString());
    if (serial != m_loadSerial)
        return;
    // After a failed request the label is still written from the last known page numbers, which
    // also puts the page box back on that page. After an empty list the label and the box stay as
    // they were.
    if (!body.isEmpty() && !showChannelList(body))
        return;
    showPageLabel();
}

bool ios_mhot::showChannelList(const QByteArray& body)
{
    const QJsonObject data = objectOf(body).value(QLatin1String("data")).toObject();
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    const QJsonObject pagebar = data.value(QLatin1String("pagebar")).toObject();
    // Stored before the check for an empty list, so slot_update and slot_jump work with the
    // numbers of the newest reply even when it has no rows.
    m_pagecode = pageNumber(pagebar.value(QLatin1String("pagecode")));
    m_totalpage = pageNumber(pagebar.value(QLatin1String("totalpage")));
    if (list.isEmpty()) {
        msg_box_information(QStringLiteral("查询信息列表为空"), QMessageBox::Ok, 500, 300);
        return false;
    }
    for (int row = 0; row < list.size(); ++row) {
        const QJsonObject entry = list.at(row).toObject();
        setText(row, 0, listText(entry, "cpmeta"));
        setText(row, 1, listText(entry, "chname"));
        setText(row, 2, listText(entry, "pkgname"));
        setText(row, 3, QString());
        setText(row, 4, versionLabel(entry));
        setText(row, 5, QString());
        setText(row, mhot_model::DeleteChannelColumn, QStringLiteral("删除渠道"));
        setText(row, mhot_model::UploadVersionColumn, QStringLiteral("上传新版本"));
        setText(row, mhot_model::SettingsColumn, QStringLiteral("更新设置"));
        // The raw flag stays in the cell and steers setOnline later, where "0" leads to taking the
        // channel offline. Here it also decides whether the row gets a calendar.
        const QString overflag = listText(entry, "overflag");
        setText(row, mhot_model::OnlineColumn, overflag);
        auto* expand = new QStandardItem(QIcon(QStringLiteral(":/ui_image/expand.png")), QString());
        setCellItem(row, mhot_model::ExpandColumn, expand);
        // These cells identify the row for later clicks. In a channel row HiddenValueColumn holds
        // the gamever that uploadVersion and editChannel send.
        setText(row, mhot_model::SubchidColumn, listText(entry, "subchid"));
        setText(row, mhot_model::KindColumn, QLatin1String(mhot_model::kChannelKind));
        setText(row, mhot_model::HiddenValueColumn, listText(entry, "gamever"));

        m_table->setSpan(row, mhot_model::PublishTimeColumn, 1, 2);
        const QString publishtime = listText(entry, "publishtime");
        // Flag "1" gets a calendar icon, calendar1 with the release time or calendar2 when there
        // is none; with another flag the cell stays blank.
        if (overflag == QLatin1String("1")) {
            auto* item = publishtime.isEmpty()
                             ? new QStandardItem(QIcon(QStringLiteral(":/images/calendar2.png")), QString())
                             : new QStandardItem(QIcon(QStringLiteral(":/images/calendar1.png")), publishtime);
            setCellItem(row, mhot_model::PublishTimeColumn, item);
        } else {
            setText(row, mhot_model::PublishTimeColumn, QString());
        }
        // A header view ignores a height for a row that does not exist yet, so this follows the
        // cells.
        m_table->setRowHeight(row, kChannelRowHeight);
    }
    return true;
}

void ios_mhot::showPageLabel()
{
    m_paging->label()->setText(QStringLiteral("%1%2%3%4").arg(m_pagecode).arg(QStringLiteral("/")).arg(m_totalpage).arg(
        QStringLiteral("页")));
    m_paging->pageBox()->setValue(m_pagecode);
}

void ios_mhot::slot_update()
{
    // The empty filter drops a search: a refresh asks for the same page number of the full list,
    // and getList clears both search fields.
    getList(m_pagecode, QString());
}

void ios_mhot::slot_channel_name()
{
    m_clientChIdField->clear();
    const QString name = m_nameField->text();
    // An empty name would reach getList as "no filter" and load the whole list, so it is refused
    // here.
    if (name.isEmpty()) {
        msg_box_information(QStringLiteral("渠道名称不能为空"), QMessageBox::Ok, 500, 300);
        return;
    }
    // requestList reads the mode, so it has to be set before getList; 1 would send the name as
    // cpmeta.
    m_query_mode = 0;
    // The matches start on page 1, wherever the list stood before.
    getList(1, name);
}

void ios_mhot::slot_cliemnt_id()
{
    m_nameField->clear();
    const QString clientChId = m_clientChIdField->text();
    if (clientChId.isEmpty()) {
        msg_box_information(QStringLiteral("ClientChid不能为空"), QMessageBox::Ok, 500, 300);
        return;
    }
    m_query_mode = 1;
    getList(1, clientChId);
}

void ios_mhot::slot_jump()
{
    // Text that is not a number gives 0. Both that and a page past the end lead to page 1: with 5
    // pages, 9 becomes 1. uploadVersion and editChannel also reload through this slot and so
    // follow the page box.
    int page = m_paging->pageBox()->text().toInt();
    if (page == 0 || page > m_totalpage)
        page = 1;
    getList(page, QString());
}

int ios_mhot::channelRow(const QString& subchid) const
{
    // Version and header rows carry the subchid of their channel, so the kind has to be tested
    // too. Row numbers shift when channels open and close, which is why the row is looked up
    // instead of remembered.
    for (int row = 0; row < getRowCount(); ++row) {
        if (cellText(row, mhot_model::KindColumn) == QLatin1String(mhot_model::kChannelKind) &&
            cellText(row, mhot_model::SubchidColumn) == subchid)
            return row;
    }
    return -1;
}

void ios_mhot::slot_view_index(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Taken out of the table up front, since an action may reload it and the row number then
    // points elsewhere.
    const int row = index.row();
    const QString kind = cellText(row, mhot_model::KindColumn);
    const QString subchid = cellText(row, mhot_model::SubchidColumn);
    const QString cpmeta = cellText(row, mhot_model::ClientChIdColumn);
    // The kind is tested first because one column number can mean different things in channel and
    // version rows. Header rows match neither kind, so clicks on them do nothing.
    if (kind == QLatin1String(mhot_model::kChannelKind)) {
        switch (index.column()) {
        case mhot_model::DeleteChannelColumn:
            deleteChannel(subchid);
            break;
        case mhot_model::UploadVersionColumn:
            uploadVersion(row, subchid, cpmeta);
            break;
        case mhot_model::SettingsColumn:
            editChannel(row, subchid, cpmeta);
            break;
        case mhot_model::OnlineColumn:
            setOnline(row, subchid);
            break;
        case mhot_model::ExpandColumn:
            toggleVersions(subchid);
            break;
        default:
            break;
        }
    } else if (kind == QLatin1String(mhot_model::kVersionKind)) {
        if (index.column() == mhot_model::DeleteVersionColumn)
            deleteVersion(row, subchid);
        else if (index.column() == mhot_model::DownloadVersionColumn)
            downloadVersion(row);
    }
}

void ios_mhot::toggleVersions(const QString& subchid)
{
    // Drops a click that arrives while expandVersions still waits for its reply; the flag is
    // shared by all channels. It is raised again here after both branches, so the early returns
    // inside them cannot leave it down.
    if (!m_click_ready)
        return;
    m_click_ready = false;
    if (m_expanded.contains(subchid))
        collapseVersions(subchid);
    else
        expandVersions(subchid);
    m_click_ready = true;
}

void ios_mhot::collapseVersions(const QString& subchid)
{
    // Done before the row is looked up, so the channel counts as closed even when its row has
    // gone.
    m_expanded.remove(subchid);
    const int row = channelRow(subchid);
    if (row < 0)
        return;
    // What the expansion inserted: the header and version rows of this
    // channel right below it.
    int count = 0;
    // Header plus versions as counted at expansion: 4 for 3 versions, 0 when there is no entry.
    // The walk below stops earlier at a channel row or at a row of another subchid, so a stale
    // count cannot remove another channel's rows.
    const int limit = m_ver_rows.value(subchid);
    while (count < limit && row + 1 + count < getRowCount()) {
        const int below = row + 1 + count;
        const QString kind = cellText(below, mhot_model::KindColumn);
        if (kind == QLatin1String(mhot_model::kChannelKind) || cellText(below, mhot_model::SubchidColumn) != subchid)
            break;
        ++count;
    }
    if (count > 0)
        m_model->removeRows(row + 1, count);
}

void ios_mhot::expandVersions(const QString& subchid)
{
    const QByteArray body = requestList(2, 1, QString(), subchid);
    // A failed request opens nothing: the channel stays closed and a new click asks again.
    if (body.isEmpty())
        return;
    // The table may have been reloaded while the request waited.
    const int row = channelRow(subchid);
    // A reload may have removed the row, and inserting the versions again for an open channel
    // would show them twice.
    if (row < 0 || m_expanded.contains(subchid))
        return;
    const QJsonArray list = objectOf(body).value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
    const int n = list.size();
    // Counts the header too: 3 versions give 4. collapseVersions uses it as its limit, and
    // deleteVersion reads 2 as one version left.
    m_ver_rows.insert(subchid, n + 1);
    // With the channel in row 4 and 3 versions, rows 5 to 8 are inserted: 5 is the header, 6 to 8
    // take the versions. An empty list still opens the header alone.
    m_model->insertRows(row + 1, n + 1);
    m_expanded.insert(subchid);

    const int header = row + 1;
    m_table->setRowHeight(header, kHeaderRowHeight);
    const QStringList titles {QString(),
                              QStringLiteral("序号"),
                              QStringLiteral("版本MD5"),
                              QStringLiteral("版本号"),
                              QStringLiteral("上线状态"),
                              QStringLiteral("是否强更"),
                              QStringLiteral("更新时间"),
                              QStringLiteral("差分大小"),
                              QStringLiteral("用户数量"),
                              QStringLiteral("版本备注"),
                              QStringLiteral("删除"),
                              QStringLiteral("版本下载"),
                              QString()};
    for (int column = 0; column < titles.size(); ++column)
        setText(header, column, titles.at(column));
    // collapseVersions needs the subchid to recognise this row as part of the channel, and the
    // header kind keeps clicks on it without effect.
    setText(header, mhot_model::SubchidColumn, subchid);
    setText(header, mhot_model::KindColumn, QLatin1String(mhot_model::kHeaderKind));
    showVersionList(body, row + 2, subchid);
}

void ios_mhot::showVersionList(const QByteArray& body, int firstRow, const QString& subchid)
{
    if (body.isEmpty())
        return;
    const QJsonArray list = objectOf(body).value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
    if (list.isEmpty()) {
        msg_box_information(QStringLiteral("查询信息列表为空"), QMessageBox::Ok, 500, 300);
        return;
    }
    // expandVersions has inserted one row for each entry of this same reply, so firstRow + i stays
    // within them.
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        const int row = firstRow + i;
        setText(row, 0, QString());
        // deleteVersion reads this cell back as the version to delete, so its column number is
        // tied to that method.
        setText(row, 1, listText(entry, "gamever"));
        setText(row, 2, listText(entry, "md5"));
        setText(row, 3, IosChannelInfo::versionLabel(listText(entry, "gamevername"), listText(entry, "vercode")));
        setText(row, 4, listText(entry, "publishflag"));
        setText(row, 5, listText(entry, "forceflag"));
        setText(row, 6, listText(entry, "modifydate"));
        setText(row, 7, listText(entry, "size"));
        setText(row, 8, listText(entry, "usercnt"));
        setText(row, 9, listText(entry, "verdesc"));
        setText(row, mhot_model::DeleteVersionColumn, QStringLiteral("删除"));
        setText(row, mhot_model::DownloadVersionColumn, QStringLiteral("下载"));
        setText(row, mhot_model::ExpandColumn, QString());
        setText(row, mhot_model::SubchidColumn, subchid);
        setText(row, mhot_model::KindColumn, QLatin1String(mhot_model::kVersionKind));
        setText(row, mhot_model::HiddenValueColumn, listText(entry, "download"));
    }
}

// ---- Channel and version actions ----

void ios_mhot::reloadFirstPage()
{
    getList(1, QString());
}

void ios_mhot::slot_add_channel()
{
    if (!guardRights({rights::AddChannel}))
        return;
    // The current page is reloaded before the dialog opens; an accepted dialog then moves the list
    // to page 1.
    slot_update();
    add_channel dialog(m_chid);
    if (dialog.exec() == QDialog::Accepted)
        reloadFirstPage();
}

void ios_mhot::deleteChannel(const QString& subchid)
{
    if (!guardRights({rights::DeleteChannel}))
        return;
    // The first request carries "0" in "chkchanneldel". If the service answers 1030 and the user
    // agrees, the same request goes out with "1"; on refusal no second request is sent.
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("delChannel")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("chkchanneldel"), QStringLiteral("0")},
    };
    const QString tag = QStringLiteral("IosDelChannel");
    IosActionReply reply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    if (reply.hasCode(kRecentChannelCode)) {
        if (!msg_box_confirm(QStringLiteral("该渠道为最近3天新增，是否删除？"), 500, 300))
            return;
        request.insert(QStringLiteral("chkchanneldel"), QStringLiteral("1"));
        reply = IosActionReply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    }
    if (reply.isSuccess()) {
        reloadFirstPage();
        return;
    }
    msg_box_error(reply.isMissingFields() ? QStringLiteral("返回参数缺失") : reply.message(), QMessageBox::Ok, 500, 300);
}

void ios_mhot::uploadVersion(int row, const QString& subchid, const QString& cpmeta)
{
    if (!guardRights({rights::UploadVersion}))
        return;
    const QString chname = cellText(row, mhot_model::NameColumn);
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getUpInfo")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("gamever"), cellText(row, mhot_model::HiddenValueColumn)},
        {QStringLiteral("cpmeta"), cpmeta},
    };
    const QString tag = QStringLiteral("Ios_Update");
    const IosActionReply reply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.isMissingFields() ? QStringLiteral("返回字段缺失") : reply.message(), QMessageBox::Ok, 500,
                      300);
        return;
    }
    const QJsonObject data = reply.reply().dataObject();
    // One map carries three things: the directory under "dir", each label with its code, and under
    // "up_ver" the labels as one text. Labels A and B give "全部+A+B".
    QMap<QString, QString> versions;
    versions.insert(QStringLiteral("dir"), listText(data, "patchdir"));
    QString upVer = QStringLiteral("全部");
    for (const QJsonValue& entry : data.value(QLatin1String("verlist")).toArray()) {
        const QJsonObject version = entry.toObject();
        const QString label = IosChannelInfo::versionLabel(listText(version, "gamevername"), listText(version, "vercode"));
        versions.insert(label, listText(version, "vercode"));
        upVer += QLatin1Char('+') + label;
    }
    versions.insert(QStringLiteral("up_ver"), upVer);
    {
        // The inner block destroys the dialog before the list reloads. The result of exec() is not
        // looked at, so the list is reloaded after a cancel too.
        iosupdate dialog(versions, chname, m_chid, subchid);
        dialog.exec();
    }
    slot_jump();
}

void ios_mhot::editChannel(int row, const QString& subchid, const QString& cpmeta)
{
    if (!guardRights({rights::UpdateSettings}))
        return;
    // The row's values are read before the request: the table may be reloaded while it waits.
    const QString chname = cellText(row, mhot_model::NameColumn);
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("advancedOption")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("gamever"), cellText(row, mhot_model::HiddenValueColumn)},
        {QStringLiteral("cpmeta"), cpmeta},
    };
    const QString tag = QStringLiteral("Ios_Edit");
    const IosActionReply reply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.isMissingFields() ? QStringLiteral("返回字段缺失") : reply.message(), QMessageBox::Ok, 500,
                      300);
        return;
    }
    const IosChannelInfo info =
        IosChannelInfo::fromAdvancedOption(reply.reply().dataObject(), chname, subchid, cpmeta);
    {
        ios_edit dialog(info);
        dialog.exec();
    }
    slot_jump();
}

void ios_mhot::setOnline(int row, const QString& subchid)
{
    if (!guardRights({rights::OnlineOffline}))
        return;
    // The cell holds the raw overflag. "0" leads to the offline question and pubflag "1"; another
    // text leads to the online question and pubflag "0".
    const bool takeOffline = cellText(row, mhot_model::OnlineColumn) == QLatin1String("0");
    const bool agreed = takeOffline
        ? msg_box_confirm(QStringLiteral("是否确定下线?"), 500, 300)
        : msg_box_confirm(QStringLiteral("未上线的该版本的小包也能正常下载资源:上线后老版本将会热更"
                                         "到该版本,是否确定上线?"),
                          700, 300);
    if (!agreed)
        return;
    const QMap<QString, QString> request {
        {QStringLiteral("pubflag"), takeOffline ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("action"), QStringLiteral("release")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), subchid},
    };
    const QString tag = QStringLiteral("Ios_UpDown");
    const IosActionReply reply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    if (reply.isSuccess()) {
        reloadFirstPage();
        return;
    }
    msg_box_error(reply.isMissingFields() ? QStringLiteral("返回字段缺失") : reply.message(), QMessageBox::Ok, 500, 300);
}

void ios_mhot::deleteVersion(int row, const QString& subchid)
{
    if (!guardRights({rights::DeleteVersion}))
        return;
    // Read before the questions, while the row number still points at the clicked version.
    const QString gamever = cellText(row, 1);
    if (!msg_box_confirm(QStringLiteral("确定要删除版本吗？"), 500, 300))
        return;
    // "chklast" widens the delete to the whole channel; only the question
    // about the channel's last version may set it.
    QString chklast = QStringLiteral("0");
    // The header row plus one version make 2, so this is the channel's last version. With 3
    // versions the count is 4 and chklast stays "0". Refusing this second question cancels the
    // delete altogether.
    if (m_ver_rows.value(subchid) == 2) {
        if (!msg_box_confirm(QStringLiteral("该版本是最后一个版本,是否删除整个渠道"), 500, 300))
            return;
        chklast = QStringLiteral("1");
    }
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("delVer")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("delver"), gamever},
        {QStringLiteral("chklast"), chklast},
    };
    const QString tag = QStringLiteral("Ios_DelChannel");
    IosActionReply reply(Http::Post(g_urlIosChannel, request, tag, false), tag);
    if (reply.hasCode(kRecentVersionCode)) {
        if (!msg_box_confirm(QStringLiteral("该渠道/版本是最近3天新增,是否删除"), 500, 300))
            return;
        // The confirmation has a field of its own; what is deleted stays as asked.
        request.insert(QStringLiteral("chkrecent"), QStringLiteral("1"));
        // Sends the same chid, subchid, delver and chklast again with "chkrecent" added. This
        // branch reports its own result and returns, so the checks below see only a first reply.
        reply = IosActionReply(Http::Post(g_urlIosChannel, request, tag, false), tag);
        if (reply.isSuccess()) {
            reloadFirstPage();
            return;
        }
        msg_box_information(reply.isMissingFields() ? QStringLiteral("返回字段缺失") : reply.message(), QMessageBox::Ok,
                            500, 300);
        return;
    }
    if (reply.isSuccess()) {
        reloadFirstPage();
        return;
    }
    msg_box_information(reply.isMissingFields() ? QStringLiteral("返回字段缺失") : reply.message(), QMessageBox::Ok, 500,
                        300);
}

void ios_mhot::downloadVersion(int row)
{
    // In a version row this cell holds the entry's "download" text, not a gamever as in channel
    // rows.
    openWebAddress(cellText(row, mhot_model::HiddenValueColumn));
}
