/*
 * Builds a form for a channel's signing settings, fills it from the stored configuration, uploads
 * a chosen keystore and saves the settings, first on the service and then locally. The upload
 * yields an id that the save request carries, so a file has to be uploaded before saving. The
 * combo box governs the save button: index 0 enables it, index 1 shows the stored values again and
 * disables it. Upload and save block while the thread's events may go on, so both slots check that
 * the dialog still exists before they use a member again.
 */
#include "integration/signing/SignSettingDialog.h"

#include "foundation/ServerUrls.h"
#include "foundation/SignConfig.h"
#include "foundation/net/Http.h"
#include "foundation/net/RequestHttp.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kStorePrompt = QStringLiteral("请选择签名文件");
const QString kFont = QStringLiteral("微软雅黑");

// Made without a parent; the layouts in buildForm give it one.
QLabel* settingCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(kFont, 12));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* field(const QString& objectName)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setFont(QFont(kFont, 12));
    edit->setFixedWidth(300);
    edit->setMinimumHeight(35);
    edit->setMaximumHeight(40);
    return edit;
}

} // namespace

// Starts with level 0, no game name and mode 0, which selects the first combo box entry.
SignSettingDialog::SignSettingDialog(int mainChid, QWidget* parent)
    : SignSettingDialog(mainChid, 0, 0, QString(), parent)
{
}

SignSettingDialog::SignSettingDialog(int mainChid, int level, int mode, const QString& gameName, QWidget* parent)
    : QDialog(parent)
    , m_mainChid(mainChid)
    , m_level(level)
    , m_gameName(gameName)
{
    // The form comes first, because connectSlotsByName searches the dialog's existing children by
    // object name.
    buildForm();
    QMetaObject::connectSlotsByName(this);

    // Opening: the chosen mode, then the stored settings (the mode's slot
    // is not run for the first selection).
    comboBox->blockSignals(true);
    // Modes other than 1 open on the first entry: a mode of 2 gives index 0 and an enabled save
    // button.
    comboBox->setCurrentIndex(mode == 1 ? 1 : 0);
    comboBox->blockSignals(false);
    fillFromSignConfig();
    // Set here because the blocked signal kept the slot from doing it.
    pb_sign_save->setEnabled(comboBox->currentIndex() == 0);
}

// Most widgets are created without a parent; installing the layouts on widget_main and on the
// dialog makes them descendants of the dialog, which the slot lookup in the constructor depends
// on. The object names of comboBox, pb_sel_store and pb_sign_save are part of the slot names, so
// renaming one cuts its slot off without a compile error.
void SignSettingDialog::buildForm()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("创建游戏信息"));
    resize(627, 484);
    setStyleSheet(QStringLiteral("QDialog {\n\tborder:0px;\n}\nQWidget#widget_main{\n\tmargin: 0px;\n\tborder-radius: 10px;\n"
                                 "\tborder: 2px solid #d7dee4;\n\tborder-left:5px solid #ad5cb5;\n"
                                 "\tbackground-color: rgb(255, 255, 255);\n\tfont: 12pt \"微软雅黑\";\n}\n\n\n"));

    widget_main = new QWidget(this);
    // Must equal the name in the style sheet's QWidget#widget_main selector, or the panel loses
    // its border and background.
    widget_main->setObjectName(QStringLiteral("widget_main"));
    widget_main->setAttribute(Qt::WA_StyledBackground);

    auto* icon = new QLabel;
    icon->setFixedSize(30, 30);
    icon->setStyleSheet(QStringLiteral("image: url(:/ui_image/purple.png);"));
    auto* title = new QLabel(QStringLiteral("信息更新"));
    title->setObjectName(QStringLiteral("label_title"));
    title->setStyleSheet(QStringLiteral("color: rgb(0,0,0);\nfont: 75 14pt \"微软雅黑\";"));
    auto* header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch();

    comboBox = new QComboBox;
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setFont(QFont(kFont, 12));
    comboBox->setFixedWidth(150);
    comboBox->addItem(QStringLiteral("更新签名"));
    comboBox->addItem(QStringLiteral("使用原有签名"));

    le_store = field(QStringLiteral("le_store"));
    // The path shows what was uploaded; only the button chooses it.
    le_store->setReadOnly(true);
    // A path too long for the 300 pixel field is cut off on screen; the tool tip shows it whole
    // and follows each change of the text.
    connect(le_store, &QLineEdit::textChanged, le_store, &QWidget::setToolTip);
    pb_sel_store = new QPushButton(QStringLiteral("选择文件"));
    pb_sel_store->setObjectName(QStringLiteral("pb_sel_store"));
    pb_sel_store->setFont(QFont(kFont, 12));
    pb_sel_store->setFixedSize(80, 30);
    le_alias = field(QStringLiteral("le_alias"));
    le_spass = field(QStringLiteral("le_spass"));
    le_spass->setEchoMode(QLineEdit::Password);
    le_apass = field(QStringLiteral("le_apass"));
    le_apass->setEchoMode(QLineEdit::Password);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(18);
    form->addWidget(settingCaption(QStringLiteral("配置签名:")), 0, 0);
    form->addWidget(comboBox, 0, 1, Qt::AlignLeft);
    form->addWidget(settingCaption(QStringLiteral("签名文件：")), 1, 0);
    form->addWidget(le_store, 1, 1);
    form->addWidget(pb_sel_store, 1, 2);
    form->addWidget(settingCaption(QStringLiteral("签名别名：")), 2, 0);
    form->addWidget(le_alias, 2, 1);
    form->addWidget(settingCaption(QStringLiteral("签名密码：")), 3, 0);
    form->addWidget(le_spass, 3, 1);
    form->addWidget(settingCaption(QStringLiteral("别名密码：")), 4, 0);
    form->addWidget(le_apass, 4, 1);
    // The empty fourth column takes the spare width, so captions, fields and the button stay
    // together on the left.
    form->setColumnStretch(3, 1);

    pb_sign_save = new QPushButton(QStringLiteral("保存"));
    pb_sign_save->setObjectName(QStringLiteral("pb_sign_save"));
    pb_sign_save->setFont(QFont(kFont, 12));
    pb_sign_save->setFixedSize(130, 40);
    pb_sign_cancel = new QPushButton(QStringLiteral("取消"));
    pb_sign_cancel->setObjectName(QStringLiteral("pb_sign_cancel"));
    pb_sign_cancel->setFont(QFont(kFont, 12));
    pb_sign_cancel->setFixedSize(130, 40);
    pb_sign_cancel->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pb_sign_save);
    buttons->addWidget(pb_sign_cancel);
    buttons->addStretch();

    auto* panel = new QVBoxLayout(widget_main);
    panel->setContentsMargins(16, 16, 16, 20);
    panel->setSpacing(18);
    panel->addLayout(header);
    panel->addLayout(form);
    panel->addStretch();
    panel->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(widget_main);
}

void SignSettingDialog::fillFromSignConfig()
{
    // The defaults go in first, so that a channel whose configuration cannot be read shows the
    // prompt and empty fields, not values from before.
    le_store->setText(kStorePrompt);
    le_alias->clear();
    le_spass->clear();
    le_apass->clear();
    QString store;
    QString alias;
    QString storePass;
    QString aliasPass;
    if (!readSignConfig(store, alias, storePass, aliasPass, m_mainChid))
        return;
    le_store->setText(store);
    le_alias->setText(alias);
    le_spass->setText(storePass);
    le_apass->setText(aliasPass);
}

// Going to index 1 throws away what was typed and reads the stored values again; going back to
// index 0 leaves the fields as they are and only enables saving.
void SignSettingDialog::on_comboBox_currentIndexChanged(int index)
{
    if (index == 0) {
        pb_sign_save->setEnabled(true);
        return;
    }
    fillFromSignConfig();
    pb_sign_save->setEnabled(false);
}

// The picked file is uploaded at once. Its path and the new id are taken over together and only on
// success, so a failed upload leaves both as they were.
void SignSettingDialog::on_pb_sel_store_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择签名文件"), QString(), QStringLiteral("*"));
    if (path.isEmpty())
        return;

    // The dialog can be deleted while the request blocks; the pointer then turns null and the slot
    // leaves without using a member.
    QPointer<SignSettingDialog> self(this);
    const QStringList result = http::request_http(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("10")}},
                                                  path, QString::number(m_mainChid));
    if (!self)
        return;
    // value() gives an empty string for an entry that is not there, so a short list ends in the
    // general upload error. So does status "0" without an id.
    const QString status = result.value(0);
    if (status == QLatin1String("0") && !result.value(1).isEmpty()) {
        m_keyFileId = result.value(1);
        le_store->setText(path);
        return;
    }
    if (status == QLatin1String("200")) {
        show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("签名文件打开失败"), QMessageBox::Ok);
        return;
    }
    const QString message = result.value(1).isEmpty() ? QStringLiteral("签名文件上传失败") : result.value(1);
    show_error_box(nullptr, QStringLiteral("错误"), message, QMessageBox::Ok);
}

void SignSettingDialog::on_pb_sign_save_clicked()
{
    pb_sign_save->setEnabled(false);
    // Read before the post, so that the service and the local configuration get the same values
    // even if the user types while it runs.
    const QString store = le_store->text();
    const QString alias = le_alias->text();
    const QString storePass = le_spass->text();
    const QString aliasPass = le_apass->text();

    QString refusal;
    // The id is tested and not the path text, because le_store can show the prompt or a stored
    // path without an upload. Only the first missing item is reported: with neither upload nor
    // alias, the user is asked for the upload.
    if (m_keyFileId.isEmpty())
        refusal = QStringLiteral("请重新上传签名文件");
    else if (alias.isEmpty())
        refusal = QStringLiteral("签名别名不能为空");
    else if (storePass.isEmpty())
        refusal = QStringLiteral("签名密码不能为空");
    else if (aliasPass.isEmpty())
        refusal = QStringLiteral("别名密码不能为空");
    if (!refusal.isEmpty()) {
        show_information_box(nullptr, QStringLiteral("提示"), refusal, QMessageBox::Ok);
        pb_sign_save->setEnabled(true);
        return;
    }

    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("appinfo")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("appname"), QStringLiteral("default")},
        {QStringLiteral("keyfileid"), m_keyFileId},
        {QStringLiteral("keypwd"), storePass},
        {QStringLiteral("keyalias"), alias},
        {QStringLiteral("aliaspwd"), aliasPass},
        {QStringLiteral("plat"), m_plat},
        {QStringLiteral("is_subpack"), m_isSubpack},
        {QStringLiteral("seckey"), m_seckey},
        {QStringLiteral("keystorereset"), QStringLiteral("1")},
    };
    QPointer<SignSettingDialog> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic, request, QStringLiteral("Save_Sign"), false),
                             QStringLiteral("Save_Sign"));
    if (!self)
        return;
    if (reply.isTransportFailure()) {
        // Nothing reached the service: the upload still stands for another try.
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        // The selection is asked again, since it may have changed during the post and index 1 must
        // keep saving disabled.
        pb_sign_save->setEnabled(comboBox->currentIndex() == 0);
        return;
    }

    m_keyFileId.clear();
    bool saved = false;
    // The service comes first: its refusal leaves the local configuration untouched, while a
    // failed local write leaves the settings changed on the service only, as the message says.
    if (!reply.isSuccess()) {
        show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
    } else if (!saveSignConfig(store, alias, storePass, aliasPass, m_mainChid)) {
        show_error_box(nullptr, QStringLiteral("错误"),
                       QStringLiteral("签名已保存到服务器，但本地签名配置写入失败，请检查签名文件和目录权限后重新上传保存。"),
                       QMessageBox::Ok);
    } else {
        saved = true;
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("配置成功"), QMessageBox::Ok);
    }
    if (!self)
        return;
    pb_sign_save->setEnabled(comboBox->currentIndex() == 0);
    // Emitted last, so no member is used after the receivers have run.
    if (saved)
        emit sign_finished();
}
