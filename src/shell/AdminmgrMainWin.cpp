/*
 * Builds the frameless main window: a title bar over a navigation tree and a stack of pages, which
 * are all created at start-up for the signed-in account. Choosing a child entry in the tree turns
 * its section text and its position into one number, and showPage() uses that number to bring up a
 * page and, for many of them, to load its data afresh. Construction depends on order: the channel
 * id goes into the login values before any page exists, and the system settings page is created
 * before the hot-update control page that reads what it stored.
 */
#include "shell/AdminmgrMainWin.h"

#include "batch/BatchWin.h"
#include "channels/ChListWin.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/item_data.h"
#include "foundation/widgets/my_model.h"
#include "integration/check/CheckSDK.h"
#include "integration/merge/PackWin.h"
#include "integration/startSDKApkAsyncUpdate.h"
#include "ios/hotupdate/ios_mhot.h"
#include "ios/hotupdate/mhot_model.h"
#include "ios/jobs/ios_compress_record.h"
#include "ios/jobs/ios_make_package.h"
#include "ios/jobs/ios_record.h"
#include "ios/jobs/ioscompress.h"
#include "jobs/compression/compress.h"
#include "jobs/compression/compress_record.h"
#include "jobs/hardening/FastenHistory.h"
#include "jobs/hardening/FastenWin.h"
#include "jobs/linkage/batchupload.h"
#include "jobs/linkage/link_mymodel.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "jobs/smallpackage/pack_history.h"
#include "reports/AllVersion.h"
#include "reports/CrashLog.h"
#include "reports/CrashLogSum.h"
#include "reports/SystemSettingWin.h"
#include "reports/UpDataWidget.h"
#include "shell/NavigationPlan.h"
#include "versions/TestUser.h"
#include "versions/mhot_contrl.h"

#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace {

// Settings for one compress page. The Unity and Cocos pages are the same class and share the
// action, so the address and title given here, with the part passed to init(), set them apart.
QMap<QString, QString> compressConfig(const QString& url, const QString& title)
{
    return {
        {QStringLiteral("Url"), url},
        {QStringLiteral("Action"), QStringLiteral("saveCompress")},
        {QStringLiteral("Title"), title},
    };
}

// A section without a picture gets a null icon, which leaves its entry with text alone.
QIcon sectionIcon(const NavigationPlan::Section& section)
{
    if (section.icon.isEmpty())
        return QIcon();
    QPixmap picture(section.icon);
    // A default QSize is invalid, so a section that names no size keeps the picture as it is;
    // otherwise the picture is stretched to exactly that size.
    if (section.iconSize.isValid())
        picture = picture.scaled(section.iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QIcon(picture);
}

} // namespace

AdminmgrMainWin::AdminmgrMainWin(int id, int lvl, QString nm, QString ip, QString date, QString extra,
                                 QWidget* parent)
    : QMainWindow(parent)
    , m_id(id)
    , m_lvl(lvl)
    , m_name(nm)
    , m_ip(ip)
    , m_date(date)
    , m_extra(extra)
{
    // Replaces the whole set of window flags, which removes the system's frame and caption; the
    // TitleBar below stands in for them.
    setWindowFlags(Qt::FramelessWindowHint);
    move(50, 50);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidget"));
    m_tree->setFixedWidth(200);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("pageStack"));
    // The window takes its size from its content: room for the widest pages
    // and the whole tree of an account with every feature.
    m_stack->setMinimumSize(1000, 600);
    auto* central = new QWidget;
    setCentralWidget(central);

    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/main_title.png")), QString(), false, 130, 500);
    m_titleBar->setFixedHeight(80);

    // Title bar across both columns, tree on the left, pages on the right. With no margins or
    // spacing the content needs at least 200 + 1000 = 1200 by 80 + 600 = 680 pixels. Adding the
    // widgets to the layout also makes them children of the central widget.
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_titleBar, 0, 0, 1, 2);
    grid->addWidget(m_tree, 1, 0);
    grid->addWidget(m_stack, 1, 1);

    // Pages read the account's channel id from the login values, from the
    // first page's set-up on.
    setLoginValue(QStringLiteral("main_chid"), QString::number(m_id));

    // The tree is connected before the pages exist, and showPage() uses the page pointers
    // unchecked, so no child entry may become current until createPages() is done.
    buildNavigation();
    createPages();

    startSDKApkAsyncUpdate();
}

AdminmgrMainWin::~AdminmgrMainWin()
{
    // Taking the tree down may change its current entry; no page is to be
    // shown while the pages go.
    m_tree->disconnect(this);

    // A page deleted by itself leaves the stack first, so the stack does not delete it a second
    // time. The pages not named here are still children of the stack and go with it below. The
    // models belong to the window and are destroyed after this body, so they outlive the pages
    // that use them.
    delete m_blankPage;
    delete m_fastenWin;
    delete m_fastenHistory;
    delete m_packWin;
    delete m_batchWin;
    delete m_systemSettingWin;
    delete m_chListWin;
    delete m_testUser;
    delete m_checkSdk;
    delete m_upDataWidget;
    delete m_allVersion;
    delete m_crashLog;
    delete m_crashLogSum;
    delete m_tree;
    delete m_stack;
}

// Fills the tree from the plan for this login. The signals are connected last, so nothing that
// happens while the entries are added reaches the handlers.
void AdminmgrMainWin::buildNavigation()
{
    m_tree->setRootIsDecorated(false);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(36, 36));

    const QFont sectionFont(QStringLiteral("微软雅黑"), 16);
    const QFont childFont(QStringLiteral("微软雅黑"), 14);

    for (const NavigationPlan::Section& section : NavigationPlan::sectionsForLogin()) {
        // A section without text becomes a bare top-level row with no font, icon or children, so
        // it works only as a gap.
        auto* top = new QTreeWidgetItem(m_tree);
        top->setText(0, section.text);
        if (section.text.isEmpty())
            continue;
        top->setFont(0, sectionFont);
        top->setIcon(0, sectionIcon(section));
        for (const QString& text : section.children) {
            auto* child = new QTreeWidgetItem(top);
            child->setText(0, text);
            child->setFont(0, childFont);
            // Fixes the row height at 30; the width of 0 asks for nothing, as the column decides
            // it.
            child->setSizeHint(0, QSize(0, 30));
        }
    }

    m_tree->collapseAll();
    // Two signals share the work: a change of the current entry opens pages, a click folds and
    // unfolds sections.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &AdminmgrMainWin::on_navibaritem_changed);
    connect(m_tree, &QTreeWidget::itemClicked, this, &AdminmgrMainWin::on_treeWidget_itemClicked);
    m_tree->show();
}

// Creates each page once and puts it in the stack, where it stays for the life of the window.
// Pages are set up with the account's id and level as they need them; lists such as the histories
// are filled later, when showPage() opens them.
void AdminmgrMainWin::createPages()
{
    m_blankPage = new QWidget;

    m_fastenWin = new FastenWin;
    m_fastenWin->initWinData(m_id);
    m_fastenHistory = new FastenHistory;
    m_fastenHistory->setMainChid(m_id);
    m_packWin = new PackWin;
    m_packWin->init(m_id, m_lvl);
    m_batchWin = new BatchWin;
    m_batchWin->init(m_id, m_lvl);

    // Loads the account's data and stores "flag_", which the control page
    // below reads when it is built.
    m_systemSettingWin = new SystemSettingWin;
    m_systemSettingWin->init(m_id, m_lvl, m_name, m_ip, m_date);

    m_testUser = new TestUser;
    m_testUser->setMainChid(m_id, m_lvl);
    m_chListWin = new ChListWin;
    m_chListWin->init(QString::number(m_id), m_lvl, m_name, m_extra);
    // Must stay below the creation and init() of m_systemSettingWin, or it would be built before
    // "flag_" is stored.
    m_mhotContrl = new mhot_contrl;
    m_checkSdk = new CheckSDK;
    m_checkSdk->init(m_lvl);
    m_upDataWidget = new UpDataWidget;
    m_upDataWidget->setMainChid(m_id);
    m_allVersion = new AllVersion;
    m_allVersion->mainChid = m_id;
    m_crashLog = new CrashLog;
    m_crashLog->setMainChid(m_id);
    m_crashLogSum = new CrashLogSum;
    m_crashLogSum->setMainChid(m_id);

    // From here on the pages work on a model made for them alone. The window is the model's
    // parent; the page only gets a pointer, along with the model's rows or, for the record pages,
    // an empty list.
    m_andriodPackModel = new my_model(this);
    m_andriodPackWin = new andriod_pack_win(m_id, m_andriodPackModel, m_andriodPackModel->rows());
    m_andriodPackWin->init();
    m_packHistoryModel = new QStandardItemModel(this);
    m_packHistory = new pack_history(m_id, m_packHistoryModel, QVector<item_data>());
    m_packHistory->init();
    m_linkModel = new link_mymodel(this);
    m_batchUpload = new batchupload(m_id, m_linkModel, m_linkModel->rows());
    m_batchUpload->init();
    m_iosMakePackageModel = new my_model(this);
    m_iosMakePackage = new ios_make_package(m_lvl, m_id, m_iosMakePackageModel, m_iosMakePackageModel->rows());
    m_iosMakePackage->init();
    m_iosRecordModel = new QStandardItemModel(this);
    m_iosRecord = new ios_record(m_lvl, m_id, m_iosRecordModel, QVector<item_data>());
    m_iosRecord->init();
    m_iosCompressModel = new my_model(this);
    m_iosCompress = new ioscompress(m_lvl, m_id, m_iosCompressModel, m_iosCompressModel->rows());
    m_iosCompress->init();
    m_iosCompressRecordModel = new QStandardItemModel(this);
    m_iosCompressRecord = new ios_compress_record(m_id, m_iosCompressRecordModel, QVector<item_data>());
    m_iosCompressRecord->init();
    m_iosMhotModel = new mhot_model(this);
    m_iosMhot = new ios_mhot(m_id, m_iosMhotModel);

    m_unityCompressModel = new my_model(this);
    m_unityCompress = new compress(
        compressConfig(g_urlSdkComanUnity, QStringLiteral("您的位置：Unity压缩 » <font color='#16A5FD'>Unity压缩</font>")),
        m_id, m_unityCompressModel, m_unityCompressModel->rows());
    m_unityCompress->init(compress::kUnityPart);
    m_cocosCompressModel = new my_model(this);
    m_cocosCompress = new compress(
        compressConfig(g_urlSdkComanCocos, QStringLiteral("您的位置：Cocos压缩 » <font color='#16A5FD'>Cocos压缩</font>")),
        m_id, m_cocosCompressModel, m_cocosCompressModel->rows());
    m_cocosCompress->init(compress::kCocosPart);
    m_cocosRecordModel = new QStandardItemModel(this);
    // The record pages take the same address as the compress page they belong to, so each pair has
    // to be changed together.
    m_cocosRecord = new compress_record(g_urlSdkComanCocos, m_id, m_cocosRecordModel, QVector<item_data>());
    m_unityRecordModel = new QStandardItemModel(this);
    m_unityRecord = new compress_record(g_urlSdkComanUnity, m_id, m_unityRecordModel, QVector<item_data>());

    // The list type is spelled out because the pointers are of different classes and could not be
    // deduced to one type. addWidget() makes the stack the parent of each page, so a page left out
    // here would have no owner. m_blankPage and m_upDataWidget are in the stack although no case
    // of showPage() opens them.
    for (QWidget* page : std::initializer_list<QWidget*> {
             m_blankPage,      m_fastenWin,      m_fastenHistory,     m_packWin,     m_batchWin,
             m_testUser,       m_systemSettingWin, m_chListWin,       m_mhotContrl,  m_checkSdk,
             m_upDataWidget,   m_allVersion,     m_crashLogSum,       m_crashLog,    m_batchUpload,
             m_iosMakePackage, m_iosRecord,      m_iosCompress,       m_iosCompressRecord, m_iosMhot,
             m_andriodPackWin, m_packHistory,    m_cocosRecord,       m_unityRecord, m_cocosCompress,
             m_unityCompress})
        m_stack->addWidget(page);
    // The first page added, the blank one, became the current one by itself. The window is to open
    // on the system settings, whose data init() has already asked for, so showPage() is not needed
    // here.
    m_stack->setCurrentWidget(m_systemSettingWin);
}

// Gives the fixed number of a section from its text. The position in the tree would not do, since
// the plan depends on the login and gap rows count as top-level entries too.
int AdminmgrMainWin::sectionIndex(QString topLevelText)
{
    return NavigationPlan::sectionIndex(topLevelText);
}

// Opens the page of a child entry, given the section's number and the child's position in it.
// Changing the order of the children in the plan means changing the cases here.
void AdminmgrMainWin::showPage(int section, int child)
{
    // Section and child make one number: section 3, child 1 gives 301, the SDK check; section 12,
    // child 1 gives 1201, the Unity records. This stays unambiguous as long as a section has fewer
    // than 100 children.
    switch (section * 100 + child) {
    case 0:
        m_stack->setCurrentWidget(m_systemSettingWin);
        // init() already loaded the account's data at start-up, so coming back to this page does
        // not run the whole set-up again.
        m_systemSettingWin->loadAccountDataIfMissing();
        break;
    case 100:
        m_stack->setCurrentWidget(m_chListWin);
        m_chListWin->refresh();
        break;
    case 101:
        m_stack->setCurrentWidget(m_batchWin);
        break;
    case 102:
        m_stack->setCurrentWidget(m_mhotContrl);
        break;
    case 103:
        m_stack->setCurrentWidget(m_testUser);
        // Each visit starts over at the first page of testers, 17 to a page. The values are
        // strings, numbers included, as the id is converted for it as well.
        m_testUser->getList({
            {QStringLiteral("action"), QStringLiteral("testerlist")},
            {QStringLiteral("chid"), QString::number(m_id)},
            {QStringLiteral("pagesize"), QStringLiteral("17")},
            {QStringLiteral("pagecode"), QStringLiteral("1")},
        });
        break;
    case 200:
        // Runs at each choice of the entry, so startTimers() has to cope with timers that are
        // already going.
        m_fastenWin->startTimers();
        m_stack->setCurrentWidget(m_fastenWin);
        break;
    case 201:
        m_stack->setCurrentWidget(m_fastenHistory);
        m_fastenHistory->getList(1, 25);
        break;
    case 300:
        m_packWin->startTimers();
        m_stack->setCurrentWidget(m_packWin);
        // Asked for on each visit, apart from the update that the constructor starts once.
        m_packWin->startSDKApkUpdateQuery();
        break;
    case 301:
        m_stack->setCurrentWidget(m_checkSdk);
        m_checkSdk->updateCheckRule();
        break;
    case 400:
        m_stack->setCurrentWidget(m_allVersion);
        m_allVersion->loadChannels(1);
        break;
    case 500:
        m_crashLog->getSelect();
        m_stack->setCurrentWidget(m_crashLog);
        break;
    case 501:
        m_crashLogSum->getName();
        m_stack->setCurrentWidget(m_crashLogSum);
        break;
    case 700:
        m_stack->setCurrentWidget(m_batchUpload);
        break;
    case 800:
        m_stack->setCurrentWidget(m_iosMakePackage);
        break;
    case 801:
        m_stack->setCurrentWidget(m_iosRecord);
        m_iosRecord->getList(1);
        break;
    case 900:
        m_stack->setCurrentWidget(m_andriodPackWin);
        break;
    case 901:
        m_stack->setCurrentWidget(m_packHistory);
        // This page takes its page number as text, unlike the other record pages.
        m_packHistory->getList(QStringLiteral("1"));
        break;
    case 1000:
        m_stack->setCurrentWidget(m_iosCompress);
        break;
    case 1001:
        m_stack->setCurrentWidget(m_iosCompressRecord);
        m_iosCompressRecord->getList(1);
        break;
    case 1100:
        m_stack->setCurrentWidget(m_iosMhot);
        m_iosMhot->getList(1, QString());
        break;
    case 1200:
        m_stack->setCurrentWidget(m_unityCompress);
        break;
    case 1201:
        m_stack->setCurrentWidget(m_unityRecord);
        m_unityRecord->getList(1);
        break;
    case 1300:
        m_stack->setCurrentWidget(m_cocosCompress);
        break;
    case 1301:
        m_stack->setCurrentWidget(m_cocosRecord);
        m_cocosRecord->getList(1);
        break;
    // A pair without a case, such as anything in section 6, leaves the current page in place.
    default:
        break;
    }
}

// Runs when the current entry changes, by mouse or from code. A null entry and a top-level one are
// passed over, so choosing a section keeps the page shown. Clicking the entry that is already
// current causes no change and so does not load its page again.
void AdminmgrMainWin::on_navibaritem_changed(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous)
    if (!current || !current->parent())
        return;
    QTreeWidgetItem* parent = current->parent();
    // The section is found by its text but the child by its position, so a child left out of the
    // plan for some account would shift the numbers of those after it.
    showPage(sectionIndex(parent->text(0)), parent->indexOfChild(current));
}

// Folds or unfolds a section with a single click anywhere on its row, which is needed because the
// tree shows no expand arrows for top-level entries. Child entries have nothing below them, so for
// them the call shows no effect.
void AdminmgrMainWin::on_treeWidget_itemClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column)
    if (item)
        item->setExpanded(!item->isExpanded());
}
