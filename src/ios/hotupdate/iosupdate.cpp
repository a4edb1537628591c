/*
 * Builds the dialog that adds a new version to an existing iOS channel: a table form with an IPA
 * upload, and a save that posts the result. The constructor lays out the form, fills it from the
 * version map and hands the upload widgets to an IosIpaUpload, which runs the file choice and
 * upload. Saving needs a file id, so slot_save does nothing until there is one; it then posts the
 * fields that saveRequest collects. The dialog is accepted only when the reply reports success;
 * after a failure it stays open with its fields intact for another try.
 */
#include "ios/hotupdate/iosupdate.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "ios/hotupdate/IosActionReply.h"
#include "ios/hotupdate/IosDialogFrame.h"
#include "ios/hotupdate/IosFormTable.h"
#include "ios/hotupdate/IosIpaUpload.h"
#include "ios/hotupdate/datatime.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Must equal the position of progressBar in the editors array of setupForm, since rows are filled
// by array position.
constexpr int kUpdateProgressRow = 2;
// Row and column of the schedule hint: setupForm puts the calendar icon there, and
// slot_tablewidget reacts to clicks on that cell alone.
constexpr int kUpdateTimeRow = 8;
constexpr int kUpdateTimeColumn = 2;
const QString kUpdateSaveTag = QStringLiteral("Ios_Update");

// The editor is created without a parent; setupForm then passes it to the table through
// iosform::setEditor.
QLineEdit* updateLine(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setFixedSize(160, 30);
    return edit;
}

QComboBox* updateCombo(const char* name, const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(100, 30);
    box->addItems(items);
    return box;
}

} // namespace

// The map mixes two kinds of entries: the fixed keys "dir" and "up_ver" fill the form here, while
// saveRequest looks up the chosen version label in the same map.
iosupdate::iosupdate(const QMap<QString, QString>& versions, const QString& chname, const QString& chid,
                     const QString& subchid, QWidget* parent)
    : QDialog(parent)
    , m_versions(versions)
    , m_chname(chname)
    , m_chid(chid)
    , m_subchid(subchid)
{
    setObjectName(QStringLiteral("ios_update"));
    m_titleBar = IosDialogFrame::install(this, QStringLiteral("更新版本"), 951, 632);
    QPalette text = palette();
    text.setColor(QPalette::WindowText, QColor(170, 0, 0));
    setPalette(text);
    setupForm();

    lineEdit_channel_name->setText(m_chname);
    lineEdit_update_content->setText(m_versions.value(QStringLiteral("dir")));
    // The labels arrive joined by plus signs, so "1.0+1.1" gives two entries. A missing or empty
    // value still gives one blank entry, because split returns a single-element list.
    comboBox_update_ver->addItems(m_versions.value(QStringLiteral("up_ver")).split(QLatin1Char('+')));
    // Runs after the version labels are added, as comboBox_update_ver is created empty.
    for (QComboBox* box : {comboBox_update_ver, comboBox_update_set, comboBox})
        iosform::fitCombo(box);
    tableWidget->setRowHidden(kUpdateProgressRow, true);
    // There is no uploaded file to save yet. In this class only a failed save turns the button on
    // again; the upload object receives the button as well.
    pushButton_2->setEnabled(false);

    // Has to follow setupForm, which creates these widgets. They are passed by position, with the
    // third place left null.
    m_upload = new IosIpaUpload(
        m_chid, {pushButton, lineEdit_IPA, nullptr, progressBar, tableWidget, kUpdateProgressRow, label_show_state, pushButton_2},
        this);
    connect(m_upload, &IosIpaUpload::uploadFailed, this, [this](const QString& text) {
        m_upload->boxes().showInTurn(new_information_box(nullptr, QStringLiteral("提示"), text, QMessageBox::Ok));
    });
    connect(pushButton, &QPushButton::clicked, this,
            [this] { m_upload->chooseIpa(QStringLiteral("正在校验IPA包信息,请稍等...")); });
    connect(pushButton_2, &QPushButton::clicked, this, &iosupdate::slot_save);
    connect(tableWidget, &QTableWidget::clicked, this, &iosupdate::slot_tablewidget);
}

// Deleting a QObject also removes it from its parent's child list, so the base destructor cannot
// delete the upload a second time.
iosupdate::~iosupdate()
{
    // Stops the upload and both threads before the form goes.
    delete m_upload;
    m_upload = nullptr;
}

void iosupdate::setupForm()
{
    label_icon = new QLabel(this);
    label_icon->setObjectName(QStringLiteral("label_icon"));
    label_icon->setGeometry(20, 40, 30, 30);
    label_icon->setPixmap(QPixmap(QStringLiteral(":/images/ui_image/blue.png")));
    label_title = new QLabel(QStringLiteral("渠道信息"), this);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setGeometry(50, 40, 200, 30);
    label_title->setFont(QFont(QStringLiteral("新宋体"), 16, QFont::Bold));
    label_title->setStyleSheet(QStringLiteral("color: rgb(0, 170, 255);"));

    tableWidget = iosform::newTable(this, 9, 6, {120, 200, 180, 40, 40}, 40);
    tableWidget->setGeometry(20, 90, 911, 370);

    pushButton_2 = new QPushButton(QStringLiteral("确定"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(20, 480, 91, 35);
    pushButton_2->setFont(QFont(QStringLiteral("微软雅黑")));
    label_show_state = new QLabel(this);
    label_show_state->setObjectName(QStringLiteral("label_show_state"));
    label_show_state->setGeometry(130, 480, 780, 35);
    label_show_state->setFont(QFont(QStringLiteral("微软雅黑"), 16));
    label_show_state->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    lineEdit_channel_name = updateLine("lineEdit_channel_name");
    lineEdit_channel_name->setEnabled(false);
    lineEdit_IPA = updateLine("lineEdit_IPA");
    lineEdit_IPA->setEnabled(false);
    pushButton = new QPushButton(QStringLiteral("选择文件"));
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setFixedSize(70, 30);
    pushButton->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFixedSize(160, 20);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    lineEdit_update_content = updateLine("lineEdit_update_content");
    lineEdit_update_content->setEnabled(false);
    comboBox_update_ver = updateCombo("comboBox_update_ver", {});
    // The order of the items matters here and in the next combo: saveRequest sends the index, so
    // the first item posts "0" and the second "1".
    comboBox_update_set = updateCombo("comboBox_update_set", {QStringLiteral("否"), QStringLiteral("是")});
    comboBox = updateCombo("comboBox", {QStringLiteral("非强制升级"), QStringLiteral("强制升级")});
    lineEdit_remark = updateLine("lineEdit_remark");
    lineEdit_set_datetime = updateLine("lineEdit_set_datetime");

    QTableWidget* t = tableWidget;
    const QStringList captions {QStringLiteral("渠道名称："), QStringLiteral("IPA文件："),   QString(),
                                QStringLiteral("更新目录："), QStringLiteral("允许升级版本"), QStringLiteral("更新设置："),
                                QStringLiteral("强制升级："), QStringLiteral("版本备注："),   QStringLiteral("定时上线设置：")};
    // Runs parallel to captions: entry n of both lists lands in row n, so a new field needs an
    // entry in each, a larger loop bound and table, and a check of the row constants.
    QWidget* editors[] = {lineEdit_channel_name, lineEdit_IPA, progressBar, lineEdit_update_content,
                          comboBox_update_ver, comboBox_update_set, comboBox, lineEdit_remark,
                          lineEdit_set_datetime};
    for (int row = 0; row < 9; ++row) {
        iosform::setText(t, row, 0, captions.at(row), 10);
        iosform::setEditor(t, row, 1, editors[row]);
    }
    iosform::setText(t, 0, 2, QStringLiteral("#必填"), 9);
    iosform::setText(t, 1, 2, QStringLiteral("                   #必选(此处上传IPA包) "), 9);
    // The help mark goes in the first column after the hint's span. Here the hint covers columns 2
    // and 3, so help sits in 4; row 3 has no span and uses 3; the schedule row covers 2 to 4 and
    // uses 5.
    t->setSpan(1, 2, 1, 2);
    iosform::setButtonOverHint(t, 1, 2, pushButton);
    iosform::setHelp(t, 1, 4,
                     QStringLiteral("对应IPA包的大小决定上传和封包的时间，封包完成后可在历史版本中\n"
                                    "查看和下载封包的版本。［上传100M的IPA包大概需要5分钟］"));
    iosform::setText(t, 3, 2, QStringLiteral("#默认Data/(不支持中文目录) "), 9);
    iosform::setHelp(t, 3, 3,
                     QStringLiteral("设置需要更新的目录\n多个目录用\";\"分开，例如：Data/;Payload/Game.app/Images/\n"
                                    " 注:确定后将不可更改"));
    iosform::setText(t, 4, 2, QStringLiteral("#设置允许升级到该版本的最低版本"), 9);
    t->setSpan(4, 2, 1, 2);
    iosform::setText(t, 5, 2, QStringLiteral("#该版本是否从appstort更新 "), 9);
    iosform::setHelp(t, 5, 3, QStringLiteral("设置后,用户会从appstore 更新该版本"));
    iosform::setText(t, 6, 2, QStringLiteral("#默认非强制升级,  详情见右边提示 "), 9);
    t->setSpan(6, 2, 1, 2);
    iosform::setHelp(t, 6, 4, QStringLiteral("允许用户进入老的版本,选择非强更，否则选择强更"));
    iosform::setText(t, 7, 2, QStringLiteral("#版本备注信息,  有需要时填写此项"), 9);
    t->setSpan(7, 2, 1, 2);
    iosform::setText(t, kUpdateTimeRow, kUpdateTimeColumn, QStringLiteral(" #到了设置的时间，该版本会自动上线"), 9);
    // The icon belongs to the cell's item, so the text must be set first: item() returns null for
    // a cell that has none.
    t->item(kUpdateTimeRow, kUpdateTimeColumn)->setIcon(QIcon(QStringLiteral(":/images/calendar1.png")));
    t->setSpan(kUpdateTimeRow, kUpdateTimeColumn, 1, 3);
    iosform::setHelp(t, kUpdateTimeRow, 5,
                     QStringLiteral("设置的时间即为定时上线的时间点\n清空时间表示不使用定时上线。\n"
                                    "您也可以通过点击渠道列表中的日历按钮设置定时上线"));
}

// Forwards the piece index and count to the upload object; the middle argument is ignored.
void iosupdate::uploadProgressBarSlot(int pieceIndex, int, qint64 pieceCount)
{
    m_upload->showProgress(pieceIndex, pieceCount);
}

// Clicks anywhere in the spanned hint arrive with its top-left index, so this one comparison
// covers columns 2 to 4. Cancelling the picker leaves the field's text unchanged.
void iosupdate::slot_tablewidget(const QModelIndex& index)
{
    if (index.row() != kUpdateTimeRow || index.column() != kUpdateTimeColumn)
        return;
    datatime picker;
    if (picker.exec() == QDialog::Accepted)
        lineEdit_set_datetime->setText(picker.dateTimeText);
}

// Turns the chosen label into the minimum version: "全部" becomes "0", any other label is replaced
// by its value in m_versions, and a label absent from the map yields an empty string. The two
// flags are combo indexes sent as text, so choosing "强制升级" posts fuflag "1".
QMap<QString, QString> iosupdate::saveRequest() const
{
    const QString label = comboBox_update_ver->currentText();
    const QString minver = label == QStringLiteral("全部") ? QStringLiteral("0") : m_versions.value(label);
    return {
        {QStringLiteral("action"), QStringLiteral("updateChannel")},
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("subchid"), m_subchid},
        {QStringLiteral("fid"), fileId()},
        {QStringLiteral("patchdir"), lineEdit_update_content->text()},
        {QStringLiteral("minver"), minver},
        {QStringLiteral("appflag"), QString::number(comboBox_update_set->currentIndex())},
        {QStringLiteral("fuflag"), QString::number(comboBox->currentIndex())},
        {QStringLiteral("rtime"), lineEdit_set_datetime->text()},
        {QStringLiteral("verdesc"), lineEdit_remark->text()},
    };
}

void iosupdate::slot_save()
{
    if (fileId().isEmpty())
        return;
    // Keeps a second click from posting the same version again while this request is under way.
    pushButton_2->setEnabled(false);
    // The same tag goes to the request and to the reply parser, so change both together through
    // the constant.
    const IosActionReply reply(Http::Post(g_urlIosChannel, saveRequest(), kUpdateSaveTag, false), kUpdateSaveTag);
    if (reply.isSuccess()) {
        msg_box_information(QStringLiteral("更新版本成功"), QMessageBox::Ok, 500, 300);
        accept();
        return;
    }
    // A reply lacking required fields gets a fixed text; other failures show the message the reply
    // carries.
    msg_box_error(reply.isMissingFields() ? QStringLiteral("返回参数缺失") : reply.message(), QMessageBox::Ok, 500,
                  300);
    // The file id is read again instead of assuming the one checked at the start still holds once
    // the message box has closed.
    pushButton_2->setEnabled(!fileId().isEmpty());
}
