/*
 * Keeps a three-level list in one flat table: a channel row can be followed by a block of its main
 * versions, and a main version by a block of its sub versions. A hidden cell holds the kind of
 * each row, and expanding, collapsing and page turns find their way by it. A click runs from
 * clickCell() to one of the loads, which fetches a page, checks that the table is still the one it
 * started from, and then replaces the rows. m_generation carries that check: whatever rebuilds the
 * whole table raises it before asking the service. The actions at the end post their request and
 * then reload the channel list.
 */
#include "channels/ChListModel.h"

#include "channels/ChListDelegate.h"
#include "channels/ChListReply.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/FormPost.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QTableView>

ChListModel* g_chListModel = nullptr;

namespace {

using namespace chlist;

constexpr int kHeaderHeight = 40;
// Indexed by column number. Entry 0 only fills the place of the hidden column 0; the loops that
// use the array run from 1 to 15.
const int kColumnWidths[] = {0, 105, 130, 300, 105, 105, 80, 105, 150, 100, 100, 85, 85, 105, 90, 80};

QString channelText(const QJsonObject& object, const char* key)
{
    return memberText(object, QLatin1String(key));
}

// "2.0.1(37)"; nothing when the service names no version at all.
QString versionText(const QJsonObject& object)
{
    const QString name = channelText(object, "gamevername");
    const QString code = channelText(object, "vercode");
    if (name.isEmpty() && code.isEmpty())
        return QString();
    return name + QLatin1Char('(') + code + QLatin1Char(')');
}

// Text that is not a number, zero and negative values all become page 1, while " 3 " gives 3.
int pageNumber(const QString& pageText)
{
    bool ok = false;
    const int page = pageText.trimmed().toInt(&ok);
    return ok && page >= 1 ? page : 1;
}

// The page count a pager shows: the reply's, or one worked out from the
// row count when the reply left it out.
QString pagesOrCount(const QString& totalPages, int total, int page)
{
    if (!totalPages.isEmpty())
        return totalPages;
    // Rounds up, so a partly filled last page counts: with a page size of 10, 21 rows would give
    // (21 + 9) / 10 = 3 pages.
    if (total > 0)
        return QString::number((total + PageSize - 1) / PageSize);
    // With neither figure the shown page serves as the count. The result is therefore never empty,
    // and fetchPage() depends on that to tell an answer from a failure.
    return QString::number(page);
}

// What a list request brought: the rows and the page count, or a failure
// that was already shown.
struct ListPage {
    // With ok set, an empty list means that the level has no rows; with ok unset, it means that
    // the request failed.
    bool ok = false;
    QJsonArray list;
    QString totalPages;
};

// The reply's "msg", or `fallback` when it has none.
QString replyMessage(const ServiceReply& reply, const QString& fallback)
{
    if (!reply.isSuccess())
        return reply.message();
    // A "msg" that is missing or not a string converts to an empty text, which selects the
    // fallback.
    const QString message = reply.object().value(QLatin1String("msg")).toString();
    return message.isEmpty() ? fallback : message;
}

} // namespace

namespace chlist {

// The order is label, previous, next, page cell, jump. Both the delegate's drawing and the click
// handling follow these numbers.
PagerColumns pagerColumns(int kind)
{
    switch (kind) {
    case ChannelPager:
        return {1, 10, 11, 14, 15};
    case MainPager:
        return {2, 10, 11, 13, 14};
    case SubPager:
        return {5, 7, 8, 10, 11};
    default:
        // For a row that is no pager the columns are negative; clickCell() tests `jump` for this
        // to ignore such rows.
        return {};
    }
}

} // namespace chlist

ChListModel::ChListModel(QObject* parent)
    : QStandardItemModel(parent)
{
    // One delegate, owned by the model, serves whichever tables show the model.
    delegate = new ChListDelegate(this);
    connect(delegate, &ChListDelegate::sgn_sync, this, &ChListModel::st_sync);
}

ChListModel::~ChListModel()
{
    view = nullptr;
}

void ChListModel::st_download(QModelIndex) {}

void ChListModel::st_sync(QModelIndex) {}

bool ChListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    return QStandardItemModel::setData(index, value, role);
}

QString ChListModel::cellText(int row, int column) const
{
    // Callers rely on this check: blockSize() asks for the row after the last one and gets an
    // empty text back.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QString();
    // Must go to the base class. The override of data() begins by calling rowKind(), which comes
    // back here, so calling it from this place would recurse without end.
    return QStandardItemModel::data(index(row, column), Qt::DisplayRole).toString();
}

int ChListModel::rowKind(int row) const
{
    return cellText(row, KindColumn).toInt();
}

void ChListModel::setCell(int row, int column, const QString& value)
{
    // insertRow() and insertRows() create no items, so the first write to a cell has to make one.
    // Later writes change only the text and keep an icon or a tooltip set on the item.
    QStandardItem* cell = item(row, column);
    if (!cell) {
        setItem(row, column, new QStandardItem(value));
        return;
    }
    cell->setText(value);
}

void ChListModel::setRowHeight(int row, int height)
{
    // Heights and spans belong to the table widget, not to the model. Without a view there is
    // nothing to set, and showIn() works them out again for another table.
    if (view)
        view->setRowHeight(row, height);
}

void ChListModel::setSpan(int row, int column, int columns)
{
    if (view)
        view->setSpan(row, column, 1, columns);
}

QVariant ChListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QStandardItemModel::data(index, role);
    // Fonts and colours are worked out from the row's kind and column on each call instead of
    // being stored in the items, so newly filled rows need no styling of their own.
    const int kind = rowKind(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::FontRole: {
        const bool header = kind == ChannelHeader || kind == MainHeader || kind == SubHeader;
        QFont font(QStringLiteral("微软雅黑"), header ? 11 : 10);
        font.setWeight(header ? QFont::Bold : QFont::Normal);
        return font;
    }
    case Qt::BackgroundRole: {
        const QColor white(255, 255, 255);
        const QColor page(216, 222, 228);
        // The ranges make the levels look nested. A main-version row is tinted from column 2 to
        // 14; a sub-version row has its own colour from 4 to 12 and the main level's tint at its
        // edges, so column 3 there looks like part of the surrounding block.
        const bool middle = c >= 4 && c <= 12;
        const bool edge = c == 2 || c == 3 || c == 13 || c == 14;
        switch (kind) {
        case Channel:
        case ChannelPager:
            return QBrush(white);
        case MainVersion:
        case MainPager:
            return QBrush(c >= 2 && c <= 14 ? page : white);
        case SubVersion:
        case SubPager:
            return QBrush(middle ? QColor(193, 205, 215) : edge ? page : white);
        case ChannelHeader:
            return QBrush(QColor(21, 164, 252));
        case MainHeader:
            return QBrush(c >= 2 && c <= 14 ? QColor(111, 126, 149) : white);
        case SubHeader:
            return QBrush(middle ? QColor(69, 92, 128) : edge ? page : white);
        default:
            return QStandardItemModel::data(index, role);
        }
    }
    case Qt::ForegroundRole:
        // Column 2 of a sub header is left out here so that it reaches the test below, which gives
        // it the colour of its background.
        if (kind == ChannelHeader || kind == MainHeader || (kind == SubHeader && c != 2))
            return QBrush(QColor(255, 255, 255));
        if (c == 6 && cellText(index.row(), 6) == QStringLiteral("未上线"))
            return QBrush(QColor(255, 0, 0));
        // The main version's gamever repeated there only serves the row actions.
        if (c == 2 && (kind == SubVersion || kind == SubHeader || kind == SubPager))
            return QBrush(QColor(216, 222, 228));
        return QStandardItemModel::data(index, role);
    case Qt::ToolTipRole: {
        // Names, packages and remarks are often wider than their columns.
        const QVariant own = QStandardItemModel::data(index, role);
        // A tooltip stored on the item wins, such as the permission warning that fillMainRow()
        // sets. The cell's own text is the substitute only in the visible columns of data rows.
        if (own.isValid() || c >= KindColumn || (kind != Channel && kind != MainVersion && kind != SubVersion))
            return own;
        const QString text = cellText(index.row(), c);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QStandardItemModel::data(index, role);
    }
}

// ---- Building the rows ----

void ChListModel::buildSortedHeader(QTableView* target)
{
    // The first table handed in becomes the model's view and stays it; a different table given
    // later is used for that call only.
    if (target && !view)
        view = target;
    QTableView* shown = target ? target : view.data();
    setColumnCount(ColumnCount);
    QStringList labels;
    for (int i = 0; i < ColumnCount; ++i)
        labels.append(QString());
    setHorizontalHeaderLabels(labels);
    // The loads insert this row beforehand; a call on a model without rows is covered too.
    if (rowCount() < 1)
        insertRow(0);
    const QList<QPair<int, QString>> titles {
        {0, tr("ChildCount")}, {1, tr("ClientChId")}, {2, tr("渠道名称")}, {3, tr("包名")},
        {5, tr("最新版本")},   {7, tr("更新限制")},   {8, tr("删除渠道")}, {9, tr("上传新版本")},
        {10, tr("版本回退")},  {11, tr("更新设置")},  {12, tr("上下线")},  {13, tr("定时上线")},
        {15, tr("展开")},
    };
    for (const auto& title : titles)
        setCell(0, title.first, title.second);
    setCell(0, KindColumn, QString::number(ChannelHeader));

    if (!shown)
        return;
    // Spans are tied to row numbers, so those of an earlier fill would join cells of rows that are
    // now of another kind.
    shown->clearSpans();
    shown->setColumnHidden(ChildCountColumn, true);
    // Column 34 holds nothing either.
    for (int column = 1; column < ColumnCount; ++column)
        shown->setColumnHidden(column, column >= KindColumn);
    // Columns 3 and 13 each cover the column to their right, which is why 4 and 14 have no title.
    // buildSortedRows() joins the same columns in the channel rows.
    shown->setSpan(0, 3, 1, 2);
    shown->setSpan(0, 13, 1, 2);
    delegate->setLevel(lvl);
    shown->setItemDelegate(delegate);
    shown->show();
    for (int column = 1; column <= 15; ++column)
        shown->setColumnWidth(column, kColumnWidths[column]);
    shown->setRowHeight(0, kHeaderHeight);
}

void ChListModel::showIn(QTableView* target)
{
    // Prepares another table for the rows as they stand, without a request and without changing
    // `view`. The model's content is shared, but spans, widths, heights and the delegate have to
    // be set on each widget.
    if (!target)
        return;
    target->clearSpans();
    for (int column = 0; column < ColumnCount; ++column)
        target->setColumnHidden(column, column == ChildCountColumn || column >= KindColumn);
    delegate->setLevel(lvl);
    target->setItemDelegate(delegate);
    for (int column = 1; column <= 15; ++column)
        target->setColumnWidth(column, kColumnWidths[column]);
    for (int row = 0; row < rowCount(); ++row) {
        // These spans must agree with the ones set while the rows are built. Main-version rows use
        // their columns singly and get none.
        switch (rowKind(row)) {
        case ChannelHeader:
        case Channel:
            target->setSpan(row, 3, 1, 2);
            target->setSpan(row, 13, 1, 2);
            break;
        case SubHeader:
        case SubVersion:
            target->setSpan(row, 5, 1, 3);
            break;
        default:
            break;
        }
        const int kind = rowKind(row);
        if (kind == ChannelHeader || kind == MainHeader || kind == SubHeader)
            target->setRowHeight(row, kHeaderHeight);
    }
}

void ChListModel::buildSortedRows(const QJsonArray& list, QString pageText, QString totalPages, QTableView* target)
{
    // Row 0 must already hold the titles, since the rows below are inserted from row 1.
    QTableView* shown = target ? target : view.data();
    const int shownPage = pageNumber(pageText);
    if (list.isEmpty()) {
        insertRow(1);
        // The empty page count makes the pager read "0/0页".
        fillPager(1, ChannelPager, shownPage, QString());
        return;
    }
    const int n = list.size();
    insertRows(1, n);
    for (int i = 0; i < n; ++i) {
        fillChannelRow(1 + i, list.at(i).toObject());
        if (shown) {
            shown->setSpan(1 + i, 3, 1, 2);
            shown->setSpan(1 + i, 13, 1, 2);
        }
    }
    // The pager follows the last channel: three channels take rows 1 to 3 and the pager row 4.
    insertRow(n + 1);
    // The member `total` must come from the same reply as `list`; it is used when no page count
    // was passed.
    fillPager(n + 1, ChannelPager, shownPage, pagesOrCount(totalPages, total, shownPage));
}

void ChListModel::fillChannelRow(int row, const QJsonObject& channel)
{
    // Column 0 holds the number of rows a load has put below this one; "0" stands for a collapsed
    // row.
    setCell(row, 0, QStringLiteral("0"));
    setCell(row, 1, channelText(channel, "cpmeta"));
    setCell(row, 2, channelText(channel, "chname"));
    setCell(row, 3, channelText(channel, "pkgname"));
    setCell(row, 5, versionText(channel));
    setCell(row, 6, channelText(channel, "compresslvl"));
    const QString limit = channelText(channel, "dloadmax");
    // An empty limit and "0" both mean no limit: 12 downloads show as "12/无限制", with a limit of
    // 500 as "12/500". The unchanged value goes to hidden column 22.
    const bool unlimited = limit.isEmpty() || limit == QLatin1String("0");
    setCell(row, 7, channelText(channel, "dloadcnt") + QLatin1Char('/') + (unlimited ? tr("无限制") : limit));
    setCell(row, 15, QStringLiteral(">>"));
    setCell(row, KindColumn, QString::number(Channel));
    setCell(row, 17, channelText(channel, "subchid"));
    setCell(row, 18, channelText(channel, "verzippatch"));
    // releaseVersion() reads this cell back and sends it as "curver".
    setCell(row, 19, channelText(channel, "gamever"));
    setCell(row, 20, channelText(channel, "gameminver"));
    setCell(row, 21, channelText(channel, "shellver"));
    setCell(row, 22, limit);
    setCell(row, 23, channelText(channel, "chntfyflag"));
    setCell(row, 24, channelText(channel, "chntfytitle"));
    setCell(row, 25, channelText(channel, "chntfymsg"));
    setCell(row, 26, channelText(channel, "predload"));
    setCell(row, 27, channelText(channel, "publishtime"));
    setCell(row, 28, channelText(channel, "updarea"));
    setCell(row, 29, channelText(channel, "imeiflag"));
    setCell(row, 30, channelText(channel, "upbanben"));
    // The service has sent these flags both as numbers and as texts.
    setCell(row, 31, flagIsSet(channel.value(QLatin1String("revertflag"))) ? QStringLiteral("已设回退")
                                                                          : QStringLiteral("版本回退"));
    // The delegate compares this text to choose the button colour and to decide whether the
    // release time is drawn, so a changed wording has to be changed there too.
    setCell(row, 32, flagIsSet(channel.value(QLatin1String("overflag"))) ? QStringLiteral("上线")
                                                                        : QStringLiteral("下线"));
}

void ChListModel::fillPager(int row, int kind, int pageShown, const QString& totalPages)
{
    // The page number is stored twice. The user can edit the one in the page cell; the one in
    // PagerPageColumn stays the page really shown, and previous and next count from it.
    const PagerColumns columns = pagerColumns(kind);
    const bool empty = totalPages.isEmpty();
    const QString pageText = QString::number(pageShown);
    // Only a starting value for a block with no rows, a header and a pager; the loads replace it
    // with the real number straight afterwards.
    if (kind == MainPager || kind == SubPager)
        setCell(row, 0, QStringLiteral("2"));
    // Page 2 with a count of "7" reads "2/7页".
    setCell(row, columns.label,
            empty ? QStringLiteral("0/0页") : pageText + QLatin1Char('/') + totalPages + QStringLiteral("页"));
    setCell(row, columns.previous, QStringLiteral("上一页"));
    setCell(row, columns.next, QStringLiteral("下一页"));
    setCell(row, columns.pageCell, pageText);
    setCell(row, columns.jump, QStringLiteral("跳转"));
    setCell(row, KindColumn, QString::number(kind));
    setCell(row, PagerPageColumn, pageText);
    setCell(row, PagerCountColumn, empty ? QStringLiteral("0") : QString::number(totalPages.toInt()));
}

void ChListModel::fillMainHeader(int row)
{
    const QList<QPair<int, QString>> titles {
        {0, QStringLiteral("0")},   {2, tr("序号")},      {3, tr("版本MD5")},   {4, tr("版本号")},
        {5, tr("是否强升")},        {6, tr("上线状态")},  {7, tr("覆盖安装")},  {8, tr("更新时间")},
        {9, tr("差分方式")},        {10, tr("差分大小")}, {11, tr("用户数量")}, {12, tr("版本备注")},
        {13, tr("删除")},           {14, tr("版本下载")}, {15, tr("展开")},
    };
    for (const auto& title : titles)
        setCell(row, title.first, title.second);
    setCell(row, KindColumn, QString::number(MainHeader));
}

void ChListModel::fillMainRow(int row, const QJsonObject& version, const QString& packageName)
{
    setCell(row, 0, QStringLiteral("0"));
    setCell(row, 2, channelText(version, "gamever"));
    setCell(row, 3, channelText(version, "dmd5"));
    setCell(row, 4, versionText(version));
    // Just the exact text "0" selects the negative wording in this and the next two cells; another
    // value, an empty text included, selects the positive one.
    setCell(row, 5, channelText(version, "forceflag") == QLatin1String("0") ? QStringLiteral("非强制升级")
                                                                    : QStringLiteral("强制升级"));
    setCell(row, 6, channelText(version, "publishflag") == QLatin1String("0") ? QStringLiteral("未上线")
                                                                      : QStringLiteral("已上线"));
    setCell(row, 7, channelText(version, "shellflag") == QLatin1String("0") ? QStringLiteral("否") : QStringLiteral("是"));
    const QString modified = channelText(version, "modifydate");
    qDebug() << "modifydate" << modified;
    setCell(row, 8, modified);
    const QString zip = channelText(version, "verzippatch");
    // Every value other than "0" and "1" ends up with the third wording.
    setCell(row, 9, zip == QLatin1String("0")   ? QStringLiteral("完整APK差分")
                    : zip == QLatin1String("1") ? QStringLiteral("逐个文件差分")
                                                : QStringLiteral("新完整APK差分"));
    setCell(row, 10, channelText(version, "patchsize"));
    setCell(row, 11, channelText(version, "vercnt"));
    setCell(row, 12, channelText(version, "verdesc"));
    setCell(row, 15, QStringLiteral(">>"));
    setCell(row, KindColumn, QString::number(MainVersion));
    setCell(row, 17, channelText(version, "subchid"));
    // Copied from the channel row, so that an action on this row needs no search for its owner.
    setCell(row, 18, packageName);
    setCell(row, 19, channelText(version, "durl"));

    const QString permissions = channelText(version, "newperm");
    if (!permissions.isEmpty()) {
        // The item exists because setCell() has written column 6 above; this block cannot move
        // before that. The permissions arrive joined by "|" and are listed one to a line.
        QStandardItem* state = item(row, 6);
        state->setIcon(QIcon(QStringLiteral(":/table_image/error.png")));
        state->setToolTip(QStringLiteral("此版本比上一版本多出以下权限，老版本热更到新版本无法获取到这些权限\n")
                          + QString(permissions).replace(QLatin1Char('|'), QLatin1Char('\n')));
    }
}

void ChListModel::fillSubHeader(int row, const QString& subchid)
{
    Q_UNUSED(subchid)
    setCell(row, 0, QStringLiteral("0"));
    setCell(row, 2, tr("gamever"));
    setCell(row, 5, tr("子版本MD5"));
    setCell(row, 8, tr("versioncode"));
    setCell(row, 9, tr("用户数量"));
    setCell(row, 11, tr("差分包大小"));
    setCell(row, KindColumn, QString::number(SubHeader));
    setCell(row, 17, QStringLiteral("subchid"));
}

void ChListModel::fillSubRow(int row, const QJsonObject& version, const QString& gamever, const QString& subchid)
{
    setCell(row, 0, QStringLiteral("0"));
    // The gamever and the subchid come from the parent row, not from the entry, so each sub row
    // carries the identity of the version it belongs to.
    setCell(row, 2, gamever);
    setCell(row, 5, channelText(version, "sonmd5"));
    setCell(row, 8, channelText(version, "vercode"));
    setCell(row, 9, channelText(version, "usercnt"));
    setCell(row, 11, channelText(version, "dsize"));
    setCell(row, KindColumn, QString::number(SubVersion));
    setCell(row, 17, subchid);
}

// ---- Loads ----

void ChListModel::showNotice(const QString& message)
{
    // A post given up because the console is ending has nothing to tell.
    if (message.isEmpty())
        return;
    if (noticesWithoutWaiting)
        handedOverBoxes().showInTurn(
            new_information_box(nullptr, QStringLiteral("提示"), message, QMessageBox::Ok));
    else
        show_information_box(nullptr, QStringLiteral("提示"), message, QMessageBox::Ok);
}

QJsonArray ChListModel::requestList(QString level, QString pageText, QString* totalPages, QString subchid,
                                    QString mainVersion)
{
    // Posts the request for one page of a level. On failure it shows the reason itself, returns an
    // empty list and leaves *totalPages untouched; on success it always writes a non-empty count
    // there.
    QJsonObject request {
        {QStringLiteral("chid"), chid},
        {QStringLiteral("pagecode"), pageText},
        {QStringLiteral("pagesize"), QString::number(PageSize)},
    };
    // Stays in use only for a level other than "1", "2" and "3", whose request then has no
    // "action".
    QString tag = QStringLiteral("Get_List");
    if (level == QLatin1String("1")) {
        tag = QStringLiteral("channellist");
        request.insert(QStringLiteral("action"), tag);
        // Filters and order are members, so they also apply to page turns and reloads. An unset
        // one is left out of the request, not sent empty.
        if (!nameFilter.isEmpty())
            request.insert(QStringLiteral("chname"), nameFilter);
        if (!chidFilter.isEmpty())
            request.insert(QStringLiteral("clientchid"), chidFilter);
        if (!orderField.isEmpty())
            request.insert(QStringLiteral("order_field"), orderField);
        if (!orderType.isEmpty())
            request.insert(QStringLiteral("order_type"), orderType);
    } else if (level == QLatin1String("2")) {
        tag = QStringLiteral("mainverlist");
        request.insert(QStringLiteral("action"), tag);
        request.insert(QStringLiteral("subchid"), subchid);
    } else if (level == QLatin1String("3")) {
        tag = QStringLiteral("subverlist");
        request.insert(QStringLiteral("action"), tag);
        request.insert(QStringLiteral("subchid"), subchid);
        request.insert(QStringLiteral("mainver"), mainVersion);
    }

    const ChListReply reply = ChListReply::read(FormPost::post(g_urlMvota, request, chid, tag, ListLimitMs), tag);
    if (!reply.ok()) {
        showNotice(reply.message());
        return QJsonArray();
    }
    // Set by a request of any level; buildSortedRows() falls back on it right after a channel
    // load.
    total = reply.total();
    if (totalPages)
        *totalPages = pagesOrCount(reply.totalPages(), reply.total(), pageNumber(pageText));
    return reply.list();
}

namespace {

// One page of a level; a page beyond the last (its last row deleted
// meanwhile) gives way to the last page.
template <typename Request>
ListPage fetchPage(int& page, Request request)
{
    ListPage result;
    result.list = request(page, &result.totalPages);
    // An empty count is the sign of failure, because requestList() writes one only after a good
    // reply.
    result.ok = !result.totalPages.isEmpty();
    const int pages = result.totalPages.toInt();
    // Asked for page 5 of a list that now has 4, the service sends no rows; `page` becomes 4 and
    // is requested once more. It is a reference, so the caller's pager shows 4 as well. There is
    // no third attempt.
    if (result.ok && result.list.isEmpty() && pages >= 1 && page > pages) {
        page = pages;
        // Without this the count from the first reply would make a failed second request look
        // successful.
        result.totalPages.clear();
        result.list = request(page, &result.totalPages);
        result.ok = !result.totalPages.isEmpty();
    }
    return result;
}

} // namespace

void ChListModel::loadChannels(QString pageText, QTableView* target, QString accountChid, int level, QJsonArray)
{
    // Set before the request, because requestList() reads `chid` for it.
    chid = accountChid;
    lvl = level;
    if (target && !view)
        view = target;
    int wanted = pageNumber(pageText);
    // Raised before the request goes out, so a load of any level that is still waiting finds a
    // different number and drops its result.
    const quint64 generation = ++m_generation;
    const ListPage fetched = fetchPage(wanted, [this](int p, QString* pages) {
        return requestList(QStringLiteral("1"), QString::number(p), pages);
    });
    // A newer load (a search, a sort) rebuilt the table while this one waited.
    if (generation != m_generation)
        return;
    // A reload that failed has said why; the rows and the pager shown stay,
    // or the account would look as if it had no channels. Only a table never
    // filled gets its title row and an empty pager.
    if (!fetched.ok && rowCount() > 0)
        return;
    // Stored only now, so a load that was overtaken or failed leaves `page` matching the rows on
    // screen.
    page = wanted;
    // clear() also drops the columns, so their number has to be set again before cells are
    // written.
    clear();
    setColumnCount(ColumnCount);
    insertRow(0);
    buildSortedHeader(target);
    buildSortedRows(fetched.list, QString::number(page), fetched.ok ? fetched.totalPages : QString(), target);
}

void ChListModel::loadMainVersions(QString pageText, QModelIndex channel)
{
    if (!channel.isValid() || rowKind(channel.row()) != Channel)
        return;
    // Rows may be inserted or removed while the request runs. The persistent index moves along
    // with its row and becomes invalid when the row is gone; a plain row number would then point
    // at another channel.
    const QPersistentModelIndex anchor(index(channel.row(), 0));
    const QString subchid = cellText(channel.row(), SubchidColumn);
    // Read but not raised: opening one block does not invalidate the load of another, only a
    // rebuild of the whole table does.
    const quint64 generation = m_generation;
    int wanted = pageNumber(pageText);
    const ListPage fetched = fetchPage(wanted, [this, &subchid](int p, QString* pages) {
        return requestList(QStringLiteral("2"), QString::number(p), pages, subchid);
    });
    if (generation != m_generation || !anchor.isValid())
        return;
    const int r = anchor.row();
    // Checks that the row still is the same channel before anything below it is changed.
    if (rowKind(r) != Channel || cellText(r, SubchidColumn) != subchid)
        return;

    // A page turn arrives with the old page still open. It is removed first, together with the sub
    // versions opened inside it, so that the new page replaces it.
    const int open = blockSize(r);
    if (open > 0)
        removeRows(r + 1, open);
    const QString packageName = cellText(r, 3);
    insertRow(r + 1);
    fillMainHeader(r + 1);
    setRowHeight(r + 1, kHeaderHeight);
    const int n = fetched.list.size();
    // Room for n versions and the pager. With the channel in row 4 and three versions, the header
    // is row 5, the versions are 6 to 8 and the pager is 9.
    insertRows(r + 2, n + 1);
    for (int i = 0; i < n; ++i)
        fillMainRow(r + 2 + i, fetched.list.at(i).toObject(), packageName);
    const int pager = r + 2 + n;
    fillPager(pager, MainPager, wanted, n == 0 ? QString() : fetched.totalPages);
    setCell(pager, 0, QString::number(n + 2));
    setCell(pager, SubchidColumn, subchid);
    // The n versions, the header and the pager: three versions give 5, the number of rows just
    // inserted.
    setCell(r, 0, QString::number(n + 2));
    // Shown last, when the table is complete. A failed request also arrives here with no rows, but
    // requestList() has already given its reason.
    if (n == 0 && fetched.ok)
        showNotice(QStringLiteral("当前项目无母包数据"));
}

void ChListModel::loadSubVersions(QString pageText, QModelIndex mainVersion)
{
    if (!mainVersion.isValid() || rowKind(mainVersion.row()) != MainVersion)
        return;
    // The same steps as in loadMainVersions(), one level down; the comments there on the anchor
    // and the generation hold here too.
    const QPersistentModelIndex anchor(index(mainVersion.row(), 0));
    const QString subchid = cellText(mainVersion.row(), SubchidColumn);
    const QString gamever = cellText(mainVersion.row(), 2);
    const quint64 generation = m_generation;
    int wanted = pageNumber(pageText);
    const ListPage fetched = fetchPage(wanted, [this, &subchid, &gamever](int p, QString* pages) {
        return requestList(QStringLiteral("3"), QString::number(p), pages, subchid, gamever);
    });
    if (generation != m_generation || !anchor.isValid())
        return;
    const int m = anchor.row();
    // A main version is recognised by subchid and gamever together, since the versions of one
    // channel share the subchid.
    if (rowKind(m) != MainVersion || cellText(m, SubchidColumn) != subchid || cellText(m, 2) != gamever)
        return;

    const int open = blockSize(m);
    if (open > 0)
        removeRows(m + 1, open);
    insertRow(m + 1);
    fillSubHeader(m + 1, subchid);
    setRowHeight(m + 1, kHeaderHeight);
    // Sub rows join columns 5 to 7, as showIn() does for them.
    setSpan(m + 1, 5, 3);
    const int n = fetched.list.size();
    insertRows(m + 2, n + 1);
    for (int i = 0; i < n; ++i) {
        fillSubRow(m + 2 + i, fetched.list.at(i).toObject(), gamever, subchid);
        setSpan(m + 2 + i, 5, 3);
    }
    const int pager = m + 2 + n;
    fillPager(pager, SubPager, wanted, n == 0 ? QString() : fetched.totalPages);
    setCell(pager, 0, QString::number(n + 2));
    setCell(pager, 2, gamever);
    setCell(pager, SubchidColumn, subchid);
    // The channel's own number in column 0 is not raised for these rows. blockSize() counts by row
    // kind, so collapsing the channel still removes them.
    setCell(m, 0, QString::number(n + 2));
    if (n == 0 && fetched.ok)
        showNotice(QStringLiteral("当前项目无子包数据"));
}

// ---- Expand, collapse, page turns ----

int ChListModel::blockSize(int row) const
{
    const int kind = rowKind(row);
    QList<int> ends;
    int header = 0;
    if (kind == Channel) {
        header = MainHeader;
        // The sub-level kinds are not among the ends, so sub versions opened inside the block are
        // counted with it.
        ends = {Channel, ChannelPager};
    } else if (kind == MainVersion) {
        header = SubHeader;
        // MainPager closes the block of the last main version on the page, which has no other
        // version after it.
        ends = {Channel, ChannelPager, MainVersion, MainPager};
    } else {
        return 0;
    }
    // An open block starts with the header of the next level directly below; anything else there
    // means that the row is collapsed.
    if (rowKind(row + 1) != header)
        return 0;
    int r = row + 1;
    while (r < rowCount() && !ends.contains(rowKind(r)))
        ++r;
    // `r` is the first row after the block. A channel in row 1 followed by a header, one version,
    // a pager and the next channel in row 5 gives 5 - 1 - 1 = 3.
    return r - row - 1;
}

void ChListModel::collapse(int row)
{
    const int size = blockSize(row);
    if (size > 0)
        removeRows(row + 1, size);
    // Written even if no row was removed, so the cell reads "0" after every call.
    setCell(row, 0, QStringLiteral("0"));
}

int ChListModel::ownerRow(int row, int ownerKind) const
{
    for (int r = row - 1; r >= 0; --r) {
        const int kind = rowKind(r);
        if (kind == ownerKind)
            return r;
        // The search upwards ends at a channel row, so a sub pager cannot be given a main version
        // of the channel above.
        if (kind == Channel || kind == ChannelHeader)
            return -1;
    }
    return -1;
}

int ChListModel::pagerInt(int row, int column) const
{
    bool ok = false;
    const int value = cellText(row, column).trimmed().toInt(&ok);
    // -1 stands for text that is not a whole number; clickCell() tells it apart from a number that
    // is merely too small.
    return ok ? value : -1;
}

void ChListModel::turnPage(int pagerRow, int target)
{
    const QString pageText = QString::number(target);
    // The load replaces the pager row along with its block, so `pagerRow` must not be used once it
    // has returned.
    switch (rowKind(pagerRow)) {
    case ChannelPager:
        loadChannels(pageText, view, chid, lvl);
        break;
    case MainPager: {
        const int owner = ownerRow(pagerRow, Channel);
        if (owner >= 0)
            loadMainVersions(pageText, index(owner, 0));
        break;
    }
    case SubPager: {
        const int owner = ownerRow(pagerRow, MainVersion);
        if (owner >= 0)
            loadSubVersions(pageText, index(owner, 0));
        break;
    }
    default:
        break;
    }
}

void ChListModel::clickCell(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int r = index.row();
    const int c = index.column();
    const int kind = rowKind(r);

    if ((kind == Channel || kind == MainVersion) && c == 15) {
        // Column 15 toggles the block, and opening it starts at page 1. The parameter `index`
        // hides the model's method of that name, hence the this-> in the calls below.
        if (blockSize(r) > 0)
            collapse(r);
        else if (kind == Channel)
            loadMainVersions(QStringLiteral("1"), this->index(r, 0));
        else
            loadSubVersions(QStringLiteral("1"), this->index(r, 0));
        return;
    }

    const PagerColumns columns = pagerColumns(kind);
    if (columns.jump < 0)
        return;
    // Every level's page stays within 1 ... its page count.
    const int shown = qMax(1, pagerInt(r, PagerPageColumn));
    const int pages = qMax(0, pagerInt(r, PagerCountColumn));
    if (c == columns.previous) {
        if (shown <= 1) {
            showNotice(QStringLiteral("已经到第一页啦！"));
            return;
        }
        // If more than the shown page has vanished, one step back can still be too far: page 6
        // with a count of 4 goes to min(5, 4) = 4. A count of 0 is treated as 1.
        turnPage(r, qMin(shown - 1, qMax(pages, 1)));
    } else if (c == columns.next) {
        // An empty pager has the count 0 and therefore also reports the last page.
        if (shown >= pages) {
            showNotice(QStringLiteral("已经是最后一页啦！"));
            return;
        }
        turnPage(r, shown + 1);
    } else if (c == columns.jump) {
        int target = pagerInt(r, columns.pageCell);
        // An unreadable page cell keeps the page shown; 0 and other numbers below 1 lead to page
        // 1.
        if (target < 1)
            target = target == -1 ? shown : 1;
        // With 7 pages, 99 becomes 7. A count of 0 sets no upper bound.
        if (pages >= 1 && target > pages)
            target = pages;
        turnPage(r, target);
    }
}

// ---- Actions ----

void ChListModel::reload(QTableView* target)
{
    // Same page, account, filters and order as before. If the page has disappeared through a
    // deletion, fetchPage() moves to the last one.
    loadChannels(QString::number(page), target ? target : view.data(), chid, lvl);
}

void ChListModel::deleteChannel(QString subchid)
{
    // Deletes in up to two posts. The first, with "checked" at "0", lets the service either delete
    // at once or answer "380" to have the user asked; only after a yes does the second go out with
    // "1".
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("delchannel")},
        {QStringLiteral("chid"), chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("checked"), QStringLiteral("0")},
    };
    const QString tag = QStringLiteral("DelChannel");
    const ServiceReply first(Http::Post(g_urlMvota, request, tag, false), tag);
    if (first.isTransportFailure()) {
        msg_box_error(first.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (first.isSuccess()) {
        // Deleted at once (a channel without versions): say so and show it gone.
        msg_box_information(replyMessage(first, QStringLiteral("删除成功")), QMessageBox::Ok, 500, 300);
        reload(view);
        return;
    }
    if (first.code() != QLatin1String("380")) {
        msg_box_error(first.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!msg_box_confirm(QStringLiteral("删除后不可恢复,确认删除该渠道?"), 500, 300))
        return;
    // insert() overwrites the earlier value, so the second post differs from the first in this
    // field alone.
    request.insert(QStringLiteral("checked"), QStringLiteral("1"));
    const ServiceReply second(Http::Post(g_urlMvota, request, tag, false), tag);
    if (second.isTransportFailure()) {
        msg_box_error(second.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (second.isSuccess())
        msg_box_information(replyMessage(second, QStringLiteral("删除成功")), QMessageBox::Ok, 500, 300);
    else
        msg_box_error(second.message(), QMessageBox::Ok, 500, 300);
    // Runs after a refusal as well, so that the rows show what the service now holds.
    reload(view);
}

void ChListModel::deleteVersion(QString subchid, QString delver)
{
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("delversion")},
        {QStringLiteral("chid"), chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("delver"), delver},
        // Whether this is the channel's last version is the service's to say ("180").
        {QStringLiteral("chklast"), QStringLiteral("0")},
    };
    const QString tag = QStringLiteral("DelVersion");
    const ServiceReply first(Http::Post(g_urlMvota, request, tag, false), tag);
    if (first.isTransportFailure()) {
        msg_box_error(first.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // Two codes ask for confirmation here, where deleteChannel() knows one. Any other answer is
    // final.
    const bool asks = first.code() == QLatin1String("180") || first.code() == QLatin1String("380");
    if (!asks) {
        if (first.isSuccess()) {
            msg_box_information(replyMessage(first, QStringLiteral("删除成功")), QMessageBox::Ok, 500, 300);
            // Bridges the time until the reload, whose reply sets `total` anew.
            --total;
        } else {
            msg_box_error(first.message(), QMessageBox::Ok, 500, 300);
        }
        reload(view);
        return;
    }
    if (!msg_box_confirm(QStringLiteral("删除后不可恢复,确认删除该渠道?"), 500, 300)) {
        // Declining refreshes the list too, unlike in deleteChannel(), which just returns.
        reload(view);
        return;
    }
    request.insert(QStringLiteral("chklast"), QStringLiteral("1"));
    const ServiceReply second(Http::Post(g_urlMvota, request, tag, false), tag);
    if (second.isTransportFailure()) {
        msg_box_error(second.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (second.isSuccess()) {
        msg_box_information(replyMessage(second, QStringLiteral("删除成功")), QMessageBox::Ok, 500, 300);
        --total;
    } else {
        msg_box_error(second.message(), QMessageBox::Ok, 500, 300);
    }
    reload(view);
}

bool ChListModel::releaseVersion(QString subchid, QString release, QModelIndex index, QTableView* target)
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("release")},
        {QStringLiteral("chid"), chid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("curver"), cellText(index.row(), 19)},
        {QStringLiteral("release"), release},
    };
    const QString tag = QStringLiteral("Release");
    const ServiceReply reply(Http::Post(g_urlMvota, request, tag, false), tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    // The list after a release is unfiltered; the sort order and the page are kept.
    nameFilter.clear();
    chidFilter.clear();
    // The reload can rebuild the table, so the caller must not use its `index` after this.
    reload(target);
    return true;
}

bool ChListModel::sortList(QString direction, QString sortKey, QTableView* target)
{
    // The request is built here and not in requestList(), because the new order may be stored only
    // once the service has accepted it. The name and id filters are not sent.
    const QJsonObject request {
        {QStringLiteral("action"), QStringLiteral("channellist")},
        {QStringLiteral("chid"), chid},
        {QStringLiteral("order_field"), sortKey},
        {QStringLiteral("order_type"), direction},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QString::number(PageSize)},
    };
    qDebug() << "sort_by_type_and_field" << QJsonDocument(request).toJson(QJsonDocument::Compact)
             << "sort_by_type_and_field_end";
    qDebug() << "pagecode" << page << "pagecode_end";
    // As in loadChannels(), raised before the request so that waiting loads give up.
    const quint64 generation = ++m_generation;
    const QString tag = QStringLiteral("channellist");
    const ChListReply reply = ChListReply::read(FormPost::post(g_urlMvota, request, chid, tag, ListLimitMs), tag);
    if (!reply.ok()) {
        // The order stays as it was: the rows shown are still in it. A sort
        // given up because the console is ending has nothing to tell.
        if (reply.failure() != ChListReply::Failure::Cancelled)
            msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    // From here on requestList() sends this order with page turns and reloads. The filters are
    // cleared to match the unfiltered reply.
    orderField = sortKey;
    orderType = direction;
    nameFilter.clear();
    chidFilter.clear();
    total = reply.total();
    // Something newer has rebuilt the table. Its rows stay, and the result is still true because
    // the order has been stored for the next load.
    if (generation != m_generation)
        return true;
    clear();
    setColumnCount(ColumnCount);
    insertRow(0);
    buildSortedHeader(target);
    buildSortedRows(reply.list(), QString::number(page), pagesOrCount(reply.totalPages(), reply.total(), page), target);
    return true;
}
