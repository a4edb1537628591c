/*
 * Builds a dialog that sends one set of version settings to several channels in a single request.
 * The tick boxes play two parts: they show the table rows with the matching editors, and at save
 * they say which functions the request covers. The channel picker supplies the ids to send to, and
 * the editors are read only when save is pressed. Requests, pickers and message boxes can outlast
 * the dialog, so the longer handlers hold a QPointer to it and test that before they touch a
 * member again.
 */
#include "batch/BatchEdit.h"

#include "batch/MTable.h"
#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/pickers/ChannelMapWidget.h"
#include "versions/pickers/PickListHandOver.h"
#include "versions/pickers/RegionWidget.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Both the first text of the channel field and the mark that save tests for, so the two must stay
// the same constant.
const QString kNoChannel = QStringLiteral("未选择");

QFont formFont(int pointSize)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize);
}

// Lets the service send a field as text or as a number. Whatever else comes, such as a missing
// field, null or a boolean, gives an empty string, which the channel list uses to skip an entry
// without an id.
QString jsonText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : (value.isDouble() ? jsonValueToString(value) : QString());
}

} // namespace

// The order matters: setupForm() makes the table that buildTable() fills, and the signals are
// connected last. Filling a combo box moves its index from -1 to 0, and with the slots already
// connected that would run them during construction.
BatchEdit::BatchEdit(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("批量编辑"));
    resize(818, 599);
    m_settableMobile = loginValue(QStringLiteral("settable_mobile")).toInt();

    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);

    setupForm();
    buildTable();

    // Created without a parent; the layout below makes it a child of the dialog, which then
    // deletes it. It stands in for the system's title bar, which the frameless window lacks.
    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("批量编辑"), true, 30, 30);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(ui.form);
    layout->addStretch();

    makeConnections();
}

void BatchEdit::setAccountInfo(const QString& loginName, const QString& extra, int lvl)
{
    m_loginName = loginName;
    m_extra = extra;
    m_lvl = lvl;
}

// ---- The form ----

void BatchEdit::setupForm()
{
    ui.form = new QWidget(this);
    ui.form->setObjectName(QStringLiteral("form"));
    ui.form->setFont(formFont(12));
    // The grid belongs to the form from the start, so widgets made below without a parent get the
    // form as theirs once their row is added to it. Column 0 holds only the date and time panel;
    // the rest begins in column 1, so the panel opens to the left of the table.
    auto* grid = new QGridLayout(ui.form);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(15, 15, 20, 15);

    auto* channels = new QHBoxLayout;
    channels->addWidget(new QLabel(QStringLiteral("渠道选择：")));
    ui.lineEdit_ch = new QLineEdit(kNoChannel);
    ui.lineEdit_ch->setObjectName(QStringLiteral("lineEdit_ch"));
    ui.lineEdit_ch->setReadOnly(true);
    ui.lineEdit_ch->setMinimumSize(300, 35);
    channels->addWidget(ui.lineEdit_ch);
    ui.pushButton_selectch = new QPushButton(QStringLiteral("选择渠道"));
    ui.pushButton_selectch->setObjectName(QStringLiteral("pushButton_selectch"));
    ui.pushButton_selectch->setFixedSize(100, 35);
    channels->addWidget(ui.pushButton_selectch);
    channels->addWidget(new QLabel(QStringLiteral("#默认无选中")));
    channels->addStretch();
    channels->addSpacing(20);
    grid->addLayout(channels, 0, 1, 1, 2);

    // The object names are more than labels: on_checkBox() and
    // on_checkBox_ver_description_stateChanged() compare the sender's name with them and do
    // nothing when it differs.
    auto box = [](const char* name, const QString& text) {
        auto* check = new QCheckBox(text);
        check->setObjectName(QLatin1String(name));
        return check;
    };
    ui.checkBox_force_up = box("checkBox_force_up", QStringLiteral("强制升级"));
    ui.checkBox_cover_install = box("checkBox_cover_install", QStringLiteral("覆盖安装"));
    ui.checkBox_up_region = box("checkBox_up_region", QStringLiteral("更新区域"));
    ui.checkBox_limit = box("checkBox_limit", QStringLiteral("数量限制"));
    ui.checkBox_up_cue = box("checkBox_up_cue", QStringLiteral("更新提示"));
    ui.checkBox_pre_download = box("checkBox_pre_download", QStringLiteral("预下载"));
    ui.checkBox_regular_up = box("checkBox_regular_up", QStringLiteral("定时上线"));
    ui.checkBox_up_control = box("checkBox_up_control", QStringLiteral("更新控制"));
    ui.checkBox = box("checkBox", QStringLiteral("上/下线"));
    ui.checkBox_ver_description = box("checkBox_ver_description", QStringLiteral("版本备注"));
    auto* functions = new QHBoxLayout;
    functions->addWidget(new QLabel(QStringLiteral("功能选择：")));
    for (QCheckBox* check : {ui.checkBox_force_up, ui.checkBox_cover_install, ui.checkBox_up_region, ui.checkBox_limit,
                             ui.checkBox_up_cue, ui.checkBox_pre_download, ui.checkBox_regular_up,
                             ui.checkBox_up_control, ui.checkBox, ui.checkBox_ver_description})
        functions->addWidget(check);
    functions->addStretch();
    functions->addSpacing(20);
    grid->addLayout(functions, 1, 1, 1, 2);

    // One above the other: side by side they would need a dialog wider than the table.
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    for (const QString& text : {QStringLiteral("所有被勾选的功能将会作用到所有被勾选的渠道上"),
                                QStringLiteral("(注意：如果某个功能打了勾，即使未作修改，保存时该功能也会以默认设置作用到所选渠道上)")}) {
        auto* note = new QLabel(text);
        note->setStyleSheet(QStringLiteral("color: rgb(255, 115, 115);"));
        notes->addWidget(note);
    }
    grid->addLayout(notes, 2, 1);

    auto* timePanel = new QGridLayout;
    timePanel->setSpacing(0);
    ui.calendarWidget = new QCalendarWidget;
    ui.calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
    ui.calendarWidget->setFixedSize(250, 200);
    ui.calendarWidget->setFont(formFont(8));
    ui.calendarWidget->setGridVisible(false);
    ui.calendarWidget->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    ui.dateTimeEdit = new QDateTimeEdit;
    ui.dateTimeEdit->setObjectName(QStringLiteral("dateTimeEdit"));
    ui.dateTimeEdit->setFixedSize(150, 30);
    // Only the time of day is shown and used from this editor; the day comes from the calendar,
    // and writeTime() joins the two.
    ui.dateTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ui.dateTimeEdit->setStyleSheet(QStringLiteral("background-color: rgb(85, 170, 255);"));
    ui.pushButton_clear = new QPushButton(QStringLiteral("清除"));
    ui.pushButton_clear->setObjectName(QStringLiteral("pushButton_clear"));
    ui.pushButton_clear->setFixedSize(100, 30);
    timePanel->addWidget(ui.calendarWidget, 0, 0, 1, 2);
    timePanel->addWidget(ui.dateTimeEdit, 1, 0);
    timePanel->addWidget(ui.pushButton_clear, 1, 1);
    timePanel->setRowStretch(2, 1);
    grid->addLayout(timePanel, 3, 0);
    // The three parts of the panel start hidden and are switched together by a click on the hint
    // cell of the time row.
    ui.calendarWidget->hide();
    ui.dateTimeEdit->hide();
    ui.pushButton_clear->hide();

    // All rows exist from the start and are only hidden or shown later, so a row constant is valid
    // as a table row at any time.
    ui.tableWidget = new QTableWidget(RowTotal, 3);
    ui.tableWidget->setObjectName(QStringLiteral("tableWidget"));
    grid->addWidget(ui.tableWidget, 3, 1);

    auto* bottom = new QHBoxLayout;
    ui.pushButton_save = new QPushButton(QStringLiteral("保存"));
    ui.pushButton_save->setObjectName(QStringLiteral("pushButton_save"));
    ui.pushButton_save->setMinimumSize(120, 40);
    ui.pushButton_save->setMaximumHeight(40);
    ui.label_state = new QLabel;
    ui.label_state->setObjectName(QStringLiteral("label_state"));
    ui.label_state->setFixedSize(200, 40);
    QFont stateFont(QStringLiteral("黑体"));
    stateFont.setPointSize(12);
    ui.label_state->setFont(stateFont);
    ui.label_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    bottom->addWidget(ui.pushButton_save);
    bottom->addWidget(ui.label_state);
    bottom->addStretch();
    grid->addLayout(bottom, 4, 1);
}

// Makes the editors first, then places them by one list of rows, then replaces or completes the
// cells that need more than a text, and hides all rows at the end.
void BatchEdit::buildTable()
{
    QTableWidget* t = ui.tableWidget;
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setMinimumSize(800, 500);
    t->setMaximumWidth(1366);
    t->setFont(formFont(10));
    t->setColumnWidth(0, 120);
    t->setColumnWidth(1, 200);
    t->setColumnWidth(2, 430);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setShowGrid(false);
    // Without selection and focus the table looks like a plain form. It still reports clicks on
    // its cells, which the time row relies on.
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    // Rows from RowOnline on keep the table's default height.
    for (int row = 0; row < RowOnline; ++row)
        t->setRowHeight(row, 40);

    // The first item becomes the current one, so the order of each list also sets the default:
    // "非强制升级" comes first and is what an untouched box sends.
    auto combo = [t](const char* name, const QStringList& items) {
        auto* box = new QComboBox(t);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        // 100 wide, or as wide as the longest item needs in the face at hand.
        box->ensurePolished();
        // The hint is taken after the style has been applied, so its font counts: a hint of 130
        // gives a box 130 wide, a hint of 80 one of 100.
        box->setFixedSize(qMax(100, box->sizeHint().width()), 30);
        return box;
    };
    auto line = [t](const char* name, bool readOnly, const QString& text = QString()) {
        auto* edit = new QLineEdit(text, t);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        edit->setFixedSize(185, 31);
        return edit;
    };
    // The same two words in opposite order, so index 0 means "提示" in the first list and "不提示" in
    // the second. values() passes the text for the boxes that use the first list and the index for
    // those that use the second; a box moved to the other list would change its default and, if
    // read by index, its meaning.
    const QStringList notify {QStringLiteral("提示"), QStringLiteral("不提示")};
    const QStringList quiet {QStringLiteral("不提示"), QStringLiteral("提示")};
    const QStringList noYes {QStringLiteral("否"), QStringLiteral("是")};
    ui.comboBox_force = combo("comboBox_force", {QStringLiteral("非强制升级"), QStringLiteral("强制升级")});
    ui.comboBox_install = combo("comboBox_install", noYes);
    ui.lineEdit_region = line("lineEdit_region", true, QStringLiteral("全部"));
    ui.comboBox_limit = combo("comboBox_limit", {QStringLiteral("无限制"), QStringLiteral("限制数量")});
    ui.lineEdit_count = line("lineEdit_count", false);
    ui.comboBox_notice = combo("comboBox_notice", {QStringLiteral("无提示"), QStringLiteral("提示")});
    ui.lineEdit_title = line("lineEdit_title", false);
    ui.lineEdit_content = line("lineEdit_content", false);
    ui.comboBox_pre_download = combo("comboBox_pre_download", noYes);
    // Read-only, because only writeTime() fills it; that keeps the text in one format, or empty
    // for no time set.
    ui.lineEdit_time = line("lineEdit_time", true);
    ui.comboBox_network = combo("comboBox_network", {QStringLiteral("允许"), QStringLiteral("不允许")});
    ui.comboBox_wifi_force = combo("comboBox_wifi_force", notify);
    ui.comboBox_wifi_optional = combo("comboBox_wifi_optional", quiet);
    ui.comboBox_mobile_notice = combo("comboBox_mobile_notice", notify);
    ui.comboBox_after_update = combo("comboBox_after_update", quiet);
    ui.comboBox_online = combo("comboBox_online", {QStringLiteral("上线"), QStringLiteral("下线")});
    ui.lineEdit_description = line("lineEdit_description", false);

    // Keeps & < > and both kinds of quotes out of the title and the text as they are typed. The
    // validator matches the whole input, and the * lets the field stay empty.
    const QRegularExpression plain(QStringLiteral("[^&<>'\"]*"));
    ui.lineEdit_title->setValidator(new QRegularExpressionValidator(plain, ui.lineEdit_title));
    ui.lineEdit_content->setValidator(new QRegularExpressionValidator(plain, ui.lineEdit_content));

    // Each entry names its own row, so the order of the list does not matter. A row with no entry
    // here would have no items and no editor.
    const struct {
        int row;
        QString label;
        QWidget* editor;
        QString hint;
    } rows[] = {
        {RowForce, QStringLiteral("强制升级："), ui.comboBox_force, QStringLiteral("  #默认非强制升级,详情见右边提示")},
        {RowInstall, QStringLiteral("覆盖安装："), ui.comboBox_install, QStringLiteral("  #默认非覆盖安装,详情见右边提示 ")},
        {RowRegion, QStringLiteral("更新区域："), ui.lineEdit_region, QString()},
        {RowLimit, QStringLiteral("升级数量限制："), ui.comboBox_limit, QStringLiteral("  #默认不限制数量 ")},
        {RowCount_, QStringLiteral("升级数量："), ui.lineEdit_count, QStringLiteral("  #大于零整数,升级客户端数量限制")},
        {RowNotice, QStringLiteral("版本更新提示："), ui.comboBox_notice, QStringLiteral("  #默认无提示 ")},
        {RowNoticeTitle, QStringLiteral("提示语标题"), ui.lineEdit_title,
         QStringLiteral("  #用于版本更新完成后,状态栏提示用户的状态栏标题")},
        {RowNoticeText, QStringLiteral("提示语内容"), ui.lineEdit_content,
         QStringLiteral("  #用于版本更新完成后,状态栏提示用户的状态栏内容")},
        {RowPreDownload, QStringLiteral("预下载"), ui.comboBox_pre_download,
         QStringLiteral("  #默认为否，首次设置定时上线会自动开启，也可自行选择")},
        {RowTime, QStringLiteral("定时上线设置"), ui.lineEdit_time,
         QStringLiteral("#设置一个时间点定时上线，默认未设置，系统时间为中国标准时间")},
        {RowNetwork, QStringLiteral("网络限制"), ui.comboBox_network, QStringLiteral("  是否允许移动网络用户更新")},
        {RowForcedWifi, QString(), ui.comboBox_wifi_force, QStringLiteral("  强更时WiFi用户提示有新版本")},
        {RowOptionalWifi, QStringLiteral("更新前提示"), ui.comboBox_wifi_optional,
         QStringLiteral("  非强更时WiFi用户提示有新版本")},
        {RowMobileNotice, QString(), ui.comboBox_mobile_notice, QStringLiteral("  移动网络用户发现新版本时是否提示")},
        {RowAfterUpdate, QStringLiteral("更新后提示"), ui.comboBox_after_update, QStringLiteral("  更新完成后是否提示")},
        {RowOnline, QStringLiteral("上下线:"), ui.comboBox_online, QStringLiteral("  #默认上线")},
        {RowDescription, QStringLiteral("版本备注:"), ui.lineEdit_description,
         QStringLiteral("#版本备注信息, 有需要时修改此项")},
    };
    for (const auto& row : rows) {
        t->setItem(row.row, 0, new QTableWidgetItem(row.label));
        // A cell widget is given the whole rectangle of its cell. The holder takes it, so the
        // editor keeps its fixed size at the left, centred in height. Adding the editor to the
        // layout also makes it the holder's child, and the table owns the holder.
        auto* holder = new QWidget(t);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row.editor, 0, Qt::AlignLeft | Qt::AlignVCenter);
        t->setCellWidget(row.row, 1, holder);
        t->setItem(row.row, 2, new QTableWidgetItem(row.hint));
    }
    // Must come after the loop, since item() returns null for a cell that has none yet. The icon
    // and the tool tip mark this cell as the one that opens the calendar.
    t->item(RowTime, 2)->setIcon(QIcon(QStringLiteral(":/images/calendar1.png")));
    t->item(RowTime, 2)->setToolTip(QStringLiteral("点击设置定时上线的时间"));

    // The region button stands in front of its hint.
    auto* region = new QWidget(t);
    auto* regionLayout = new QHBoxLayout(region);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    ui.pushButton_region = new QPushButton(QStringLiteral("选择区域"), region);
    ui.pushButton_region->setObjectName(QStringLiteral("pushButton_region"));
    ui.pushButton_region->setFixedSize(75, 31);
    ui.pushButton_region->setFont(formFont(9));
    ui.pushButton_region->setStyleSheet(QStringLiteral("padding: 0px;"));
    regionLayout->addWidget(ui.pushButton_region, 0, Qt::AlignVCenter);
    regionLayout->addSpacing(8);
    regionLayout->addWidget(new QLabel(QStringLiteral("#默认全部区域更新"), region), 0, Qt::AlignVCenter);
    regionLayout->addStretch();
    // Covers the hint cell, for which the list above gives the region row an empty text.
    t->setCellWidget(RowRegion, 2, region);

    // Matches the tick boxes, which all start unticked; each tick then shows its own rows.
    for (int row = 0; row < RowTotal; ++row)
        t->setRowHidden(row, true);
}

void BatchEdit::makeConnections()
{
    connect(ui.pushButton_selectch, &QPushButton::clicked, this, &BatchEdit::on_pushButton_selectch_clicked);
    connect(ui.pushButton_save, &QPushButton::clicked, this, &BatchEdit::on_pushButton_save_clicked);
    connect(ui.checkBox_force_up, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_force_up_stateChanged);
    connect(ui.checkBox_cover_install, &QCheckBox::stateChanged, this,
            &BatchEdit::on_checkBox_cover_install_stateChanged);
    connect(ui.checkBox_up_region, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_up_region_stateChanged);
    connect(ui.checkBox_limit, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_limit_stateChanged);
    connect(ui.checkBox_up_cue, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_up_cue_stateChanged);
    connect(ui.checkBox_pre_download, &QCheckBox::stateChanged, this,
            &BatchEdit::on_checkBox_pre_download_stateChanged);
    connect(ui.checkBox_regular_up, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_regular_up_stateChanged);
    connect(ui.checkBox_up_control, &QCheckBox::stateChanged, this, &BatchEdit::on_checkBox_up_control_stateChanged);
    // toggled, not clicked: a tick set any way shows its row.
    connect(ui.checkBox, &QCheckBox::toggled, this, &BatchEdit::on_checkBox);
    connect(ui.checkBox_ver_description, &QCheckBox::toggled, this,
            &BatchEdit::on_checkBox_ver_description_stateChanged);
    connect(ui.tableWidget, &QTableWidget::clicked, this, &BatchEdit::on_tableWidget_clicked);
    connect(ui.pushButton_region, &QPushButton::clicked, this, &BatchEdit::SelectRegion);
    connect(ui.dateTimeEdit, &QDateTimeEdit::timeChanged, this, &BatchEdit::on_dateTimeEdit_timeChanged);
    connect(ui.calendarWidget, &QCalendarWidget::selectionChanged, this,
            &BatchEdit::on_calendarWidget_selectionChanged);
    connect(ui.pushButton_clear, &QPushButton::clicked, this, &BatchEdit::on_pushButton_clear_clicked);
    // The number in this slot's name and in the three below is not taken from the row constants;
    // go by the combo box that is connected.
    connect(ui.comboBox_force, qOverload<int>(&QComboBox::currentIndexChanged), this, &BatchEdit::on_box0indexchange);
    connect(ui.comboBox_limit, qOverload<int>(&QComboBox::currentIndexChanged), this, &BatchEdit::on_box3indexchange);
    connect(ui.comboBox_notice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BatchEdit::on_box5indexchange);
    connect(ui.comboBox_pre_download, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BatchEdit::on_box8indexchange);
}

// Turns "shown" into the table's "hidden". Hiding a row leaves its editor and value in place, so a
// box ticked again shows what was entered before.
void BatchEdit::showRow(int row, bool shown)
{
    ui.tableWidget->setRowHidden(row, !shown);
}

// ---- What save reads ----

BatchEditValues BatchEdit::values() const
{
    // Copies every editor, those in hidden rows included; the set of ticked functions, passed to
    // build() beside these values, tells which were chosen.
    BatchEditValues v;
    v.forceIndex = ui.comboBox_force->currentIndex();
    v.installIndex = ui.comboBox_install->currentIndex();
    v.area = ui.lineEdit_region->text();
    v.count = ui.lineEdit_count->text();
    v.noticeIndex = ui.comboBox_notice->currentIndex();
    v.noticeTitle = ui.lineEdit_title->text();
    v.noticeText = ui.lineEdit_content->text();
    v.preDownloadIndex = ui.comboBox_pre_download->currentIndex();
    v.time = ui.lineEdit_time->text();
    v.description = ui.lineEdit_description->text();
    // This field, the two notices read by text and the online state pass the word on display, not
    // its position. Rewording one of those items therefore changes what build() receives.
    v.mobileNetwork = ui.comboBox_network->currentText();
    v.forcedWifiNotice = ui.comboBox_wifi_force->currentText();
    v.optionalWifiNoticeIndex = ui.comboBox_wifi_optional->currentIndex();
    v.mobileNotice = ui.comboBox_mobile_notice->currentText();
    v.afterUpdateIndex = ui.comboBox_after_update->currentIndex();
    v.online = ui.comboBox_online->currentText();
    return v;
}

// Reads the boxes anew at each save and gives an empty set when none is ticked.
QSet<BatchEditRequest::Function> BatchEdit::tickedFunctions() const
{
    QSet<BatchEditRequest::Function> ticked;
    // The link between tick boxes and functions. A new box needs an entry here as well as a slot
    // for its row, or its tick never reaches the request.
    const struct {
        const QCheckBox* box;
        BatchEditRequest::Function function;
    } boxes[] = {
        {ui.checkBox_force_up, BatchEditRequest::Force},
        {ui.checkBox_cover_install, BatchEditRequest::Install},
        {ui.checkBox_up_region, BatchEditRequest::Region},
        {ui.checkBox_limit, BatchEditRequest::Limit},
        {ui.checkBox_up_cue, BatchEditRequest::Notice},
        {ui.checkBox_pre_download, BatchEditRequest::PreDownload},
        {ui.checkBox_regular_up, BatchEditRequest::Schedule},
        {ui.checkBox_ver_description, BatchEditRequest::Description},
        {ui.checkBox_up_control, BatchEditRequest::UpdateControl},
        {ui.checkBox, BatchEditRequest::Online},
    };
    for (const auto& entry : boxes) {
        if (entry.box->isChecked())
            ticked.insert(entry.function);
    }
    return ticked;
}

// ---- Save ----

void BatchEdit::on_pushButton_save_clicked()
{
    // Keeps a second click from starting another save while this one waits for the service or for
    // a message box. Each path that leaves the dialog open enables the button again.
    ui.pushButton_save->setEnabled(false);
    // Becomes null when the dialog is destroyed; a plain this would dangle after a wait.
    QPointer<BatchEdit> self(this);
    // A refusal leaves the dialog as it was, ready for another save.
    auto stop = [&self](bool error, const QString& title, const QString& text) {
        if (error)
            show_error_box(nullptr, title, text, QMessageBox::Ok);
        else
            show_information_box(nullptr, title, text, QMessageBox::Ok);
        // The message box was open until here, and the dialog may have gone in the meantime.
        if (self)
            self->ui.pushButton_save->setEnabled(true);
    };

    // No channel chosen, or the field and the chosen ids disagree: nothing to send to.
    if (ui.lineEdit_ch->text() == kNoChannel || m_subchids.isEmpty()) {
        stop(false, QStringLiteral("提示"), QStringLiteral("未选择渠道"));
        return;
    }
    // Checked whether or not the limit box is ticked, so a wrong count left in a hidden row also
    // stops the save.
    if (!BatchEditRequest::countIsValid(ui.lineEdit_count->text())) {
        stop(true, QStringLiteral("错误"), QStringLiteral("更新数量只能输入数字!"));
        return;
    }
    // Ticks and values are copied before the request goes out, so the request is built from one
    // moment's state of the form.
    const QSet<BatchEditRequest::Function> ticked = tickedFunctions();
    const BatchEditValues editors = values();
    const QMap<QString, QString> request = BatchEditRequest::build(m_chid, m_subchids, ticked, editors);
    // An empty map is how build() says that there is nothing to send; the user is asked to tick a
    // function, and nothing is posted.
    if (request.isEmpty()) {
        stop(false, QStringLiteral("错误"), QStringLiteral("请选择对应的功能"));
        return;
    }

    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("MultiConfig"), false),
                             QStringLiteral("MultiConfig"));
    if (!self)
        return;
    // The choices stay as they are, so the user can press save again after reading the message.
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        if (self)
            ui.pushButton_save->setEnabled(true);
        return;
    }
    QList<BatchResult> results;
    // Data that is not an array reads as an empty one; the result table is then skipped and the
    // dialog closes at once.
    for (const QJsonValue& entry : reply.data().toArray()) {
        const QJsonObject line = entry.toObject();
        results.append({jsonText(line.value(QLatin1String("chname"))), jsonText(line.value(QLatin1String("msg")))});
    }
    if (!results.isEmpty()) {
        int count = results.size();
        MTable table(count);
        table.setResults(results);
        // Shows what the service said for each channel and waits until the table is closed.
        table.exec();
        if (!self)
            return;
    }
    // Reached for any successful reply, whatever the messages of the single channels say; those
    // are seen only in the table. The save button stays disabled, as the dialog is closing.
    accept();
}

// ---- Channels ----

void BatchEdit::on_pushButton_selectch_clicked()
{
    // Starts each list afresh, so channels of an earlier reply do not remain. The chosen ids are
    // kept apart in m_subchids, so a failed request leaves the last choice valid.
    m_channels.clear();
    QPointer<BatchEdit> self(this);
    const QMap<QString, QString> request {{QStringLiteral("action"), QStringLiteral("buildchannel")},
                                          {QStringLiteral("chid"), m_chid}};
    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("BuildChannel"), false),
                             QStringLiteral("BuildChannel"));
    if (!self)
        return;
    // Asked before isSuccess(), so that a failed connection gets the error box and a refusal by
    // the service the plain notice.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_information_box(nullptr, QStringLiteral("提示"), reply.message(), QMessageBox::Ok);
        return;
    }
    for (const QJsonValue& entry : reply.data().toArray()) {
        const QJsonObject channel = entry.toObject();
        const QString subchid = jsonText(channel.value(QLatin1String("subchid")));
        // An entry without an id could not be addressed at save, so it is left out of the picker.
        if (!subchid.isEmpty())
            m_channels.insert(subchid, jsonText(channel.value(QLatin1String("chname"))));
    }

    // Emptied before the picker runs, so names left from an earlier round cannot end up beside the
    // new ids.
    m_pickedNames.clear();
    ChannelMapWidget picker(m_channels);
    connect(&picker, &ChannelMapWidget::signal_channel, this, &BatchEdit::slot_channel);
    const bool accepted = picker.exec() == QDialog::Accepted;
    // The picker ran its own loop; members may be touched again only if the dialog is still there.
    if (!self)
        return;
    // The field and the ids change together, and only for a choice that was
    // made: a picker closed without one leaves both as they were.
    if (accepted && !picker.selectedChids.isEmpty()) {
        m_subchids = picker.selectedChids;
        ui.lineEdit_ch->setText(m_pickedNames);
        ui.lineEdit_ch->setToolTip(m_pickedNames);
    }
}

// Receives the names while the picker is still open and only keeps them aside. The field is
// written after the picker was accepted, together with the ids, so a cancelled choice never shows.
void BatchEdit::slot_channel(QString names)
{
    m_pickedNames = names;
}

// ---- Rows shown by the functions ----

void BatchEdit::on_checkBox_force_up_stateChanged(int state)
{
    // Only a full tick shows the row; the comparison turns the state number into the yes or no
    // that showRow() takes.
    showRow(RowForce, state == Qt::Checked);
}

void BatchEdit::on_checkBox_cover_install_stateChanged(int state)
{
    showRow(RowInstall, state == Qt::Checked);
}

void BatchEdit::on_checkBox_up_region_stateChanged(int state)
{
    showRow(RowRegion, state == Qt::Checked);
}

void BatchEdit::on_checkBox_limit_stateChanged(int state)
{
    showRow(RowLimit, state == Qt::Checked);
}

void BatchEdit::on_checkBox_up_cue_stateChanged(int state)
{
    showRow(RowNotice, state == Qt::Checked);
}

void BatchEdit::on_checkBox_pre_download_stateChanged(int state)
{
    showRow(RowPreDownload, state == Qt::Checked);
}

void BatchEdit::on_checkBox_regular_up_stateChanged(int state)
{
    showRow(RowTime, state == Qt::Checked);
}

void BatchEdit::on_checkBox_ver_description_stateChanged(bool checked)
{
    // Reacts only to the box of that name when a signal brought the call. A direct call has no
    // sender and passes.
    if (sender() && sender()->objectName() != QLatin1String("checkBox_ver_description"))
        return;
    showRow(RowDescription, checked);
}

void BatchEdit::on_checkBox_up_control_stateChanged(int state)
{
    const bool shown = state == Qt::Checked;
    // One tick opens the whole group of update control rows.
    for (int row : {RowNetwork, RowForcedWifi, RowOptionalWifi, RowAfterUpdate})
        showRow(row, shown);
    // The mobile notice row needs the tick and also a login value other than "0"; an empty value
    // counts as allowed. It is asked at each change, and unticking hides the row in either case.
    showRow(RowMobileNotice, shown && loginValue(QStringLiteral("settable_mobile")) != QLatin1String("0"));
}

void BatchEdit::on_checkBox(bool checked)
{
    // The same guard as for the version note: other senders are ignored, a direct call is not.
    if (sender() && sender()->objectName() != QLatin1String("checkBox"))
        return;
    showRow(RowOnline, checked);
}

void BatchEdit::on_box3indexchange(int index)
{
    // Index 0 is "无限制", which needs no number; "限制数量" at index 1 brings up the row for it.
    showRow(RowCount_, index != 0);
}

void BatchEdit::on_box5indexchange(int index)
{
    // Title and text belong to the notice, so both rows appear with "提示" at index 1 and go with
    // "无提示" at index 0.
    showRow(RowNoticeTitle, index != 0);
    showRow(RowNoticeText, index != 0);
}

void BatchEdit::on_box0indexchange(int index)
{
    // Only the change to "强制升级" brings the notice, not the change back. It is information only:
    // the choice stands when the box is closed.
    if (index == 1)
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("请在测试通过后再开启预下载!"),
                             QMessageBox::Ok);
}

void BatchEdit::on_box8indexchange(int index)
{
    // Index 1 is "是"; going back to "否" says nothing.
    if (index == 1)
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("预下载将开始!"), QMessageBox::Ok);
}

// ---- Region and time ----

void BatchEdit::SelectRegion()
{
    // The present text of the field goes into the global before the picker is made, so the global
    // is already current when the picker comes up.
    g_regionSelection = ui.lineEdit_region->text();
    QPointer<BatchEdit> self(this);
    RegionWidget picker(nullptr);
    // The left side runs the picker, so self is tested only after it has closed. A cancelled
    // picker leaves the region text as it was.
    if (picker.exec() == QDialog::Accepted && self)
        ui.lineEdit_region->setText(picker.selectedText);
}

void BatchEdit::on_tableWidget_clicked(QModelIndex index)
{
    // The hint cell of the time row is the switch; clicks on any other cell are ignored.
    if (index.row() != RowTime || index.column() != 2)
        return;
    // The calendar's state decides for all three widgets, so they cannot drift apart: the first
    // click opens the panel, the next one closes it.
    const bool shown = !ui.calendarWidget->isVisible();
    ui.calendarWidget->setVisible(shown);
    ui.dateTimeEdit->setVisible(shown);
    ui.pushButton_clear->setVisible(shown);
}

// A new day is joined with the time now in the time editor. Opening the panel writes nothing by
// itself; the field is filled once the day or the time changes.
void BatchEdit::on_calendarWidget_selectionChanged()
{
    writeTime(ui.dateTimeEdit->time());
}

// The counterpart for the time: the day is the one selected in the calendar, which is today until
// another is picked.
void BatchEdit::on_dateTimeEdit_timeChanged(QTime time)
{
    writeTime(time);
}

// Joins day and time with one space. Without an AM/PM mark in the format, hh counts to 23, so half
// past eight in the evening ends in "20:30:00".
void BatchEdit::writeTime(const QTime& time)
{
    ui.lineEdit_time->setText(ui.calendarWidget->selectedDate().toString(QStringLiteral("yyyy-MM-dd"))
                              + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss")));
}

// The calendar and the time editor keep their values, so the next change of either one writes a
// full date and time again.
void BatchEdit::on_pushButton_clear_clicked()
{
    // Clears the scheduled time only; the version note is another function's.
    ui.lineEdit_time->clear();
}
