/*
 * Builds the test-user page in code and keeps its table in step with the service's list. A list
 * request passes through fetch, which posts it, reads the reply into a TestUserList, stores that
 * in m_list and redraws the table from it, so a table row number is also an index into
 * m_list.rows(). Deleting and switching post their own request first and, when the service accepts
 * it, call reloadCurrentPage. The handlers share m_busy: the scope that sets it has to end before
 * a reload starts, because getList and reloadCurrentPage return at once while it is set. Message
 * boxes, dialogs and posts may run a nested event loop, so a QPointer tells afterwards whether the
 * page still exists.
 */
#include "versions/TestUser.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/addtestuer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// The order has to match the header labels and the widths in setUpTable. ColumnCount stays last so
// that its value, 5, is the number of columns before it.
enum Column { CheckColumn = 0, DeviceColumn, RemarksColumn, DeleteColumn, SwitchColumn, ColumnCount };

// A narrow string holding Chinese characters, which is why the buttons decode it with fromUtf8.
const char* const kButtonStyle = "font: 12pt \"微软雅黑\";";

// Clicks that arrive while a request of the page waits in its local event
// loop are dropped: the rows they point at may be gone when it returns.
// The page may be gone when a nested loop returns; the flag is cleared only
// while it lives.
class BusyScope
{
public:
    // Sets the flag without looking at its old value, so the caller tests m_busy first. Scopes
    // must not be nested: the inner one would clear the flag on leaving while the outer request is
    // still running.
    BusyScope(QObject* owner, bool& busy)
        : m_owner(owner)
        , m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyScope()
    {
        if (m_owner)
            m_busy = false;
    }

private:
    // Turns null when the page is destroyed, which is what the destructor relies on.
    QPointer<QObject> m_owner;
    // Refers to a member of the page, so it dangles once the page is gone and may be written only
    // after the owner test.
    bool& m_busy;
};

QString helpText()
{
    return QStringLiteral(
        "<p><img src=\":/ui_image/yellow.png\" width=\"16\" height=\"16\"> "
        "<span style=\"font-size:14pt; font-weight:bold;\">功能说明：</span></p>"
        "<p style=\"font-size:12pt;\">新版本已经上传后台，但没有上线的时候，只有“测试用户”可以升级至该新版本，"
        "其余已经安装老版本的用户不会升级。</p>"
        "<p><img src=\":/ui_image/blue.png\" width=\"16\" height=\"16\"> "
        "<span style=\"font-size:14pt; font-weight:bold;\">使用说明：</span></p>"
        "<p style=\"font-size:12pt;\">在新版本上传后台后，请先使用“测试用户”确认老版本升级到新版本后功能都正常，"
        "然后再点击“上线”按钮让所有用户开始升级。</p>");
}

} // namespace

// buildForm has to come first, since setUpTable and the connections use the widgets it creates.
// Nothing is requested here: the table stays empty until the owner calls setMainChid and then
// getList.
TestUser::TestUser(QWidget* parent)
    : QWidget(parent)
{
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    setPalette(background);
    // A child widget does not fill its background from the palette by default; without this the
    // colour set above would not show.
    setAutoFillBackground(true);

    buildForm();
    setUpTable();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(addLocationHeader(QStringLiteral("您的位置：系统管理 » <font color='#16A5FD'>测试用户</font>")), 0, 0);
    grid->addWidget(m_form, 1, 0);

    connect(m_addButton, &QPushButton::clicked, this, &TestUser::on_pushButton_clicked);
    connect(m_table, &QTableWidget::clicked, this, &TestUser::on_tableWidget_clicked);
    connect(m_batchDeleteButton, &QPushButton::clicked, this, &TestUser::slot_batch_del);
    connect(m_jumpButton, &QPushButton::clicked, this, &TestUser::slot_jump);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &TestUser::slot_head);
}

void TestUser::buildForm()
{
    // Made without a parent; the constructor's grid->addWidget hands it to the page, which then
    // owns it and the widgets in its layout.
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("widget"));
    m_form->setStyleSheet(QStringLiteral("margin: 0px;"));
    auto* form = new QGridLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(0);

    m_addButton = new QPushButton(QStringLiteral("新增测试用户"));
    m_addButton->setObjectName(QStringLiteral("pushButton"));
    m_addButton->setStyleSheet(QString::fromUtf8(kButtonStyle));
    m_addButton->setIcon(QIcon(QStringLiteral(":/ui_image/add.png")));
    m_addButton->setFixedSize(160, 40);
    m_addButton->setToolTip(QStringLiteral("拨打电话界面输入*#06# 可查看IMEI"));
    form->addWidget(m_addButton, 1, 0, Qt::AlignLeft);
    form->addItem(new QSpacerItem(475, 17, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);

    m_help = new QTextBrowser;
    m_help->setObjectName(QStringLiteral("textBrowser"));
    m_help->setFixedHeight(190);
    m_help->setStyleSheet(QStringLiteral(
        "QTextBrowser { border: 3px solid white; border-left: 6px solid #16A5FD; background: white; }"));
    m_help->setFont(QFont(QStringLiteral("微软雅黑"), 12));
    m_help->setHtml(helpText());
    form->addWidget(m_help, 3, 0, 1, 2);
    form->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);

    m_batchDeleteButton = new QPushButton(QStringLiteral("批量删除"));
    m_batchDeleteButton->setObjectName(QStringLiteral("pushButton_2"));
    m_batchDeleteButton->setStyleSheet(QString::fromUtf8(kButtonStyle));
    // Copies the 160 x 40 of the add button, so that button's size has to be fixed before this
    // line.
    m_batchDeleteButton->setFixedSize(m_addButton->size());
    form->addWidget(m_batchDeleteButton, 6, 0, Qt::AlignLeft);
    form->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed), 7, 0);

    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("tableWidget"));
    form->addWidget(m_table, 8, 0, 1, 2);

    auto* paging = new QWidget;
    paging->setObjectName(QStringLiteral("widget_2"));
    paging->setAutoFillBackground(true);
    QPalette white = paging->palette();
    white.setColor(QPalette::Window, Qt::white);
    paging->setPalette(white);
    auto* pagingRow = new QHBoxLayout(paging);
    m_pageLabel = new QLabel;
    m_pageLabel->setObjectName(QStringLiteral("label_page"));
    m_pageLabel->setMinimumWidth(80);
    m_pageBox = new QSpinBox;
    m_pageBox->setObjectName(QStringLiteral("spinBox"));
    m_pageBox->setFixedSize(90, 30);
    // The box only keeps entries between 1 and 10000. Whether such a page exists is decided in
    // slot_jump against the total of the last list.
    m_pageBox->setRange(1, 10000);
    m_jumpButton = new QPushButton(QStringLiteral("跳转"));
    m_jumpButton->setObjectName(QStringLiteral("pushButton_3"));
    m_jumpButton->setFixedSize(70, 30);
    pagingRow->addWidget(m_pageLabel);
    pagingRow->addSpacerItem(new QSpacerItem(650, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    pagingRow->addWidget(m_pageBox);
    pagingRow->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pagingRow->addWidget(m_jumpButton);
    pagingRow->addStretch();
    form->addWidget(paging, 9, 0, 1, 2);
}

void TestUser::setUpTable()
{
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("全选/取消"), QStringLiteral("测试用户IP"), QStringLiteral("备注"),
                                        QStringLiteral("删除"), QStringLiteral("测试开关")});
    // The header item exists only once the labels are set, and those need the column count; in
    // another order this would dereference null.
    m_table->horizontalHeaderItem(CheckColumn)->setToolTip(QStringLiteral("点击全选或取消全选"));
    const int widths[ColumnCount] = {100, 400, 400, 70, 100};
    for (int column = 0; column < ColumnCount; ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->setShowGrid(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->setStyleSheet(QStringLiteral(
        "QTableWidget { border: 3px solid white; background: white; alternate-background-color: #D7DEE4; }"));
    // For this plat value the remarks are hidden and the device column grows from 400 to 700 to
    // use their space. A hidden column keeps its index, so the Column values still hold for
    // filling and for clicks.
    if (loginValue(QStringLiteral("plat")) == QLatin1String("i")) {
        m_table->setColumnWidth(DeviceColumn, 700);
        m_table->setColumnHidden(RemarksColumn, true);
    }
}

// Only stores the values. Call it before the first request: requests are built from m_mainChid,
// which is 0 until then.
void TestUser::setMainChid(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;
}

QMap<QString, QString> TestUser::firstPageRequest() const
{
    return TestUserList::listRequest(m_mainChid, QStringLiteral("1"));
}

// The busy test sits here and not in fetch, because reloadCurrentPage may run fetch twice within
// one scope. A call made while busy is dropped without a message, not queued.
void TestUser::getList(QMap<QString, QString> request)
{
    if (m_busy)
        return;
    BusyScope busy(this, m_busy);
    fetch(request);
}

// Expects the caller to hold a BusyScope. False can also mean that the page was destroyed during
// the post, so a caller must not touch members after it.
bool TestUser::fetch(const QMap<QString, QString>& request)
{
    QPointer<TestUser> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic2, request, QStringLiteral("TestUser"), false),
                             QStringLiteral("TestUser"));
    if (!self)
        return false;
    // A failure keeps the rows shown, and the pager on their page.
    if (!reply.isSuccess()) {
        // The number is put back before the message opens, because the page may be gone by the
        // time the message is closed.
        showShownPage();
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    // Read into a local list, so that an unreadable reply leaves m_list and the rows drawn from it
    // matching each other.
    TestUserList list;
    QString error;
    if (!list.read(reply.dataObject(), &error)) {
        showShownPage();
        msg_box_error(error, QMessageBox::Ok, 500, 300);
        return false;
    }
    if (!self)
        return false;
    m_list = list;
    fillTable();
    return true;
}

// Must be called with m_busy clear, or it does nothing. Example for the second request: with 18
// users, page 2 holds one; once that is deleted, the reply for page 2 has no rows and a total of
// 1, and as 2 > 1 page 1 is fetched. With a total of 0 the empty table stands.
void TestUser::reloadCurrentPage()
{
    if (m_busy)
        return;
    BusyScope busy(this, m_busy);
    // The page code is empty as long as no list has been read; the first page is asked for then.
    const QString page = m_list.pageCode().isEmpty() ? QStringLiteral("1") : m_list.pageCode();
    if (!fetch(TestUserList::listRequest(m_mainChid, page)))
        return;
    // Deleting the last users of the last page leaves that page empty: show
    // the page that is now the last one instead.
    if (m_list.rows().isEmpty() && m_list.totalPages() > 0 && m_list.pageCode().toInt() > m_list.totalPages())
        fetch(TestUserList::listRequest(m_mainChid, QString::number(m_list.totalPages())));
}

// Rows are rebuilt from m_list in its order, which the click handlers and the batch deletion
// depend on. The check boxes are new each time, so ticks do not survive a reload.
void TestUser::fillTable()
{
    m_table->clearContents();
    m_table->setRowCount(m_list.rows().size());
    for (int row = 0; row < m_list.rows().size(); ++row) {
        const TestUserRow& tester = m_list.rows().at(row);

        // The table takes ownership of the cell widget. The box is a child of the holder, where
        // rowCheckBox looks for it.
        auto* holder = new QWidget;
        auto* box = new QCheckBox(holder);
        box->setObjectName(QStringLiteral("rowCheck"));
        box->setGeometry(10, 2, 30, 30);
        // Nothing is ticked for the operator: "批量删除" deletes what was chosen.
        box->setChecked(false);
        m_table->setCellWidget(row, CheckColumn, holder);

        auto* device = new QTableWidgetItem(tester.device());
        device->setTextAlignment(Qt::AlignCenter);
        if (!tester.imei.isEmpty() && !tester.ip.isEmpty())
            device->setToolTip(QStringLiteral("IMEI: %1\nIP: %2").arg(tester.imei, tester.ip));
        m_table->setItem(row, DeviceColumn, device);
        auto* remarks = new QTableWidgetItem(tester.remarks);
        remarks->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, RemarksColumn, remarks);
        // An ordinary item and not a button, so that a click on it arrives through the table's
        // clicked signal with its row and column.
        auto* remove = new QTableWidgetItem(QIcon(QStringLiteral(":/ui_image/delete.png")), QStringLiteral("删除"));
        remove->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, DeleteColumn, remove);
        m_table->setCellWidget(row, SwitchColumn, switchCell(tester.switchedOn));
    }
    m_pageLabel->setText(m_list.pageLabel());
    showShownPage();
}

void TestUser::showShownPage()
{
    // An empty or non-numeric page code converts to 0, and the box then keeps its number.
    const int page = m_list.pageCode().toInt();
    if (page > 0)
        m_pageBox->setValue(page);
}

// Returns a new widget without a parent; the caller passes it to setCellWidget, which takes
// ownership and replaces the cell's previous widget. A change of state is therefore shown by a new
// cell, not by altering the old one.
QWidget* TestUser::switchCell(bool on) const
{
    auto* holder = new QWidget;
    auto* label = new QLabel(holder);
    label->setObjectName(QStringLiteral("switchLabel"));
    label->setGeometry(25, 0, 80, 32);
    label->setPixmap(QPixmap(on ? QStringLiteral(":/ui_image/on.png") : QStringLiteral(":/ui_image/off.png")));
    label->setToolTip(on ? QStringLiteral("测试开关：开") : QStringLiteral("测试开关：关"));
    label->setProperty("switchedOn", on);
    // Clicks go to the table, which turns the switch over.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    return holder;
}

// Null when the cell holds no widget, so callers test the result before using it.
QCheckBox* TestUser::rowCheckBox(int row) const
{
    QWidget* holder = m_table->cellWidget(row, CheckColumn);
    return holder ? holder->findChild<QCheckBox*>() : nullptr;
}

// The dialog's result is not looked at: the list is read again however it was closed, and from
// page 1, not from the page shown before.
void TestUser::on_pushButton_clicked()
{
    if (m_busy)
        return;
    QPointer<TestUser> self(this);
    {
        // The inner block ends the scope before getList, which would otherwise drop the request as
        // busy.
        BusyScope busy(this, m_busy);
        addtestuer dialog(QString::number(m_mainChid));
        dialog.setFixedSize(750, 450);
        dialog.exec();
    }
    if (self)
        getList(firstPageRequest());
}

// The row becomes an index into m_list.rows(), hence the bound test. Clicks in the other columns
// do nothing here.
void TestUser::on_tableWidget_clicked(const QModelIndex& index)
{
    if (m_busy || !index.isValid() || index.row() >= m_list.rows().size())
        return;
    if (index.column() == DeleteColumn)
        deleteOne(index.row());
    else if (index.column() == SwitchColumn)
        switchOver(index.row());
}

void TestUser::deleteOne(int row)
{
    // Copied before the question opens, so the request names the user that was clicked whatever
    // happens to the list meanwhile.
    const QString member = m_list.rows().at(row).device();
    QPointer<TestUser> self(this);
    {
        BusyScope busy(this, m_busy);
        // An early return here also runs the scope's destructor, which makes the page respond to
        // clicks again.
        if (!show_confirm_box(this, QStringLiteral("提示"), QStringLiteral("确定删除?"), QMessageBox::No))
            return;
        if (!self)
            return;
        const ServiceReply reply(Http::Post(g_urlMvbasic2, TestUserList::deleteRequest(m_mainChid, {member}),
                                            QStringLiteral("Test_User_Del"), false),
                                 QStringLiteral("Test_User_Del"));
        if (!self)
            return;
        if (!reply.isSuccess()) {
            msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
            return;
        }
    }
    // Outside the block on purpose: inside it m_busy would still be set and the deleted row would
    // stay on screen.
    reloadCurrentPage();
}

void TestUser::switchOver(int row)
{
    // A copy, taken before the post, that keeps the state from before the click. For a user
    // switched on, the cell shows off during the request; if the service refuses, the copy's value
    // draws it as on again.
    const TestUserRow tester = m_list.rows().at(row);
    QPointer<TestUser> self(this);
    {
        BusyScope busy(this, m_busy);
        // The row shows at once what the operator asked for.
        m_table->setCellWidget(row, SwitchColumn, switchCell(!tester.switchedOn));
        const ServiceReply reply(Http::Post(g_urlMvbasic2, TestUserList::switchRequest(m_mainChid, tester),
                                            QStringLiteral("Test_User_Switch"), false),
                                 QStringLiteral("Test_User_Switch"));
        if (!self)
            return;
        if (!reply.isSuccess()) {
            // Nothing changed at the service: the row shows its state again.
            if (row < m_table->rowCount())
                m_table->setCellWidget(row, SwitchColumn, switchCell(tester.switchedOn));
            msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
            return;
        }
    }
    reloadCurrentPage();
}

// The ticked users are collected before the confirmation opens, so the request holds what was
// ticked at the click. All of them go out in one request, and a failure leaves the table and its
// ticks as they are.
void TestUser::slot_batch_del()
{
    if (m_busy)
        return;
    QStringList members;
    for (int row = 0; row < m_table->rowCount() && row < m_list.rows().size(); ++row) {
        const QCheckBox* box = rowCheckBox(row);
        if (box && box->isChecked())
            members.append(m_list.rows().at(row).device());
    }
    QPointer<TestUser> self(this);
    {
        // Starts before the messages as well as the post, since a message box runs an event loop
        // of its own.
        BusyScope busy(this, m_busy);
        if (members.isEmpty()) {
            msg_box_information(QStringLiteral("列表为空,确认后在操作"), QMessageBox::Ok, 500, 300);
            return;
        }
        if (!msg_box_confirm(QStringLiteral("确定删除"), 500, 300))
            return;
        if (!self)
            return;
        const ServiceReply reply(Http::Post(g_urlMvbasic2, TestUserList::deleteRequest(m_mainChid, members),
                                            QStringLiteral("Test_User_BatchDel"), false),
                                 QStringLiteral("Test_User_BatchDel"));
        if (!self)
            return;
        if (!reply.isSuccess()) {
            msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
            return;
        }
    }
    reloadCurrentPage();
}

void TestUser::slot_jump()
{
    if (m_busy)
        return;
    // Text that is not a number gives 0, which is passed on to jumpRefusal like any other page.
    const int page = m_pageBox->text().toInt();
    // An empty refusal means that the jump may go ahead; otherwise it is the text to show.
    const QString refusal = TestUserList::jumpRefusal(page, m_list.totalPages());
    if (!refusal.isEmpty()) {
        showShownPage();
        msg_box_information(refusal, QMessageBox::Ok, 500, 300);
        return;
    }
    // No scope is opened in this slot, because getList opens its own and would return at once if
    // the flag were already set.
    getList(TestUserList::listRequest(m_mainChid, QString::number(page)));
}

// Changes only the boxes and sends nothing. With two of three rows ticked, the first click ticks
// the third and the next click clears all three. On an empty table both loops have nothing to do.
void TestUser::slot_head(int section)
{
    if (section != CheckColumn || m_busy)
        return;
    // Ticks every row unless all are ticked already, in which case it clears them.
    bool allTicked = m_table->rowCount() > 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QCheckBox* box = rowCheckBox(row);
        if (box && !box->isChecked())
            allTicked = false;
    }
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QCheckBox* box = rowCheckBox(row))
            box->setChecked(!allTicked);
    }
}
