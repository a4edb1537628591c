/*
 * Builds the sign-in window, fills it from the remembered users and runs one login attempt per
 * press of the button. Opening reads the user file into m_users and preselects its last entry;
 * choosing another user copies that entry into the fields. A press checks the working directory,
 * saves the user list, then posts through LoginAttempt; the slot closes the dialog as accepted
 * after an accepted reply or a refused directory, which m_status tells apart. m_busy and
 * m_abandoned link the running request to done(), so a window closed meanwhile drops the reply.
 */
#include "shell/LoginDialog.h"

#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "shell/LoginAttempt.h"
#include "shell/LoginLabel.h"
#include "shell/RememberedUsers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// The style sheet's font takes precedence over the one given with setFont(), so a change of size
// belongs in both places.
const char kFieldLabelStyle[] = "font: 18pt \"微软雅黑\";\ncolor: rgb(32, 32, 32);";

// Returned without a parent; the layout that takes the label hands it to its widget, which then
// owns it.
QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setFont(QFont(QStringLiteral("微软雅黑"), 18));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QString::fromUtf8(kFieldLabelStyle));
    return label;
}

// The delete icon is looked for in the working directory first, as the
// console has always shipped it there; the compiled-in one stands in for it.
QIcon deleteIcon()
{
    const QString onDisk = QStringLiteral("./ui_image/del.png");
    return QIcon(QFile::exists(onDisk) ? onDisk : QStringLiteral(":/ui_image/del.png"));
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
{
    buildForm();
    // Matches on_pb_login_clicked() to the child named "pb_login" by its object name, so
    // buildForm() has to run first, and renaming either one cuts the button off.
    QMetaObject::connectSlotsByName(this);

    m_usersPath = RememberedUsers::filePathFor(QDir::currentPath());
    const QString stars(42, QLatin1Char('*'));
    qDebug() << stars;
    qDebug() << m_usersPath;
    qDebug() << stars;

    // The list is filled before the signal is connected, so setting the first index does not run
    // onComboboxChanged() during start-up.
    loadRememberedUsers();
    connect(le_acc_test, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LoginDialog::onComboboxChanged);
}

void LoginDialog::buildForm()
{
    setObjectName(QStringLiteral("LoginDialog"));
    // The children below are placed at absolute coordinates that assume this size; the layout
    // holds just the title bar, kept at the top by the stretch.
    setFixedSize(580, 464);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QString());
    setFont(QFont(QStringLiteral("幼圆"), 12));
    setCursor(Qt::ArrowCursor);

    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), tr("Movane管理后台"), true, 30, 30);
    m_titleBar->setFixedHeight(30);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addStretch();

    label_2 = new QLabel(tr("登录"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(120, 80, 81, 41);
    label_2->setStyleSheet(QStringLiteral("font: 24pt \"微软雅黑\";\ncolor: rgb(32, 32, 32);"));

    m_registerLink = new LoginLabel(this);
    m_registerLink->setObjectName(QStringLiteral("label_register"));
    m_registerLink->setGeometry(322, 81, 200, 41);
    m_registerLink->setText(tr("快速注册"));
    m_registerLink->setStyleSheet(QStringLiteral("font: 75 22pt '微软雅黑';color: rgb(172, 172, 172);"));

    m_separator = new QLabel(this);
    m_separator->setObjectName(QStringLiteral("label_line"));
    m_separator->setGeometry(45, 130, 480, 4);
    m_separator->setStyleSheet(QStringLiteral("border-image: url(:/ui_image/login.png);"));
    m_registerLink->setSeparator(m_separator);

    layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(119, 159, 331, 61);
    horizontalLayout = new QHBoxLayout(layoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_accountLabel = fieldLabel(tr("账号"));
    m_accountLabel->setObjectName(QStringLiteral("label_acc"));
    horizontalLayout->addWidget(m_accountLabel);
    le_acc_test = new QComboBox(layoutWidget);
    le_acc_test->setObjectName(QStringLiteral("le_acc_test"));
    le_acc_test->setFixedSize(260, 40);
    // The account reads as large as the password field beside it.
    le_acc_test->setFont(QFont(QStringLiteral("微软雅黑"), 12));
    le_acc_test->setStyleSheet(QStringLiteral(
        "QPushButton{\nbackground-color:white;\n}\nQPushButton:hover{\nbackground-color:white\n}"));
    horizontalLayout->addWidget(le_acc_test);

    layoutWidget1 = new QWidget(this);
    layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
    layoutWidget1->setGeometry(119, 219, 331, 61);
    horizontalLayout_2 = new QHBoxLayout(layoutWidget1);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_passwordLabel = fieldLabel(tr("密码"));
    m_passwordLabel->setObjectName(QStringLiteral("label_pwd"));
    horizontalLayout_2->addWidget(m_passwordLabel);
    le_passwd = new QLineEdit(layoutWidget1);
    le_passwd->setObjectName(QStringLiteral("le_passwd"));
    le_passwd->setFixedSize(260, 40);
    le_passwd->setPlaceholderText(tr("请输入您的密码"));
    le_passwd->setEchoMode(QLineEdit::Password);
    le_passwd->setStyleSheet(QStringLiteral("font: 12pt \"微软雅黑\";"));
    horizontalLayout_2->addWidget(le_passwd);

    checkBox_save_pwd = new QCheckBox(tr("记住密码"), this);
    checkBox_save_pwd->setObjectName(QStringLiteral("checkBox_save_pwd"));
    checkBox_save_pwd->setGeometry(189, 279, 121, 29);
    checkBox_save_pwd->setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";"));

    pb_login = new QPushButton(tr("立即登陆"), this);
    pb_login->setObjectName(QStringLiteral("pb_login"));
    pb_login->setGeometry(179, 319, 200, 40);
    pb_login->setFixedSize(200, 40);
    pb_login->setFont(QFont(QStringLiteral("微软雅黑"), 14));
    pb_login->setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";\ncolor: rgb(255, 255, 255);"));
    // Makes Return in the password field press this button.
    pb_login->setDefault(true);

    label = new QLabel(tr("版本：2.1.5"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(460, 420, 111, 31);
    label->setStyleSheet(QStringLiteral("font: 12pt \"微软雅黑\";"));
}

// m_users keeps the entries as read, passwords included, while the list widget holds just the
// names; a password is later looked up by name.
void LoginDialog::loadRememberedUsers()
{
    m_users = RememberedUsers::read(m_usersPath);

    m_userList = new QListWidget(this);
    m_userList->setObjectName(QStringLiteral("userList"));
    // A QListWidget can serve as the combo box's view only if the combo box already uses that
    // widget's own model, so setModel() comes before setView().
    le_acc_test->setModel(m_userList->model());
    le_acc_test->setView(m_userList);
    const QStringList users = stringListFromJsonArrayUsername(m_users);
    for (const QString& user : users)
        addUserRow(user);

    // on_pb_login_clicked() puts the user of each attempt at the end, so the last entry is the one
    // tried most recently. With no entries the index set below is 0 - 1 = -1, no selection, and
    // the fields stay blank.
    const QJsonObject last = m_users.isEmpty() ? QJsonObject() : m_users.last().toObject();
    const QString password = last.value(QLatin1String("pwd")).toString();
    // lineEdit() is null until the combo box is editable, so this comes before the font and the
    // text are set.
    le_acc_test->setEditable(true);
    le_acc_test->lineEdit()->setFont(le_acc_test->font());
    m_userList->setFont(le_acc_test->font());
    le_acc_test->setCurrentIndex(users.size() - 1);
    le_acc_test->setEditText(last.value(QLatin1String("user")).toString());
    le_passwd->setText(password);
    checkBox_save_pwd->setChecked(!password.isEmpty());
}

void LoginDialog::addUserRow(const QString& user)
{
    // Giving the list as parent also appends the item to it.
    auto* item = new QListWidgetItem(user, m_userList);
    item->setSizeHint(QSize(0, 26)); // room for the delete button
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* remove = new QPushButton(row);
    remove->setObjectName(QStringLiteral("deleteUserButton"));
    remove->setFixedSize(25, 25);
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("border:none"));
    remove->setIcon(deleteIcon());
    remove->setIconSize(QSize(14, 14));
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setToolTip(tr("删除"));
    layout->addWidget(remove);
    // The list takes ownership of the row widget. The button remembers that widget and not a row
    // number: once row 0 is deleted, the old row 1 becomes row 0, but its widget still stands for
    // the same user.
    m_userList->setItemWidget(item, row);
    connect(remove, &QPushButton::clicked, this, [this, row] { deleteUserRow(row); });
}

// Removes the row that holds this widget and rewrites the file from the rows left. m_users is not
// changed here, so it can still supply the passwords: with A, B and C listed, deleting B writes A
// and C, each with its own password.
void LoginDialog::deleteUserRow(QWidget* rowWidget)
{
    le_acc_test->hidePopup();
    for (int i = 0; i < m_userList->count(); ++i) {
        if (m_userList->itemWidget(m_userList->item(i)) == rowWidget) {
            // takeItem() detaches the item and leaves its deletion to the caller.
            delete m_userList->takeItem(i);
            break;
        }
    }
    QStringList users;
    QStringList passwords;
    for (int i = 0; i < m_userList->count(); ++i) {
        const QString user = m_userList->item(i)->text();
        users << user;
        passwords << userJsonObjectFromUserArray(user).value(QLatin1String("pwd")).toString();
    }
    saveUserInfo(users, passwords);
}

QJsonObject LoginDialog::userJsonObjectFromUserArray(const QString& user) const
{
    return RememberedUsers::entryFor(m_users, user);
}

// setEditText() changes the text but not the index, so this slot does not trigger itself again. A
// name without an entry yields an empty object, which blanks both fields and clears the box.
void LoginDialog::onComboboxChanged()
{
    const QJsonObject entry = userJsonObjectFromUserArray(le_acc_test->currentText());
    const QString password = entry.value(QLatin1String("pwd")).toString();
    le_acc_test->setEditText(entry.value(QLatin1String("user")).toString());
    le_passwd->setText(password);
    checkBox_save_pwd->setChecked(!password.isEmpty());
}

void LoginDialog::saveUserInfo(const QStringList& userIDInfo, const QStringList& passwordInfo)
{
    // mkpath() creates missing parent folders and also succeeds when they exist, so the first save
    // and later ones take the same path.
    QDir().mkpath(QFileInfo(m_usersPath).absolutePath());
    RememberedUsers::write(m_usersPath, userIDInfo, passwordInfo);
}

// A path that leaves the dialog open after the button was disabled has to come through here, or no
// second attempt is possible.
void LoginDialog::resetLoginButton(const QString& text)
{
    pb_login->setText(text);
    pb_login->setEnabled(true);
}

// accept() and reject() both end here, with different results. Closing does not stop the request:
// the slot that posted it finds the flag set when post() returns.
void LoginDialog::done(int result)
{
    // Closed from the title bar while the request runs: the attempt is dropped.
    if (m_busy && result == QDialog::Rejected)
        m_abandoned = true;
    QDialog::done(result);
}

void LoginDialog::on_pb_login_clicked()
{
    // Keeps out a second run while post() is still waiting; the slot is public, so it can be
    // called without the disabled button.
    if (m_busy)
        return;
    if (!LoginAttempt::isUsableWorkingDirectory(QDir::currentPath())) {
        msg_box_warning(tr("PC工具存放路径匹配规则:字母 数字 下划线\n\n\n请您将工具的目录进行修改为符合上述规则后再重新启动工具    "),
                        QMessageBox::Ok, 500, 300);
        // The dialog closes as accepted here too, so the caller has to read status() before it
        // uses the account values, which this path does not set.
        m_status = QStringLiteral("2");
        accept();
        return;
    }

    pb_login->setText(tr("正在登录"));
    pb_login->setEnabled(false);
    const QString account = le_acc_test->currentText();
    const QString password = le_passwd->text();
    // Chosen anew on each press, since the set depends on the account typed, and before post()
    // sends anything.
    LoginAttempt::chooseServerSet(account);

    // The typed user goes to the end of the remembered list, with its password
    // only when it is to be remembered; even an attempt with empty fields saves.
    m_users = RememberedUsers::read(m_usersPath);
    // The file was read again because deleteUserRow() updates the file but not m_users. With A, B
    // and C stored and A typed, the loop keeps B and C, and the append after it gives B, C, A.
    // Index i fits both lists because the name list has one item for each entry.
    QStringList users;
    QStringList passwords;
    const QStringList rememberedUsers = stringListFromJsonArrayUsername(m_users);
    for (int i = 0; i < rememberedUsers.size(); ++i) {
        if (rememberedUsers.at(i) != account) {
            users << rememberedUsers.at(i);
            passwords << m_users.at(i).toObject().value(QLatin1String("pwd")).toString();
        }
    }
    users << account;
    // An unticked box stores an empty password, which also erases one remembered earlier.
    passwords << (checkBox_save_pwd->isChecked() ? password : QString());
    saveUserInfo(users, passwords);

    // Nothing is posted while a field is empty; the button, already disabled above, has to be
    // given back.
    if (account.isEmpty() || password.isEmpty()) {
        msg_box_warning(tr("用户名密码不能为空!"), QMessageBox::Ok, 500, 300);
        resetLoginButton(tr("登录"));
        le_acc_test->setFocus();
        return;
    }

    m_busy = true;
    // Cleared for each attempt, so that a window closed during an earlier one does not cancel this
    // one.
    m_abandoned = false;
    const LoginAttempt attempt = LoginAttempt::post(account, password);
    m_busy = false;
    // Tested before the outcome, so even an accepted reply is neither stored nor shown once the
    // window was closed.
    if (m_abandoned) {
        resetLoginButton(tr("登录"));
        return;
    }

    // The three failures return with the dialog open and the button usable again; Accepted alone
    // goes on below the switch.
    switch (attempt.outcome()) {
    case LoginAttempt::Outcome::TransportFailure:
        msg_box_information(attempt.message(), QMessageBox::Ok, 500, 300);
        resetLoginButton(tr("登录"));
        le_acc_test->setFocus();
        return;
    case LoginAttempt::Outcome::Refused:
        msg_box_error(attempt.message(), QMessageBox::Ok, 500, 300);
        resetLoginButton(tr("立即登录"));
        return;
    case LoginAttempt::Outcome::RoleRefused:
        msg_box_error(tr("账户权限异常，请联系管理员!"), QMessageBox::Ok, 500, 300);
        resetLoginButton(tr("登录"));
        le_acc_test->setFocus();
        return;
    case LoginAttempt::Outcome::Accepted:
        break;
    }

    if (!attempt.store())
        qDebug() << QStringLiteral("写入公钥文件失败: %1").arg(LoginAttempt::keyFilePath(attempt.accountId()));
    // The caller reads these after exec() returns and reportMacVersion() sends m_id, so they are
    // set before both calls below.
    m_id = attempt.accountId();
    m_level = attempt.level();
    m_name = attempt.name();
    m_ip = attempt.ip();
    m_date = attempt.date();
    reportMacVersion();
    accept();
}

// "chid" carries m_id, which is 0 until a login was accepted. The result is only logged, so a
// failed report does not keep the dialog from closing as accepted.
void LoginDialog::reportMacVersion()
{
    if (!platform::isDarwin())
        return;
    const QMap<QString, QString> report {
        {QStringLiteral("action"), QStringLiteral("upload_mac_os")},
        {QStringLiteral("chid"), QString::number(m_id)},
        {QStringLiteral("macos"), QSysInfo::productVersion()},
    };
    const PostResult result = Http::Post(g_urlUploadMacosVersion, report, QStringLiteral("productver"), true);
    qDebug() << QString::fromUtf8(result.body);
    if (!result.ok())
        qDebug() << QStringLiteral("上报MAC版本信息失败");
}
