/*
 * Draws the form that registers a new channel and drives the request that saves it. setupForm
 * creates the widgets; a PackageUploadRows helper then receives the file fields, the progress row
 * and the save button, and supplies the file ids. The file slots hand the user's choices to that
 * helper, while the save slot gathers typed texts and ids into one map, posts it and branches on
 * the reply's code. Posts and dialogs hold up the save slot until they end, so it checks at
 * several points that the form still exists.
 */
#include "channels/AddChannelForm.h"

#include "channels/AddChannelReply.h"
#include "channels/Content_Update.h"
#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/PackageUploadRows.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 729;
constexpr int kHeight = 480;

// Row numbers of the form's table. They must match the five rows created in setupForm, and
// RowProgress is also passed to the upload helper.
enum Row { RowName = 0, RowApk = 1, RowProgress = 2, RowObb = 3, RowNote = 4 };

const QString kChooseFile = QStringLiteral("选择文件");
const QString kTitle = QStringLiteral("提示");

QLabel* cellLabel(const QString& text, int pointSize)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(QStringLiteral("微软雅黑"), pointSize));
    return label;
}

// A widget of a fixed size, kept at the left of its cell and centred vertically.
QWidget* cellWidget(QWidget* widget, int width, int height)
{
    // The fixed size keeps the table cell from stretching the widget; the stretch behind it takes
    // up the rest of the width.
    widget->setFixedSize(width, height);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(widget);
    row->addStretch();
    return holder;
}

} // namespace

AddChannelForm::AddChannelForm(QString chid, QWidget* parent)
    : QDialog(parent)
    , m_chid(std::move(chid))
{
    qDebug() << "AddChannelForm chid:" << m_chid;
    // Must come before the helper is created, because the helper is given the widget pointers that
    // are filled in here.
    setupForm();

    m_rows = new PackageUploadRows(ChosenFileUpload::NewChannelCheck, m_chid, QStringLiteral("AddChannel"),
                                   {ui.pushButton, ui.lineEdit_apkname, ui.lineEdit_obbName, ui.progressBar,
                                    ui.tableWidget, RowProgress, ui.label_state, ui.pushButton_upload},
                                   this);

    // Connected by hand, since slots named on_..._clicked are linked by name only through
    // connectSlotsByName, which is not called here. Adding that call would run each of these slots
    // twice per click.
    connect(ui.pushButton, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_clicked);
    connect(ui.pushButton_obb, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_obb_clicked);
    connect(ui.pushButton_upload, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_upload_clicked);
}

AddChannelForm::~AddChannelForm()
{
    // Deleted here, before the base class destructor removes the child widgets, so the helper goes
    // while the widgets it was given still exist.
    delete m_rows;
    m_rows = nullptr;
}

void AddChannelForm::setupForm()
{
    resize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    // The bottom margin of 480 - 20 = 460 pushes the title bar to the top edge. The other widgets
    // are placed with setGeometry, outside this layout.
    outer->setContentsMargins(0, 0, 0, kHeight - 20);
    outer->addWidget(
        new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("新增渠道"), true, 30, 30));

    ui.label_17 = new QLabel(this);
    ui.label_17->setObjectName(QStringLiteral("label_17"));
    ui.label_17->setGeometry(10, 50, 30, 30);
    ui.label_17->setStyleSheet(QStringLiteral("image: url(:/ui_image/blue.png);"));
    ui.label_18 = new QLabel(QStringLiteral("渠道信息"), this);
    ui.label_18->setObjectName(QStringLiteral("label_18"));
    ui.label_18->setGeometry(46, 50, 200, 30);
    ui.label_18->setStyleSheet(QStringLiteral("color: rgb(22, 164, 250);\nfont: 14pt \"微软雅黑\";"));

    QTableWidget* t = ui.tableWidget = new QTableWidget(5, 3, this);
    t->setObjectName(QStringLiteral("tableWidget"));
    t->setGeometry(20, 100, 681, 301);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setShowGrid(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    t->setColumnWidth(0, 100);
    t->setColumnWidth(1, 250);
    t->setColumnWidth(2, 300);
    for (int row = 0; row < 5; ++row)
        t->setRowHeight(row, row == RowProgress ? 30 : 45);

    // The two file name fields are read-only: they show a chosen file, while the channel name and
    // the note are typed.
    const auto lineEdit = [](const char* name, bool readOnly) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        return edit;
    };
    const auto fileButton = [](const char* name) {
        auto* button = new QPushButton(kChooseFile);
        button->setObjectName(QLatin1String(name));
        return button;
    };

    ui.line_channelName = lineEdit("line_channelName", false);
    ui.lineEdit_apkname = lineEdit("lineEdit_apkname", true);
    ui.lineEdit_obbName = lineEdit("lineEdit_obbName", true);
    ui.lineEdit_ver = lineEdit("lineEdit_ver", false);
    ui.pushButton = fileButton("pushButton");
    ui.pushButton_obb = fileButton("pushButton_obb");
    ui.progressBar = new QProgressBar;
    ui.progressBar->setObjectName(QStringLiteral("progressBar"));
    ui.progressBar->setValue(0);
    ui.progressBar->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    ui.progressBar->setStyleSheet(
        QStringLiteral("margin:2px;\nborder:1px;\nborder-radius:5px;\nheight:3px;\ncolor: rgb(0, 170, 0);"));

    // The fields and buttons were created without a parent. Each gets one through its holder's
    // layout, and the table owns the holder.
    t->setCellWidget(RowName, 0, cellLabel(QStringLiteral("渠道名称："), 11));
    t->setCellWidget(RowName, 1, cellWidget(ui.line_channelName, 200, 30));
    t->setCellWidget(RowName, 2, cellLabel(QStringLiteral("#必填"), 10));
    t->setCellWidget(RowApk, 0, cellLabel(QStringLiteral("完整/小包APK："), 11));
    t->setCellWidget(RowApk, 1, cellWidget(ui.lineEdit_apkname, 200, 30));
    t->setCellWidget(RowApk, 2, cellWidget(ui.pushButton, 75, 28));
    t->setCellWidget(RowProgress, 0, cellLabel(QStringLiteral("上传进度："), 10));
    t->setCellWidget(RowProgress, 1, cellWidget(ui.progressBar, 200, 20));
    t->setCellWidget(RowObb, 0, cellLabel(QStringLiteral("OBB文件:"), 11));
    t->setCellWidget(RowObb, 1, cellWidget(ui.lineEdit_obbName, 200, 30));
    t->setCellWidget(RowObb, 2, cellWidget(ui.pushButton_obb, 75, 28));
    t->setCellWidget(RowNote, 0, cellLabel(QStringLiteral("版本备注："), 11));
    t->setCellWidget(RowNote, 1, cellWidget(ui.lineEdit_ver, 200, 30));
    t->setCellWidget(RowNote, 2, cellLabel(QStringLiteral("#版本备注信息，有需要时填写此项"), 10));
    // Hidden at first; the helper knows this table and row number.
    t->setRowHidden(RowProgress, true);
    // The limit itself is included: 79999 hides the OBB row, 80000 shows it. A missing or
    // non-numeric value converts to 0 and hides it too.
    if (loginValue(QStringLiteral("main_chid")).toInt() < 80000)
        t->setRowHidden(RowObb, true);

    ui.pushButton_upload = new QPushButton(QStringLiteral("确定"), this);
    ui.pushButton_upload->setObjectName(QStringLiteral("pushButton_upload"));
    ui.pushButton_upload->setGeometry(20, 420, 120, 40);
    // Starts disabled, because no APK file id exists yet.
    ui.pushButton_upload->setEnabled(false);
    ui.label_state = new QLabel(this);
    ui.label_state->setObjectName(QStringLiteral("label_state"));
    ui.label_state->setGeometry(210, 431, 480, 24);
    ui.label_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);\nfont: 12pt \"黑体\";"));
}

void AddChannelForm::setInfo(int, int, QString chid, int)
{
    // The id is held twice: m_chid goes into the save request and the directory dialog, the
    // helper's upload uses its own. Both have to change together.
    m_chid = chid;
    m_rows->upload()->setChid(m_chid);
}

// ---- Files: check and upload ----

void AddChannelForm::on_pushButton_clicked()
{
    m_rows->chooseApk(this);
}

void AddChannelForm::on_pushButton_obb_clicked()
{
    // Asked before the file dialog opens, so the user does not pick a file that could not be taken
    // now.
    if (!m_rows->readyForFile())
        return;
    // Cancelling returns an empty path, and an OBB chosen earlier then stays as it was.
    const QString path = QFileDialog::getOpenFileName(this, tr("选择文件"), QString(), QStringLiteral("obb文件(*.obb)"));
    if (!path.isEmpty())
        m_rows->uploadObb(path, QStringLiteral("obb文件正在上传中请稍等..."));
}

void AddChannelForm::uploadProgressBarSlot(int pieceIndex, int, qint64 pieceCount)
{
    // The middle argument of the slot is not used; position and total are enough for the bar.
    m_rows->showProgress(pieceIndex, pieceCount);
}

void AddChannelForm::updateSaveButton()
{
    m_rows->updateSaveButton();
}

// ---- Save ----

void AddChannelForm::openDirectories(const QMap<QString, QString>& map)
{
    Content_Update directories(map);
    directories.setCompact(AddChannelReply::kCompactRows);
    // Runs until the user closes the dialog. Its result is not read, as the channel is only added
    // by another click on the save button.
    directories.exec();
}

void AddChannelForm::on_pushButton_upload_clicked()
{
    // Disabled before any dialog or post, so a second click cannot send the request again while
    // this one waits. Paths that leave the form open must end in updateSaveButton, except the one
    // for a missing APK.
    ui.pushButton_upload->setEnabled(false);
    ui.label_state->clear();
    // A name of blanks alone counts as empty. Trimming serves this test only; the name is sent as
    // typed.
    if (ui.line_channelName->text().trimmed().isEmpty()) {
        show_information_box(nullptr, kTitle, QStringLiteral("渠道名称不能为空"), QMessageBox::Ok);
        updateSaveButton();
        return;
    }
    // Kept in a variable because the confirmed request further down sends the same map again.
    QMap<QString, QString> map {
        {QStringLiteral("action"), QStringLiteral("addchannel")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("chname"), ui.line_channelName->text()},
        {QStringLiteral("verdesc"), ui.lineEdit_ver->text()},
    };
    if (apkFileId().isEmpty()) {
        // Stays disabled until an APK has been uploaded.
        show_warning_box(nullptr, QStringLiteral("警告"), QStringLiteral("apk文件Id为空，请重新上传apk文件"),
                         QMessageBox::Ok);
        return;
    }
    map.insert(QStringLiteral("apkfileid"), apkFileId());
    // Sent even when empty, since the OBB is optional, unlike the APK id tested above.
    map.insert(QStringLiteral("obbfileid"), obbFileId());
    // "0" marks the first attempt; it becomes "1" only after the user has agreed to the service's
    // question.
    map.insert(QStringLiteral("checked"), QStringLiteral("0"));

    // Turns null if the form is destroyed while a post or a dialog is running. From then on no
    // member may be touched, hence the tests that follow such calls.
    QPointer<AddChannelForm> self(this);
    const ServiceReply reply(Http::Post(g_urlMvota, map, QStringLiteral("AddChannel"), false),
                             QStringLiteral("AddChannel"));
    if (!self)
        return;
    qDebug() << "code 是:" << reply.code();
    const QString code = reply.code();
    if (reply.isSuccess()) {
        show_information_box(nullptr, kTitle, reply.object().value(QLatin1String("msg")).toString(),
                             QMessageBox::Ok);
        accept();
        return;
    }
    // Both codes lead to the directory dialog and back to the form. For 680 the dialog starts with
    // empty directories; for 780 it starts with those found in the reply's data.
    if (code == QLatin1String("680") || code == QLatin1String("780")) {
        if (code == QLatin1String("680")) {
            openDirectories(AddChannelReply::unsetDirectoriesMap(m_chid));
        } else {
            const QJsonObject data = reply.dataObject();
            qDebug() << "is_small" << data.value(QLatin1String("is_small"));
            openDirectories(AddChannelReply::incompleteDirectoriesMap(m_chid, data));
        }
        if (self)
            updateSaveButton();
        return;
    }
    if (code == QLatin1String("980")) {
        const bool agreed = msg_box_confirm(reply.object().value(QLatin1String("msg")).toString(), 500, 300);
        if (!self)
            return;
        // Declining gives up the whole form, not just this attempt, and the caller gets Rejected.
        if (!agreed) {
            reject();
            return;
        }
        // insert replaces the earlier "0"; name, note and file ids go out unchanged.
        map.insert(QStringLiteral("checked"), QStringLiteral("1"));
        const ServiceReply confirmed(Http::Post(g_urlMvota, map, QStringLiteral("AddChannel"), false),
                                     QStringLiteral("AddChannel"));
        if (!self)
            return;
        // Only success is told apart here. A 680, 780 or 980 in this second reply is shown as an
        // error like any other refusal, and the next click starts again with "0".
        if (confirmed.isSuccess()) {
            msg_box_information(confirmed.object().value(QLatin1String("msg")).toString(), QMessageBox::Ok, 500,
                                300);
            accept();
            return;
        }
        // Nothing was added: the form stays as it is for another try.
        msg_box_error(confirmed.message(), QMessageBox::Ok, 500, 300);
        updateSaveButton();
        return;
    }
    // A refusal, a transport failure or an unreadable reply: nothing was
    // added, and what was uploaded stays for another try.
    if (reply.isTransportFailure() || reply.isMalformed())
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
    else
        show_error_box(nullptr, kTitle, reply.message(), QMessageBox::Ok);
    // Gives the save button back according to the helper's state, so the user can try again
    // without a new upload.
    updateSaveButton();
}
