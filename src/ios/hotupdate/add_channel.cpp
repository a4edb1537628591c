/*
 * Lets the user describe a channel, upload its IPA and send both to the service in one request.
 * The constructor builds the widgets, then lends some of them to IosIpaUpload, which from there on
 * decides when the save button opens. slot_save closes that button, asks formRefusal for an
 * objection and posts saveRequest; any outcome but success leaves the dialog open, with the button
 * open again only if a file id exists. The form and the upload share the file id, which is read
 * afresh at each use and not stored here.
 */
#include "ios/hotupdate/add_channel.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "ios/hotupdate/IosDialogFrame.h"
#include "ios/hotupdate/IosFormTable.h"
#include "ios/hotupdate/IosIpaUpload.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

// These match the literal rows 3 and 5 that setupForm fills. Moving a setting to another row means
// changing both places, or the wrong row is hidden.
constexpr int kProgressRow = 3;
constexpr int kSpecialDirRow = 5;
const QString kSaveTag = QStringLiteral("AddChannel");

QLineEdit* lineEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setFixedSize(200, 30);
    return edit;
}

// Tests each UTF-16 unit against U+4E00 to U+9FA5, both ends included. "Data/图" is caught because
// 图 is U+56FE, whereas full-width punctuation such as U+FF1A lies outside the range and passes.
bool holdsChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    }
    return false;
}

QString dirHelp(const char* middle)
{
    // The middle part arrives as a plain char literal with Chinese text in it, so it has to be
    // decoded as UTF-8; a Latin-1 conversion would garble it.
    return QStringLiteral("设置需要更新的目录\n") + QString::fromUtf8(middle) + QStringLiteral("\n注：确定后将不可更改");
}

} // namespace

add_channel::add_channel(const QString& chid, QWidget* parent)
    : QDialog(parent)
    , m_chid(chid)
{
    setObjectName(QStringLiteral("add_channel"));
    m_titleBar = IosDialogFrame::install(this, QStringLiteral("新增渠道"), 815, 550);
    // Must come before IosIpaUpload is created, which receives the widget pointers made here.
    setupForm();
    up_content->setText(QStringLiteral("Data/"));
    tableWidget->setRowHidden(kProgressRow, true);
    tableWidget->setRowHidden(kSpecialDirRow, true);
    // Disabled for typing, so the path shown comes from the upload and not from the keyboard.
    IPA->setEnabled(false);
    // Stays closed until IosIpaUpload reports a finished upload.
    pushButton->setEnabled(false);

    m_upload = new IosIpaUpload(
        m_chid, {pushButton_2, IPA, nullptr, progressBar, tableWidget, kProgressRow, hintLabel, pushButton}, this);
    connect(m_upload, &IosIpaUpload::uploadFailed, this, [this](const QString& text) {
        m_upload->boxes().showInTurn(new_msg_box(QStringLiteral("提示"), text, QMessageBox::Ok, 500, 300));
    });
    connect(pushButton_2, &QPushButton::clicked, this,
            [this] { m_upload->chooseIpa(QStringLiteral("正在检查IPA包的信息...")); });
    connect(pushButton, &QPushButton::clicked, this, &add_channel::slot_save);
}

add_channel::~add_channel()
{
    // Stops the upload and both threads before the form goes.
    delete m_upload;
    m_upload = nullptr;
}

// The title, the table, the save button and the hint label are children of the dialog at fixed
// places. The editors start without a parent and get one only when setEditor places them in the
// table, so an editor added here but never placed would have no owner.
void add_channel::setupForm()
{
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 40, 30, 30);
    label->setStyleSheet(QStringLiteral("image: url(:/ui_image/blue.png);"));
    label_2 = new QLabel(QStringLiteral("新增渠道"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(55, 40, 200, 30);
    label_2->setFont(QFont(QStringLiteral("楷体"), 19));
    label_2->setStyleSheet(QStringLiteral("color: rgb(0, 170, 255);"));

    // Four widths for five columns: they take 585 of the 780 pixels, and the help column keeps its
    // default width. Nine rows of 40 make 360, which fits the height of 370 without scrolling.
    // Rows 0 and 8 stay empty.
    tableWidget = iosform::newTable(this, 9, 5, {35, 100, 230, 220}, 40);
    tableWidget->setGeometry(20, 80, 780, 370);

    pushButton = new QPushButton(QStringLiteral("确定"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(55, 470, 75, 31);
    pushButton->setFont(QFont(QStringLiteral("微软雅黑")));
    hintLabel = new QLabel(this);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setGeometry(150, 470, 640, 31);
    hintLabel->setFont(QFont(QStringLiteral("微软雅黑"), 14));
    hintLabel->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    channel_name = lineEdit("channel_name");
    IPA = lineEdit("IPA");
    pushButton_2 = new QPushButton(QStringLiteral("选择文件"));
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setFixedSize(65, 28);
    pushButton_2->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFixedSize(200, 20);
    progressBar->setRange(0, 100);
    up_content = lineEdit("up_content");
    not_update_content = lineEdit("not_update_content");
    remark = lineEdit("remark");
    comboBox = new QComboBox;
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setFixedSize(120, 28);
    // The order matters: saveRequest sends the index, so "允许" goes out as 0 and "不允许" as 1.
    comboBox->addItems({QStringLiteral("允许"), QStringLiteral("不允许")});

    QTableWidget* t = tableWidget;
    iosform::setText(t, 1, 1, QStringLiteral("渠道名称："), 11);
    iosform::setText(t, 2, 1, QStringLiteral("IPA文件： "), 11);
    iosform::setText(t, 3, 1, QStringLiteral("进度：      "), 11, Qt::AlignLeft | Qt::AlignTop);
    iosform::setText(t, 4, 1, QStringLiteral("更新目录："), 11);
    iosform::setText(t, 5, 1, QStringLiteral("不更新目录："), 11);
    iosform::setText(t, 6, 1, QStringLiteral("版本备注："), 11);
    iosform::setText(t, 7, 1, QStringLiteral("网络限制："), 11);
    iosform::setEditor(t, 1, 2, channel_name);
    iosform::setEditor(t, 2, 2, IPA);
    iosform::setEditor(t, 3, 2, progressBar);
    iosform::setEditor(t, 4, 2, up_content);
    iosform::setEditor(t, 5, 2, not_update_content);
    iosform::setEditor(t, 6, 2, remark);
    iosform::setEditor(t, 7, 2, comboBox);

    iosform::setText(t, 1, 3, QStringLiteral("#必填"), 10);
    // The leading blanks leave room for the 65 pixel wide file button, which is laid over the same
    // cell; a wider button would cover the hint.
    iosform::setText(t, 2, 3, QStringLiteral("                  #必选(此处上传IPA包) "), 10);
    iosform::setButtonOverHint(t, 2, 3, pushButton_2);
    iosform::setHelp(t, 2, 4,
                     QStringLiteral("对应IPA包的大小决定上传和封包时间，封包完成后可在历史版本中\n"
                                    "产看和下载封包后的版本。[上传100M的IPA包大概需要5分钟]"));
    iosform::setText(t, 4, 3, QStringLiteral("#默认Data/(不支持中文目录)  "), 10);
    iosform::setHelp(t, 4, 4, dirHelp("设置多个时间':'分开！例如：Data/:Payload/Game.app/Images/"));
    iosform::setText(t, 5, 3, QStringLiteral("不支持中文目录"), 10);
    iosform::setHelp(t, 5, 4, dirHelp("设置多个时用';'分开!例如：Data/;Payload/Game.app/Images/"));
    iosform::setText(t, 6, 3, QStringLiteral("#版本备注信息,有需要时填写此项"), 10);
    iosform::setText(t, 7, 3, QStringLiteral("是否允许移动网络用户更新"), 10);
    iosform::setHelp(t, 7, 4,
                     QStringLiteral("允许：非WiFi用户会看到新版本提示并做相应选择\n"
                                    "不允许：非WIFI用户不会看到新版本提示，客户端不会发起更新"));
}

void add_channel::uploadProgressBarSlot(int pieceIndex, int, qint64 pieceCount)
{
    m_upload->showProgress(pieceIndex, pieceCount);
}

// Checks run in a fixed order and the first objection wins, so an empty form reports only the
// missing name. The IPA needs both a path and a file id, because a file that is still waiting or
// uploading already shows its path without having an id.
QString add_channel::formRefusal() const
{
    if (channel_name->text().isEmpty())
        return QStringLiteral("渠道名称不能为空!");
    if (IPA->text().isEmpty() || fileId().isEmpty())
        return QStringLiteral("上传IPA文件后上传");
    if (holdsChinese(up_content->text()))
        return QStringLiteral("更新目录不支持中文路径");
    if (up_content->text().isEmpty())
        return QStringLiteral("差分目录不能为空");
    return QString();
}

// Reads the widgets as they are now and checks nothing, so call formRefusal first. The specialdir
// value comes from the editor in the row the constructor hides.
QMap<QString, QString> add_channel::saveRequest() const
{
    return {
        {QStringLiteral("action"), QStringLiteral("addChannel")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("chname"), channel_name->text()},
        {QStringLiteral("fid"), fileId()},
        {QStringLiteral("network"), QString::number(comboBox->currentIndex())},
        {QStringLiteral("patchdir"), up_content->text()},
        {QStringLiteral("verdesc"), remark->text()},
        {QStringLiteral("specialdir"), not_update_content->text()},
    };
}

void add_channel::slot_save()
{
    // Closed first, so that a second click cannot start another save while this one is at work.
    pushButton->setEnabled(false);
    const QString refusal = formRefusal();
    if (!refusal.isEmpty()) {
        show_information_box(nullptr, QStringLiteral("提示"), refusal, QMessageBox::Ok);
        // Reopened only if there is an uploaded file to save: after a missing name the user can
        // correct it and try again, but without a file id the button waits for the next successful
        // upload.
        pushButton->setEnabled(!fileId().isEmpty());
        return;
    }
    const ServiceReply reply(Http::Post(g_urlIosChannel, saveRequest(), kSaveTag, false), kSaveTag);
    if (reply.isSuccess()) {
        msg_box_information(QStringLiteral("渠道信息创建成功"), QMessageBox::Ok, 500, 300);
        accept();
        return;
    }
    // Reopened before the error box, so the same upload can be saved again once the box is closed,
    // with no need to send the IPA a second time.
    pushButton->setEnabled(!fileId().isEmpty());
    msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
}
