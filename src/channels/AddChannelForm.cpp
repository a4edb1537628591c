#include "channels/AddChannelForm.h"

#include "channels/AddChannelReply.h"
#include "channels/Content_Update.h"
#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/PieceProgress.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/MsgDialog.h"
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
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 729;
constexpr int kHeight = 480;
constexpr int kApkIndex = 3;
constexpr int kObbIndex = 9;

enum Row { RowName = 0, RowApk = 1, RowProgress = 2, RowObb = 3, RowNote = 4 };

const QString kChooseFile = QStringLiteral("选择文件");
const QString kUploading = QStringLiteral("文件正在上传中请稍等...");
const QString kChecking = QStringLiteral("文件正在检查中请稍等...");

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
    setupForm();

    m_http = new Http(m_chid);
    // The dialog tells the user about a failed upload itself.
    m_http->setFailureBox(false);
    m_upload = new UploadThread;
    m_upload->moveToThread(&m_uploadThread);
    m_uploadThread.setObjectName(QStringLiteral("AddChannelUpload"));
    m_uploadThread.start(QThread::InheritPriority);
    m_check = new LogicalProcessThread;
    m_check->moveToThread(&m_checkThread);
    m_checkThread.setObjectName(QStringLiteral("AddChannelCheck"));
    m_checkThread.start(QThread::InheritPriority);

    connect(this, &AddChannelForm::startCheckFileSig, m_check, &LogicalProcessThread::addStartCheckFileSlot);
    connect(this, &AddChannelForm::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &AddChannelForm::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(m_check, &LogicalProcessThread::addCheckMd5Sig, this, &AddChannelForm::addCheckMd5Slot);
    connect(m_check, &LogicalProcessThread::updateQMessageBoxSig, this, &AddChannelForm::updateQMessageBoxSlot);
    connect(m_http, &Http::pieceProgressSig, this, &AddChannelForm::uploadProgressBarSlot);
    connect(m_http, &Http::Signal_Finish, this, &AddChannelForm::slot_finish);
    connect(m_http, &Http::Signal_uploadFailed, this,
            [this](int, const QString& message) { m_failureMessage = message; });

    connect(ui.pushButton, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_clicked);
    connect(ui.pushButton_obb, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_obb_clicked);
    connect(ui.pushButton_upload, &QPushButton::clicked, this, &AddChannelForm::on_pushButton_upload_clicked);
}

AddChannelForm::~AddChannelForm()
{
    // A running upload is stopped rather than waited for; a running tool of
    // the check is killed.
    m_upload->cancel();
    m_uploadThread.quit();
    m_uploadThread.wait();
    m_checkThread.requestInterruption();
    m_checkThread.quit();
    m_checkThread.wait();
    delete m_upload;
    delete m_http;
    delete m_check;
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
    t->setRowHidden(RowProgress, true);
    if (loginValue(QStringLiteral("main_chid")).toInt() < 80000)
        t->setRowHidden(RowObb, true);

    ui.pushButton_upload = new QPushButton(QStringLiteral("确定"), this);
    ui.pushButton_upload->setObjectName(QStringLiteral("pushButton_upload"));
    ui.pushButton_upload->setGeometry(20, 420, 120, 40);
    ui.pushButton_upload->setEnabled(false);
    ui.label_state = new QLabel(this);
    ui.label_state->setObjectName(QStringLiteral("label_state"));
    ui.label_state->setGeometry(210, 431, 480, 24);
    ui.label_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);\nfont: 12pt \"黑体\";"));
}

void AddChannelForm::setInfo(int, int, QString chid, int)
{
    m_chid = chid;
}

// ---- Files: check and upload ----

bool AddChannelForm::readyForFile()
{
    // One upload runs at a time in the whole console, and a file under
    // check is about to start one.
    if (m_idle && !m_checking)
        return true;
    msg_box_information(m_idle ? kChecking : kUploading, QMessageBox::Ok, 500, 300);
    return false;
}

void AddChannelForm::on_pushButton_clicked()
{
    ui.pushButton->setText(QStringLiteral("文件解析中"));
    ui.pushButton->setEnabled(false);
    const auto restore = [this] {
        ui.pushButton->setText(kChooseFile);
        ui.pushButton->setEnabled(true);
    };
    if (!readyForFile()) {
        restore();
        return;
    }
    const QString path = QFileDialog::getOpenFileName(this, tr("选择文件"), QString(), QStringLiteral("apk文件(*.apk)"));
    if (path.isEmpty()) {
        restore();
        return;
    }
    // The APK shown before is no longer what the form would add.
    m_apkFileId.clear();
    m_checking = true;
    updateSaveButton();
    ui.lineEdit_apkname->setText(QDir::toNativeSeparators(path));
    ui.lineEdit_apkname->setToolTip(ui.lineEdit_apkname->text());
    ui.label_state->setText(QStringLiteral("正在检查Apk包的信息..."));
    emit startCheckFileSig(path, m_chid, true);
}

void AddChannelForm::updateQMessageBoxSlot(QString msg)
{
    m_checking = false;
    // The refused file is not what the form will add.
    ui.lineEdit_apkname->clear();
    ui.lineEdit_apkname->setToolTip(QString());
    ui.label_state->clear();
    msg_box_information(msg, QMessageBox::Ok, 500, 300);
    ui.pushButton->setText(kChooseFile);
    ui.pushButton->setEnabled(true);
    updateSaveButton();
}

void AddChannelForm::addCheckMd5Slot(QString fileName)
{
    m_checking = false;
    ui.pushButton->setText(kChooseFile);
    ui.pushButton->setEnabled(true);
    ui.label_state->setText(QStringLiteral("APK包正在上传中请稍等..."));
    startUpload(fileName, QStringLiteral("3"), kApkIndex);
}

void AddChannelForm::on_pushButton_obb_clicked()
{
    if (!readyForFile())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("选择文件"), QString(), QStringLiteral("obb文件(*.obb)"));
    if (path.isEmpty())
        return;
    m_obbFileId.clear();
    ui.lineEdit_obbName->setText(QDir::toNativeSeparators(path));
    ui.lineEdit_obbName->setToolTip(ui.lineEdit_obbName->text());
    ui.label_state->setText(QStringLiteral("obb文件正在上传中请稍等..."));
    startUpload(path, QStringLiteral("9"), kObbIndex);
}

void AddChannelForm::startUpload(const QString& path, const QString& part, int index)
{
    m_idle = false;
    m_uploadIndex = index;
    m_uploadPath = path;
    m_failureMessage.clear();
    ui.progressBar->setFormat(QString());
    ui.tableWidget->setRowHidden(RowProgress, false);
    updateSaveButton();

    m_http->setChid(m_chid);
    emit httpPointSig(m_http);
    PiecesManage* cutter = PiecesManage::instance();
    const int count = cutter->setFile(path, m_upload);
    // A refused start (another upload runs, the file cannot be read) still
    // ends through Signal_Finish.
    emit startUploadThreadSig(count, cutter->getFileSize(), part, index, g_urlUploadFile, m_chid, 0);
}

void AddChannelForm::uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount)
{
    if (index != m_uploadIndex)
        return;
    ui.progressBar->setFormat(QStringLiteral("%1%").arg(pieceProgressPercent(pieceIndex, pieceCount)));
}

void AddChannelForm::slot_finish(int index, QNetworkReply* reply)
{
    if (m_idle || index != m_uploadIndex || !reply)
        return;
    const UploadEnd end = UploadEnd::read(reply, m_failureMessage);
    if (end.ok) {
        if (index == kApkIndex) {
            m_apkFileId = end.fileid;
            ui.label_state->setText(QStringLiteral("APK包上传完成，请点击确定进行保存"));
        } else {
            m_obbFileId = end.fileid;
            ui.label_state->setText(QStringLiteral("OBB上传完成，请点击确定进行保存"));
        }
        endUpload(true);
        return;
    }
    endUpload(false);
    // Another upload holds the pipeline: the form says so, not that this file failed.
    if (end.kind == UploadEnd::Busy)
        ui.label_state->setText(end.message);
    show_information_box(nullptr, kTitle, end.message, QMessageBox::Ok);
}

void AddChannelForm::endUpload(bool succeeded)
{
    const int index = m_uploadIndex;
    m_idle = true;
    m_uploadIndex = 0;
    ui.tableWidget->setRowHidden(RowProgress, true);
    if (!succeeded) {
        // Nothing of this file is on the service: the form must not show it.
        if (index == kApkIndex) {
            m_apkFileId.clear();
            ui.lineEdit_apkname->clear();
            ui.label_state->setText(QStringLiteral("APK包上传失败，请重新选择文件"));
        } else {
            m_obbFileId.clear();
            ui.lineEdit_obbName->clear();
            ui.label_state->setText(QStringLiteral("OBB上传失败，请重新选择文件"));
        }
    }
    m_uploadPath.clear();
    updateSaveButton();
}

void AddChannelForm::updateSaveButton()
{
    ui.pushButton_upload->setEnabled(m_idle && !m_checking && (!m_apkFileId.isEmpty() || !m_obbFileId.isEmpty()));
}

// ---- Save ----

void AddChannelForm::openDirectories(const QMap<QString, QString>& map)
{
    Content_Update directories(map);
    directories.setCompact(AddChannelReply::kCompactRows);
    directories.exec();
}

void AddChannelForm::on_pushButton_upload_clicked()
{
    ui.pushButton_upload->setEnabled(false);
    ui.label_state->clear();
    if (ui.line_channelName->text().trimmed().isEmpty()) {
        show_information_box(nullptr, kTitle, QStringLiteral("渠道名称不能为空"), QMessageBox::Ok);
        updateSaveButton();
        return;
    }
    QMap<QString, QString> map {
        {QStringLiteral("action"), QStringLiteral("addchannel")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("chname"), ui.line_channelName->text()},
        {QStringLiteral("verdesc"), ui.lineEdit_ver->text()},
    };
    if (m_apkFileId.isEmpty()) {
        // Stays disabled until an APK has been uploaded.
        show_warning_box(nullptr, QStringLiteral("警告"), QStringLiteral("apk文件Id为空，请重新上传apk文件"),
                         QMessageBox::Ok);
        return;
    }
    map.insert(QStringLiteral("apkfileid"), m_apkFileId);
    map.insert(QStringLiteral("obbfileid"), m_obbFileId);
    map.insert(QStringLiteral("checked"), QStringLiteral("0"));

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
        const int answer = msg_box_information(reply.object().value(QLatin1String("msg")).toString(),
                                               QMessageBox::Ok | QMessageBox::Cancel, 500, 300);
        if (!self)
            return;
        if (answer != QMessageBox::Ok) {
            reject();
            return;
        }
        map.insert(QStringLiteral("checked"), QStringLiteral("1"));
        const ServiceReply confirmed(Http::Post(g_urlMvota, map, QStringLiteral("AddChannel"), false),
                                     QStringLiteral("AddChannel"));
        if (!self)
            return;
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
    updateSaveButton();
}
