// The login dialog against the local stand-in service.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/secrets/ProtectedData.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/TitleBar.h"
#include "shell/LoginAttempt.h"
#include "shell/LoginDialog.h"
#include "shell/LoginLabel.h"
#include "shell/RememberedUsers.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestSecretKey.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using StringMap = QMap<QString, QString>;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One service runs for all the tests, while the working directory and the secret key are new for
// each. The sign-in's results live in globals, which init clears. The tests call
// on_pb_login_clicked directly, and it returns only when the attempt is over, message boxes
// included. So whatever has to happen during an attempt, such as an answer to a box, a fault of
// the service or a held request, is set up before that call.
class tst_logindialog : public QObject
{
    Q_OBJECT

public slots:
    // What the dialog hands to the browser comes here.
    void openUrl(const QUrl& url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAndLook();
    void signInFillsEveryValue_data();
    void signInFillsEveryValue();
    void refusalShowsTheServicesMessage_data();
    void refusalShowsTheServicesMessage();
    void roleOutsideTheRangeStoresNothing_data();
    void roleOutsideTheRangeStoresNothing();
    void transportFailureShowsThePostsErrorText_data();
    void transportFailureShowsThePostsErrorText();
    void workingDirectoryRule_data();
    void workingDirectoryRule();
    void closedWhileTheRequestRunsStaysClosed();
    void emptyFieldsStillMoveTheUserToTheEnd();
    void rememberedUsersAfterASignIn();
    void deletingUsersFromTheList();
    void keyFileAfterALongThenAShortKey();
    void macVersionReport_data();
    void macVersionReport();
    void registrationLinkOpensTheSite();
    void registrationLinkOpensOnlyWebAddresses_data();
    void registrationLinkOpensOnlyWebAddresses();

private:
    std::unique_ptr<LoginDialog> makeDialog();
    void fill(LoginDialog* dialog, const QString& account, const QString& password, bool remember);
    static QPushButton* loginButton(LoginDialog* dialog);
    static QComboBox* accountBox(LoginDialog* dialog);
    // The two lists belong together by position, and an empty password stands for a user whose
    // password is not remembered.
    void writeUsers(const QStringList& users, const QStringList& passwords);
    QJsonArray usersOnDisk() const;
    void expectNothingStored(const QString& keyPath);

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<TestSecretKey> m_key;
    DevService::Account m_demo;
    // The accounts of initTestCase by name, for the ids and key files that the service gave them.
    QMap<QString, DevService::Account> m_accounts;
    QList<QUrl> m_openedUrls;
};

void tst_logindialog::initTestCase()
{
    applyConsoleLook();
    // The hook stands in for the browser for the whole run. It holds a pointer to this object, so
    // cleanupTestCase takes it out again.
    setWebAddressHookForTesting([this](const QUrl& url) {
        openUrl(url);
        return true;
    });
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QVERIFY(m_demo.id > 0);

    // "rw9" differs from the demo account in most values. "odd" has members of the wrong type: a
    // text for settable_mobile and lvl, a number for plat, a fraction for is_dirs and a null for
    // sg. They have to come out as "0", level 0, an empty text, "0" and no guide address. The name
    // ending in "@ahk" leads to the alternate server. The last three accounts have a role that the
    // dialog refuses.
    const QList<QPair<QString, QJsonObject>> accounts {
        {"rw9", QJsonObject {{"role", 2}, {"rights", 9}, {"plat", "i"}, {"nm", "九号工作室"}, {"lvl", 3},
                             {"mhot", "0"}, {"subpack", "1"}, {"compress", "0"}, {"fasten", "1"},
                             {"settable_mobile", 0}, {"is_merge", 0}, {"is_dirs", 2}}},
        {"odd", QJsonObject {{"profile", QJsonObject {{"settable_mobile", "1"}, {"plat", 5}, {"sg", QJsonValue()},
                                                      {"is_dirs", 1.5}, {"lvl", "4"}}}}},
        {"studio@ahk", QJsonObject {{"role", 0}, {"rights", 0}}},
        {"role3", QJsonObject {{"role", 3}}},
        {"role-1", QJsonObject {{"role", -1}}},
        {"role1.5", QJsonObject {{"profile", QJsonObject {{"re", 1.5}}}}},
    };
    for (const auto& account : accounts) {
        // The password is "pw-" and the account's name; the tests build it again by the same rule
        // instead of storing it.
        const DevService::Account made = m_service->addAccount(account.first, "pw-" + account.first, account.second);
        QVERIFY2(made.id > 0, qPrintable(account.first));
        m_accounts.insert(account.first, made);
    }
    m_accounts.insert("demo", m_demo);
}

// The order matters: the settings file goes into the new working directory, and loadServerSettings
// can read it only after that. The globals outlive a test, so they are cleared here; otherwise
// expectNothingStored would find the values of an earlier sign-in. The journal and the faults
// belong to the shared service and would carry over in the same way.
void tst_logindialog::init()
{
    m_dir = std::make_unique<TempWorkDir>();
    m_key = std::make_unique<TestSecretKey>();
    QVERIFY(m_service->writeConsoleIni(m_dir->path()));
    loadServerSettings();
    clearLoginValues();
    g_userRole = 0;
    g_userRights = 0;
    g_publicKey.clear();
    g_pubkeyPath.clear();
    platform::setKernelTypeForTesting(QString());
    m_openedUrls.clear();
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

void tst_logindialog::cleanup()
{
    // Undone here and not at the end of macVersionReport, because a failed check leaves that test
    // early while cleanup still runs.
    platform::setKernelTypeForTesting(QString());
    m_key.reset();
    m_dir.reset();
}

void tst_logindialog::cleanupTestCase()
{
    setWebAddressHookForTesting({});
}

// The dialog is shown because the tests tell an open dialog from a closed one by isVisible, and
// made the active window because Qt gives the keyboard focus to widgets of that window only.
std::unique_ptr<LoginDialog> tst_logindialog::makeDialog()
{
    auto dialog = std::make_unique<LoginDialog>();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    return dialog;
}

// The widgets are looked up by object name. A renamed widget gives a null pointer here, and the
// callers use the result without a check.
QPushButton* tst_logindialog::loginButton(LoginDialog* dialog)
{
    return dialog->findChild<QPushButton*>("pb_login");
}

QComboBox* tst_logindialog::accountBox(LoginDialog* dialog)
{
    return dialog->findChild<QComboBox*>("le_acc_test");
}

void tst_logindialog::fill(LoginDialog* dialog, const QString& account, const QString& password, bool remember)
{
    // The account comes first: a change of user can fill in the password and the tick, as
    // rememberedUsersAfterASignIn shows, and the two lines below then have the last word.
    accountBox(dialog)->setEditText(account);
    dialog->findChild<QLineEdit*>("le_passwd")->setText(password);
    dialog->findChild<QCheckBox*>("checkBox_save_pwd")->setChecked(remember);
}

// Has to run before makeDialog, so that the new dialog finds the users in its file. A failed check
// here marks the test as failed but returns from this helper only, and the test goes on.
void tst_logindialog::writeUsers(const QStringList& users, const QStringList& passwords)
{
    QVERIFY(QDir().mkpath(m_dir->filePath("data/users")));
    QVERIFY(RememberedUsers::write(RememberedUsers::filePathFor(m_dir->path()), users, passwords));
}

// Reads the file anew at each call, so the tests see what was really saved and not what the dialog
// shows.
QJsonArray tst_logindialog::usersOnDisk() const
{
    return RememberedUsers::read(RememberedUsers::filePathFor(m_dir->path()));
}

// The state after an attempt that did not succeed: the globals are as init left them, and the
// guide address is still the plain base address, not the page that a sign-in brings. The key
// file's path is handed in because g_pubkeyPath is empty in this state and can't name it.
void tst_logindialog::expectNothingStored(const QString& keyPath)
{
    QVERIFY(g_loginValues.isEmpty());
    QCOMPARE(g_userRole, 0);
    QCOMPARE(g_userRights, 0);
    QVERIFY(g_publicKey.isEmpty());
    QVERIFY(g_pubkeyPath.isEmpty());
    QCOMPARE(g_urlSdkGuide, m_service->baseUrl() + "/");
    QVERIFY(!QFile::exists(keyPath));
}

void tst_logindialog::formAndLook()
{
    writeUsers({"demo", "九号工作室", "carol"}, {"pw", "", "pc"});
    // Capturing starts before the dialog is made, since the lines about the users' file are logged
    // while it is set up.
    LogCapture log;
    auto dialog = makeDialog();
    QCOMPARE(dialog->size(), QSize(580, 464));
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(loginButton(dialog.get())->geometry(), QRect(179, 319, 200, 40));
    // The button's text changes with the attempts, and the first one differs from the next by its
    // last character: 立即登陆 at the start, 立即登录 after the service's refusal, and 登录 after a failed
    // transport, a bad role or empty fields.
    QCOMPARE(loginButton(dialog.get())->text(), QStringLiteral("立即登陆"));
    QCOMPARE(dialog->findChild<QWidget*>("layoutWidget")->geometry(), QRect(119, 159, 331, 61));
    QCOMPARE(dialog->findChild<QWidget*>("checkBox_save_pwd")->geometry(), QRect(189, 279, 121, 29));
    QCOMPARE(dialog->findChild<QLineEdit*>("le_passwd")->echoMode(), QLineEdit::Password);
    // The remembered users' file is named in the log between two lines of stars.
    const QString stars(42, '*');
    const QStringList lines = log.messages();
    // The path is searched for with quotes around it, as QDebug writes a QString. An index above 0
    // makes sure that there is a line before it.
    const int at = lines.indexOf("\"" + dialog->usersFilePath() + "\"");
    QVERIFY2(at > 0 && at + 1 < lines.size(), qPrintable(lines.join('\n')));
    QCOMPARE(lines.at(at - 1), "\"" + stars + "\"");
    QCOMPARE(lines.at(at + 1), "\"" + stars + "\"");

    QVERIFY(!grabs::grabToPng(dialog.get(), "login_dialog").isEmpty());
    QComboBox* box = accountBox(dialog.get());
    box->showPopup();
    // The list opens in a window of its own, so the test waits until it is visible and then grabs
    // that window, not the dialog.
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(!grabs::grabToPng(box->view()->window(), "login_dialog_users").isEmpty());
    box->hidePopup();
    // Pointer over the registration link.
    auto* link = dialog->findChild<LoginLabel*>();
    // The event is sent by hand, so the look under the pointer does not depend on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    QVERIFY(!grabs::grabToPng(dialog.get(), "login_dialog_link_hovered").isEmpty());
}

void tst_logindialog::signInFillsEveryValue_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("level");
    QTest::addColumn<StringMap>("values");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("guide");

    // The rights are a set of bits: 1023 has the ten lowest set, and the 9 of the next row has
    // bits 0 and 3.
    QTest::newRow("demo") << "demo" << "演示账号" << 1
                          << StringMap {{"mhot", "1"}, {"subpack", "1"}, {"compress", "1"}, {"fasten", "1"},
                                        {"plat", "a"}, {"settable_mobile", "1"}, {"is_merge", "1"}, {"is_dirs", "1"}}
                          << 1 << 1023 << true;
    // The service's numbers arrive as texts in the map: settable_mobile 0 becomes "0" and is_dirs
    // 2 becomes "2".
    QTest::newRow("role 2, rw 0x9") << "rw9" << "九号工作室" << 3
                                    << StringMap {{"mhot", "0"}, {"subpack", "1"}, {"compress", "0"}, {"fasten", "1"},
                                                  {"plat", "i"}, {"settable_mobile", "0"}, {"is_merge", "0"},
                                                  {"is_dirs", "2"}}
                                    << 2 << 9 << true;
    // Only numbers are read as numbers and only texts as texts.
    QTest::newRow("members of other types") << "odd" << "" << 0
                                            << StringMap {{"mhot", "1"}, {"subpack", "1"}, {"compress", "1"},
                                                          {"fasten", "1"}, {"plat", ""}, {"settable_mobile", "0"},
                                                          {"is_merge", "1"}, {"is_dirs", "0"}}
                                            << 1 << 0 << false;
    // The values are those of the demo account, but the guide address has to start with the
    // alternate server's base. Role 0 is a valid role here, not a sign of a missing one.
    QTest::newRow("alternate set, role 0") << "studio@ahk" << "" << 1
                                           << StringMap {{"mhot", "1"}, {"subpack", "1"}, {"compress", "1"},
                                                         {"fasten", "1"}, {"plat", "a"}, {"settable_mobile", "1"},
                                                         {"is_merge", "1"}, {"is_dirs", "1"}}
                                           << 0 << 0 << true;
}

// Follows one sign-in through all its results: the dialog's own getters, the globals, the key
// file, the request that the service received and the log. At the end a further request shows that
// the stored key works.
void tst_logindialog::signInFillsEveryValue()
{
    QFETCH(QString, account);
    QFETCH(QString, name);
    QFETCH(int, level);
    QFETCH(StringMap, values);
    QFETCH(int, role);
    QFETCH(int, rights);
    QFETCH(bool, guide);
    const DevService::Account who = m_accounts.value(account);
    const QString password = account == "demo" ? m_demo.password : "pw-" + account;
    const bool alternate = account.endsWith("@ahk");

    auto dialog = makeDialog();
    fill(dialog.get(), account, password, true);
    ModalAnswerer unexpected;
    // No box is expected. Should one come up all the same, it is closed, so that the test fails at
    // the count below instead of waiting for an answer.
    unexpected.close();
    LogCapture log;
    dialog->on_pb_login_clicked();
    QCOMPARE(unexpected.toldCount(), 0);

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->status(), QStringLiteral("0"));
    QCOMPARE(dialog->accountId(), who.id);
    QCOMPARE(dialog->name(), name);
    QCOMPARE(dialog->ip(), QStringLiteral("127.0.0.1"));
    QVERIFY(QDateTime::fromString(dialog->date(), "yyyy-MM-dd HH:mm:ss").isValid());
    QCOMPARE(dialog->level(), level);

    QCOMPARE(StringMap(g_loginValues), values);
    QCOMPARE(g_userRole, role);
    QCOMPARE(g_userRights, rights);
    // The service's own copy of the key is the measure for both places where the sign-in puts it,
    // the global and the file in the working directory.
    const QByteArray publicKey = readAll(who.publicKeyPath);
    QVERIFY(publicKey.startsWith("-----BEGIN PUBLIC KEY-----"));
    QCOMPARE(g_publicKey.toLatin1(), publicKey);
    QCOMPARE(g_pubkeyPath, m_dir->path() + "/data/signcfg/key_pem/" + QString::number(who.id) + "_key.pem");
    QCOMPARE(readAll(g_pubkeyPath), publicKey);
    const QString base = alternate ? m_service->alternateBaseUrl() : m_service->baseUrl();
    // An account without a guide leaves the address empty; the base address that stood there
    // before the sign-in must not remain.
    QCOMPARE(g_urlSdkGuide, guide ? base + "/guide/sdk.html" : QString());
    QCOMPARE(g_urlLogin, base + "/login.php");

    // What the service received: the plain form, the MD5 of the password.
    const QList<QJsonObject> logins = m_service->journal("login.php");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.last().value("path").toString(), alternate ? QString("/net/login.php") : QString("/login.php"));
    QCOMPARE(logins.last().value("form").toString(), QStringLiteral("plain"));
    // The whole object is compared, so a member too many fails the test as much as a missing or
    // changed one.
    QCOMPARE(logins.last().value("map").toObject(),
             QJsonObject({{"action", "login"}, {"acc", account}, {"pwd", getStringMd5(password)}, {"ver", "215"},
                          {"plat", "1"}}));
    QVERIFY(m_service->journal("uploadMacosVersion.php").isEmpty());
    // Neither the password nor its MD5 reaches the log.
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(getStringMd5(password)));

    // The key file opens the envelopes of the requests that follow.
    const PostResult probe = Http::Post(g_urlMvota, {{"action", "probe"}, {"chid", QString::number(who.id)}},
                                        "Probe", false);
    // The journal entry names the account and holds the readable map, so the service could open
    // the envelope and tell whose it was.
    QCOMPARE(probe.errorCode, 0);
    const QJsonObject arrived = m_service->journal("mvota.php").last();
    QCOMPARE(arrived.value("account").toInt(), who.id);
    QCOMPARE(arrived.value("map").toObject().value("action").toString(), QStringLiteral("probe"));
}

void tst_logindialog::refusalShowsTheServicesMessage_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message"); // the box's text, or its start when it ends in "…"
    // Without a fault the service refuses by itself. The other rows replace its reply, so their
    // password does not matter.
    QTest::newRow("wrong password") << "nope" << QJsonObject() << "账号或密码错误";
    // The code is the text "7" and not a number; it still counts as a refusal, and the service's
    // message is shown.
    QTest::newRow("code as text") << "x" << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"},
                                                                                {"data", ""}}}}
                                  << "账号已冻结";
    QTest::newRow("not json") << "x" << QJsonObject {{"malformed", "<html>oops</html>"}}
                              << "请求功能:\tLoggin\n\n服务器返回的数据无法识别…";
    QTest::newRow("no code") << "x" << QJsonObject {{"reply", QJsonObject {{"msg", "?"}, {"data", QJsonObject()}}}}
                             << "请求功能:\tLoggin\n\n服务器返回的数据缺少结果代码…";
    // Code 0 alone is no sign-in: the data is an empty text where an object is needed, so this
    // reply ends in an error box too.
    QTest::newRow("success without data") << "x"
                                          << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", ""}}}}
                                          << "请求功能:\tLoggin\n\n服务器返回的登录数据无法识别…";
}

void tst_logindialog::refusalShowsTheServicesMessage()
{
    QFETCH(QString, password);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("login.php:login", fault));

    auto dialog = makeDialog();
    fill(dialog.get(), "demo", password, false);
    // The answerer has to exist before the click, because the box holds up the call until it is
    // answered.
    ModalAnswerer answer(QMessageBox::Ok);
    dialog->on_pb_login_clicked();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    // The ending "…" is a mark of the table and not part of the box's text. It is cut off, and the
    // rest has to be the start of that text.
    if (message.endsWith(QChar(0x2026)))
        QVERIFY2(answer.text().startsWith(message.chopped(1)), qPrintable(answer.text()));
    else
        QCOMPARE(answer.text(), message);

    // The dialog stays open with its button enabled, so the user can try again.
    QVERIFY(dialog->isVisible());
    QCOMPARE(loginButton(dialog.get())->text(), QStringLiteral("立即登录"));
    QVERIFY(loginButton(dialog.get())->isEnabled());
    expectNothingStored(LoginAttempt::keyFilePath(m_demo.id));
}

void tst_logindialog::roleOutsideTheRangeStoresNothing_data()
{
    // The sign-in rows use the roles 0, 1 and 2. These are the neighbours on both sides, and a
    // fraction that must not be rounded to a valid role.
    QTest::addColumn<QString>("account");
    QTest::newRow("role 3") << "role3";
    QTest::newRow("role -1") << "role-1";
    QTest::newRow("role 1.5") << "role1.5";
}

// The password is right and the service accepts it; the dialog itself refuses because of the role.
// By then the reply with all its values has arrived, so the check has to come before the first of
// them is stored.
void tst_logindialog::roleOutsideTheRangeStoresNothing()
{
    QFETCH(QString, account);
    auto dialog = makeDialog();
    fill(dialog.get(), account, "pw-" + account, true);
    ModalAnswerer answer(QMessageBox::Ok);
    dialog->on_pb_login_clicked();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(answer.text(), QStringLiteral("账户权限异常，请联系管理员!"));

    QVERIFY(dialog->isVisible());
    // The dialog must not name an account either, though the reply brought one.
    QCOMPARE(dialog->accountId(), 0);
    QCOMPARE(loginButton(dialog.get())->text(), QStringLiteral("登录"));
    QVERIFY(loginButton(dialog.get())->isEnabled());
    QCOMPARE(dialog->focusWidget(), accountBox(dialog.get()));
    expectNothingStored(LoginAttempt::keyFilePath(m_accounts.value(account).id));

    // The next attempt of a sound account stores everything.
    fill(dialog.get(), "demo", m_demo.password, false);
    // The same dialog is used again, so the refused attempt must leave nothing behind that spoils
    // the next one.
    dialog->on_pb_login_clicked();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(g_userRole, 1);
    QVERIFY(QFile::exists(LoginAttempt::keyFilePath(m_demo.id)));
}

// Three ways to get no usable reply: an HTTP error status, a connection cut by the service and a
// port without a listener. The first two are faults of the running service, and the third needs
// other settings.
void tst_logindialog::transportFailureShowsThePostsErrorText_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("deadHost");
    QTest::newRow("HTTP 502") << QJsonObject {{"status", 502}} << false;
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << false;
    QTest::newRow("nobody listens") << QJsonObject() << true;
}

void tst_logindialog::transportFailureShowsThePostsErrorText()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, deadHost);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("login.php:login", fault));
    if (deadHost) {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Once the listener is closed, a connection to
        // that port is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        // Replaces the settings that init wrote. They have been read already, so they have to be
        // loaded again before the dialog is made.
        QVERIFY(m_dir->writeFile("data/console.ini",
                                 QStringLiteral("[servers]\napi_default=http://127.0.0.1:%1\n").arg(port).toUtf8()));
        loadServerSettings();
    }

    auto dialog = makeDialog();
    fill(dialog.get(), "demo", m_demo.password, false);
    ModalAnswerer answer(QMessageBox::Ok);
    dialog->on_pb_login_clicked();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    // The post's own error text: the tag, Qt's error string and the error code.
    QVERIFY2(answer.text().startsWith(QStringLiteral("请求功能:\tLoggin\n\n错误信息:\t")), qPrintable(answer.text()));
    // Qt's error string and code differ from row to row, so only the parts around them are
    // compared.
    QVERIFY2(answer.text().contains(QStringLiteral("\n\n错误代码:\t")), qPrintable(answer.text()));

    QCOMPARE(loginButton(dialog.get())->text(), QStringLiteral("登录"));
    QVERIFY(loginButton(dialog.get())->isEnabled());
    QCOMPARE(dialog->focusWidget(), accountBox(dialog.get()));
    expectNothingStored(LoginAttempt::keyFilePath(m_demo.id));
}

void tst_logindialog::workingDirectoryRule_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("blank") << "with blank" << false;
    QTest::newRow("chinese") << "控制台" << false;
    QTest::newRow("letters, digits, _ . -") << "Console_2.1-5" << true;
}

void tst_logindialog::workingDirectoryRule()
{
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    const QString path = m_dir->filePath(folder);
    // The folder for the users' file is there in all rows, so when the file is missing later, the
    // rule is the reason and not a missing folder.
    QVERIFY(QDir().mkpath(path + "/data/users"));
    // The rule looks at the current directory, so it has to change before the dialog is made.
    QVERIFY(QDir::setCurrent(path));

    auto dialog = makeDialog();
    fill(dialog.get(), "demo", m_demo.password, true);
    ModalAnswerer answer;
    if (!accepted)
        answer.press(QMessageBox::Ok);
    else
        answer.close(); // there must be no box
    dialog->on_pb_login_clicked();
    // The dialog ends as accepted in both cases, so the result alone does not tell a sign-in from
    // a refused folder. The status does: "0" for the sign-in, "2" for the folder.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    if (accepted) {
        QCOMPARE(answer.toldCount(), 0);
        QCOMPARE(dialog->status(), QStringLiteral("0"));
        QCOMPARE(stringListFromJsonArrayUsername(RememberedUsers::read(dialog->usersFilePath())), QStringList {"demo"});
        return;
    }
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("警告"));
    QCOMPARE(answer.text(), QStringLiteral("PC工具存放路径匹配规则:字母 数字 下划线\n\n\n"
                                           "请您将工具的目录进行修改为符合上述规则后再重新启动工具    "));
    QCOMPARE(dialog->status(), QStringLiteral("2"));
    // Refused before anything is saved or sent.
    QVERIFY(!QFile::exists(dialog->usersFilePath()));
    QVERIFY(m_service->journal().isEmpty());
    // The login address is still empty as well, so the refusal comes before a server is chosen for
    // the attempt.
    QVERIFY(g_urlLogin.isEmpty());
}

// The service holds the login request back, and the dialog is closed in the meantime, while
// on_pb_login_clicked is still running. When the call goes on, it must neither turn the rejected
// dialog into an accepted one nor store a value, and it must not show a box for a dialog that is
// gone from the screen.
void tst_logindialog::closedWhileTheRequestRunsStaysClosed()
{
    HeldRequest login(*m_service, "login.php", "login");
    QVERIFY(login.isSet());
    auto dialog = makeDialog();
    fill(dialog.get(), "demo", m_demo.password, false);
    login.whenArrived([&dialog] { dialog->findChild<TitleBar*>()->findChild<QPushButton*>("closeButton")->click(); });
    ModalAnswerer unexpected;
    unexpected.close();
    dialog->on_pb_login_clicked();
    QCOMPARE(unexpected.toldCount(), 0);
    // One request did arrive, so the dialog was closed during the attempt and not before it.
    QCOMPARE(m_service->journal("login.php").size(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    expectNothingStored(LoginAttempt::keyFilePath(m_demo.id));
}

// The users are saved before the fields are checked. From A, B with pa, pb and an attempt as A
// without a password, the file becomes B, A with pb and an empty text: A moves to the end and
// loses its old password, though nothing is sent to the service.
void tst_logindialog::emptyFieldsStillMoveTheUserToTheEnd()
{
    writeUsers({"A", "B"}, {"pa", "pb"});
    auto dialog = makeDialog();
    fill(dialog.get(), "A", "", true);
    ModalAnswerer answer(QMessageBox::Ok);
    dialog->on_pb_login_clicked();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("警告"));
    QCOMPARE(answer.text(), QStringLiteral("用户名密码不能为空!"));
    QCOMPARE(loginButton(dialog.get())->text(), QStringLiteral("登录"));
    QVERIFY(loginButton(dialog.get())->isEnabled());
    QCOMPARE(dialog->focusWidget(), accountBox(dialog.get()));

    const QJsonArray users = usersOnDisk();
    QCOMPARE(stringListFromJsonArrayUsername(users), QStringList({"B", "A"}));
    QCOMPARE(stringListFromJsonArray(users), QStringList({"pb", ""}));
    QVERIFY(m_service->journal().isEmpty());
}

// The first sign-in picks the user from the list, and the second uses a new dialog that has only
// the file to go by. In between, the file itself is looked at.
void tst_logindialog::rememberedUsersAfterASignIn()
{
    writeUsers({"demo", "bob", "carol"}, {m_demo.password, "pb", ""});
    {
        auto dialog = makeDialog();
        QComboBox* box = accountBox(dialog.get());
        auto* password = dialog->findChild<QLineEdit*>("le_passwd");
        auto* remember = dialog->findChild<QCheckBox*>("checkBox_save_pwd");
        QCOMPARE(box->count(), 3);
        // The last user is preselected.
        QCOMPARE(box->currentText(), QStringLiteral("carol"));
        QCOMPARE(password->text(), QString());
        QVERIFY(!remember->isChecked());
        // Choosing a user brings the password and the tick along: bob has a password, so the box
        // is ticked, while carol has none and left it clear.
        box->setCurrentIndex(1);
        QCOMPARE(box->currentText(), QStringLiteral("bob"));
        QCOMPARE(password->text(), QStringLiteral("pb"));
        QVERIFY(remember->isChecked());
        box->setCurrentIndex(0);
        QCOMPARE(password->text(), m_demo.password);

        LogCapture log;
        dialog->on_pb_login_clicked();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!log.contains(m_demo.password));
    }
    QJsonArray users = usersOnDisk();
    // demo was first and is now last, with its password; the other two keep their order. The next
    // dialog preselects demo for this reason.
    QCOMPARE(stringListFromJsonArrayUsername(users), QStringList({"bob", "carol", "demo"}));
    QCOMPARE(stringListFromJsonArray(users), QStringList({"pb", "", m_demo.password}));
    const QByteArray file = readAll(RememberedUsers::filePathFor(m_dir->path()));
    // The raw file is searched, not the parsed list: reading the users gives the password back,
    // but it must not stand in the file as plain text.
    QVERIFY(!file.contains(m_demo.password.toUtf8()));

    // Unticking "记住密码" forgets the password but keeps the name.
    {
        auto dialog = makeDialog();
        QCOMPARE(accountBox(dialog.get())->currentText(), QStringLiteral("demo"));
        QCOMPARE(dialog->findChild<QLineEdit*>("le_passwd")->text(), m_demo.password);
        dialog->findChild<QCheckBox*>("checkBox_save_pwd")->setChecked(false);
        dialog->on_pb_login_clicked();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }
    users = usersOnDisk();
    // demo was already at the end, so the order stays the same and only its password is gone.
    QCOMPARE(stringListFromJsonArrayUsername(users), QStringList({"bob", "carol", "demo"}));
    QCOMPARE(stringListFromJsonArray(users), QStringList({"pb", "", ""}));
}

// Each row of the drop-down list carries its own delete button. A click on it takes the user out
// of the list and the file at once, without a sign-in.
void tst_logindialog::deletingUsersFromTheList()
{
    writeUsers({"A", "B", "C"}, {"pa", "pb", "pc"});
    auto dialog = makeDialog();
    auto* list = qobject_cast<QListWidget*>(accountBox(dialog.get())->view());
    QVERIFY(list);
    // Rows are counted as they stand at the time of the call. A failed check returns from the
    // lambda only, so the comparisons after it still run.
    auto deleteRow = [list](int row) {
        QWidget* rowWidget = list->itemWidget(list->item(row));
        QVERIFY(rowWidget);
        auto* button = rowWidget->findChild<QPushButton*>("deleteUserButton");
        QVERIFY(button);
        button->click();
    };
    deleteRow(0);
    QCOMPARE(accountBox(dialog.get())->count(), 2);
    QCOMPARE(stringListFromJsonArrayUsername(usersOnDisk()), QStringList({"B", "C"}));
    QCOMPARE(stringListFromJsonArray(usersOnDisk()), QStringList({"pb", "pc"}));
    // After A is gone the rows are B and C, so row 1 is C and B remains.
    deleteRow(1);
    QCOMPARE(stringListFromJsonArrayUsername(usersOnDisk()), QStringList({"B"}));
    QCOMPARE(stringListFromJsonArray(usersOnDisk()), QStringList({"pb"}));
    QCOMPARE(accountBox(dialog.get())->count(), 1);
}

void tst_logindialog::keyFileAfterALongThenAShortKey()
{
    // Directly: a long key, then a short one.
    const QString path = m_dir->filePath("data/signcfg/key_pem/1_key.pem");
    {
        // The key is no secret: the ordinary mode of a user's file, never executable.
        ScopedUmask mask(022);
        QVERIFY(LoginAttempt::writeKeyFile(path, QString(5000, 'L')));
        // With a mask of 022, the ordinary 0666 for a new file becomes 0644.
        QCOMPARE(fileMode(path), 0644);
        // The old file is now open to its owner alone, but executable (0700). The rewrite has to
        // take away the execute bit and must not open the file to others, which gives the 0600
        // below.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QVERIFY(LoginAttempt::writeKeyFile(path, "short"));
    // The old content has to go completely: overwritten in place, the file would still end in 4995
    // letters L, and the key would be unreadable.
    QCOMPARE(readAll(path), QByteArray("short"));
    QCOMPARE(fileMode(path), 0600);

    // Through the login, over the long file an earlier key left.
    QVERIFY(m_dir->writeFile("data/signcfg/key_pem/" + QString::number(m_demo.id) + "_key.pem",
                             QByteArray(8000, 'X')));
    auto dialog = makeDialog();
    fill(dialog.get(), "demo", m_demo.password, false);
    dialog->on_pb_login_clicked();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The same check by way of the dialog: the service's key replaces the 8000 bytes, with nothing
    // left of them at the end.
    QCOMPARE(readAll(g_pubkeyPath), readAll(m_demo.publicKeyPath));
}

void tst_logindialog::macVersionReport_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("sent");
    QTest::newRow("macOS") << "darwin" << QJsonObject() << true;
    // A failed report is written to the log and nothing more; the sign-in has to succeed all the
    // same.
    QTest::newRow("macOS, the report fails") << "darwin" << QJsonObject {{"status", 500}} << true;
    QTest::newRow("Windows") << "winnt" << QJsonObject() << false;
    QTest::newRow("Linux") << "linux" << QJsonObject() << false;
}

void tst_logindialog::macVersionReport()
{
    QFETCH(QString, kernel);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, sent);
    // The kernel name is set by hand, so the macOS rows run on other systems too. The version in
    // the report still comes from the real system, which is why the last comparison asks QSysInfo.
    platform::setKernelTypeForTesting(kernel);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("uploadMacosVersion.php:upload_mac_os", fault));

    auto dialog = makeDialog();
    fill(dialog.get(), "demo", m_demo.password, false);
    LogCapture log;
    dialog->on_pb_login_clicked();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    const QList<QJsonObject> reports = m_service->journal("uploadMacosVersion.php");
    QCOMPARE(reports.size(), sent ? 1 : 0);
    QCOMPARE(log.contains("上报MAC版本信息失败"), !fault.isEmpty());
    // Without a report the list is empty, and first() must not be called on it.
    if (!sent)
        return;
    QCOMPARE(reports.first().value("form").toString(), QStringLiteral("plain"));
    const QJsonObject map = reports.first().value("map").toObject();
    QCOMPARE(map.value("action").toString(), QStringLiteral("upload_mac_os"));
    QCOMPARE(map.value("chid").toString(), QString::number(m_demo.id));
    QCOMPARE(map.value("macos").toString(), QSysInfo::productVersion());
}

// Goes through the link's states in order: entering changes its colour and the picture of the
// line, pressing darkens it, and releasing the left button opens the site. Leaving puts back the
// other picture and colour.
void tst_logindialog::registrationLinkOpensTheSite()
{
    auto dialog = makeDialog();
    auto* link = dialog->findChild<LoginLabel*>();
    auto* line = dialog->findChild<QLabel*>("label_line");
    QVERIFY(link && line);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    QVERIFY(line->styleSheet().contains(":/ui_image/register.png"));
    QVERIFY(link->styleSheet().contains("rgb(81, 81, 81)"));
    mouse::send(link, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(link->styleSheet().contains("rgb(40, 40, 40)"));
    mouse::send(link, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    // Exactly one address has been opened, so neither the entering nor the pressing opened one.
    QCOMPARE(m_openedUrls, QList<QUrl> {QUrl(m_service->baseUrl())});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QVERIFY(line->styleSheet().contains(":/ui_image/login.png"));
    QVERIFY(link->styleSheet().contains("rgb(172, 172, 172)"));

    // A right click opens nothing.
    mouse::send(link, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton, Qt::NoButton);
    QCOMPARE(m_openedUrls.size(), 1);

    // After an alternate attempt, a default attempt leads back to the default site.
    ModalAnswerer answers;
    // Two answers are lined up, one for each attempt: the empty password ends both of them at a
    // warning box.
    answers.press(QMessageBox::Ok).press(QMessageBox::Ok);
    fill(dialog.get(), "x@ahk", "", false);
    dialog->on_pb_login_clicked();
    fill(dialog.get(), "x", "", false);
    dialog->on_pb_login_clicked();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    mouse::send(link, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_openedUrls.last(), QUrl(m_service->baseUrl()));
}

void tst_logindialog::registrationLinkOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("site");
    QTest::newRow("local file") << "file:///etc/passwd";
    QTest::newRow("script") << "javascript:alert(1)";
}

void tst_logindialog::registrationLinkOpensOnlyWebAddresses()
{
    // The site address is a setting; whatever it holds, only a web page opens.
    QFETCH(QString, site);
    auto dialog = makeDialog();
    auto* link = dialog->findChild<LoginLabel*>();
    QVERIFY(link);
    // The address is a global, so it is put back right after the click and before the checks,
    // which return from the test when they fail.
    const QString kept = g_urlSite;
    g_urlSite = site;
    // The refusal is told to the user in a box. It comes up during the click, so the answer has to
    // be ready before it.
    ModalAnswerer refusal(QMessageBox::Ok);
    mouse::send(link, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    g_urlSite = kept;
    QVERIFY2(refusal.done(), qPrintable(refusal.error()));
    QCOMPARE(m_openedUrls, QList<QUrl> {});
}

QTEST_MAIN(tst_logindialog)
#include "tst_logindialog.moc"
