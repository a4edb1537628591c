/*
 * Runs a frameless dialog that releases a new version of a channel: files go up through m_rows,
 * options are set in table cells, and the save button posts them. The constructor creates the
 * widgets before anything uses them and connects signals last; setChannelInfo has to follow before
 * a file is chosen or a release posted. Saving reads the widgets into a ReleaseForm, lets
 * UpdateRequest check and translate it, and posts it with checked "0". A conflict reply goes to
 * resolveConflict, which prepares the same release with checked "1". After a transport failure of
 * its own posts the dialog stays open.
 */
#include "versions/UpdateVer.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/PackageUploadRows.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/VersionConflict.h"
#include "versions/pickers/check_channel.h"
#include "versions/update_del.h"
#include "versions/update_lack.h"
#include "versions/update_up.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kUpdateFontFamily = QStringLiteral("微软雅黑");
const QString kChooseFile = QStringLiteral("选择文件");
// Shown in the channel field when nothing was selected before. releaseForm sends that field's text
// as it stands, so a change to this wording also changes the request.
const QString kUpdateOnlyThisChannel = QStringLiteral("仅此通用渠道");

// The values are the table's row indexes, top to bottom, and kRows is their count, which sizes the
// table. A new row needs its own value, a larger kRows and an entry in buildTable's rows array.
enum Row {
    kRowChannel = 0,
    kRowDiff = 1,
    kRowForce = 2,
    kRowInstall = 3,
    kRowApk = 4,
    kRowProgress = 5,
    kRowObb = 6,
    kRowRemark = 7,
    kRowNotify = 8,
    kRowNotifyTitle = 9,
    kRowNotifyText = 10,
    kRowPreDownload = 11,
    kRowReleaseTime = 12,
    kRowDirectories = 13,
    kRowUpChannel = 14,
    kRowStartVersion = 15,
    kRows = 16,
};

// Counted in QString characters: a service error of 50 still gets the 500 by 300 box, one of 51
// the 770 by 420 box.
constexpr int kLongMessage = 50;

QFont updateFont(int pointSize)
{
    QFont font(kUpdateFontFamily);
    font.setPointSize(pointSize);
    return font;
}

QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

} // namespace

UpdateVer::UpdateVer(int first, QList<QJsonArray> pickData, QStringList selections, bool isPatchV3, QWidget* parent)
    : QDialog(parent)
    , m_first(first)
    , m_pickData(pickData)
    , m_selections(selections)
    , m_isPatchV3(isPatchV3)
{
    // Entry 0 of both lists belongs to the channel picker and entry 1 to the version picker.
    // Shorter lists are filled up with empty entries, so a caller may pass none.
    while (m_pickData.size() < 2)
        m_pickData.append(QJsonArray());
    while (m_selections.size() < 2)
        m_selections.append(QString());

    // Has to come first: everything below works on the ui pointers it sets.
    setupForm();

    // The colour is set for all three groups so that the background does not change when the
    // dialog loses focus or is disabled.
    QPalette background = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        background.setColor(group, QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // The window has no system frame, so this bar supplies the title. It is created without a
    // parent; the layout makes it a child of the dialog, which then deletes it.
    outer->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("更新版本"), true, 30, 30));
    outer->addWidget(ui.widget_main);
    outer->addStretch();

    // The date widgets stay out of sight until on_tableWidget_clicked shows them.
    ui.calendarWidget->hide();
    ui.dateTimeEdit->hide();
    ui.pushButton_clear->hide();
    ui.pushButton_save->setEnabled(false);

    // Keeps the five characters & < > ' " from being typed into the two notification texts. An
    // empty text still matches the pattern; UpdateRequest::refusal is what catches that.
    const QRegularExpression plain(QStringLiteral("[^&<>'\"]*"));
    ui.lineEdit_title->setValidator(new QRegularExpressionValidator(plain, ui.lineEdit_title));
    ui.lineEdit_content->setValidator(new QRegularExpressionValidator(plain, ui.lineEdit_content));

    // Receives the widgets it drives as pointers, so it can be created only after setupForm. The
    // channel id passed here is whatever m_mainChid holds before setChannelInfo, which later hands
    // over the real one.
    m_rows = new PackageUploadRows(ChosenFileUpload::NewVersionCheck, QString::number(m_mainChid),
                                   QStringLiteral("UpdateVer"),
                                   {ui.pushButton_file, ui.lineEdit_apkname, ui.lineEdit_obb, ui.progressBar,
                                    ui.tableWidget, kRowProgress, ui.label_state, ui.pushButton_save},
                                   this);

    buildTable();
    // Connected last, so that the texts and indexes set while building the form do not run any of
    // the slots.
    makeConnections();
}

UpdateVer::~UpdateVer()
{
    // Deleted here because the base class destructor, which runs next, deletes the child widgets
    // that m_rows was given pointers to.
    delete m_rows;
    m_rows = nullptr;
}

void UpdateVer::setChannelInfo(QString clientChId, QString channelName, QString packageName, int mainChid,
                               int level, int diffFlag, QString subChid, int compressLevel)
{
    m_clientChId = clientChId;
    m_channelName = channelName;
    m_packageName = packageName;
    m_mainChid = mainChid;
    m_level = level;
    m_diffFlag = diffFlag;
    m_subChid = subChid;
    m_compressLevel = compressLevel;
    // The upload was created with the earlier id. Without this line a file chosen later would be
    // handled under the wrong channel.
    m_rows->upload()->setChid(QString::number(mainChid));
    ui.line_channelName->setText(channelName);
    // Any nonzero flag selects entry 1. This can run on_comboBox_diff_currentIndexChanged, which
    // stays silent as long as the install choice is still at its initial 0.
    ui.comboBox_diff->setCurrentIndex(diffFlag != 0 ? 1 : 0);
}

void UpdateVer::setAccountInfo(QString loginName, QString extra, QString obbFlagKey)
{
    m_loginName = loginName;
    m_extra = extra;
    // An empty key switches the lookup in obbRefused off, so OBB files are then not refused.
    m_obbFlagKey = obbFlagKey;
}

// ---- The form ----

void UpdateVer::setupForm()
{
    setObjectName(QStringLiteral("UpdateVer"));
    setWindowTitle(QStringLiteral("游戏更新"));
    resize(834, 587);

    ui.widget_main = new QWidget(this);
    ui.widget_main->setObjectName(QStringLiteral("widget_main"));
    auto* grid = new QGridLayout(ui.widget_main);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(0, 15, 20, 15);

    auto* head = new QHBoxLayout;
    head->setObjectName(QStringLiteral("horizontalLayout_4"));
    ui.label_6 = new QLabel(ui.widget_main);
    ui.label_6->setObjectName(QStringLiteral("label_6"));
    ui.label_6->setFixedSize(30, 30);
    ui.label_6->setStyleSheet(QStringLiteral("border-image: url(:/ui_image/blue.png);"));
    ui.label_7 = new QLabel(QStringLiteral("渠道信息"), ui.widget_main);
    ui.label_7->setObjectName(QStringLiteral("label_7"));
    ui.label_7->setFont(updateFont(14));
    ui.label_7->setStyleSheet(QStringLiteral("color: rgb(22, 164, 250);"));
    head->addWidget(ui.label_6);
    head->addWidget(ui.label_7);
    head->addStretch();
    grid->addLayout(head, 0, 0, 1, 2);

    auto* datePanel = new QGridLayout;
    datePanel->setObjectName(QStringLiteral("gridLayout"));
    datePanel->setSpacing(0);
    ui.calendarWidget = new QCalendarWidget(ui.widget_main);
    ui.calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
    ui.calendarWidget->setFixedSize(250, 200);
    ui.calendarWidget->setFont(updateFont(8));
    ui.calendarWidget->setContentsMargins(0, 0, 0, 0);
    ui.calendarWidget->setGridVisible(false);
    ui.dateTimeEdit = new QDateTimeEdit(ui.widget_main);
    ui.dateTimeEdit->setObjectName(QStringLiteral("dateTimeEdit"));
    ui.dateTimeEdit->setFixedSize(150, 30);
    ui.dateTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ui.dateTimeEdit->setStyleSheet(QStringLiteral("background-color: rgb(85, 170, 255);"));
    ui.pushButton_clear = new QPushButton(QStringLiteral("清除"), ui.widget_main);
    ui.pushButton_clear->setObjectName(QStringLiteral("pushButton_clear"));
    ui.pushButton_clear->setFixedSize(100, 30);
    datePanel->addWidget(ui.calendarWidget, 0, 0, 1, 2);
    datePanel->addWidget(ui.dateTimeEdit, 1, 0);
    datePanel->addWidget(ui.pushButton_clear, 1, 1);
    // The empty third row takes the spare height and keeps the calendar and its controls together
    // at the top.
    datePanel->setRowStretch(2, 1);
    grid->addLayout(datePanel, 1, 0);

    ui.tableWidget = new QTableWidget(kRows, 3, ui.widget_main);
    ui.tableWidget->setObjectName(QStringLiteral("tableWidget"));
    grid->addWidget(ui.tableWidget, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    ui.pushButton_save = new QPushButton(QStringLiteral("确定"), ui.widget_main);
    ui.pushButton_save->setObjectName(QStringLiteral("pushButton_save"));
    ui.pushButton_save->setFixedSize(120, 40);
    ui.label_state = new QLabel(ui.widget_main);
    ui.label_state->setObjectName(QStringLiteral("label_state"));
    QFont stateFont(QStringLiteral("黑体"));
    stateFont.setPointSize(12);
    ui.label_state->setFont(stateFont);
    ui.label_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // Status text is shown literally; with automatic detection, text that looks like markup would
    // be rendered as such.
    ui.label_state->setTextFormat(Qt::PlainText);
    bottom->addWidget(ui.pushButton_save);
    bottom->addSpacing(12);
    bottom->addWidget(ui.label_state);
    bottom->addStretch();
    grid->addLayout(bottom, 2, 1);

    // The table is only the first parent of these widgets. buildTable puts them into holder
    // widgets, whose layouts take them over.
    QWidget* cells = ui.tableWidget;
    // The order of the items is part of the request: releaseForm sends the index of the force,
    // install and notification boxes, so item 1 of the force box goes out as "1". Sorting or
    // inserting items would change the meaning of what is sent.
    auto combo = [cells](const char* name, const QStringList& items) {
        auto* box = new QComboBox(cells);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        box->setFixedSize(150, 25);
        return box;
    };
    // Read-only lines are those that code fills in, such as the file names and the release time;
    // the user can still select and copy their text.
    auto line = [cells](const char* name, bool readOnly) {
        auto* edit = new QLineEdit(cells);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        edit->setFixedSize(185, 31);
        return edit;
    };
    auto button = [cells](const char* name, const QString& text, int width) {
        auto* push = new QPushButton(text, cells);
        push->setObjectName(QLatin1String(name));
        push->setFixedSize(width, 31);
        // The style sheet's button font would not fit the form's narrow buttons.
        push->setFont(updateFont(9));
        push->setStyleSheet(QStringLiteral("padding: 0px;"));
        return push;
    };

    ui.line_channelName = line("line_channelName", true);
    ui.comboBox_diff = combo("comboBox_diff", {QStringLiteral("完整APK差分"), QStringLiteral("逐个文件差分")});
    ui.comboBox_force_up = combo("comboBox_force_up", {QStringLiteral("非强制升级"), QStringLiteral("强制升级")});
    ui.comboBox_cover_intall = combo("comboBox_cover_intall", {QStringLiteral("否"), QStringLiteral("是")});
    ui.lineEdit_apkname = line("lineEdit_apkname", true);
    ui.pushButton_file = button("pushButton_file", kChooseFile, 71);
    ui.progressBar = new QProgressBar(cells);
    ui.progressBar->setObjectName(QStringLiteral("progressBar"));
    ui.progressBar->setFixedSize(185, 20);
    ui.progressBar->setValue(0);
    ui.progressBar->setTextVisible(true);
    // An empty format means no text is drawn on the bar, although text is switched on, until a
    // format is set.
    ui.progressBar->setFormat(QString());
    ui.lineEdit_obb = line("lineEdit_obb", true);
    ui.pushButton_obb = button("pushButton_obb", kChooseFile, 71);
    ui.lineEdit_ver_remark = line("lineEdit_ver_remark", false);
    ui.comboBox_up_cue = combo("comboBox_up_cue", {QStringLiteral("无提示"), QStringLiteral("提示")});
    ui.lineEdit_title = line("lineEdit_title", false);
    ui.lineEdit_content = line("lineEdit_content", false);
    ui.comboBox_pre_download = combo("comboBox_pre_download", {QStringLiteral("否"), QStringLiteral("是")});
    ui.lineEdit_date_time = line("lineEdit_date_time", true);
    ui.lineEdit_update_content = line("lineEdit_update_content", false);
    ui.lineEdit_up_channel = line("lineEdit_up_channel", false);
    ui.pushButton_check_channel = button("pushButton_check_channel", QStringLiteral("选择渠道"), 75);
    ui.lineEdit_pre_ver = line("lineEdit_pre_ver", false);
    ui.pushButton_check_ver = button("pushButton_check_ver", QStringLiteral("选择版本"), 75);
}

void UpdateVer::buildTable()
{
    QTableWidget* t = ui.tableWidget;
    // With headers, grid, selection, editing and focus all off, the table serves purely as a form
    // layout. Clicks still arrive, and the release time row depends on that.
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setShowGrid(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    t->setMinimumSize(800, 500);
    t->setMaximumWidth(1366);
    t->setFont(updateFont(10));
    t->setColumnWidth(0, 120);
    t->setColumnWidth(1, 200);
    t->setColumnWidth(2, 550);
    // The hints take what the dialog leaves: no scroll bar for a few pixels.
    t->horizontalHeader()->setStretchLastSection(true);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int row = 0; row < kRows; ++row)
        t->setRowHeight(row, 40);

    // Leading blanks push the hint text clear of the button that shares its cell. Their width
    // depends on the table font, so a larger button or smaller font needs another count.
    const QString buttonGap = blanks(24);
    // One entry describes one line of the form: label in column 0, field in column 1, hint in
    // column 2 and, if not null, a button over the hint. The entries carry their row index, so
    // their order here does not matter.
    const struct {
        int row;
        QString label;
        QWidget* field;
        QString hint;
        QPushButton* button;
    } rows[] = {
        {kRowChannel, QStringLiteral("渠道名称："), ui.line_channelName, QStringLiteral("#必填"), nullptr},
        {kRowDiff, QStringLiteral("差分方式："), ui.comboBox_diff, QString(), nullptr},
        {kRowForce, QStringLiteral("强制升级："), ui.comboBox_force_up, QStringLiteral("#默认非强制升级,详情见右边提示"), nullptr},
        {kRowInstall, QStringLiteral("覆盖安装："), ui.comboBox_cover_intall, QStringLiteral("#默认非覆盖安装,详情见右边提示"), nullptr},
        {kRowApk, QStringLiteral("完整/小包APK:"), ui.lineEdit_apkname, buttonGap + QStringLiteral("#必选(此处上传完整/小包APK)"), ui.pushButton_file},
        {kRowProgress, QStringLiteral("上传进度:"), ui.progressBar, QString(), nullptr},
        {kRowObb, QStringLiteral("OBB文件:"), ui.lineEdit_obb, buttonGap + QStringLiteral("#可选(有obb文件需上传)"), ui.pushButton_obb},
        {kRowRemark, QStringLiteral("版本备注："), ui.lineEdit_ver_remark, QStringLiteral("#版本备注信息,有需要时填写此项"), nullptr},
        {kRowNotify, QStringLiteral("版本更新提示："), ui.comboBox_up_cue, QStringLiteral("#默认无提示 "), nullptr},
        {kRowNotifyTitle, QStringLiteral("提示语标题："), ui.lineEdit_title, QStringLiteral("#用于版本更新完成后,状态栏提示用户的状态栏标题"), nullptr},
        {kRowNotifyText, QStringLiteral("提示语内容："), ui.lineEdit_content, QStringLiteral("#用于版本更新完成后,状态栏提示用户的状态栏内容"), nullptr},
        {kRowPreDownload, QStringLiteral("预下载："), ui.comboBox_pre_download, QStringLiteral("#默认为否，首次设置定时上线会自动开启，也可自行选择"), nullptr},
        {kRowReleaseTime, QStringLiteral("定时上线设置："), ui.lineEdit_date_time, QStringLiteral("#可设置一个时间点定时上线，默认未设置，系统时间为中国标准时间"), nullptr},
        {kRowDirectories, QStringLiteral("目录更新："), ui.lineEdit_update_content, QStringLiteral(" #多个目录或文件请用;（英文分号）分隔 "), nullptr},
        {kRowUpChannel, QStringLiteral("可升渠道："), ui.lineEdit_up_channel, buttonGap + QStringLiteral("#请选择哪些渠道可以升级到此通用版本"), ui.pushButton_check_channel},
        {kRowStartVersion, QStringLiteral("起始版本："), ui.lineEdit_pre_ver, buttonGap + QStringLiteral("#从哪个版本(优先使用MOVANE_VERCODE，其次versioncode)开始可以升级"), ui.pushButton_check_ver},
    };
    for (const auto& row : rows) {
        t->setItem(row.row, 0, new QTableWidgetItem(row.label));
        // A cell widget is stretched to fill its cell. The holder takes that stretching, and its
        // layout keeps the field at its fixed size, left and centred.
        auto* holder = new QWidget(t);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row.field, 0, Qt::AlignLeft | Qt::AlignVCenter);
        t->setCellWidget(row.row, 1, holder);
        // Set for rows with a button too: the cell widget lies above the item, and the item goes
        // on painting the hint.
        t->setItem(row.row, 2, new QTableWidgetItem(row.hint));
        if (row.button) {
            // The button covers the left of the cell; the hint starts right of it.
            auto* cover = new QWidget(t);
            auto* coverLayout = new QHBoxLayout(cover);
            coverLayout->setContentsMargins(0, 0, 0, 0);
            coverLayout->addWidget(row.button, 0, Qt::AlignLeft | Qt::AlignVCenter);
            coverLayout->addStretch();
            t->setCellWidget(row.row, 2, cover);
        }
    }
    // Needs the hint item created in the loop above; without an entry for this row, item() would
    // return null. The icon marks the cell whose click opens the calendar.
    t->item(kRowReleaseTime, 2)->setIcon(QIcon(QStringLiteral(":/images/calendar1.png")));

    // Both fields are disabled for typing and change only through their pickers.
    ui.lineEdit_up_channel->setEnabled(false);
    ui.lineEdit_pre_ver->setEnabled(false);
    // Earlier selections win; otherwise the fields start with this channel only and version "1".
    // releaseForm sends these texts even when their rows are hidden.
    ui.lineEdit_up_channel->setText(m_selections.value(0).isEmpty() ? kUpdateOnlyThisChannel : m_selections.value(0));
    ui.lineEdit_pre_ver->setText(m_selections.value(1).isEmpty() ? QStringLiteral("1") : m_selections.value(1));

    // The two notification rows are hidden to match index 0 of their combo box, since its slot
    // runs only on a later change. Hiding a row does not remove its widgets, so they can still be
    // read and set.
    for (int row : {kRowNotifyTitle, kRowNotifyText, kRowProgress, kRowPreDownload, kRowDiff, kRowDirectories})
        t->setRowHidden(row, true);
    // The two modes swap rows: with m_isPatchV3 the install row goes, and the install value is
    // still sent from the hidden box; without it the channel and start version rows go.
    if (m_isPatchV3) {
        t->setRowHidden(kRowInstall, true);
    } else {
        t->setRowHidden(kRowUpChannel, true);
        t->setRowHidden(kRowStartVersion, true);
    }
    // Decided by the logged-in account's id, not by m_mainChid, which setChannelInfo has not set
    // yet: 79999 hides the row and 80000 shows it. Text that is not a number reads as 0 and hides
    // it.
    m_showObbRow = loginValue(QStringLiteral("main_chid")).toInt() >= 80000;
    if (!m_showObbRow)
        t->setRowHidden(kRowObb, true);
}

void UpdateVer::makeConnections()
{
    connect(ui.pushButton_check_channel, &QPushButton::clicked, this, &UpdateVer::slot_check_channel);
    connect(ui.pushButton_check_ver, &QPushButton::clicked, this, &UpdateVer::slot_chenck_ver);

    // The on_ slots are connected by hand. Calling QMetaObject::connectSlotsByName as well could
    // connect them a second time, because the object names match.
    connect(ui.pushButton_file, &QPushButton::clicked, this, &UpdateVer::on_pushButton_file_clicked);
    connect(ui.pushButton_obb, &QPushButton::clicked, this, &UpdateVer::on_pushButton_obb_clicked);
    connect(ui.pushButton_save, &QPushButton::clicked, this, &UpdateVer::on_pushButton_save_clicked);
    connect(ui.pushButton_clear, &QPushButton::clicked, this, &UpdateVer::on_pushButton_clear_clicked);
    connect(ui.calendarWidget, &QCalendarWidget::selectionChanged, this, &UpdateVer::on_calendarWidget_selectionChanged);
    connect(ui.dateTimeEdit, &QDateTimeEdit::timeChanged, this, &UpdateVer::on_dateTimeEdit_timeChanged);
    connect(ui.tableWidget, &QTableWidget::clicked, this, &UpdateVer::on_tableWidget_clicked);
    // qOverload picks the signal that carries the index; Qt 5 also has one of the same name that
    // carries the text.
    connect(ui.comboBox_up_cue, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpdateVer::on_comboBox_up_cue_currentIndexChanged);
    connect(ui.comboBox_cover_intall, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpdateVer::on_comboBox_cover_intall_currentIndexChanged);
    connect(ui.comboBox_diff, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpdateVer::on_comboBox_diff_currentIndexChanged);
    connect(ui.comboBox_force_up, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpdateVer::on_comboBox_force_up_currentIndexChanged);
    connect(ui.comboBox_pre_download, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpdateVer::on_comboBox_pre_download_currentIndexChanged);
}

// ---- Files: check and upload ----

void UpdateVer::on_pushButton_file_clicked()
{
    m_rows->chooseApk(this);
}

bool UpdateVer::obbRefused() const
{
    if (m_obbFlagKey.isEmpty())
        return false;
    // The path is relative to the process's working directory, not to the program's own folder, so
    // it depends on where the program was started.
    QSettings flags(QDir::current().filePath(QStringLiteral("data/movane_vercode/obb_flag.ini")), QSettings::IniFormat);
    // Only the exact text "No" refuses. A missing file or key reads as an empty text and lets the
    // OBB file through.
    return flags.value(m_obbFlagKey).toString() == QLatin1String("No");
}

void UpdateVer::on_pushButton_obb_clicked()
{
    // Asked before anything is changed, so this early return leaves the save button as it is.
    if (!m_rows->readyForFile())
        return;
    if (obbRefused()) {
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("apk和obb不能交替更新"), QMessageBox::Ok);
        updateSaveButton();
        return;
    }
    // Saving is blocked while the file is being chosen. Each way out that starts no upload has to
    // call updateSaveButton to have the state worked out again, as the cancelled dialog below
    // does.
    ui.pushButton_save->setEnabled(false);
    const QString path =
        QFileDialog::getOpenFileName(this, kChooseFile, QString(), QStringLiteral("apk文件(*.obb)"));
    if (path.isEmpty()) {
        updateSaveButton();
        return;
    }
    m_rows->uploadObb(path, QStringLiteral("   obb文件上传中，请稍等..."));
}

void UpdateVer::uploadProgressBarSlot(int pieceIndex, int, qint64 pieceCount)
{
    // The middle argument of the slot is not used; progress is shown from the piece index and the
    // piece count alone.
    m_rows->showProgress(pieceIndex, pieceCount);
}

void UpdateVer::updateSaveButton()
{
    // m_rows owns the rule for when saving is possible. Paths that switched the button off call
    // this instead of enabling it themselves.
    m_rows->updateSaveButton();
}

// ---- Options ----

void UpdateVer::on_comboBox_up_cue_currentIndexChanged(int index)
{
    // Texts already typed stay in the hidden fields and reappear on switching back to index 1; in
    // the meantime UpdateRequest leaves them out of the post.
    ui.tableWidget->setRowHidden(kRowNotifyTitle, index != 1);
    ui.tableWidget->setRowHidden(kRowNotifyText, index != 1);
}

void UpdateVer::on_comboBox_cover_intall_currentIndexChanged(int)
{
}

void UpdateVer::on_comboBox_diff_currentIndexChanged(int index)
{
    if (index == 1 && ui.comboBox_cover_intall->currentIndex() == 1) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("[覆盖安装] 时无法使用 [逐个文件差分] 的差分方式"),
                             QMessageBox::Ok);
        // Runs this slot again with index 0, which fails the test above, so the message appears
        // once and there is no loop.
        ui.comboBox_diff->setCurrentIndex(0);
    }
}

void UpdateVer::on_comboBox_force_up_currentIndexChanged(int index)
{
    if (index == 1 && m_first == 0)
        show_information_box(nullptr, QStringLiteral("注意"), QStringLiteral("请在测试通过后再开启预下载!"), QMessageBox::Ok);
}

void UpdateVer::on_comboBox_pre_download_currentIndexChanged(int)
{
}

void UpdateVer::on_tableWidget_clicked(QModelIndex index)
{
    // Only the hint cell of the release time row, the one with the calendar icon, reacts; clicks
    // elsewhere in the table do nothing here.
    if (index.row() != kRowReleaseTime || index.column() != 2)
        return;
    // The calendar's state decides for all three widgets, so they open and close together.
    const bool show = ui.calendarWidget->isHidden();
    ui.calendarWidget->setVisible(show);
    ui.dateTimeEdit->setVisible(show);
    ui.pushButton_clear->setVisible(show);
}

void UpdateVer::writeReleaseTime(const QTime& time)
{
    ui.comboBox_pre_download->setCurrentIndex(1);
    // Joins the calendar's date and the given time into one text, which releaseForm sends
    // unchanged. "hh" without an AM/PM mark counts 24 hours, so five past eight in the evening
    // ends in "20:05:00".
    ui.lineEdit_date_time->setText(ui.calendarWidget->selectedDate().toString(QStringLiteral("yyyy-MM-dd"))
                                   + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss")));
}

void UpdateVer::on_calendarWidget_selectionChanged()
{
    // A change of date keeps the time in the editor, and a change of time keeps the date in the
    // calendar, so either one alone writes a complete release time.
    writeReleaseTime(ui.dateTimeEdit->time());
}

void UpdateVer::on_dateTimeEdit_timeChanged(QTime time)
{
    writeReleaseTime(time);
}

void UpdateVer::on_pushButton_clear_clicked()
{
    // An empty field is sent as an empty "rtime". The calendar and time editor keep their values,
    // so the next change to either fills the field again.
    ui.lineEdit_date_time->clear();
}

void UpdateVer::slot_check_channel()
{
    check_channel picker(QStringLiteral("channel"), m_pickData.value(0), m_selections.value(0), nullptr);
    // 1 is QDialog::Accepted. A cancelled picker leaves the field's text alone.
    if (picker.exec() == 1)
        ui.lineEdit_up_channel->setText(picker.selectedText);
}

void UpdateVer::slot_chenck_ver()
{
    // Same course as the channel picker, but with entry 1 of both lists and the "ver" mode.
    check_channel picker(QStringLiteral("ver"), m_pickData.value(1), m_selections.value(1), nullptr);
    if (picker.exec() == 1)
        ui.lineEdit_pre_ver->setText(picker.selectedText);
}

// ---- The release ----

ReleaseForm UpdateVer::releaseForm() const
{
    // A fresh snapshot of the widgets on each call. Saving takes one for the check and another for
    // the post, so nothing may alter the fields in between if both are to agree.
    ReleaseForm form;
    form.nosdk = m_rows->upload()->nosdk();
    form.mainChid = m_mainChid;
    form.subChid = m_subChid;
    form.force = ui.comboBox_force_up->currentIndex();
    form.install = ui.comboBox_cover_intall->currentIndex();
    form.notifyMode = ui.comboBox_up_cue->currentIndex();
    form.notifyTitle = ui.lineEdit_title->text();
    form.notifyText = ui.lineEdit_content->text();
    form.subchstr = ui.lineEdit_up_channel->text();
    form.startver = ui.lineEdit_pre_ver->text();
    form.releaseTime = ui.lineEdit_date_time->text();
    form.remark = ui.lineEdit_ver_remark->text();
    form.apkFileId = apkFileId();
    form.obbFileId = obbFileId();
    return form;
}

QMap<QString, QString> UpdateVer::buildUpdateParams(QString checked) const
{
    // "0" asks the service to report conflicts and "1" confirms them; apart from that value, both
    // maps come from the same fields.
    return UpdateRequest::params(releaseForm(), checked);
}

void UpdateVer::on_pushButton_save_clicked()
{
    // Switched off before anything else so that a second click cannot post the release twice.
    // Paths that keep the dialog open for another try turn to updateSaveButton.
    ui.pushButton_save->setEnabled(false);
    if (!m_rows->upload()->isIdle())
        return;
    // Tested before the form is looked at, because a release without an uploaded APK cannot be
    // posted whatever the options say.
    if (apkFileId().isEmpty()) {
        show_warning_box(nullptr, QStringLiteral("警告"), QStringLiteral("apk文件Id为空，请重新上传apk文件"), QMessageBox::Ok);
        return;
    }
    // An incomplete notification is caught here without a request, and the user can correct the
    // text and save again.
    const QString refusal = UpdateRequest::refusal(releaseForm());
    if (!refusal.isEmpty()) {
        show_information_box(nullptr, QStringLiteral("提示"), refusal, QMessageBox::Ok);
        updateSaveButton();
        return;
    }
    const PostResult post = Http::Post(g_urlMvota, buildUpdateParams(QStringLiteral("0")), QStringLiteral("UpdateVer"), false);
    const ServiceReply reply(post, QStringLiteral("UpdateVer"));
    // Handled apart from the service's own errors: here there is no answer to act on, so the
    // dialog must not reach close() below.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        // Nothing was released; the uploaded files are still there to release.
        updateSaveButton();
        return;
    }
    if (reply.isSuccess()) {
        msg_box_information(QStringLiteral(" 版本更新完成"), QMessageBox::Ok, 500, 300);
    } else if (reply.code() == QLatin1String("180")) {
        // Code "180" is a conflict, not a final error. resolveConflict takes over from here and
        // closes the dialog itself where that is due, hence the return that skips close(). The
        // service's message is used only for an unknown kind of conflict.
        resolveConflict(VersionConflict::fromData(reply.dataObject()),
                        reply.object().value(QLatin1String("msg")).toString());
        return;
    } else {
        const QString message = reply.message();
        // Longer messages get a larger box so that their text has room.
        const bool large = message.size() > kLongMessage;
        msg_box_error(message, QMessageBox::Ok, large ? 770 : 500, large ? 420 : 300);
    }
    // Reached after success and after an error the service reported; both count as an answer and
    // end the dialog.
    close();
}

void UpdateVer::resolveConflict(const VersionConflict& conflict, const QString& message)
{
    // Built once, before a dialog opens, so the three known kinds of conflict get the same
    // confirmed release to work with. The unknown kind does not use it, as postRepeat builds its
    // own.
    const QMap<QString, QString> confirmed = buildUpdateParams(QStringLiteral("1"));
    switch (conflict.kind()) {
    case VersionConflict::DeletedSameCode: {
        // The dialog lives on the stack and exec() blocks, so the conflict data outlives its use.
        // Its result is not looked at: this window closes afterwards whatever was chosen, as with
        // the other two kinds.
        update_del dialog(confirmed, conflict.differences(), conflict.signatureMatch(), nullptr);
        dialog.exec();
        break;
    }
    case VersionConflict::SameCode: {
        update_up dialog(confirmed, conflict.differences(), conflict.signatureMatch(), nullptr);
        dialog.exec();
        break;
    }
    case VersionConflict::Lacking: {
        update_lack dialog(confirmed, conflict.lackNotes(), nullptr);
        dialog.exec();
        break;
    }
    case VersionConflict::Unknown: {
        // A conflict nobody has seen is not confirmed unasked.
        const QString question = (message.isEmpty() ? QStringLiteral("服务器检测到此版本与已有版本存在冲突。") : message)
            + QStringLiteral("\n确定要继续更新吗？");
        // postRepeat runs only after a yes. A no falls through to close(), and so does an answered
        // post; only a transport failure returns and keeps the window open for another try.
        if (msg_box_confirm(question, 500, 300) && !postRepeat())
            return;
        break;
    }
    }
    close();
}

bool UpdateVer::postRepeat()
{
    // The fields are read again, with checked "1", which tells the service that the conflict is
    // accepted.
    const ServiceReply reply(
        Http::Post(g_urlMvota, buildUpdateParams(QStringLiteral("1")), QStringLiteral("UpdateVer"), false),
        QStringLiteral("UpdateVer"));
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        // The uploaded files' ids are still held, so the user may save again; that starts over
        // with checked "0".
        updateSaveButton();
        return false;
    }
    if (reply.isSuccess())
        msg_box_information(QStringLiteral(" 版本更新完成"), QMessageBox::Ok, 500, 300);
    else
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
    // True means that the service answered, not that the release succeeded: a refusal has been
    // shown by now and also lets the caller close the window.
    return true;
}
