#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>

class ChListDelegate;
class QTableView;

// Row kinds (column 16 of every row) and the columns the page and the
// delegate read. A row is expanded exactly when its child count (column 0)
// is not "0".
namespace chlist {

constexpr int ColumnCount = 35;
constexpr int ChildCountColumn = 0;
constexpr int KindColumn = 16;
constexpr int SubchidColumn = 17;
// Hidden cells of the pager rows: the page shown and the page count.
constexpr int PagerPageColumn = 32;
constexpr int PagerCountColumn = 33;
constexpr int PageSize = 25;
// The list requests give up after this long: the user waits for them.
constexpr int ListLimitMs = 15000;

enum RowKind {
    Channel = 1,
    MainVersion = 2,
    SubVersion = 3,
    ChannelHeader = 4,
    MainHeader = 5,
    SubHeader = 6,
    ChannelPager = 7,
    MainPager = 8,
    SubPager = 9,
};

// Where the controls of a pager row lie: its label, "上一页", "下一页", the
// page-number cell and "跳转".
struct PagerColumns {
    int label = -1;
    int previous = -1;
    int next = -1;
    int pageCell = -1;
    int jump = -1;
};
// The columns of a pager kind (7, 8, 9); all -1 for any other kind.
PagerColumns pagerColumns(int kind);

} // namespace chlist

// The one channel table of the process: the account's channels of the
// current page, below an expanded channel its main versions (母包) and below
// an expanded main version its sub versions (子包), each level with a header
// row and a pager row. It fetches every level from mvota.php, inserts and
// removes levels on expand, collapse and page turns, and runs the delete and
// release requests followed by a reload. GUI thread only.
//
// The requests wait in local event loops. A load whose answer arrives after
// the table was rebuilt (a search during an expansion) drops its answer, so
// one channel's versions never land below another channel.
class ChListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit ChListModel(QObject* parent = nullptr);
    ~ChListModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Rebuilds the table for channel page `pageText` of account `chid`; a
    // load that fails keeps the rows and the page shown. The first view given
    // is kept for every later expansion and reload. The array is not used.
    void loadChannels(QString pageText, QTableView* view, QString chid, int lvl, QJsonArray unused = {});
    // Insert the main-version block below channel row `channel`, and the
    // sub-version block below main-version row `mainVersion`, at page `pageText`;
    // an open block of that row is replaced.
    void loadMainVersions(QString pageText, QModelIndex channel);
    void loadSubVersions(QString pageText, QModelIndex mainVersion);
    // Expand and collapse (column 15 of channel and main-version rows) and the
    // pager controls of the three levels; any other cell does nothing.
    void clickCell(QModelIndex index);

    // One list request of level "1" (channels), "2" (main versions of
    // `subchid`) or "3" (sub versions of main version `mainVersion`); the rows
    // of data.list, or an empty array after showing why it failed.
    // *totalPages is set only on success.
    QJsonArray requestList(QString level, QString pageText, QString* totalPages, QString subchid = QString(),
                           QString mainVersion = QString());

    // Asks the service to delete a channel, a main version, or to bring a
    // channel's version online ("1") or offline ("0"); each confirms what the
    // service asks to have confirmed and reloads the current page. A release
    // the service took drops the search (true then).
    void deleteChannel(QString subchid);
    void deleteVersion(QString subchid, QString delver);
    bool releaseVersion(QString subchid, QString release, QModelIndex index, QTableView* view);

    // The current channel page in the order of `sortKey` ("cpmeta", "chname",
    // "packageName", "vercode") and `orderType` ("up", "down"). Only a sort
    // the service answered is stored for later requests; true then.
    bool sortList(QString orderType, QString sortKey, QTableView* view);
    // The two halves of a channel load, shared with the sort.
    void buildSortedHeader(QTableView* view);
    void buildSortedRows(const QJsonArray& list, QString pageText, QString totalPages, QTableView* view);

    // Gives a further view of this model (a page built while another page's
    // view shows it) the hidden columns, widths, spans, row heights and the
    // delegate of the rows the model holds now.
    void showIn(QTableView* target);

    // Text of a cell, empty outside the table.
    QString cellText(int row, int column) const;
    int rowKind(int row) const;

    ChListDelegate* delegate = nullptr;
    int lvl = 0;
    int total = 0;
    QString chid;
    QPointer<QTableView> view;
    int page = 1;
    QString nameFilter;
    QString chidFilter;
    QString orderField;
    QString orderType;
    // While set, a failed load is told in a box that runs no event loop of
    // its own: for a load that the event loop started (the reload put off
    // while a row action waited), which may run inside another page's wait.
    bool noticesWithoutWaiting = false;

public slots:
    // Nothing is connected to act on them.
    void st_download(QModelIndex index);
    void st_sync(QModelIndex index);

private:
    void showNotice(const QString& message);
    void setCell(int row, int column, const QString& text);
    void fillChannelRow(int row, const QJsonObject& channel);
    void fillPager(int row, int kind, int page, const QString& totalPages);
    void fillMainHeader(int row);
    void fillMainRow(int row, const QJsonObject& version, const QString& packageName);
    void fillSubHeader(int row, const QString& subchid);
    void fillSubRow(int row, const QJsonObject& version, const QString& gamever, const QString& subchid);
    void setRowHeight(int row, int height);
    void setSpan(int row, int column, int columns);

    // The rows below `row` that its expansion put there, sub blocks included.
    int blockSize(int row) const;
    void collapse(int row);
    // The channel row above a main-version row or pager, the main-version
    // row above a sub-version row or pager; -1 when there is none.
    int ownerRow(int row, int ownerKind) const;
    void turnPage(int pagerRow, int page);
    // Decodes the page cell of a pager row; -1 when it holds no number.
    int pagerInt(int row, int column) const;

    // A confirmed action ends with the current channel page reloaded.
    void reload(QTableView* target);

    // Counts channel loads, so that an expansion or a load that waited for
    // its answer while the table was rebuilt drops what it got.
    quint64 m_generation = 0;
};

// The model of the channel list page, made by the first ChListWin::init.
extern ChListModel* g_chListModel;
