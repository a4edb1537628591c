/*
 * Runs the editor for the hot-update settings of one version: it loads them, shows them as table
 * rows, and posts them back. setupForm() makes the widgets and buildTable() moves them into the
 * rows. load() reads the reply into m_settings and applyLoadedSettings() copies it to the widgets;
 * the pickers change the widgets later, and configureParams() builds the save from the widgets.
 * The channel members have to be set before load(), and setAccountInfo() called before a save.
 * m_loaded blocks a save until a readable reply has been loaded, and m_saving a second save while
 * one is running.
 */
#include "versions/SingleEditor.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/RequestHttp.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "versions/pickers/BlackListWidget.h"
#include "versions/pickers/PhoneWidget.h"
#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListHandOver.h"
#include "versions/pickers/RegionWidget.h"
#include "versions/pickers/ServerWidget.h"
#include "versions/pickers/check_channel.h"
#include "versions/pickers/noUpdateFileDialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateTimeEdit>
#include <QDebug>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kFontFamily = QStringLiteral("微软雅黑");
const QString kAllChoices = QStringLiteral("全部");
// More than a display text: the save compares row 23 with it to find out that no list was given.
const QString kImeiUnrestricted = QStringLiteral("默认不限制IMEI");
// Also serves as the file id: while the list stored for the loaded mode applies, m_imeiFileId
// holds this text and the save sends it as "imeifileid".
const QString kImeiSet = QStringLiteral("已设置");
const QString kOnlyThisChannel = QStringLiteral("仅此通用渠道");

// Row numbers are written out across this class, in buildTable(), the row hiding and the slots, so
// a row inserted in the middle shifts the meaning of the numbers after it. buildTable() fills rows
// up to 30 and leaves out 18 and 19.
constexpr int kEditorRows = 34;
constexpr int kColumns = 4;
constexpr int kEditorRowReleaseTime = 10;

QFont formFont(int pointSize)
{
    QFont font(kFontFamily);
    font.setPointSize(pointSize);
    return font;
}

QString spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

// Sets `flag` for the lifetime of the guard.
class FlagGuard
{
public:
    explicit FlagGuard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Runs on every way out of the scope, so the early return of a declined confirmation frees the
    // flag too. It sets false instead of the earlier value, so two guards must not be nested on
    // one flag.
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

// "data" of the load reply: JSON text that holds an object. False when it
// is anything else; the settings are unknown then.
bool readDataText(const QJsonValue& data, QJsonObject* object)
{
    // The settings come as a string that holds JSON of its own, hence the second parse; an object
    // placed directly in the reply is not accepted. The target is written only on success, so the
    // caller's empty object stays empty otherwise.
    if (!data.isString())
        return false;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// Connects every slot named on_<object>_<signal> to that signal of the named
// child, as QMetaObject::connectSlotsByName does, but without its warning for
// the slots that serve no object of the form.
void connectSlotsByName(QObject* receiver)
{
    // methodOffset() skips inherited methods. The call comes from the SingleEditor constructor,
    // where metaObject() gives the SingleEditor class, so the on_ slots declared there are the
    // ones considered.
    const QMetaObject* meta = receiver->metaObject();
    const QList<QObject*> children = receiver->findChildren<QObject*>();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod slot = meta->method(i);
        const QByteArray signature = slot.methodSignature();
        if (slot.methodType() != QMetaMethod::Slot || !signature.startsWith("on_"))
            continue;
        for (QObject* child : children) {
            // The prefix alone can match the wrong child.
            // on_comboBox_force_up_currentIndexChanged(int) also begins with "on_comboBox_", but
            // the rest, "force_up_currentIndexChanged(int)", is no signal of comboBox, so
            // indexOfSignal() gives -1 and the search goes on until comboBox_force_up fits.
            const QByteArray prefix = "on_" + child->objectName().toLatin1() + '_';
            if (child->objectName().isEmpty() || !signature.startsWith(prefix))
                continue;
            const int signal = child->metaObject()->indexOfSignal(signature.mid(prefix.size()));
            if (signal >= 0) {
                QMetaObject::connect(child, signal, receiver, i);
                break;
            }
        }
    }
}

} // namespace

SingleEditor::SingleEditor(int online, QWidget* parent)
    : QDialog(parent)
    , m_online(online)
{
    setupForm();

    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout;
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("编辑"), true, 30, 30));
    outer->addWidget(ui.mainWidget);
    outer->addStretch();
    setLayout(outer);

    // The row widgets now live in the table.
    ui.holder->hide();

    // Rows 18 and 19 have no control. Row 23, the IMEI file, starts hidden because the mode combo
    // starts at index 0; on_comboBox_imei_flag_currentIndexChanged() shows it once another mode is
    // selected.
    ui.tableWidget->setRowHidden(18, true);
    ui.tableWidget->setRowHidden(19, true);
    ui.tableWidget->setRowHidden(23, true);
    ui.datePanel->hide();

    // Hiding a row takes it out of sight, not out of the save: configureParams() reads the line
    // edit itself, so a loaded release time is sent back unchanged.
    if (m_online == 1)
        ui.tableWidget->setRowHidden(kEditorRowReleaseTime, true);
    // Accounts that may not set the mobile-network notice do not see it.
    if (loginValue(QStringLiteral("settable_mobile")) == QLatin1String("0"))
        ui.tableWidget->setRowHidden(14, true);

    updateVersionModeNote();

    // Connected by hand: no child is called "change" or "select", so connectSlotsByName() finds no
    // object for these two slots.
    connect(ui.comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &SingleEditor::on_change_hcannel);
    connect(ui.pushButton, &QPushButton::clicked, this, &SingleEditor::on_select_hcannel);
}

SingleEditor::~SingleEditor() = default;

void SingleEditor::setAccountInfo(const QString& loginName, const QString& extra, const QString& mainChid)
{
    // Inside this method the parameter mainChid hides the member of that name, which load() uses
    // for its request. The account's value goes to m_accountChid, which the save sends as "chid"
    // and the IMEI upload passes on; both need this call first.
    m_loginName = loginName;
    m_extra = extra;
    m_accountChid = mainChid;
}

// ---- The form ----

void SingleEditor::setupForm()
{
    // The object names set here are part of the wiring: connectSlotsByName() pairs them with the
    // on_ slots at the end, so renaming a widget silently cuts it off from its slot. The row
    // widgets are first made as children of ui.holder; buildTable() then moves them into the
    // table, so they have to exist before it runs.
    setObjectName(QStringLiteral("SingleEditor"));
    setWindowTitle(QStringLiteral("信息更新"));
    resize(976, 619); // widened to fit the table's columns (fitColumnsToTexts)

    ui.holder = new QWidget(this);
    ui.holder->setObjectName(QStringLiteral("holder"));

    auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(ui.holder);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        box->setFont(formFont(10));
        box->setFixedSize(150, 25);
        return box;
    };
    auto line = [this](const char* name, bool readOnly) {
        auto* edit = new QLineEdit(ui.holder);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        edit->setFont(formFont(10));
        edit->setFixedSize(185, 31);
        return edit;
    };
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, ui.holder);
        b->setObjectName(QLatin1String(name));
        b->setFont(formFont(10));
        // 71 pixels, unless the text needs more in the font at hand.
        b->setFixedSize(qMax(71, b->fontMetrics().horizontalAdvance(text) + 8), 31);
        return b;
    };
    const QStringList noYes {QStringLiteral("否"), QStringLiteral("是")};
    const QStringList cue {QStringLiteral("不提示"), QStringLiteral("提示")};
    const QStringList whiteBlack {QStringLiteral("白名单"), QStringLiteral("黑名单")};

    ui.line_channelName = line("line_channelName", true);
    ui.comboBox_force_up = combo("comboBox_force_up", {QStringLiteral("非强制升级"), QStringLiteral("强制升级")});
    ui.comboBox_cover_install = combo("comboBox_cover_install", noYes);
    ui.lineEdit_remark = line("lineEdit_remark", false);
    ui.comboBox_count_limit_flag = combo("comboBox_count_limit_flag", {QStringLiteral("无限制"), QStringLiteral("限制数量")});
    ui.spinBox_limit_count = new QSpinBox(ui.holder);
    ui.spinBox_limit_count->setObjectName(QStringLiteral("spinBox_limit_count"));
    ui.spinBox_limit_count->setRange(0, 100000000);
    ui.spinBox_limit_count->setFont(formFont(10));
    ui.spinBox_limit_count->setFixedSize(150, 25);
    ui.comboBox_ver_up_cue = combo("comboBox_ver_up_cue", {QStringLiteral("无提示"), QStringLiteral("提示")});
    ui.lineEdit_title = line("lineEdit_title", false);
    ui.lineEdit_content = line("lineEdit_content", false);
    ui.comboBox_pre_download = combo("comboBox_pre_download", noYes);
    ui.lineEdit_date_time = line("lineEdit_date_time", true);
    ui.comboBox_mobile_cue = combo("comboBox_mobile_cue", cue);
    ui.comboBox_wifi_force_cue = combo("comboBox_wifi_force_cue", cue);
    ui.comboBox_wifi_nforce_cue = combo("comboBox_wifi_nforce_cue", cue);
    ui.comboBox_moble_up_cue = combo("comboBox_moble_up_cue", cue);
    ui.comboBox_after_up_cue = combo("comboBox_after_up_cue", cue);
    ui.lineEdit = line("lineEdit", true);
    ui.lineEdit->setText(kAllChoices);
    ui.pushButton = button("pushButton", QString());
    ui.lineEdit_region = line("lineEdit_region", true);
    ui.pushButton_region = button("pushButton_region", QStringLiteral("选择区域"));
    ui.mobiel_update_model = combo("mobiel_update_model", whiteBlack);
    ui.lineEdit_phone = line("lineEdit_phone", true);
    ui.pushButton_phone = button("pushButton_phone", QStringLiteral("选择机型"));
    ui.comboBox_imei_flag = combo("comboBox_imei_flag", {QStringLiteral("不限制"), QStringLiteral("白名单限制"),
                                                         QStringLiteral("黑名单限制")});
    ui.lineEdit_IMEI = line("lineEdit_IMEI", true);
    ui.pushButton_IMEI = button("pushButton_IMEI", QStringLiteral("上传IMEI"));
    ui.commandLinkButton = new QCommandLinkButton(QStringLiteral("下载"), ui.holder);
    ui.commandLinkButton->setObjectName(QStringLiteral("commandLinkButton"));
    ui.commandLinkButton->setFont(formFont(10));
    ui.commandLinkButton->setFixedSize(71, 31);
    ui.commandLinkButton->setStyleSheet(QStringLiteral("background-color: rgb(21, 164, 252);"));
    ui.lineEdit_server = line("lineEdit_server", true);
    ui.pushButton_server = button("pushButton_server", QStringLiteral("选择服务器"));
    ui.comboBox = combo("comboBox", whiteBlack);
    ui.lineEdit_blacklist = line("lineEdit_blacklist", true);
    ui.pushButton_blacklist = button("pushButton_blacklist", QStringLiteral("选择版本"));
    // Not made with line(), which fixes the width: this note has to stretch over the space beside
    // the button of row 26.
    ui.lineEdit_version_model = new QLineEdit(ui.holder);
    ui.lineEdit_version_model->setObjectName(QStringLiteral("lineEdit_version_model"));
    ui.lineEdit_version_model->setReadOnly(true);
    ui.lineEdit_version_model->setFont(formFont(10));
    ui.lineEdit_version_model->setStyleSheet(
        QStringLiteral("QLineEdit{border-width:0;border-style:outset; color:red}"));
    ui.lineEdit_version_model->setLayoutDirection(Qt::RightToLeft);
    ui.lineEdit_version_model->setFixedHeight(31);
    ui.lineEdit_update_contect = line("lineEdit_update_contect", false);
    ui.lineEdit_update_contect->setEnabled(false);
    ui.lineEdit_up_channel = line("lineEdit_up_channel", false);
    ui.lineEdit_up_channel->setEnabled(false);
    ui.pushButton_check_channel = button("pushButton_check_channel", QStringLiteral("选择渠道"));
    ui.lineEdit_pre_ver = line("lineEdit_pre_ver", false);
    ui.lineEdit_pre_ver->setEnabled(false);
    ui.pushButton_check_ver = button("pushButton_check_ver", QStringLiteral("选择版本"));
    ui.lineEdit_no_update_file_list = line("lineEdit_no_update_file_list", true);
    ui.pushButton_no_update_file_list = button("pushButton_no_update_file_list", QStringLiteral("查看完整列表"));
    ui.pushButton_no_update_file_list->setFixedSize(105, 31);

    // Notification texts end up in the device's status bar and in markup on
    // the service side: no markup or quoting characters.
    const QRegularExpression plainText(QStringLiteral("[^&<>'\"]*"));
    // The pattern has to cover the whole text, so a key press that would bring in an excluded
    // character is refused; the star lets the field stay empty.
    ui.lineEdit_title->setValidator(new QRegularExpressionValidator(plainText, ui.lineEdit_title));
    ui.lineEdit_content->setValidator(new QRegularExpressionValidator(plainText, ui.lineEdit_content));
    // Only the words differ from the other combos made from cue. The save sends the index, so 0
    // stays the refusal and 1 the permission.
    ui.comboBox_mobile_cue->setItemText(0, QStringLiteral("不允许"));
    ui.comboBox_mobile_cue->setItemText(1, QStringLiteral("允许"));

    // Main widget: heading, date panel, table, save button.
    ui.mainWidget = new QWidget(this);
    ui.mainWidget->setObjectName(QStringLiteral("mainWidget"));
    ui.grid = new QGridLayout(ui.mainWidget);
    ui.grid->setHorizontalSpacing(0);
    ui.grid->setVerticalSpacing(10);
    ui.grid->setContentsMargins(0, 15, 3, 15);

    auto* heading = new QHBoxLayout;
    ui.label_icon = new QLabel(ui.mainWidget);
    ui.label_icon->setObjectName(QStringLiteral("label_icon"));
    ui.label_icon->setFixedSize(30, 30);
    ui.label_icon->setPixmap(QPixmap(QStringLiteral(":/ui_image/blue.png")));
    ui.label_title = new QLabel(QStringLiteral("渠道信息"), ui.mainWidget);
    ui.label_title->setObjectName(QStringLiteral("label_title"));
    ui.label_title->setFont(formFont(14));
    ui.label_title->setStyleSheet(QStringLiteral("color: rgb(22, 164, 250);"));
    heading->addWidget(ui.label_icon);
    heading->addWidget(ui.label_title);
    heading->addStretch();
    ui.grid->addLayout(heading, 0, 1);

    ui.datePanel = new QWidget(ui.mainWidget);
    ui.datePanel->setObjectName(QStringLiteral("datePanel"));
    auto* dateGrid = new QGridLayout(ui.datePanel);
    dateGrid->setSpacing(0);
    dateGrid->setContentsMargins(0, 0, 0, 0);
    ui.calendarWidget = new QCalendarWidget(ui.datePanel);
    ui.calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
    ui.calendarWidget->setFixedSize(250, 200);
    ui.calendarWidget->setFont(formFont(8));
    ui.calendarWidget->setGridVisible(false);
    ui.dateTimeEdit = new QDateTimeEdit(ui.datePanel);
    ui.dateTimeEdit->setObjectName(QStringLiteral("dateTimeEdit"));
    ui.dateTimeEdit->setFixedSize(150, 30);
    ui.dateTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ui.dateTimeEdit->setStyleSheet(QStringLiteral("background-color: rgb(85, 170, 255);"));
    ui.pushButton_clear = new QPushButton(QStringLiteral("清除"), ui.datePanel);
    ui.pushButton_clear->setObjectName(QStringLiteral("pushButton_clear"));
    ui.pushButton_clear->setFixedSize(100, 30);
    dateGrid->addWidget(ui.calendarWidget, 0, 0, 1, 2);
    dateGrid->addWidget(ui.dateTimeEdit, 1, 0);
    dateGrid->addWidget(ui.pushButton_clear, 1, 1);
    dateGrid->setRowStretch(2, 1);
    ui.grid->addWidget(ui.datePanel, 1, 0);

    buildTable();
    ui.grid->addWidget(ui.tableWidget, 1, 1);

    ui.pushButton_save = new QPushButton(QStringLiteral("确定"), ui.mainWidget);
    ui.pushButton_save->setObjectName(QStringLiteral("pushButton_save"));
    ui.pushButton_save->setFixedSize(120, 40);
    ui.grid->addWidget(ui.pushButton_save, 2, 1, Qt::AlignHCenter);

    // Comes last, since a widget made afterwards would not be found. It also keeps the set-up
    // quiet: the items, ranges and texts assigned above reach no slot because none is connected
    // yet.
    connectSlotsByName(this);
}

void SingleEditor::setLabel(int row, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(formFont(10));
    ui.tableWidget->setItem(row, 0, item);
}

void SingleEditor::setNote(int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(formFont(10));
    ui.tableWidget->setItem(row, column, item);
}

// Moves the widget from ui.holder into the table: adding it to the layout makes cell its parent,
// and setCellWidget() hands cell to the table. A widget can therefore stand in one cell at a time.
void SingleEditor::setRowWidget(int row, int column, QWidget* widget, QWidget* beside)
{
    // The cell's holder keeps the fixed-size widget left and centred in the
    // 40-pixel row, level with the label; it draws nothing itself, so a note
    // of the cell shows to the right of a button.
    auto* cell = new QWidget;
    cell->setObjectName(widget->objectName() + QStringLiteral("_cell"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (beside)
        layout->addWidget(beside, 1, Qt::AlignVCenter);
    else
        layout->addStretch(1);
    ui.tableWidget->setCellWidget(row, column, cell);
}

void SingleEditor::buildTable()
{
    ui.tableWidget = new QTableWidget(kEditorRows, kColumns, ui.mainWidget);
    QTableWidget* t = ui.tableWidget;
    t->setObjectName(QStringLiteral("tableWidget"));
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setShowGrid(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    t->setFont(formFont(10));
    // The row buttons are 71 pixels wide: the general button padding would
    // leave no room for four characters.
    t->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 1px; }"));
    t->setMinimumSize(950, 500);
    t->setMaximumSize(1366, 500);
    const int widths[kColumns] = {120, 200, 550, 100};
    for (int column = 0; column < kColumns; ++column)
        t->setColumnWidth(column, widths[column]);
    for (int row = 0; row <= 29; ++row)
        t->setRowHeight(row, 40);

    setLabel(0, QStringLiteral("渠道名称"));
    setRowWidget(0, 1, ui.line_channelName);
    setNote(0, 2, QStringLiteral("#必填"));

    setLabel(1, QStringLiteral("强制升级"));
    setRowWidget(1, 1, ui.comboBox_force_up);
    setNote(1, 2, QStringLiteral("#默认非强制升级,详情见右边提示"));

    setLabel(2, QStringLiteral("覆盖安装"));
    setRowWidget(2, 1, ui.comboBox_cover_install);
    setNote(2, 2, QStringLiteral("#默认非覆盖安装,详情见右边提示 "));

    setLabel(3, QStringLiteral("版本备注"));
    setRowWidget(3, 1, ui.lineEdit_remark);
    setNote(3, 2, QStringLiteral("#版本备注信息,有需要时填写此项"));

    setLabel(4, QStringLiteral("升级数量限制"));
    setRowWidget(4, 1, ui.comboBox_count_limit_flag);
    setNote(4, 2, QStringLiteral("#默认不限制数量 "));

    setLabel(5, QStringLiteral("升级数量"));
    setRowWidget(5, 1, ui.spinBox_limit_count);
    setNote(5, 2, QStringLiteral("#大于零整数,升级客户端数量限制"));

    setLabel(6, QStringLiteral("状态栏提示"));
    setRowWidget(6, 1, ui.comboBox_ver_up_cue);
    setNote(6, 2, QStringLiteral("#默认无提示 "));

    setLabel(7, QStringLiteral("提示语标题"));
    setRowWidget(7, 1, ui.lineEdit_title);
    setNote(7, 2, QStringLiteral("#用于版本更新完成后,状态栏提示用户的状态栏标题"));

    setLabel(8, QStringLiteral("提示语内容"));
    setRowWidget(8, 1, ui.lineEdit_content);
    setNote(8, 2, QStringLiteral("#用于版本更新完成后,状态栏提示用户的状态栏内容"));

    setLabel(9, QStringLiteral("预下载"));
    setRowWidget(9, 1, ui.comboBox_pre_download);
    setNote(9, 2, QStringLiteral("#默认为否,也可自行选择"));

    setLabel(kEditorRowReleaseTime, QStringLiteral("定时上线设置"));
    setRowWidget(kEditorRowReleaseTime, 1, ui.lineEdit_date_time);
    setNote(kEditorRowReleaseTime, 2, QStringLiteral("#可设置一个时间点定时上线，默认未设置，系统时间为中国标准时间"));
    // This note doubles as the switch of the date panel: on_tableWidget_clicked() reacts to this
    // row and column 2.
    t->item(kEditorRowReleaseTime, 2)->setIcon(QIcon(QStringLiteral(":/images/calendar1.png")));

    setLabel(11, QStringLiteral("网络限制"));
    setRowWidget(11, 1, ui.comboBox_mobile_cue);
    setNote(11, 2, QStringLiteral("是否允许移动网络用户更新 "));

    setLabel(12, QStringLiteral("更新前提示"));
    setRowWidget(12, 1, ui.comboBox_wifi_force_cue);
    setNote(12, 2, QStringLiteral("强更时WiFi用户提示有新版本"));

    // Rows 13 and 14 have no label of their own; they continue the group that row 12 opens.
    setRowWidget(13, 1, ui.comboBox_wifi_nforce_cue);
    setNote(13, 2, QStringLiteral("非强更时WiFi用户提示有新版本"));

    setRowWidget(14, 1, ui.comboBox_moble_up_cue);
    setNote(14, 2, QStringLiteral("移动网络用户发现新版本时是否提示"));

    setLabel(15, QStringLiteral("更新后提示"));
    setRowWidget(15, 1, ui.comboBox_after_up_cue);
    setNote(15, 2, QStringLiteral("更新完成后是否提示 "));

    setLabel(16, QStringLiteral("按安卓版本："));
    setRowWidget(16, 1, ui.lineEdit);
    setRowWidget(16, 2, ui.pushButton);

    setLabel(17, QStringLiteral("按地区更新："));
    setRowWidget(17, 1, ui.lineEdit_region);
    setRowWidget(17, 2, ui.pushButton_region);
    // The note and the button share one cell. The table draws the note underneath the cell's
    // widget, so the leading spaces push its text out from under the button.
    setNote(17, 2, spaces(23) + QStringLiteral("#默认全部区域更新 "));

    setLabel(20, QStringLiteral("机型更新模式："));
    setRowWidget(20, 1, ui.mobiel_update_model);
    setNote(20, 2, QStringLiteral("#默认白名单"));

    setLabel(21, QStringLiteral("按机型更新："));
    setRowWidget(21, 1, ui.lineEdit_phone);
    setRowWidget(21, 2, ui.pushButton_phone);
    setNote(21, 2, spaces(24) + QStringLiteral("# 若添加白名单则只有选中的机型才能升级"));

    setLabel(22, QStringLiteral("按 IMEI 更新："));
    setRowWidget(22, 1, ui.comboBox_imei_flag);
    setNote(22, 2, QStringLiteral(" #默认不限制IMEI，即所有IMEI都能升级 "));

    setLabel(23, QStringLiteral("按IMEI升级："));
    setRowWidget(23, 1, ui.lineEdit_IMEI);
    setRowWidget(23, 2, ui.pushButton_IMEI);
    setNote(23, 2, spaces(24) + QStringLiteral("#IMEI文件请上传一个文本文件，每行一条IMEI "));
    // The one widget in column 3; showing or hiding the whole column therefore switches just this
    // download button.
    setRowWidget(23, 3, ui.commandLinkButton);

    setLabel(24, QStringLiteral("按游戏服更新："));
    setRowWidget(24, 1, ui.lineEdit_server);
    setRowWidget(24, 2, ui.pushButton_server);
    setNote(24, 2, spaces(23) + QStringLiteral("#默认全部服务器放出 "));

    setLabel(25, QStringLiteral("版本模式："));
    setRowWidget(25, 1, ui.comboBox);

    setLabel(26, QStringLiteral("版本:"));
    setRowWidget(26, 1, ui.lineEdit_blacklist);
    // The version-mode note goes beside its button: in the 100-pixel last
    // column it could not be read.
    setRowWidget(26, 2, ui.pushButton_blacklist, ui.lineEdit_version_model);

    setLabel(27, QStringLiteral("更新目录:"));
    setRowWidget(27, 1, ui.lineEdit_update_contect);
    setNote(27, 2, QStringLiteral("#多个目录或文件请用;（英文分号）分隔 "));

    setLabel(28, QStringLiteral("可升渠道："));
    setRowWidget(28, 1, ui.lineEdit_up_channel);
    setRowWidget(28, 2, ui.pushButton_check_channel);
    setNote(28, 2, spaces(23) + QStringLiteral("#请选择哪些渠道可以升级到此通用版本 "));

    setLabel(29, QStringLiteral("起始版本："));
    setRowWidget(29, 1, ui.lineEdit_pre_ver);
    setRowWidget(29, 2, ui.pushButton_check_ver);
    setNote(29, 2, spaces(24) + QStringLiteral("#从哪个版本(优先使用MOVANE_VERCODE，其次versioncode)开始可以升级 "));

    setLabel(30, QStringLiteral("不更新文件列表:"));
    setRowWidget(30, 1, ui.lineEdit_no_update_file_list);
    setRowWidget(30, 2, ui.pushButton_no_update_file_list);
    setNote(30, 2, QStringLiteral("#查看不更新文件"));
    // The button covers its note entirely.
    QWidget* listCell = t->cellWidget(30, 2);
    // The selector names the cell itself, so the white background does not spread to the button
    // inside; the attribute has the plain widget draw it.
    listCell->setAttribute(Qt::WA_StyledBackground);
    listCell->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: white; }").arg(listCell->objectName()));

    ui.pushButton->setText(QStringLiteral("选择版本"));
    fitColumnsToTexts();
}

void SingleEditor::fitColumnsToTexts()
{
    // The labels and notes are laid out for 120 and 550 pixels; a font that
    // runs wider (another face, a higher resolution) widens their column and
    // the dialog with it rather than cutting the texts.
    QTableWidget* t = ui.tableWidget;
    // Only items are measured, so columns 1 and 3, which hold widgets alone, keep 200 and 100
    // pixels. Say the longest label takes 130 pixels: column 0 needs 130 + 12 = 142 instead of
    // 120, and the total becomes 992 instead of 970, provided the notes fit their 550.
    const QFontMetrics metrics(formFont(10), t);
    int total = 0;
    for (int column = 0; column < kColumns; ++column) {
        int needed = 0;
        for (int row = 0; row < kEditorRows; ++row) {
            const QTableWidgetItem* item = t->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            const int icon = item->icon().isNull() ? 0 : t->iconSize().width() + 8;
            needed = qMax(needed, metrics.horizontalAdvance(item->text()) + icon + 12);
        }
        t->setColumnWidth(column, qMax(t->columnWidth(column), needed));
        total += t->columnWidth(column);
    }
    // Room for every column beside the vertical scroll bar, also when the
    // date panel takes its place on the left; the dialog grows to match.
    const int chrome = 2 * t->frameWidth() + t->verticalScrollBar()->sizeHint().width();
    t->setMinimumWidth(qMax(950, total + chrome));
}

// ---- Load ----

void SingleEditor::load()
{
    // Read again with each load and before applyLoadedSettings(), which needs it to turn the
    // service's numbers into names.
    m_androidVersions = AndroidVersionList::fromFile();

    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("advanced")},
        {QStringLiteral("chid"), QString::number(mainChid)},
        {QStringLiteral("subchid"), QString::number(subChid)},
        {QStringLiteral("curver"), curver},
    };
    const QString tag = QStringLiteral("Advanced");
    const ServiceReply reply(Http::Post(g_urlMvota, request, tag, false), tag);
    // Without an answer the form is left as it is: no settings applied, no load connections made,
    // m_loaded untouched.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }

    QJsonObject data;
    if (reply.isSuccess()) {
        const QString unreadable =
            QStringLiteral("请求功能:\t%1\n\n服务器返回的热更新设置无法识别，请稍后重试。").arg(tag);
        if (readDataText(reply.data(), &data)) {
            // Read first to learn whether the numbers fit their members. If not, data is emptied
            // below and the second fromData() yields plain defaults, so the form shows no
            // half-read reply and m_loaded keeps the save blocked.
            m_settings = HotUpdateSettings::fromData(data);
            m_loaded = m_settings.isReadable();
            if (!m_loaded) {
                // A number the editor cannot hold would be sent back changed.
                qDebug().noquote() << QStringLiteral("\"热更新设置的数值超出范围: %1\"")
                                          .arg(m_settings.unreadable.join(QLatin1Char(',')));
                data = QJsonObject();
                msg_box_error(unreadable, QMessageBox::Ok, 500, 300);
            }
        } else {
            msg_box_error(unreadable, QMessageBox::Ok, 500, 300);
        }
        m_settings = HotUpdateSettings::fromData(data);
        // A common version has rows 27 to 29 but no cover-install row; for others it is the
        // reverse. The hidden widgets keep their values, and configureParams() still reads the
        // combo of row 2 and the texts of rows 28 and 29.
        if (m_settings.hasCommon) {
            ui.tableWidget->setRowHidden(2, true);
        } else {
            ui.tableWidget->setRowHidden(27, true);
            ui.tableWidget->setRowHidden(28, true);
            ui.tableWidget->setRowHidden(29, true);
        }
        if (m_settings.hasOverlay)
            qDebug().noquote() << QStringLiteral("\"不更新文件列表 %1\"").arg(m_settings.overlay);
        else
            ui.tableWidget->setRowHidden(30, true);
    } else {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        m_settings = HotUpdateSettings();
    }

    applyLoadedSettings();
    // After applyLoadedSettings(), so that loading "强制升级" or a pre-download of "是" does not raise
    // the notices meant for an operator's own choice.
    makeLoadConnections();
}

void SingleEditor::setLoadedIndex(QComboBox* combo, const QString& loaded)
{
    // Keeps the text as it came, for indexText(). Empty or non-numeric text selects index 0. A
    // number beyond the items, such as "5" in a combo of two, leaves the combo without a selection
    // (index -1); indexText() then answers "5" until the operator picks an item, so an unknown
    // mode survives a save.
    m_loadedIndexes.insert(combo, loaded);
    combo->setCurrentIndex(loaded.trimmed().toInt());
}

QString SingleEditor::indexText(const QComboBox* combo) const
{
    // An index the combo has no item for shows blank; send back what came.
    if (combo->currentIndex() < 0 && m_loadedIndexes.contains(combo))
        return m_loadedIndexes.value(combo);
    return QString::number(combo->currentIndex());
}

// Runs with some slots already connected by name: setting the combos of rows 4 and 22 calls their
// currentIndexChanged slots, which read curver and m_settings. Both must be final before this is
// called.
void SingleEditor::applyLoadedSettings()
{
    const HotUpdateSettings& s = m_settings;
    QTableWidget* t = ui.tableWidget;

    if (upgradeLimit == 0)
        t->setRowHidden(5, true);
    if (curver.toInt() == 1) {
        t->setRowHidden(4, true);
        t->setRowHidden(5, true);
    }
    // Done by hand because the slot for this combo listens to activated(), which is emitted for a
    // choice by the user and not for setCurrentIndex().
    if (s.ntfymode == 0) {
        t->setRowHidden(7, true);
        t->setRowHidden(8, true);
    }
    if (s.serverdata.isEmpty())
        ui.pushButton_server->setEnabled(false);

    ui.line_channelName->setText(channelName);
    setLoadedIndex(ui.comboBox_force_up, s.force);
    setLoadedIndex(ui.comboBox_cover_install, s.install);
    setLoadedIndex(ui.comboBox_ver_up_cue, QString::number(s.ntfymode));
    setLoadedIndex(ui.comboBox_pre_download, s.pred);
    setLoadedIndex(ui.comboBox_mobile_cue, QString::number(s.numode));
    setLoadedIndex(ui.comboBox_wifi_force_cue, QString::number(s.wfmode));
    setLoadedIndex(ui.comboBox_wifi_nforce_cue, QString::number(s.wnfmode));
    setLoadedIndex(ui.comboBox_after_up_cue, QString::number(s.fnmode));
    setLoadedIndex(ui.mobiel_update_model, s.modelmode);
    setLoadedIndex(ui.comboBox_imei_flag, s.wbmode_imei);
    // One value feeds two rows. A limit of 500 selects index 1, whose slot shows row 5 unless
    // curver is 1, and then goes into the box; 0, a negative number or text that is no number
    // selects index 0.
    const int limit = s.dloadmax.trimmed().toInt();
    ui.comboBox_count_limit_flag->setCurrentIndex(limit > 0 ? 1 : 0);
    ui.spinBox_limit_count->setValue(limit);
    ui.lineEdit_remark->setText(s.verdesc);
    ui.lineEdit_title->setText(s.ntfyti);
    ui.lineEdit_content->setText(s.ntfymsg);
    ui.lineEdit_date_time->setText(s.rtime);
    ui.lineEdit_region->setText(s.area);
    ui.lineEdit_phone->setText(s.modelstr);

    // Also true for -1, a mode this combo does not know. With a loaded "5" the slot has just
    // cleared the id, since it accepts modes above 0 alone; setting it here lets the save send
    // back mode "5" together with "已设置".
    if (ui.comboBox_imei_flag->currentIndex() != 0) {
        ui.lineEdit_IMEI->setText(kImeiSet);
        ui.pushButton_IMEI->setText(QStringLiteral("重新上传"));
        m_imeiFileId = kImeiSet;
    }

    // An empty list is shown as a word, and the save sends what is shown: an empty serverstr goes
    // back as "全部", and an empty cpstr below as "仅此通用渠道".
    ui.lineEdit_server->setText(s.serverstr.isEmpty() ? kAllChoices : s.serverstr);
    ui.lineEdit_blacklist->setText(s.versionList());
    setLoadedIndex(ui.comboBox_moble_up_cue, QString::number(s.npmode));
    // The loaded value is divided between the row and m_keptAndroidIds. If the list names 3 but
    // not 40, "3+40" shows the name of 3 and keeps "40"; idsFor() puts them together as "3+40"
    // again. Both lines must use the same list and value, or a number is lost.
    ui.lineEdit->setText(m_androidVersions.namesFor(s.androidver));
    m_keptAndroidIds = m_androidVersions.unnamedIds(s.androidver);
    ui.comboBox->setCurrentIndex(s.isBlackList() ? 1 : 0);
    ui.lineEdit_up_channel->setText(s.cpstr.isEmpty() ? kOnlyThisChannel : s.cpstr);
    ui.lineEdit_pre_ver->setText(s.svstr);
    ui.lineEdit_update_contect->setText(s.p_dirstr);
    ui.lineEdit_no_update_file_list->setText(s.overlay);
}

void SingleEditor::makeLoadConnections()
{
    // A second load() must not connect again: each notice and picker would then open twice.
    if (m_loadConnectionsMade)
        return;
    m_loadConnectionsMade = true;
    // The slots compare item texts, so the index is turned into text here; index -1 gives an empty
    // text, which matches none of them.
    connect(ui.comboBox_force_up, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { slot_comboBox_force_up(ui.comboBox_force_up->itemText(index)); });
    connect(ui.comboBox_pre_download, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { slot_comboBox_pre_download(ui.comboBox_pre_download->itemText(index)); });
    connect(ui.pushButton_check_channel, &QPushButton::clicked, this, &SingleEditor::slot_check_channel);
    connect(ui.pushButton_check_ver, &QPushButton::clicked, this, &SingleEditor::slot_check_ver);
    connect(ui.pushButton_no_update_file_list, &QPushButton::clicked, this, &SingleEditor::update_file_list);
}

// ---- Save ----

QMap<QString, QString> SingleEditor::configureParams(const QString& checked) const
{
    // Collects the rows as they stand at the moment of the call; the save calls it once with
    // checked "0" and, after a confirmation, again with "1". Row 4 has no key of its own, since
    // dloadmax 0 stands for no limit, and the texts of rows 27 and 30 are shown but not sent.
    QMap<QString, QString> map;
    map.insert(QStringLiteral("action"), QStringLiteral("configure"));
    map.insert(QStringLiteral("chid"), m_accountChid);
    map.insert(QStringLiteral("subchid"), QString::number(subChid));
    map.insert(QStringLiteral("force"), indexText(ui.comboBox_force_up));
    map.insert(QStringLiteral("install"), indexText(ui.comboBox_cover_install));
    map.insert(QStringLiteral("ntfymode"), indexText(ui.comboBox_ver_up_cue));
    map.insert(QStringLiteral("checked"), checked);
    map.insert(QStringLiteral("chname"), ui.line_channelName->text());
    map.insert(QStringLiteral("rtime"), ui.lineEdit_date_time->text());
    map.insert(QStringLiteral("ntfyti"), ui.lineEdit_title->text().trimmed());
    map.insert(QStringLiteral("ntfymsg"), ui.lineEdit_content->text().trimmed());
    map.insert(QStringLiteral("dloadmax"), ui.spinBox_limit_count->text());
    map.insert(QStringLiteral("pred"), indexText(ui.comboBox_pre_download));
    map.insert(QStringLiteral("numode"), indexText(ui.comboBox_mobile_cue));
    map.insert(QStringLiteral("wfmode"), indexText(ui.comboBox_wifi_force_cue));
    map.insert(QStringLiteral("wnfmode"), indexText(ui.comboBox_wifi_nforce_cue));
    map.insert(QStringLiteral("npmode"), indexText(ui.comboBox_moble_up_cue));
    map.insert(QStringLiteral("fnmode"), indexText(ui.comboBox_after_up_cue));
    map.insert(QStringLiteral("area"), ui.lineEdit_region->text());
    // The kept ids are passed along so that versions the form could not show stay targeted. If the
    // row reads "全部", idsFor() returns that word alone and the kept ids are not added.
    map.insert(QStringLiteral("andrver"), m_androidVersions.idsFor(ui.lineEdit->text(), m_keptAndroidIds));
    map.insert(QStringLiteral("wbmode_model"), indexText(ui.mobiel_update_model));
    map.insert(QStringLiteral("model"), ui.lineEdit_phone->text());
    map.insert(QStringLiteral("wbmode_imei"), indexText(ui.comboBox_imei_flag));
    map.insert(QStringLiteral("servername"), ui.lineEdit_server->text());
    // One line edit serves both lists, so the mode decides which key gets it. With "12+13" in the
    // row and index 1, verlist_black is "12+13" and verlist_white is empty; filling both would
    // admit and exclude the same versions.
    const bool whiteList = ui.comboBox->currentIndex() == 0;
    const bool blackList = ui.comboBox->currentIndex() == 1;
    map.insert(QStringLiteral("verlist_white"), whiteList ? ui.lineEdit_blacklist->text() : QString());
    map.insert(QStringLiteral("verlist_black"), blackList ? ui.lineEdit_blacklist->text() : QString());
    map.insert(QStringLiteral("subchstr"), ui.lineEdit_up_channel->text());
    map.insert(QStringLiteral("startver"), ui.lineEdit_pre_ver->text());
    map.insert(QStringLiteral("verdesc"), ui.lineEdit_remark->text());
    if (ui.comboBox_imei_flag->currentIndex() != 0)
        map.insert(QStringLiteral("imeifileid"), m_imeiFileId);
    return map;
}

// The result decides whether the dialog closes: true only for a stored save. After a failure or
// refusal the operator gets the message and keeps the edited rows for another try. A malformed
// reply counts as a failure, because it does not tell whether the settings were stored.
bool SingleEditor::reportSaved(const ServiceReply& reply)
{
    if (reply.isTransportFailure() || reply.isMalformed()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    if (reply.isSuccess()) {
        QString message = reply.object().value(QLatin1String("msg")).toString();
        if (message.isEmpty())
            message = QStringLiteral("保存成功");
        msg_box_information(message, QMessageBox::Ok, 500, 300);
        return true;
    }
    msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
    return false;
}

void SingleEditor::on_pushButton_save_clicked()
{
    // The posts wait in a local event loop; a second press meanwhile would
    // post the same settings again.
    if (m_saving)
        return;
    // After a failed load the rows hold defaults, and saving them would replace settings the
    // operator never saw.
    if (!m_loaded) {
        show_information_box(nullptr, QStringLiteral("提示"),
                             QStringLiteral("未能从服务器读取当前的热更新设置，不能保存，以免覆盖服务器上的设置。\n"
                                            "请关闭此窗口后重新打开。"),
                             QMessageBox::Ok);
        return;
    }
    // An IMEI restriction needs a list: one stored before ("已设置") or one
    // uploaded now. After an upload that failed there may be neither.
    if (ui.comboBox_imei_flag->currentIndex() != 0
        && (ui.lineEdit_IMEI->text() == kImeiUnrestricted || m_imeiFileId.isEmpty())) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("请上传IMEI文件后,再提交"), QMessageBox::Ok);
        return;
    }
    FlagGuard saving(m_saving);

    const QString tag = QStringLiteral("Single_Edit");
    // Two-step save: the first post carries checked "0". Code 380 asks for a confirmation, and the
    // settings are then posted again with checked "1". Declining ends the save with the dialog
    // open and nothing reported. Any other answer, another refusal included, goes straight to
    // reportSaved().
    const ServiceReply first(Http::Post(g_urlMvota, configureParams(QStringLiteral("0")), tag, false), tag);
    if (first.isRefused() && first.code() == QLatin1String("380")) {
        if (!msg_box_confirm(QStringLiteral("请再一次进行确认"), 500, 300))
            return;
        const ServiceReply confirmed(Http::Post(g_urlMvota, configureParams(QStringLiteral("1")), tag, false), tag);
        if (reportSaved(confirmed))
            accept();
        return;
    }
    if (reportSaved(first))
        accept();
}

// ---- Row rules ----

void SingleEditor::on_comboBox_count_limit_flag_currentIndexChanged(int index)
{
    // With curver 1, rows 4 and 5 were hidden by applyLoadedSettings(). Without this return, a
    // loaded limit of 500 would select index 1 and bring row 5 back.
    if (curver.toInt() == 1)
        return;
    if (index == 0) {
        ui.tableWidget->setRowHidden(5, true);
        // The save reads the box and not the combo, so a number left in the hidden row would still
        // limit the update.
        ui.spinBox_limit_count->setValue(0);
    } else if (index == 1) {
        ui.tableWidget->setRowHidden(5, false);
    }
}

void SingleEditor::on_comboBox_ver_up_cue_activated(int index)
{
    ui.tableWidget->setRowHidden(7, index == 0);
    ui.tableWidget->setRowHidden(8, index == 0);
}

// Suppose mode 1 was loaded with its list. Changing to 2 clears the id and asks for an upload;
// changing back to 1 brings "已设置" back. An upload made in between is dropped by the change, since
// it was made for the other mode.
void SingleEditor::on_comboBox_imei_flag_currentIndexChanged(int index)
{
    // A list belongs to the mode it was given for: a white list must never
    // be sent as a black list. Only the list stored for the loaded mode
    // comes back with that mode.
    resetImeiList();
    if (index == 0) {
        ui.tableWidget->setRowHidden(23, true);
        return;
    }
    ui.tableWidget->setRowHidden(23, false);
    if (storedImeiListApplies()) {
        ui.tableWidget->setColumnHidden(3, false);
        ui.commandLinkButton->show();
    } else {
        ui.tableWidget->setColumnHidden(3, true);
    }
}

bool SingleEditor::storedImeiListApplies() const
{
    const int index = ui.comboBox_imei_flag->currentIndex();
    // The index must be above 0: 0 means no restriction and -1 an unknown mode. m_settings keeps
    // the mode as loaded, whatever the combo shows now, and text that is no number gives 0, which
    // no index above 0 equals.
    return index > 0 && index == m_settings.wbmode_imei.trimmed().toInt();
}

void SingleEditor::resetImeiList()
{
    // Id and text change together because the check before a save looks at both.
    if (storedImeiListApplies()) {
        m_imeiFileId = kImeiSet;
        ui.lineEdit_IMEI->setText(kImeiSet);
    } else {
        m_imeiFileId.clear();
        ui.lineEdit_IMEI->setText(kImeiUnrestricted);
    }
}

void SingleEditor::on_change_hcannel()
{
    updateVersionModeNote();
}

void SingleEditor::updateVersionModeNote()
{
    // Compares the visible text, so a renamed combo item has to be changed here too; anything but
    // "白名单" gives the black-list note.
    ui.lineEdit_version_model->setText(ui.comboBox->currentText() == QStringLiteral("白名单")
                                           ? QStringLiteral("#默认所有版本都能升级,选择的版本会升级到当前版本")
                                           : QStringLiteral("#默认所有版本都能升级,选择的版本不会升级到当前版本"));
}

void SingleEditor::on_tableWidget_clicked(QModelIndex index)
{
    if (index.row() != kEditorRowReleaseTime || index.column() != 2)
        return;
    // A second click closes the panel again. isHidden() tells the panel's own state and does not
    // depend on whether its parents are on screen.
    ui.datePanel->setVisible(ui.datePanel->isHidden());
}

void SingleEditor::setReleaseTime(const QTime& time)
{
    // A timed release implies pre-download. When the combo changes here,
    // slot_comboBox_pre_download() runs as it does for a choice by hand, so with m_online 0 its
    // notice appears; later calls find index 1 already set and stay quiet.
    ui.comboBox_pre_download->setCurrentIndex(1);
    // Date and time come from two controls and are written as one text, so changing just the time
    // takes the day the calendar has selected, and the reverse.
    ui.lineEdit_date_time->setText(ui.calendarWidget->selectedDate().toString(QStringLiteral("yyyy-MM-dd"))
                                   + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss")));
}

void SingleEditor::on_calendarWidget_selectionChanged()
{
    setReleaseTime(ui.dateTimeEdit->time());
}

void SingleEditor::on_dateTimeEdit_timeChanged(QTime time)
{
    setReleaseTime(time);
}

void SingleEditor::on_pushButton_clear_clicked()
{
    ui.lineEdit_date_time->clear();
}

void SingleEditor::slot_comboBox_force_up(QString text)
{
    if (text == QStringLiteral("强制升级") && m_online == 0)
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("请在测试通过后再开启预下载!"), QMessageBox::Ok);
}

void SingleEditor::slot_comboBox_pre_download(QString text)
{
    if (text == QStringLiteral("是") && m_online == 0)
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("预下载将开始!"), QMessageBox::Ok);
}

// connectSlotsByName() connects this slot, but the work is done by slot_comboBox_pre_download(),
// which makeLoadConnections() connects after the first answered load. The same holds for the next
// slot and slot_comboBox_force_up().
void SingleEditor::on_comboBox_pre_download_currentIndexChanged(int) {}

void SingleEditor::on_comboBox_force_up_currentIndexChanged(int) {}

// Rows 18 and 19 stay hidden: these serve no control.
void SingleEditor::on_pushButton_language_clicked() {}

void SingleEditor::on_pushButton_operation_clicked() {}

// ---- Pick lists, IMEI list, version pop-up ----
//
// Each row button hands the row's previous choice (and the service's list of
// choices) to its picker, runs it and, when it is accepted, shows the outcome
// in the row; the save sends what the rows show. A picker closed from its
// title bar changes nothing.

void SingleEditor::on_select_hcannel() // row 16, Android versions
{
    // Hands over the names in the row, so a reopened picker gets the latest choice.
    // m_keptAndroidIds is left alone: a new choice does not remove the numbers that have no name.
    g_androidVersionSelection = ui.lineEdit->text();
    BlackListWidget picker(nullptr);
    if (picker.exec() == QDialog::Accepted)
        ui.lineEdit->setText(picker.selectedText);
    qDebug().noquote() << "on_select_hcannel" << ui.comboBox->currentText();
}

void SingleEditor::on_pushButton_region_clicked() // row 17, regions
{
    // Pre-checked from the loaded regions each time, not from the row.
    g_regionSelection = m_settings.area;
    RegionWidget picker(nullptr);
    if (picker.exec() == QDialog::Accepted)
        ui.lineEdit_region->setText(picker.selectedText);
}

void SingleEditor::on_pushButton_phone_clicked() // row 21, phone models
{
    g_phoneModelList = m_settings.devdata;
    g_phoneModelSelection = m_settings.modelstr;
    PhoneWidget picker(nullptr);
    if (picker.exec() == QDialog::Accepted) {
        // Written back so that the next press hands over this choice; rows 17, 28 and 29 hand over
        // the loaded values instead. The save does not read this member.
        m_settings.modelstr = picker.selectedText;
        ui.lineEdit_phone->setText(picker.selectedText);
    }
}

void SingleEditor::on_pushButton_server_clicked() // row 24, game servers
{
    g_serverList = m_settings.serverdata;
    g_serverSelection = m_settings.serverstr;
    ServerWidget picker(nullptr);
    if (picker.exec() == QDialog::Accepted) {
        m_settings.serverstr = picker.selectedText;
        ui.lineEdit_server->setText(picker.selectedText);
    }
}

void SingleEditor::slot_check_channel() // row 28, channels of the common version
{
    check_channel picker(QStringLiteral("channel"), m_settings.cpdata, m_settings.cpstr, nullptr);
    if (picker.exec() == QDialog::Accepted)
        ui.lineEdit_up_channel->setText(picker.selectedText);
}

void SingleEditor::slot_check_ver() // row 29, start version
{
    check_channel picker(QStringLiteral("ver"), m_settings.svdata, m_settings.svstr, nullptr);
    if (picker.exec() == QDialog::Accepted)
        ui.lineEdit_pre_ver->setText(picker.selectedText);
}

void SingleEditor::update_file_list() // row 30, excluded files
{
    g_excludedFileList = QJsonArray::fromStringList(m_settings.overlayList);
    noUpdateFileDialog list(nullptr);
    list.exec();
}

// ---- Row 23: the IMEI list ----

void SingleEditor::on_pushButton_IMEI_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), QString(), QStringLiteral("(*.txt)"));
    if (path.isEmpty())
        return;
    m_imeiPath = path;
    // The path is shown while the upload runs; each outcome below replaces it.
    ui.lineEdit_IMEI->setText(path);

    const QStringList answer = uploadImeiList(path);
    // The first element is the status: "0" comes with the file number in the second element, "100"
    // with an error text there, and "200" means that the file could not be opened. value() gives
    // an empty string for a missing element, so an empty answer is treated as not uploaded.
    const QString status = answer.value(0);
    if (status == QLatin1String("0")) {
        // A list the service took but did not number could not be named in
        // the save; it counts as not uploaded.
        if (answer.value(1).isEmpty()) {
            resetImeiList();
            show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("IMEI文件上传失败：服务器没有返回文件编号，请重新上传"),
                           QMessageBox::Ok);
            return;
        }
        m_imeiFileId = answer.value(1);
        ui.lineEdit_IMEI->setText(QStringLiteral("IEMI已上传"));
        return;
    }
    // Not uploaded: no earlier upload's id stands in for it, only the list
    // stored for this mode.
    resetImeiList();
    if (status == QLatin1String("200")) {
        show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("IMEI文件打开失败"), QMessageBox::Ok);
    } else if (status == QLatin1String("100")) {
        show_error_box(nullptr, QStringLiteral("错误"), answer.value(1), QMessageBox::Ok);
    }
}

QStringList SingleEditor::uploadImeiList(const QString& path)
{
    // In the GUI thread; waits for the answer in a local event loop.
    return http::request_http(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("21")}}, path, m_accountChid);
}

void SingleEditor::on_commandLinkButton_clicked()
{
    // The stored list's address as the service gave it; a bare host gets
    // "http://" (kept for the next press). Only web pages are opened.
    if (!m_settings.imeiurl.contains(QLatin1String("http")))
        m_settings.imeiurl.prepend(QLatin1String("http://"));
    openWebAddress(m_settings.imeiurl);
}

// ---- Row 26: the version pop-up ----

void SingleEditor::on_pushButton_blacklist_clicked()
{
    const QStringList versions = PickList::texts(m_settings.verdata);

    // A new pop-up for every press, checked again from the loaded list.
    m_versionBoxes.clear();
    // Assigning the new pop-up destroys the previous one. m_versionBoxes holds plain pointers to
    // the old check boxes, so it is emptied first; buildVersionPanel() fills it again.
    m_versionPopup = std::make_unique<mywidget>();
    mywidget* popup = m_versionPopup.get();
    popup->pushButton1->setText(QStringLiteral("取消"));
    popup->pushButton2->setText(QStringLiteral("确定"));
    popup->pushButton3->setText(QStringLiteral("全部"));

    popup->groupBox->setLayout(buildVersionPanel(versions));

    popup->hBoxLayout1->addWidget(popup->pushButton1);
    popup->hBoxLayout1->addWidget(popup->pushButton3);
    popup->hBoxLayout1->addWidget(popup->pushButton2);
    popup->hBoxLayout1->setSpacing(60);
    popup->vBoxLayout1->addWidget(popup->groupBox);
    popup->vBoxLayout1->addLayout(popup->hBoxLayout1);
    popup->vBoxLayout1->setSpacing(15);
    popup->vBoxLayout1->setContentsMargins(5, 0, 5, 10);

    popup->initDialog(QStringLiteral("选择版本"), popup->vBoxLayout1, QMargins(10, 0, 10, 0), QSize(650, 350));

    connect(popup->pushButton2, &QPushButton::clicked, this, &SingleEditor::check_ver_ok);
    connect(popup->pushButton1, &QPushButton::clicked, this, &SingleEditor::check_ver_cannel);
    connect(popup->pushButton3, &QPushButton::clicked, this, &SingleEditor::check_ver_all);
    popup->execDialog();
}

QHBoxLayout* SingleEditor::buildVersionPanel(const QStringList& versions)
{
    auto* layout = new QHBoxLayout;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("versionPanel"));

    const QString loaded = m_settings.versionList();
    // Whole parts are compared: a loaded "112" checks the box "112" and not "12".
    const QStringList chosen = loaded.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    // The boxes are placed by hand, so no layout knows the panel's height; bottom remembers the
    // lower edge of the last box and stays 0 when there are no versions.
    int bottom = 0;
    for (int i = 0; i < versions.size(); ++i) {
        auto* box = new QCheckBox(versions.at(i), panel);
        box->setChecked(chosen.contains(versions.at(i)) || loaded == kAllChoices);
        box->setToolTip(versions.at(i));
        // Five to a line, 100 apart; 120 wide in the form, which laid each
        // box over the next one's first 20 pixels.
        box->setGeometry(30 + (i % 5) * 100, 20 + (i / 5) * 30, 95, qMax(30, box->sizeHint().height()));
        m_versionBoxes.append(box);
        bottom = box->geometry().bottom();
    }
    // The panel scrolls: a long version list stays reachable in the fixed
    // pop-up.
    panel->setMinimumHeight(bottom + 10);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("versionPanelArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(panel);
    layout->addWidget(area);
    return layout;
}

void SingleEditor::check_ver_ok()
{
    m_versionScratch.clear();
    int count = 0;
    for (QCheckBox* box : qAsConst(m_versionBoxes)) {
        if (box->isChecked()) {
            m_versionScratch += box->text() + QLatin1Char('+');
            ++count;
        }
    }
    // Tested before the count > 0 case, since a full selection meets both. It is written as "全部",
    // the word that buildVersionPanel() treats as every box checked. With no versions offered, 0
    // equals 0 and the row gets "全部" too.
    if (count == m_versionBoxes.size()) {
        ui.lineEdit_blacklist->setText(kAllChoices);
        m_versionPopup->closeDialog();
    } else if (count > 0) {
        m_versionScratch.chop(1);
        ui.lineEdit_blacklist->setText(m_versionScratch);
        m_versionPopup->closeDialog();
    } else {
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("请至少选择一个"), QMessageBox::Ok);
    }
}

// Takes back the selection but leaves the pop-up open and row 26 as it is; confirming afterwards
// asks for at least one version.
void SingleEditor::check_ver_cannel()
{
    m_versionScratch.clear();
    for (QCheckBox* box : qAsConst(m_versionBoxes))
        box->setChecked(false);
}

// Checks the boxes without closing; the row changes on confirmation, when check_ver_ok() finds the
// full count and writes "全部".
void SingleEditor::check_ver_all()
{
    m_versionScratch.clear();
    for (QCheckBox* box : qAsConst(m_versionBoxes))
        box->setChecked(true);
}
