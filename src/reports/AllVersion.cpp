/*
 * Fills one table with two levels of paged statistics: channels and, under an opened channel, a
 * block of its versions. Hidden column 0 gives a row's kind, and hidden column 1 of a channel row
 * counts the rows shown beneath it, so 0 means closed. A click is dispatched by row kind and
 * column to loadChannels(), loadVersions() or collapseChannel(); the two loads fetch through
 * request() and write their rows with putRow(). The click handler holds m_busy while these three
 * hold m_posting, so a click can start a load without being refused by its own guard.
 */
#include "reports/AllVersion.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "reports/AllVersionDelegate.h"
#include "reports/AllVersionModel.h"
#include "reports/PageBusy.h"
#include "reports/ReportReply.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItem>
#include <QTableView>

namespace {

constexpr int kColumns = 10;
// The page a pager's rows are of, kept beside the page number that the user edits.
constexpr int kShownPageRole = Qt::UserRole + 1;
// Column 8 is the page number in a channel pager but the jump cell in a version pager, so a column
// means something only together with the row kind. AllVersionDelegate tests the same columns as
// literals, so both places have to change together.
constexpr int kChannelPageColumn = 8;
constexpr int kVersionPageColumn = 7;
constexpr int kChannelPageSize = 20;
constexpr int kVersionPageSize = 10;
// The console's version 2.1.5, and the Android platform.
constexpr int kConsoleVersion = 215;
constexpr int kPlatformAndroid = 1;

QString pageLabel(int page, int pageCount)
{
    return QStringLiteral("%1/%2页").arg(page).arg(pageCount);
}

// Full-width rows let the callers assign cells by fixed index and make putRow() create an item in
// every column, even where the text is empty.
QStringList emptyRow()
{
    QStringList cells;
    for (int i = 0; i < kColumns; ++i)
        cells << QString();
    return cells;
}

} // namespace

AllVersion::AllVersion(QWidget* parent)
    : QWidget(parent)
{
    QPalette background = palette();
    background.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_model = new AllVersionModel(this);
    m_delegate = new AllVersionDelegate(this);
    m_table->setAlternatingRowColors(true);
    m_table->setItemDelegate(m_delegate);
    // The captions are ordinary rows of the model, so the view's own headers are not needed.
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setModel(m_model);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_table, &QTableView::clicked, this, &AllVersion::on_table_clicked);

    // Created without a parent; adding it to the grid below makes it a child of the page.
    auto* location = new QWidget;
    location->setLayout(addLocationHeader(QStringLiteral("您的位置：统计数据 » <font color='#16A5FD'>所有版本</font>")));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addWidget(location, 0, 0);
    grid->addWidget(m_table, 1, 0);
}

AllVersion::~AllVersion() = default;

// Waits for the reply and reduces it to a Page. Unreadable, incomplete and refused replies leave
// `failed` false with an empty list and 0 pages, so the caller still rebuilds its rows, with just
// a header and a pager. Only a request that was not sent or a network failure sets `failed`, which
// keeps the old rows. After the post it works on locals alone, so the caller can test pageAlive()
// once it returns.
AllVersion::Page AllVersion::request(const QJsonObject& fields, int level)
{
    Page page;
    const ReportReply reply = ReportReply::post(g_urlStatistics, fields, mainChid, QStringLiteral("All_Data"));
    switch (reply.outcome()) {
    case ReportReply::Outcome::Success:
        page.list = reply.list();
        page.pageCount = level == 1 ? reply.pagesOfTotal(kChannelPageSize) : reply.pagebarTotalPage();
        break;
    case ReportReply::Outcome::Unreadable:
        qCritical().noquote() << QStringLiteral("返回json内容错误") << reply.parseError();
        break;
    case ReportReply::Outcome::Incomplete:
        qCritical().noquote() << QStringLiteral("返回json内容丢失");
        break;
    case ReportReply::Outcome::NotSent:
    case ReportReply::Outcome::NetworkFailure:
        page.failed = true;
        break;
    case ReportReply::Outcome::Refused:
        break;
    }
    if (!reply.notice().isEmpty())
        show_information_box(nullptr, QStringLiteral("提示"), reply.notice(), QMessageBox::Ok);
    return page;
}

bool AllVersion::loadChannels(int page)
{
    // One request at a time: m_posting is shared with loadVersions() and collapseChannel(), so
    // rows cannot shift under a load that is still waiting.
    PageBusy busy(this, m_posting);
    if (!busy.acquired())
        return false;
    const Page reply = request(QJsonObject {
                                   {QStringLiteral("action"), QStringLiteral("all_data")},
                                   {QStringLiteral("chid"), mainChid},
                                   {QStringLiteral("ver"), kConsoleVersion},
                                   {QStringLiteral("plat"), kPlatformAndroid},
                                   {QStringLiteral("listlevel"), 2},
                                   {QStringLiteral("func"), 0},
                                   {QStringLiteral("pagecode"), page},
                                   {QStringLiteral("pagesize"), kChannelPageSize},
                               },
                               1);
    // The page may have gone away during the wait, so no member may be touched before this test.
    if (!busy.pageAlive())
        return false;
    // Nothing came back whole: the rows shown stay, and so does their page.
    if (reply.failed) {
        // The channel pager is the last row. Before the first load the table is empty and this
        // passes -1, which showShownPage() ignores.
        showShownPage(m_model->rowCount() - 1);
        return true;
    }
    // A reply without a usable list sets this to 0, after which a jump falls back to page 1
    // whatever number was typed.
    m_channelPageCount = reply.pageCount;

    QList<QStringList> rows;
    QStringList header = emptyRow();
    header[0] = QString::number(AllVersionModel::ChannelHeader);
    header[1] = QStringLiteral("子数目");
    header[4] = QStringLiteral("ClientChId");
    header[7] = QStringLiteral("昨日访问数/用户总数");
    header[9] = QStringLiteral("展开");
    rows << header;
    for (const QJsonValue& value : reply.list) {
        const QJsonObject channel = value.toObject();
        QStringList row = emptyRow();
        row[0] = QString::number(AllVersionModel::Channel);
        // No rows are shown beneath a fresh channel row; loadVersions() and collapseChannel() keep
        // this count true.
        row[1] = QStringLiteral("0");
        row[4] = ReportReply::text(channel, QStringLiteral("cpmeta"));
        row[7] = ReportReply::text(channel, QStringLiteral("lusercnt")) + QLatin1Char('/')
            + ReportReply::text(channel, QStringLiteral("usercnt"));
        row[9] = QStringLiteral(">>");
        rows << row;
    }
    QStringList pager = emptyRow();
    pager[0] = QString::number(AllVersionModel::ChannelPager);
    pager[2] = pageLabel(page, m_channelPageCount);
    pager[kChannelPageColumn] = QString::number(page);
    pager[9] = QStringLiteral("跳转");
    rows << pager;

    // Clearing also drops the columns and with them the view's widths and hidden state, which is
    // why setColumnLayout() runs after every rebuild.
    m_model->clear();
    m_model->setColumnCount(kColumns);
    m_model->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        putRow(i, rows.at(i));
    // This must follow putRow(), which creates new items without the role. The role keeps the
    // loaded page while the user overwrites the visible number.
    m_model->item(rows.size() - 1, kChannelPageColumn)->setData(page, kShownPageRole);
    setColumnLayout();
    return true;
}

// Replaces the block under `row` only after a reply has come, so a failed transfer leaves the old
// versions in place. An empty version list still inserts a header and a pager, which makes the
// channel count as open.
bool AllVersion::loadVersions(int page, int row, const QString& cpmeta)
{
    PageBusy busy(this, m_posting);
    if (!busy.acquired())
        return false;
    const Page reply = request(QJsonObject {
                                   {QStringLiteral("action"), QStringLiteral("all_data")},
                                   {QStringLiteral("chid"), mainChid},
                                   {QStringLiteral("ver"), kConsoleVersion},
                                   {QStringLiteral("plat"), kPlatformAndroid},
                                   {QStringLiteral("listlevel"), 2},
                                   {QStringLiteral("func"), 1},
                                   {QStringLiteral("pagecode"), page},
                                   {QStringLiteral("pagesize"), kVersionPageSize},
                                   {QStringLiteral("cpmeta"), cpmeta},
                               },
                               2);
    if (!busy.pageAlive())
        return false;
    // The table cannot change during the wait (the page is busy), but a
    // caller may name a row that is not this channel's.
    const bool channelRow = row >= 0 && row < m_model->rowCount() && m_model->rowKind(row) == AllVersionModel::Channel
        && cell(row, 4) == cpmeta;
    // Nothing came back whole: the versions shown stay, and so does their page.
    if (reply.failed) {
        // The block's pager is its last row: a channel in row 3 with 5 rows beneath it has its
        // pager in row 8.
        if (channelRow && cell(row, 1).toInt() > 0)
            showShownPage(row + cell(row, 1).toInt());
        return true;
    }
    // The reply is dropped with the table untouched, because its versions would land under the
    // wrong row.
    if (!channelRow)
        return false;
    if (cell(row, 1).toInt() > 0) {
        const int shown = cell(row, 1).toInt();
        // The count is capped at the rows that exist below the channel, so that removeRows() is
        // not given a range past the end.
        m_model->removeRows(row + 1, qMin(shown, m_model->rowCount() - row - 1));
    }

    QList<QStringList> rows;
    QStringList header = emptyRow();
    header[0] = QString::number(AllVersionModel::VersionHeader);
    header[3] = QStringLiteral("MD5");
    header[4] = QStringLiteral("ClientChId");
    header[5] = QStringLiteral("versioncode");
    header[6] = QStringLiteral("包名");
    header[7] = QStringLiteral("首次时间");
    header[8] = QStringLiteral("用户数");
    rows << header;
    for (const QJsonValue& value : reply.list) {
        const QJsonObject version = value.toObject();
        QStringList line = emptyRow();
        line[0] = QString::number(AllVersionModel::Version);
        line[3] = ReportReply::text(version, QStringLiteral("apkmd5"));
        line[4] = ReportReply::text(version, QStringLiteral("cpmeta"));
        line[5] = ReportReply::text(version, QStringLiteral("vercode"));
        line[6] = ReportReply::text(version, QStringLiteral("pkgname"));
        line[7] = ReportReply::text(version, QStringLiteral("firstdate")) + QLatin1Char(' ')
            + ReportReply::text(version, QStringLiteral("firsttime"));
        line[8] = ReportReply::text(version, QStringLiteral("usercnt"));
        rows << line;
    }
    QStringList pager = emptyRow();
    pager[0] = QString::number(AllVersionModel::VersionPager);
    pager[1] = QString::number(row);
    pager[3] = pageLabel(page, reply.pageCount);
    pager[kVersionPageColumn] = QString::number(page);
    pager[8] = QStringLiteral("跳转");
    rows << pager;

    m_model->insertRows(row + 1, rows.size());
    // The count includes the header and the pager: 10 versions make 12 rows. The failure path, the
    // next replacement and collapseChannel() all rely on it to find the end of the block.
    m_model->setItem(row, 1, new QStandardItem(QString::number(rows.size())));
    for (int i = 0; i < rows.size(); ++i)
        putRow(row + 1 + i, rows.at(i));
    m_model->item(row + rows.size(), kVersionPageColumn)->setData(page, kShownPageRole);
    // The insertion moved the channels below, so the row numbers held by their pagers are out of
    // date.
    renumberVersionPagers();
    return true;
}

bool AllVersion::collapseChannel(int row)
{
    PageBusy busy(this, m_posting);
    if (!busy.acquired())
        return false;
    if (row < 0 || row >= m_model->rowCount() || m_model->rowKind(row) != AllVersionModel::Channel)
        return false;
    // Bounded to what lies below the channel; an empty or non-numeric count reads as 0 and removes
    // nothing.
    const int shown = qBound(0, cell(row, 1).toInt(), m_model->rowCount() - row - 1);
    if (shown > 0)
        m_model->removeRows(row + 1, shown);
    // The lambda copies the current texts before putRow() replaces the items, and changes only the
    // count in column 1 to mark the channel as closed.
    putRow(row, [this, row] {
        QStringList cells;
        for (int column = 0; column < kColumns; ++column)
            cells << cell(row, column);
        cells[1] = QStringLiteral("0");
        return cells;
    }());
    renumberVersionPagers();
    return true;
}

// Walks upwards from `row`, so a channel row returns itself. A row past the end starts at the last
// row, and a negative one gives -1.
int AllVersion::channelRowOf(int row) const
{
    for (int r = qMin(row, m_model->rowCount() - 1); r >= 0; --r) {
        if (m_model->rowKind(r) == AllVersionModel::Channel)
            return r;
    }
    return -1;
}

void AllVersion::on_table_clicked(const QModelIndex& index)
{
    // m_posting is tested too, since a load can also be started by a caller outside this handler.
    if (m_busy || m_posting || !index.isValid())
        return;
    PageBusy busy(this, m_busy);
    const int row = index.row();
    const int column = index.column();
    switch (m_model->rowKind(row)) {
    case AllVersionModel::Channel:
        if (column != 9)
            return;
        // The count in column 1 decides the direction: 0 opens the channel at its first page,
        // anything else closes it.
        if (cell(row, 1).toInt() == 0)
            loadVersions(1, row, cell(row, 4));
        else
            collapseChannel(row);
        return;
    case AllVersionModel::ChannelPager: {
        if (column != 9)
            return;
        const int page = cell(row, 8).toInt();
        // A page outside the known range becomes 1: with 3 pages, a typed 7 loads page 1.
        loadChannels(page > 0 && page <= m_channelPageCount ? page : 1);
        return;
    }
    case AllVersionModel::VersionPager: {
        if (column != 8)
            return;
        const int page = cell(row, 7).toInt();
        // The pager belongs to the channel right above its block, wherever
        // that channel stands now that others opened or closed above it.
        const int channel = channelRowOf(row);
        if (channel < 0)
            return;
        // The versions shown are replaced only once the asked page has come.
        loadVersions(page, channel, cell(channel, 4));
        return;
    }
    default:
        return;
    }
}

// A missing item reads as empty text, so toInt() on the result gives 0 instead of dereferencing
// null.
QString AllVersion::cell(int row, int column) const
{
    const QStandardItem* item = m_model->item(row, column);
    return item ? item->text() : QString();
}

// The model owns the new items and deletes those they replace, so data stored under other roles is
// lost and pointers to the old items become invalid.
void AllVersion::putRow(int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        m_model->setItem(row, column, new QStandardItem(cells.at(column)));
}

// With channels in rows 1 and 2 and the second one open, opening the first with 12 rows moves the
// second to row 14, and its pager's column 1 changes from "2" to "14".
void AllVersion::renumberVersionPagers()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->rowKind(row) != AllVersionModel::VersionPager)
            continue;
        const QString channel = QString::number(channelRowOf(row));
        if (cell(row, 1) != channel)
            m_model->setItem(row, 1, new QStandardItem(channel));
    }
}

// Copies the page kept under kShownPageRole back into the visible text. Editing changes only the
// text, so the role still holds the page that was loaded.
void AllVersion::showShownPage(int pagerRow)
{
    if (pagerRow < 0 || pagerRow >= m_model->rowCount())
        return;
    const int kind = m_model->rowKind(pagerRow);
    if (kind != AllVersionModel::ChannelPager && kind != AllVersionModel::VersionPager)
        return;
    QStandardItem* number =
        m_model->item(pagerRow, kind == AllVersionModel::ChannelPager ? kChannelPageColumn : kVersionPageColumn);
    if (number && number->data(kShownPageRole).isValid())
        number->setText(QString::number(number->data(kShownPageRole).toInt()));
}

void AllVersion::setColumnLayout()
{
    m_table->setColumnHidden(0, true);
    m_table->setColumnHidden(1, true);
    // The first entry belongs to column 2, as columns 0 and 1 are hidden; there must be one entry
    // for each column from 2 to 9.
    const int widths[] = {60, 270, 150, 120, 200, 200, 150, 100};
    for (int column = 2; column < kColumns; ++column)
        m_table->setColumnWidth(column, widths[column - 2]);
    m_table->setRowHeight(0, 40);
}
