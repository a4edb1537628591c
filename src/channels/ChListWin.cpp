/*
 * Builds the channel list page and turns clicks on its table, toolbar and searches into requests,
 * dialogs and reloads. init comes first: it makes the widgets and attaches the view to the one
 * model that the pages share, which also holds the filters and the current page. A table click is
 * dispatched by the kind of its row and its column, and the actions read what they need from the
 * row's cells. Posts and dialogs run nested event loops, so a busy flag turns away further row
 * actions and a guarded pointer tells whether the page outlived the wait.
 */
#include "channels/ChListWin.h"

#include "batch/BatchEdit.h"
#include "batch/BatchUpdate.h"
#include "channels/AddChannelForm.h"
#include "channels/ChListModel.h"
#include "channels/DirectorySettings.h"
#include "channels/combin_channel.h"
#include "channels/VersionDownload.h"
#include "foundation/ActionRights.h"
#include "foundation/LoginValues.h"
#include "foundation/Permission.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/QHttpDownloader.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/SingleEditor.h"
#include "versions/UpdateVer.h"


#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolTip>

// Direction of the next sort, shared by the columns and by the pages. It flips only after a sort
// that succeeded: a first click on column 1 sorts "up", and a click on column 2 after it sorts
// "down".
bool g_headerSortUp = true;

namespace {

using namespace chlist;

// 0 leaves the downloader's own silence limit in force.
int g_downloadIdleLimitMs = 0;

// The finished box says its OK opens the download's folder: a box ended
// without it (the console ending meanwhile) opens nothing on the desktop.
void revealOnOk(int answer, const QString& path)
{
    if (answer == QMessageBox::Ok)
        revealInFileManager(path);
}

// The sort key of a sortable column of the channel table; empty for others.
QString sortKey(int column)
{
    // An empty key is also how the callers recognise a column that doesn't sort, column 4 for
    // example.
    switch (column) {
    case 1:
        return QStringLiteral("cpmeta");
    case 2:
        return QStringLiteral("chname");
    case 3:
        return QStringLiteral("packageName");
    case 5:
        return QStringLiteral("vercode");
    default:
        return QString();
    }
}

// Makes a button owned by the page but not yet in a layout. init decides which buttons join the
// toolbar and hides the rest, which would otherwise float at the page's origin.
QPushButton* toolbarButton(QWidget* page, const QString& text, const QString& icon, const QString& objectName,
                           bool styleSheetFont)
{
    auto* button = new QPushButton(QIcon(icon), text, page);
    button->setObjectName(objectName);
    if (styleSheetFont)
        button->setStyleSheet(QStringLiteral("font: 12pt '微软雅黑';"));
    else
        button->setFont(QFont(QStringLiteral("微软雅黑"), 12));
    // 120 wide, unless the text and its icon need more ("设置指定目录" does).
    button->ensurePolished();
    // 30 pixels are added for the space around icon and text. A text 100 wide with a 16 pixel icon
    // needs 146 and gets it, while one 60 wide needs 106 and gets 120. ensurePolished has to run
    // first, or the metrics could miss a font set by the style sheet.
    const int needed = button->fontMetrics().horizontalAdvance(text) + button->iconSize().width() + 30;
    button->setFixedSize(qMax(120, needed), 40);
    return button;
}

// The first text answers an account whose role is 0, the second goes to the check of a single
// right.
const QString kNoRight = QStringLiteral("您的账号无权限执行此操作!");
const QString kMissingRight = QStringLiteral("您的账号没有权限进行此项操作!");

} // namespace

// Holds the page's busy flag for one reload or row action and clears it on
// every way out; the page may be gone by then (the main window closed while
// a dialog of the action was open).
class ChListBusy
{
public:
    // The flag is plain, not a count: an inner guard would clear it while the outer action still
    // runs. The handlers therefore test busy before they make one, and code already under a guard
    // calls reloadPage directly.
    explicit ChListBusy(ChListWin* page)
        : m_page(page)
    {
        m_page->busy = true;
    }
    ~ChListBusy()
    {
        if (!m_page)
            return;
        m_page->busy = false;
        // A reload turned away meanwhile runs once this one has unwound.
        if (m_page->m_reloadPending)
            QTimer::singleShot(0, m_page.data(), &ChListWin::runPendingReload);
    }
    ChListBusy(const ChListBusy&) = delete;
    ChListBusy& operator=(const ChListBusy&) = delete;

private:
    QPointer<ChListWin> m_page;
};

// Sets up the background only; the widgets come with init. The palette's window colour is painted
// for a child widget only with autoFillBackground on.
ChListWin::ChListWin(QWidget* parent)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    setPalette(palette);
    setAutoFillBackground(true);
}

// Null until a page's init has made the model.
ChListModel* ChListWin::model() const
{
    return g_chListModel;
}

// Applies to downloads started with no limit of their own; zero or a negative value switches it
// off again.
void ChListWin::setDownloadIdleLimitForTesting(int ms)
{
    g_downloadIdleLimitMs = ms > 0 ? ms : 0;
}

// Call once per page, before anything that uses the view. The arguments are kept for later reloads
// and dialogs. No channels are requested here: a new page shows what the shared model holds until
// somebody asks for a reload.
void ChListWin::init(QString mainChidText, int level, QString login, QString extraText)
{
    mainChid = mainChidText;
    lvl = level;
    loginName = login;
    extra = extraText;

    view = new QTableView(this);
    view->setObjectName(QStringLiteral("tableView"));
    // Without mouse tracking the entered signal would come only while a button is held, and the
    // tooltips would not show on hovering.
    view->setMouseTracking(true);
    // The model gets no parent, so it outlives the page that made it and the next page finds its
    // rows, filters and sort order.
    if (!g_chListModel)
        g_chListModel = new ChListModel;
    // The model has to be set before showIn, which shapes this view's columns and rows after the
    // model's.
    view->setModel(g_chListModel);
    // Rows another page loaded keep their shape here until the next reload.
    if (g_chListModel->rowCount() > 0)
        g_chListModel->showIn(view);
    connect(view, &QTableView::clicked, this, &ChListWin::on_tableviewclicked);
    connect(view, &QTableView::entered, this, &ChListWin::on_get_gloabel_pos);

    QHBoxLayout* location = addLocationHeader(QStringLiteral("您的位置：版本管理 » <font color='#16A5FD'>渠道列表</font>"));

    QPushButton* add = toolbarButton(this, QStringLiteral("新增渠道"), QStringLiteral(":/ui_image/add.png"),
                                     QStringLiteral("addChannelButton"), true);
    QPushButton* edit = toolbarButton(this, QStringLiteral("批量编辑"), QStringLiteral(":/ui_image/edit.png"),
                                      QStringLiteral("editButton"), true);
    QPushButton* directories = toolbarButton(this, QStringLiteral("设置指定目录"), QStringLiteral(":/ui_image/edit.png"),
                                             QStringLiteral("updateButton"), false);
    QPushButton* batch = toolbarButton(this, QStringLiteral("批量更新"), QStringLiteral(":/ui_image/edit.png"),
                                       QStringLiteral("batchButton"), false);
    QPushButton* combine = toolbarButton(this, QStringLiteral("合并渠道"), QStringLiteral(":/ui_image/edit.png"),
                                         QStringLiteral("combinButton"), false);
    QPushButton* reload = toolbarButton(this, QStringLiteral("刷新"), QStringLiteral(":/ui_image/update_info.png"),
                                        QStringLiteral("refreshButton"), true);
    connect(add, &QPushButton::clicked, this, &ChListWin::on_addChannelButton_clicked);
    connect(edit, &QPushButton::clicked, this, &ChListWin::on_editButton_clicked);
    connect(directories, &QPushButton::clicked, this, &ChListWin::on_updateButton_clicked);
    connect(batch, &QPushButton::clicked, this, &ChListWin::on_batchButton_clicked);
    connect(combine, &QPushButton::clicked, this, &ChListWin::on_combinButton_clicked);
    connect(reload, &QPushButton::clicked, this, &ChListWin::on_refreshButton_clicked);

    nameLabel = new QLabel(QStringLiteral("渠道名称:"), this);
    nameLabel->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    nameLabel->setFixedHeight(30);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setFixedSize(120, 25);
    nameEdit->setFont(QFont(QStringLiteral("微软雅黑")));
    auto* nameSearch = new QPushButton(QStringLiteral("查询"), this);
    nameSearch->setObjectName(QStringLiteral("nameSearchButton"));
    nameSearch->setFixedSize(60, 22);
    chidLabel = new QLabel(QStringLiteral("ClientChid:"), this);
    chidLabel->setFont(QFont(QStringLiteral("微软雅黑")));
    chidLabel->setFixedHeight(30);
    chidEdit = new QLineEdit(this);
    chidEdit->setObjectName(QStringLiteral("chidEdit"));
    chidEdit->setFixedSize(120, 25);
    chidEdit->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    auto* chidSearch = new QPushButton(QStringLiteral("查询"), this);
    chidSearch->setObjectName(QStringLiteral("chidSearchButton"));
    chidSearch->setFixedSize(60, 22);
    connect(nameSearch, &QPushButton::clicked, this, &ChListWin::on_button_channel);
    connect(chidSearch, &QPushButton::clicked, this, &ChListWin::on_button_chid);
    connect(nameEdit, &QLineEdit::returnPressed, this, &ChListWin::on_button_channel);
    connect(chidEdit, &QLineEdit::returnPressed, this, &ChListWin::on_button_chid);

    // The two searches sit in one widget so that placeSearches can move them as a whole between
    // the toolbar and the line below.
    m_searches = new QWidget(this);
    m_searches->setObjectName(QStringLiteral("searches"));
    // As high as the toolbar buttons: the style sheet makes the "查询" buttons
    // taller than their fixed 22 pixels.
    m_searches->setMinimumHeight(40);
    auto* searches = new QHBoxLayout(m_searches);
    searches->setContentsMargins(0, 0, 0, 0);
    searches->setSpacing(0);
    auto* nameTrio = new QHBoxLayout;
    nameTrio->setSpacing(5);
    nameTrio->addWidget(nameLabel);
    nameTrio->addWidget(nameEdit);
    nameTrio->addWidget(nameSearch);
    auto* chidTrio = new QHBoxLayout;
    chidTrio->setSpacing(5);
    chidTrio->addWidget(chidLabel);
    chidTrio->addWidget(chidEdit);
    chidTrio->addWidget(chidSearch);
    searches->addLayout(nameTrio);
    searches->addItem(new QSpacerItem(20, 30, QSizePolicy::Fixed, QSizePolicy::Minimum));
    searches->addLayout(chidTrio);

    // The optional buttons exist either way; the login values decide whether
    // the toolbar shows them.
    m_toolbar = new QHBoxLayout;
    // Holds just the buttons that are shown, in their order on screen; placeSearches adds up their
    // widths, so a hidden button must not get in.
    m_toolbarButtons = {add, edit};
    const bool dirs = loginValue(QStringLiteral("is_dirs")) == QLatin1String("1");
    const bool merge = loginValue(QStringLiteral("is_merge")) == QLatin1String("1");
    if (dirs) {
        m_toolbarButtons << directories << batch;
    } else {
        directories->hide();
        batch->hide();
    }
    if (merge)
        m_toolbarButtons << combine;
    else
        combine->hide();
    // Refresh is added last to stay at the right end whichever optional buttons precede it.
    m_toolbarButtons << reload;
    for (QWidget* button : qAsConst(m_toolbarButtons))
        m_toolbar->addWidget(button);
    m_toolbar->addItem(new QSpacerItem(550, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The searches start in the toolbar and the stretch after them stays its last item;
    // placeSearches relies on that when it puts them back.
    m_toolbar->addWidget(m_searches);
    m_toolbar->addStretch();
    m_searchLine = new QHBoxLayout;
    auto* head = new QVBoxLayout;
    head->setSpacing(10);
    head->addLayout(m_toolbar);
    head->addLayout(m_searchLine);

    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    // Only the page-number cells of the pagers have an editor.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                          | QAbstractItemView::EditKeyPressed);
    QHeaderView* header = view->horizontalHeader();
    header->setSortIndicatorShown(true);
    // Section -1 means that no column is marked as sorted. The order comes from the service, so
    // the view's own sorting stays off and the indicator is moved by slotHeaderClicked alone.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setFixedHeight(15);
    header->setSectionsClickable(true);
    // Sections become clickable just above; without that the header would not report clicks.
    connect(header, &QHeaderView::sectionClicked, this, &ChListWin::slotHeaderClicked);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(location, 0, 0);
    grid->addLayout(head, 1, 0);
    grid->addWidget(view, 2, 0);
}

// The place of the searches depends on the page's width, so it is decided anew on every resize.
void ChListWin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSearches();
}

// Keeps the searches in the toolbar while it has room for them and moves them to the line below
// when it hasn't.
void ChListWin::placeSearches()
{
    // A resize can arrive before init has built the searches and the layout.
    if (!m_searches)
        return;
    // Counts one gap per button and one more for the searches; the toolbar sets no spacing and
    // takes the 10 of the layout around it. Three buttons of 120 and searches 460 wide need 460 +
    // 40 + 360 = 860, which with the margins of 10 means a page at least 880 wide.
    int needed = m_searches->sizeHint().width() + qMax(0, m_toolbar->spacing()) * (m_toolbarButtons.size() + 1);
    // The buttons have a fixed size, so their minimum width is their real width.
    for (QWidget* button : qAsConst(m_toolbarButtons))
        needed += button->minimumWidth();
    const QMargins margins = layout()->contentsMargins();
    const bool wide = width() - margins.left() - margins.right() >= needed;
    const bool inToolbar = m_toolbar->indexOf(m_searches) >= 0;
    // Already in the right place: most resizes end here without touching a layout.
    if (wide == inToolbar)
        return;
    if (wide) {
        m_searchLine->removeWidget(m_searches);
        // Inserts before the closing stretch, so the searches return to the spot init gave them.
        m_toolbar->insertWidget(m_toolbar->count() - 1, m_searches);
    } else {
        m_toolbar->removeWidget(m_searches);
        m_searchLine->addWidget(m_searches);
        // The stretch keeps the searches at the left of their line instead of spreading them over
        // its width.
        m_searchLine->addStretch();
    }
    // A stretch left behind in the line below would keep its spacing.
    if (wide) {
        // takeAt hands the item over to the caller, so it has to be deleted here.
        while (QLayoutItem* item = m_searchLine->takeAt(0))
            delete item;
    }
}

// The common way to show a channel page again, with the filters and the sort order the model holds
// at that moment. It doesn't touch the busy flag: row actions call it under their guard, the
// searches without one. The load waits for its answer, so a caller that goes on using the page
// afterwards must check that it still exists.
void ChListWin::reloadPage(int page)
{
    // This reload shows whatever a turned-away one was to show.
    m_reloadPending = false;
    g_chListModel->loadChannels(QString::number(page), view, mainChid, lvl, QJsonArray());
}

// Starts again at page 1 and keeps the filters. A call before init or during another action is
// dropped, not put off as reloadAfterDialog does.
void ChListWin::refresh()
{
    if (busy || !view)
        return;
    ChListBusy guard(this);
    reloadPage(1);
}

// Drops both filters and loads the page number shown now; the stored sort order stays.
void ChListWin::on_refreshButton_clicked()
{
    clearSearchFields();
    if (busy)
        return;
    ChListBusy guard(this);
    g_chListModel->nameFilter.clear();
    g_chListModel->chidFilter.clear();
    reloadPage(g_chListModel->page);
}

// Searches by name. The two searches exclude each other, so the other field and its filter are
// emptied. An empty name is refused with the model's filters unchanged; getting the full list back
// is the refresh button's job.
void ChListWin::on_button_channel()
{
    chidEdit->clear();
    if (nameEdit->text().isEmpty()) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("渠道名称不能为空"), QMessageBox::Ok);
        return;
    }
    g_chListModel->nameFilter = nameEdit->text();
    g_chListModel->chidFilter.clear();
    // A new filter gives a different list, so the old page number means nothing in it.
    reloadPage(1);
}

// The counterpart of on_button_channel for the ClientChid, with the same rules.
void ChListWin::on_button_chid()
{
    nameEdit->clear();
    if (chidEdit->text().isEmpty()) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("Clientchid不能为空"), QMessageBox::Ok);
        return;
    }
    g_chListModel->chidFilter = chidEdit->text();
    g_chListModel->nameFilter.clear();
    reloadPage(1);
}

// Shows the text of two cells as a tooltip at the mouse: column 5 of a channel row and column 3 of
// a main-version row, the value downloadVersion compares as MD5. The same columns in headers,
// pagers and sub versions show none.
void ChListWin::on_get_gloabel_pos(QModelIndex index)
{
    if (!index.isValid())
        return;
    const int kind = g_chListModel->rowKind(index.row());
    if ((kind == Channel && index.column() == 5) || (kind == MainVersion && index.column() == 3))
        QToolTip::showText(QCursor::pos(), index.data(Qt::DisplayRole).toString(), view);
}

// Sorts by a column, reached from the header and from the table's title row alike. The indicator
// moves to the clicked column while the request waits, then settles on the order the rows really
// have. m_sortColumn and m_sortOrder record the last sort that succeeded; a negative column means
// none.
void ChListWin::slotHeaderClicked(int index)
{
    qDebug() << "slotHeaderClicked" << index;
    QHeaderView* header = view->horizontalHeader();
    header->setSortIndicatorShown(true);
    const QString key = sortKey(index);
    if (key.isEmpty()) {
        // Show the order the rows are in, not the column clicked.
        header->setSortIndicator(m_sortColumn, Qt::SortOrder(m_sortOrder));
        header->setSortIndicatorShown(m_sortColumn >= 0);
        return;
    }
    const QString direction = g_headerSortUp ? QStringLiteral("up") : QStringLiteral("down");
    const Qt::SortOrder order = g_headerSortUp ? Qt::AscendingOrder : Qt::DescendingOrder;
    header->setSortIndicator(index, order);
    qDebug() << "查询条件 " << direction << key;
    // sortList waits for the service in an event loop, and the page can be closed meanwhile. The
    // header belongs to the page's view, so the check below covers it too.
    QPointer<ChListWin> self(this);
    const bool sorted = g_chListModel->sortList(direction, key, view);
    if (!self)
        return;
    header->setSortIndicatorShown(true);
    if (sorted) {
        g_headerSortUp = !g_headerSortUp;
        m_sortColumn = index;
        m_sortOrder = order;
        // The sorted page is unfiltered.
        clearSearchFields();
    }
    // A sort that failed leaves the rows, and so the indicator, as they were.
    header->setSortIndicator(m_sortColumn, Qt::SortOrder(m_sortOrder));
    header->setSortIndicatorShown(m_sortColumn >= 0);
}

// Role 0 may do nothing, role 2 needs the given right, and other roles pass. `refusal` picks the
// box for role 0 only; for role 2 the masked right and the message go to checkPermission. Call it
// before reading cells or asking questions, so that a refused account gets a single box.
bool ChListWin::allowed(int bit, Refusal refusal)
{
    if (g_userRole == 0) {
        if (refusal == Refusal::MessageBox)
            msg_box_information(kNoRight, QMessageBox::Ok, 500, 300);
        else
            show_information_box(nullptr, QStringLiteral("提示"), kNoRight, QMessageBox::Ok);
        return false;
    }
    if (g_userRole == 2)
        return checkPermission(g_userRights & bit, kMissingRight);
    return true;
}

// ---- Row actions ----

void ChListWin::on_tableviewclicked(QModelIndex index)
{
    // Actions wait in nested event loops, which deliver further clicks; those are ignored until
    // the running action has ended.
    if (busy || !index.isValid())
        return;
    ChListBusy guard(this);
    QPointer<ChListWin> self(this);
    // Row and kind are taken before clickCell changes the table. After a page turn another kind of
    // row may lie at this number, and the kind read earlier keeps the click on the pager from
    // starting that row's action.
    const int row = index.row();
    const int column = index.column();
    const int kind = g_chListModel->rowKind(row);

    // The title row names the columns; those that sort, sort when clicked.
    if (kind == ChannelHeader) {
        if (!sortKey(column).isEmpty())
            slotHeaderClicked(column);
        return;
    }
    // Expanding, collapsing and paging belong to the model; the
    // main-version pager's "跳转" lies in column 14.
    if (column == 7 || column == 8 || column == 10 || column == 11 || column == 15
        || (kind == MainPager && column == 14)) {
        g_chListModel->clickCell(index);
        if (!self)
            return;
        // Column 0 holds the child count that marks a row as expanded; it is bookkeeping, so it is
        // hidden again after the model has changed the table.
        view->setColumnHidden(ChildCountColumn, true);
    }

    if (kind == Channel) {
        // Columns 8, 10 and 11 have passed through clickCell above, which acts on expand and pager
        // cells only, so a channel's action runs just once, here.
        switch (column) {
        case 8:
            deleteChannel(row);
            break;
        case 9:
            uploadVersion(row);
            break;
        case 10:
            revert(row);
            break;
        case 11:
            editSettings(row);
            break;
        case 12:
            onlineOffline(index);
            break;
        default:
            break;
        }
    } else if (kind == MainVersion) {
        if (column == 13)
            deleteVersion(row);
        else if (column == 14)
            downloadVersion(index);
    }
}

void ChListWin::deleteChannel(int row)
{
    if (!allowed(rights::DeleteChannel, Refusal::MessageBox))
        return;
    // The model asks whatever the service wants confirmed and reloads the page itself, so nothing
    // follows here.
    g_chListModel->deleteChannel(g_chListModel->cellText(row, SubchidColumn));
}

// Fetches the pick lists for the upload dialog, runs the dialog and reloads the page whatever its
// outcome, since the result of exec isn't looked at.
void ChListWin::uploadVersion(int row)
{
    if (!allowed(rights::UploadVersion, Refusal::MessageBox))
        return;
    ChListModel* model = g_chListModel;
    // The cells are copied before the post: the table can be rebuilt while it waits, and `row`
    // could then name another channel.
    const QString subchid = model->cellText(row, SubchidColumn);
    const QString clientChId = model->cellText(row, 1);
    const QString channelName = model->cellText(row, 2);
    const QString packageName = model->cellText(row, 3);
    const QString diffFlag = model->cellText(row, 18);
    const QString compression = model->cellText(row, 6);
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("nomadic")},
        {QStringLiteral("chid"), mainChid},
        {QStringLiteral("subchid"), subchid},
        {QStringLiteral("type"), QStringLiteral("1")},
        {QStringLiteral("gamever"), model->cellText(row, 19)},
    };
    const QString tag = QStringLiteral("NomaDic");
    QPointer<ChListWin> self(this);
    const ServiceReply reply(Http::Post(g_urlMvota, request, tag, false), tag);
    if (!self)
        return;
    // No connection ends the action, whereas a refusal by the service below only leaves the pick
    // lists empty.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    QJsonArray channels;
    QJsonArray versions;
    QString channelChoice;
    QString versionChoice;
    if (reply.isSuccess()) {
        const QJsonObject data = reply.dataObject();
        channels = data.value(QLatin1String("cpdata")).toArray();
        versions = data.value(QLatin1String("svdata")).toArray();
        channelChoice = data.value(QLatin1String("cpstr")).toString();
        versionChoice = data.value(QLatin1String("svstr")).toString();
    } else {
        // Without the pick lists the version can still be uploaded.
        msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
        if (!self)
            return;
    }
    // Column 1 has to match exactly, upper case included.
    const bool isPatchV3 = clientChId == QLatin1String("PATCH_V3");
    {
        // The dialog has a block of its own, so it is destroyed before the page is checked and
        // reloaded.
        UpdateVer dialog(0, {channels, versions}, {channelChoice, versionChoice}, isPatchV3, nullptr);
        dialog.setAccountInfo(loginName, extra, QString());
        // toInt gives 0 for an empty or non-numeric cell, so a missing flag counts as 0.
        dialog.setChannelInfo(clientChId, channelName, packageName, mainChid.toInt(), lvl, diffFlag.toInt(), subchid,
                              compression.toInt());
        dialog.exec();
    }
    if (!self)
        return;
    reloadPage(g_chListModel->page);
}

void ChListWin::revert(int row)
{
    // Reverting changes which version devices get, as going online does.
    if (!allowed(rights::OnlineOffline, Refusal::InformationBox))
        return;
    ChListModel* model = g_chListModel;
    // The cell holds the caption of the action on offer. "版本回退" means that no revert is set and
    // asks for one with "1"; any other text, such as "已设回退", takes the revert back with "0".
    const bool setRevert = model->cellText(row, 31) == QStringLiteral("版本回退");
    const bool agreed = setRevert ? msg_box_confirm(QStringLiteral("确认回退至上一个已上线的版本?"), 500, 300)
                                  : msg_box_confirm(QStringLiteral("取消回退?"), 410, 250);
    if (!agreed)
        return;
    // Sent with "checked" 0 first, so that the service can answer with a question instead of
    // acting. Channel and version are fixed here, and the second post names the same ones even if
    // the table has changed by then.
    QMap<QString, QString> request {
        {QStringLiteral("revert"), setRevert ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("action"), QStringLiteral("revert")},
        {QStringLiteral("chid"), mainChid},
        {QStringLiteral("subchid"), model->cellText(row, SubchidColumn)},
        {QStringLiteral("curver"), model->cellText(row, 19)},
        {QStringLiteral("checked"), QStringLiteral("0")},
    };
    const QString tag = QStringLiteral("Revert");
    QPointer<ChListWin> self(this);
    const ServiceReply reply(Http::Post(g_urlMvota, request, tag, false), tag);
    if (!self)
        return;
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (reply.isSuccess()) {
        reloadPage(model->page);
        return;
    }
    // Code 100 is final and gets the larger box. Of the remaining codes only 480 leads on to a
    // confirmation.
    if (reply.code() == QLatin1String("100")) {
        msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (reply.code() != QLatin1String("480")) {
        show_information_box(nullptr, QStringLiteral("提示"), reply.message(), QMessageBox::Ok);
        return;
    }
    // The service asks to have it confirmed; anything but OK sends nothing.
    if (!show_confirm_box(nullptr, QStringLiteral("提示"), reply.message()))
        return;
    if (!self)
        return;
    // insert replaces the value under an existing key, so the request goes out again unchanged but
    // for "checked".
    request.insert(QStringLiteral("checked"), QStringLiteral("1"));
    const ServiceReply confirmed(Http::Post(g_urlMvota, request, tag, false), tag);
    if (!self)
        return;
    if (confirmed.isTransportFailure()) {
        msg_box_error(confirmed.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // A second 480 isn't asked again; like other refusals it ends in the box below.
    if (confirmed.isSuccess()) {
        reloadPage(model->page);
        return;
    }
    show_information_box(nullptr, QStringLiteral("提示"), confirmed.message(), QMessageBox::Ok);
}

// Opens the settings of the channel's current version and reloads the page afterwards, also when
// the editor was left without a change.
void ChListWin::editSettings(int row)
{
    if (!allowed(rights::UpdateSettings, Refusal::InformationBox))
        return;
    ChListModel* model = g_chListModel;
    // The cell of the online/offline button offers the other state: "下线"
    // while the version is online.
    const bool online = model->cellText(row, 32) == QStringLiteral("下线");
    QPointer<ChListWin> self(this);
    {
        SingleEditor editor(online ? 1 : 0, nullptr);
        editor.setAccountInfo(loginName, extra, mainChid);
        editor.channelName = model->cellText(row, 2);
        // Reduces the cell to a switch: "3" gives 1, while "0" or an empty cell gives 0.
        editor.upgradeLimit = model->cellText(row, 22).toInt() >= 1 ? 1 : 0;
        editor.mainChid = mainChid.toInt();
        editor.subChid = model->cellText(row, SubchidColumn).toInt();
        editor.curver = model->cellText(row, 19);
        // The fields set above say which channel and version are meant, so they have to be filled
        // before load.
        editor.load();
        editor.exec();
    }
    if (!self)
        return;
    reloadPage(model->page);
}

// Brings the channel's version online or takes it offline, whichever the button's caption offers.
// The steps are the block by a set revert, the right, the user's consent and then the model's
// request.
void ChListWin::onlineOffline(const QModelIndex& index)
{
    ChListModel* model = g_chListModel;
    const int row = index.row();
    const QString state = model->cellText(row, 32);
    const bool goOnline = state == QStringLiteral("上线");
    // A set revert blocks only going online; taking the version offline stays possible.
    if (goOnline && model->cellText(row, 31) == QStringLiteral("已设回退")) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("该渠道已经设置版本回退,请勿上线"),
                             QMessageBox::Ok);
        return;
    }
    // Taking a version offline changes what devices get as much as bringing
    // one online: both need the right.
    if (!allowed(rights::OnlineOffline, Refusal::InformationBox))
        return;
    QString question;
    // Accounts without sub packages get a plain question made from the caption, "是否执行上线?" for
    // instance. The others are told which installed versions will be upgraded.
    if (loginValue(QStringLiteral("subpack")) != QLatin1String("1")) {
        question = QStringLiteral("是否执行") + state + QLatin1Char('?');
    } else if (goOnline) {
        // Takes the code out of the brackets that end the cell: "1.2.0(105)" splits at "(" into
        // "1.2.0" and "105)", and chopping one character leaves "105".
        QString code = model->cellText(row, 5).split(QLatin1Char('(')).last();
        code.chop(1);
        // The arg overload with three texts fills the places in one pass, so a percent sign inside
        // the code isn't taken for a place marker.
        question = QStringLiteral("%1%2%3").arg(
            QStringLiteral("上线后版本号低于 "), code,
            QStringLiteral(" 的版本均会升级到该版本，建议先安装老版本使用测试用户验证升级后能否正常登陆游戏再上线。您是否要继续上线?"));
    } else {
        question = QStringLiteral("是否下线");
    }
    if (!show_confirm_box(nullptr, QStringLiteral("提示"), question))
        return;
    QPointer<ChListWin> self(this);
    // True means that the service took the release and the model dropped its filters; the fields
    // are emptied to match. After a refusal or a cancelled question they keep their text.
    const bool released = model->releaseVersion(model->cellText(row, SubchidColumn),
                                                goOnline ? QStringLiteral("1") : QStringLiteral("0"), index, view);
    // The reloaded page is unfiltered.
    if (released && self)
        clearSearchFields();
}

void ChListWin::deleteVersion(int row)
{
    if (!allowed(rights::DeleteVersion, Refusal::InformationBox))
        return;
    if (!msg_box_confirm(QStringLiteral("确定要删除版本吗？"), 500, 300))
        return;
    // In a main-version row column 2 holds the version, the same value downloadVersion uses as
    // gamever.
    g_chListModel->deleteVersion(g_chListModel->cellText(row, SubchidColumn), g_chListModel->cellText(row, 2));
}

// ---- Version download ----

bool ChListWin::downloadToFile(const QString& url, const QString& filePath, int idleLimitMs)
{
    // The text of an earlier failure must not outlive it.
    m_downloadError.clear();
    QHttpDownloader downloader;
    // The caller's limit goes first, then the one set for tests. With -1 and no test limit the
    // result is 0, and the downloader keeps its own.
    const int limit = idleLimitMs > 0 ? idleLimitMs : g_downloadIdleLimitMs;
    if (limit > 0)
        downloader.setSilenceLimitMs(limit);
    QEventLoop loop;
    // -1 stands for "not finished yet"; 0 is the only code that counts as success.
    int code = -1;
    // The loop is the connection's context and is destroyed before the downloader, so the lambda
    // can't run once the locals it refers to are gone.
    connect(&downloader, &QHttpDownloader::finished, &loop, [&](QString, QString, int errcode) {
        code = errcode;
        loop.quit();
    });
    downloader.download(url, filePath, QString());
    // The download may finish inside download() itself, for example when it fails at once. A quit
    // before exec has no effect, so entering the loop then would wait for a signal that has
    // already passed.
    if (code == -1)
        loop.exec();
    if (code != 0)
        m_downloadError = downloader.errorString();
    return code == 0;
}

// Saves a main version's package in the download folder. A file already there with the right MD5
// is reused; otherwise the package is fetched, checked and only then reported. The clicked cell
// shows "下载中" meanwhile.
void ChListWin::downloadVersion(const QModelIndex& index)
{
    ChListModel* model = g_chListModel;
    const int row = index.row();
    // A persistent index follows its row when blocks above are inserted or removed, and turns
    // invalid when the row itself goes. A plain row number could clear the cell of another
    // version.
    const QPersistentModelIndex cell(index);
    model->setData(index, QStringLiteral("下载中"), Qt::EditRole);
    // Empties the status cell again; each way out on which the page still exists has to call it.
    auto done = [cell] {
        if (cell.isValid())
            g_chListModel->setData(cell, QString(), Qt::EditRole);
    };

    // Column numbers mean other things here than in a channel row: 18 is the package name and 19
    // the address, where a channel has its diff flag and its version. The values are copied before
    // the first box opens.
    VersionDownload::Version version;
    version.mainChid = mainChid;
    version.subchid = model->cellText(row, SubchidColumn);
    version.gamever = model->cellText(row, 2);
    version.packageName = model->cellText(row, 18);
    version.address = model->cellText(row, 19);
    version.md5 = model->cellText(row, 3);

    const QString folder = VersionDownload::folder();
    // mkpath also succeeds when the folder exists already.
    if (!QDir().mkpath(folder)) {
        qDebug() << " ChListWin::on_tableviewclicked,mkdir folder: " << folder << " fail";
        msg_box_error(QStringLiteral("无法创建下载目录: %1").arg(folder), QMessageBox::Ok, 500, 300);
        done();
        return;
    }
    QString error;
    const QString path = VersionDownload::targetPath(folder, VersionDownload::fileName(version), &error);
    // The address is examined only when there is a target path, so `error` keeps the reason of the
    // first step that failed.
    const QString url = path.isEmpty() ? QString() : VersionDownload::address(version.address, &error);
    const QString finished = QStringLiteral("下载完成，请点击当前页面的确定按钮进入文件下载路径");
    QPointer<ChListWin> self(this);

    // Downloaded before, and still the same file: no second download.
    if (!path.isEmpty() && VersionDownload::holdsVersion(path, version.md5)) {
        revealOnOk(msg_box_information(finished, QMessageBox::Ok, 500, 300), path);
        done();
        return;
    }
    // Covers both failures, no target path and no usable address; `error` tells which.
    if (url.isEmpty()) {
        msg_box_error(error, QMessageBox::Ok, 500, 300);
        done();
        return;
    }

    auto* notice = new MsgDialog(QStringLiteral("提示"), QStringLiteral(":/ui_image/information.png"),
                                 QStringLiteral("正在下载中，请耐心等候"), 0, nullptr);
    // The notice deletes itself when closed, and the user may close it during the download. The
    // guarded pointer below is null by then, where the plain one would dangle.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
    QPointer<MsgDialog> shownNotice(notice);
    // Lies over the page outside its layout, so it is placed by hand: on a page of 1000 by 600 it
    // starts at 425, 300.
    auto* label = new QLabel(QStringLiteral("文件下载中..."), this);
    label->setObjectName(QStringLiteral("downloadingLabel"));
    label->setStyleSheet(QStringLiteral("color:red;font-size:20px;"));
    label->setGeometry((width() - 150) / 2, height() / 2, 150, 50);
    label->show();

    // -1 asks for no limit of this download's own.
    const bool ok = downloadToFile(url, path, -1);
    if (shownNotice)
        shownNotice->acceptAndClose();
    if (!self)
        return;
    // As a child of the page the label is gone with it, so it may be touched only after the check
    // above.
    label->deleteLater();
    if (!ok) {
        // The download never takes the version's name unless it arrived whole.
        msg_box_error(QStringLiteral("版本下载失败: %1").arg(m_downloadError), QMessageBox::Ok, 500, 300);
        done();
        return;
    }
    if (!VersionDownload::holdsVersion(path, version.md5)) {
        // A file with the wrong content must not stay under the version's name.
        QFile::remove(path);
        msg_box_error(QStringLiteral("下载的文件与版本的MD5不一致，已删除，请重新下载"), QMessageBox::Ok, 500, 300);
        done();
        return;
    }
    revealOnOk(msg_box_information(finished, QMessageBox::Ok, 500, 300), path);
    done();
}

// ---- Toolbar ----

void ChListWin::on_addChannelButton_clicked()
{
    // Checks the right, then the directories where they are needed, then runs the form. The busy
    // flag isn't taken, so the list can be reloading when the form closes; that is why the end
    // goes through reloadAfterDialog.
    if (!guardRights({rights::AddChannel}))
        return;
    QPointer<ChListWin> self(this);
    // On the alternate server set a new channel needs the account's update
    // directories: the directory dialog first, until the service has them.
    if (g_urlLogin.contains(QLatin1String("net")) && !DirectorySettings::prepareNewChannel(mainChid))
        return;
    if (!self)
        return;
    {
        AddChannelForm form(mainChid);
        form.setInfo(1, 1, mainChid, lvl);
        form.exec();
    }
    if (!self)
        return;
    reloadAfterDialog();
}

// Holds the busy flag while the dialog is open, so row actions and refreshes wait for its end.
// Under its own guard it has to call reloadPage directly: reloadAfterDialog would find the page
// busy and put the reload off.
void ChListWin::on_editButton_clicked()
{
    if (busy)
        return;
    ChListBusy guard(this);
    if (!guardRights({rights::BatchEdit}))
        return;
    QPointer<ChListWin> self(this);
    {
        BatchEdit dialog;
        dialog.setChid(mainChid);
        dialog.setAccountInfo(loginName, extra, lvl);
        dialog.exec();
    }
    if (!self)
        return;
    reloadPage(g_chListModel->page);
}

void ChListWin::on_updateButton_clicked()
{
    // Update directories are part of a channel's hot-update settings.
    if (!guardRights({rights::UpdateSettings}))
        return;
    // The directories aren't shown in the table, so no reload is asked for.
    DirectorySettings::edit(mainChid);
}

void ChListWin::on_batchButton_clicked()
{
    // Updating many channels to one package uploads a version to each.
    if (!guardRights({rights::UploadVersion}))
        return;
    BatchUpdate dialog;
    dialog.setMainChid(mainChid.toInt());
    dialog.exec();
}

void ChListWin::on_combinButton_clicked()
{
    // init shows the button for "1" only; this looks at the value again at the time of the click.
    if (loginValue(QStringLiteral("is_merge")) == QLatin1String("0")) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("未开通此功能,如需要请开通"),
                             QMessageBox::Ok);
        return;
    }
    // Merging changes channels as the batch edit does.
    if (!guardRights({rights::BatchEdit}))
        return;
    QPointer<ChListWin> self(this);
    // The page may be gone once the merge list has been fetched, so the result goes into a local
    // first and into the member after the check.
    const QJsonArray merges = combin_channel::getMergeList(mainChid);
    if (!self)
        return;
    mergeList = merges;
    combin_channel dialog(mergeList, mainChid);
    dialog.run();
}

// Reloads the current page now, or leaves a mark if the page is busy. Several calls turned away
// during one action end in a single reload, because the mark is a flag that reloadPage clears.
void ChListWin::reloadAfterDialog()
{
    // A reload or a row action may be waiting for its reply meanwhile (the
    // page stays usable during posts): the list is reloaded once it is over.
    if (busy) {
        // The guard that holds the page busy sees the mark when it ends and starts
        // runPendingReload.
        m_reloadPending = true;
        return;
    }
    ChListBusy guard(this);
    reloadPage(g_chListModel->page);
}

void ChListWin::runPendingReload()
{
    // Another reload may have run between the timer's start and this call and cleared the mark;
    // there is nothing left to do then.
    if (!m_reloadPending)
        return;
    // Started by the event loop, perhaps inside another page's wait: a
    // failure's box must not hold that wait until somebody clicks.
    g_chListModel->noticesWithoutWaiting = true;
    // Resets the flag on every way out. The lambda uses only the global model, so it works even if
    // the page was destroyed during the reload.
    const auto restore = qScopeGuard([] { g_chListModel->noticesWithoutWaiting = false; });
    // If the page has become busy again, this only renews the mark, and the next guard to end
    // tries once more.
    reloadAfterDialog();
}

// Empties the fields on screen only. The model's filters are separate and stay as they are, and
// clearing a field starts no search, since that takes the return key or a button.
void ChListWin::clearSearchFields()
{
    nameEdit->clear();
    chidEdit->clear();
}
