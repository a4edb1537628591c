#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class LoginLabel;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TitleBar;

// The sign-in dialog, the first window after the self-update. It offers the
// users remembered in this working directory, checks the working directory,
// chooses the server set, posts the login and, when the service accepts it,
// stores the login values and rights (LoginAttempt) and closes as accepted.
//
// After exec() the start-up reads status() ("0": signed in; "2": the working
// directory was refused and the console ends) and the account's values.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    QString status() const { return m_status; }
    int accountId() const { return m_id; }
    int level() const { return m_level; }
    QString name() const { return m_name; }
    QString ip() const { return m_ip; }
    QString date() const { return m_date; }

    QString usersFilePath() const { return m_usersPath; }
    // The first remembered entry of `user`, or an empty object.
    QJsonObject userJsonObjectFromUserArray(const QString& user) const;

    // On macOS, tells the service the system's version (a debug-log line on
    // failure); elsewhere nothing.
    void reportMacVersion();

    void done(int result) override;

public slots:
    void on_pb_login_clicked();
    void onComboboxChanged();
    // Rewrites the remembered-user file with these users and passwords, by position.
    void saveUserInfo(const QStringList& userIDInfo, const QStringList& passwordInfo);

private:
    void buildForm();
    void loadRememberedUsers();
    void addUserRow(const QString& user);
    void deleteUserRow(QWidget* rowWidget);
    void resetLoginButton(const QString& text);

    QString m_status = QStringLiteral("0");
    int m_id = 0;
    int m_level = 0;
    QString m_name;
    QString m_ip;
    QString m_date;

    QJsonArray m_users;
    QString m_usersPath;
    bool m_busy = false;
    bool m_abandoned = false;

    TitleBar* m_titleBar = nullptr;
    QLabel* label_2 = nullptr;
    LoginLabel* m_registerLink = nullptr;
    QLabel* m_separator = nullptr;
    QWidget* layoutWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* m_accountLabel = nullptr;
    QComboBox* le_acc_test = nullptr;
    QListWidget* m_userList = nullptr;
    QWidget* layoutWidget1 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* le_passwd = nullptr;
    QCheckBox* checkBox_save_pwd = nullptr;
    QPushButton* pb_login = nullptr;
    QLabel* label = nullptr;
};
