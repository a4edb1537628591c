// The signing settings form: a keystore uploaded with part "10" and saved with
// "appinfo" ends up in the channel's sign.ini, passwords protected; every save
// needs a fresh upload, and a failure leaves sign.ini as it was.

#include "foundation/ServerUrls.h"
#include "foundation/SignConfig.h"
#include "foundation/secrets/ProtectedData.h"
#include "integration/signing/SignSettingDialog.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestSecretKey.h"
#include "support/WidgetGrab.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened reads as an empty array, just like an empty file, so the result
// alone does not tell the two apart.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests share one service and one work folder. QtTest runs init() before each test function,
// and before each row of the data-driven ones, so what a test leaves in the journal, the faults or
// the signing folder is cleared there and not by the test itself.
class tst_signsettingdialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensWithTheStoredSettings();
    void uploadAndSaveWriteSignIni();
    void everySaveNeedsAFreshUpload();
    // QtTest pairs a slot with its table by name: saveChecksItsFields runs once for each row that
    // saveChecksItsFields_data adds. Renaming one means renaming the other.
    void saveChecksItsFields_data();
    void saveChecksItsFields();
    void refusalLeavesSignIniAlone_data();
    void refusalLeavesSignIniAlone();
    void failedUploadKeepsTheLastOne();
    void clearTextPasswordsAreProtectedAtTheNextSave();
    void ownDefaultKeystoreStaysInPlace();
    void localSaveFailureIsShown();
    void modeBoxShowsTheStoredSettings();

private:
    // The dialog owns these widgets. A Form holds plain pointers to them and must not be used once
    // its dialog is gone.
    struct Form {
        QComboBox* mode;
        QLineEdit* store;
        QLineEdit* alias;
        QLineEdit* storePass;
        QLineEdit* aliasPass;
        QPushButton* choose;
        QPushButton* save;
    };
    static Form formOf(SignSettingDialog& dialog);
    // Chooses `path` and uploads it; true when the form took the upload.
    bool upload(SignSettingDialog& dialog, const QString& path);
    void fill(SignSettingDialog& dialog, const QString& alias, const QString& storePass, const QString& aliasPass);
    QString writeClearSignIni(const QString& store);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<TestSecretKey> m_key;
    std::unique_ptr<DevService> m_service;
    QString m_keystore; // a copy of the demo keystore below the work folder
    // These come from the service's keystore row under different names: m_storePass is its keypwd
    // and m_keyPass its aliaspwd.
    QString m_alias, m_storePass, m_keyPass;
};

void tst_signsettingdialog::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_key = std::make_unique<TestSecretKey>();
    m_service = std::make_unique<DevService>();
    // A failed check in initTestCase makes QtTest skip every test function, so without a running
    // service the tests do not run at all.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // The alias and both passwords are read from the service's own row for the demo keystore,
    // because the service checks the password at a save; the "wrong password" row below depends on
    // that without setting a fault.
    const QJsonObject row =
        m_service->sql("SELECT keyalias, keypwd, aliaspwd, path FROM keystores WHERE account_id = 80001").first().toObject();
    m_alias = row.value("keyalias").toString();
    m_storePass = row.value("keypwd").toString();
    m_keyPass = row.value("aliaspwd").toString();
    m_keystore = m_work->filePath("keys/release.keystore");
    QVERIFY(m_work->writeFile("keys/release.keystore", readAll(m_service->statePath() + "/" + row.value("path").toString())));
}

void tst_signsettingdialog::init()
{
    // The dialogs under test are built for channel 80001, so the session is signed in with the
    // same main_chid.
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    // The refusal and failed-upload tests set faults, which must not reach the uploads and saves
    // of the next test.
    QVERIFY(m_service->clearFaults());
    // Cleared after the sign-in, so that the journal checks, such as "one mvbasic.php request",
    // count only what the test itself sends.
    m_service->clearJournal();
    // data/signcfg holds the folders that signConfigDir() names. With it gone each test starts
    // without a sign.ini or a copied keystore, and the tests that need them write their own.
    QDir(m_work->filePath("data/signcfg")).removeRecursively();
}

void tst_signsettingdialog::cleanupTestCase()
{
    // The reverse of the order in initTestCase: the service goes first and the work folder last.
    m_service.reset();
    m_key.reset();
    m_work.reset();
}

// Finds the widgets by object name. The initialisers must keep the order of Form's fields: five of
// them are QLineEdit pointers or share that risk with the buttons, and swapping two of the same
// type would still compile. findChild gives null for a name that does not exist.
tst_signsettingdialog::Form tst_signsettingdialog::formOf(SignSettingDialog& dialog)
{
    return Form {dialog.findChild<QComboBox*>("comboBox"),      dialog.findChild<QLineEdit*>("le_store"),
                 dialog.findChild<QLineEdit*>("le_alias"),      dialog.findChild<QLineEdit*>("le_spass"),
                 dialog.findChild<QLineEdit*>("le_apass"),      dialog.findChild<QPushButton*>("pb_sel_store"),
                 dialog.findChild<QPushButton*>("pb_sign_save")};
}

bool tst_signsettingdialog::upload(SignSettingDialog& dialog, const QString& path)
{
    // Set up before the click, because click() returns only after the modal file chooser has been
    // dealt with.
    ModalAnswerer answer;
    answer.leave(chooseFiles({path}, QStringLiteral("选择签名文件")));
    formOf(dialog).choose->click();
    // The file id and the path are both needed. A form opened on a stored sign.ini already shows
    // m_keystore before any upload, so there only the id proves one; after a failed second upload
    // the old id is still set, and only the path differs.
    return answer.done() && !dialog.keyFileId().isEmpty() && formOf(dialog).store->text() == path;
}

// Replaces whatever the form loaded from sign.ini. The keystore field is left out, since only an
// upload may change it.
void tst_signsettingdialog::fill(SignSettingDialog& dialog, const QString& alias, const QString& storePass,
                                 const QString& aliasPass)
{
    const Form form = formOf(dialog);
    form.alias->setText(alias);
    form.storePass->setText(storePass);
    form.aliasPass->setText(aliasPass);
}

QString tst_signsettingdialog::writeClearSignIni(const QString& store)
{
    // init() removed the signing folder, so it has to be made again before the file is written.
    QDir().mkpath(signConfigDir(80001));
    QSettings ini(signConfigPath(80001), QSettings::IniFormat);
    ini.setValue("sign/store", store);
    ini.setValue("sign/alias", "old-alias");
    ini.setValue("sign/storepass", "old-store-pass");
    ini.setValue("sign/aliaspass", "old-alias-pass");
    // A key the form does not know; clearTextPasswordsAreProtectedAtTheNextSave checks that a save
    // drops it.
    ini.setValue("sign/extra", "kept by an older console");
    // QSettings buffers its writes. Syncing puts them on disk, where the dialog and the byte
    // comparisons read them.
    ini.sync();
    return signConfigPath(80001);
}

void tst_signsettingdialog::opensWithTheStoredSettings()
{
    {
        SignSettingDialog fresh(80001);
        const Form form = formOf(fresh);
        QCOMPARE(form.mode->currentText(), QStringLiteral("更新签名"));
        // The prompt is the field's real text, so the keystore field is not empty when nothing has
        // been chosen.
        QCOMPARE(form.store->text(), QStringLiteral("请选择签名文件"));
        QVERIFY(form.alias->text().isEmpty() && form.storePass->text().isEmpty());
        QVERIFY(form.save->isEnabled());
        QCOMPARE(form.storePass->echoMode(), QLineEdit::Password);
        QCOMPARE(form.aliasPass->echoMode(), QLineEdit::Password);
        // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the button would appear if the dialog were shown.
        QVERIFY(!fresh.findChild<QPushButton*>("pb_sign_cancel")->isVisibleTo(&fresh));
        QCOMPARE(fresh.windowTitle(), QStringLiteral("创建游戏信息"));
    }

    // sign.ini naming a keystore that is gone: the start values stay.
    writeClearSignIni(m_work->filePath("keys/gone.keystore"));
    {
        SignSettingDialog dialog(80001);
        QCOMPARE(formOf(dialog).store->text(), QStringLiteral("请选择签名文件"));
        QVERIFY(formOf(dialog).alias->text().isEmpty());
    }

    // This time the named keystore exists, so all four fields are filled, and passwords stored as
    // clear text are accepted as they are.
    writeClearSignIni(m_keystore);
    SignSettingDialog dialog(80001, 1, 0, "演示游戏");
    const Form form = formOf(dialog);
    QCOMPARE(form.store->text(), m_keystore);
    QCOMPARE(form.alias->text(), QStringLiteral("old-alias"));
    QCOMPARE(form.storePass->text(), QStringLiteral("old-store-pass"));
    QCOMPARE(form.aliasPass->text(), QStringLiteral("old-alias-pass"));
    dialog.resize(627, 484);
    // Checks only that the grab yields something; no pixels are compared.
    QVERIFY(!grabs::grabToPng(&dialog, "signsettingdialog").isEmpty());
}

void tst_signsettingdialog::uploadAndSaveWriteSignIni()
{
    SignSettingDialog dialog(80001, 1, 0, "演示游戏");
    // These three values have no field among those filled here; they must turn up in the save
    // request as plat, is_subpack and seckey.
    dialog.setPlat("a");
    dialog.setIsSubpack("1");
    dialog.setSeckey("seckey-80001");
    QSignalSpy finished(&dialog, &SignSettingDialog::sign_finished);

    QVERIFY(upload(dialog, m_keystore));
    const QJsonObject uploaded = m_service->journal("uploadfile.php").last();
    QCOMPARE(uploaded.value("map").toObject().value("part").toString(), QStringLiteral("10"));
    QCOMPARE(uploaded.value("envelope_chid").toString(), QStringLiteral("80001"));
    // Kept now because a successful save clears the id, and the request and the keystores row are
    // compared with it afterwards.
    const QString fileId = dialog.keyFileId();

    fill(dialog, m_alias, m_storePass, m_keyPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("配置成功"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(dialog.keyFileId().isEmpty());
    QVERIFY(formOf(dialog).save->isEnabled());

    const QJsonObject sent = m_service->journal("mvbasic.php").last().value("map").toObject();
    // The whole object is compared, so an extra or missing field fails too. The values are
    // strings: a numeric 80001 would not equal "80001". The appname is "default" even though the
    // dialog was given a game name.
    const QJsonObject expected {{"action", "appinfo"}, {"chid", "80001"},      {"appname", "default"},
                                {"keyfileid", fileId}, {"keypwd", m_storePass}, {"keyalias", m_alias},
                                {"aliaspwd", m_keyPass}, {"plat", "a"},        {"is_subpack", "1"},
                                {"seckey", "seckey-80001"}, {"keystorereset", "1"}};
    QCOMPARE(sent, expected);

    // The service now hands out the uploaded keystore.
    QCOMPARE(m_service->sql("SELECT keyfileid FROM keystores WHERE account_id = 80001").first().toObject()
                 .value("keyfileid").toInt(),
             fileId.toInt());

    // sign.ini: the four keys, the passwords protected; the keystore copied beside it.
    const QByteArray ini = readAll(signConfigPath(80001));
    // Searches the raw bytes, because readSignConfig() returns the passwords in clear and could
    // not show how they are stored.
    QVERIFY(!ini.contains(m_storePass.toUtf8()) && !ini.contains(m_keyPass.toUtf8()));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 80001));
    // The stored path stays the one the user chose; it does not point to the copy made in the
    // signing folder.
    QCOMPARE(store, m_keystore);
    QCOMPARE(alias, m_alias);
    QCOMPARE(storePass, m_storePass);
    QCOMPARE(aliasPass, m_keyPass);
    QSettings settings(signConfigPath(80001), QSettings::IniFormat);
    QVERIFY(ProtectedData::isProtected(settings.value("sign/storepass").toByteArray()));
    QCOMPARE(readAll(signConfigDir(80001) + "/release.keystore"), readAll(m_keystore));
}

void tst_signsettingdialog::everySaveNeedsAFreshUpload()
{
    // The stored settings fill every field, so the missing upload is the only thing that can stop
    // the first save.
    writeClearSignIni(m_keystore);
    SignSettingDialog dialog(80001);
    QSignalSpy finished(&dialog, &SignSettingDialog::sign_finished);

    // The path from sign.ini is no upload.
    ModalAnswerer first(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(first.done(), qPrintable(first.error()));
    QCOMPARE(first.text(), QStringLiteral("请重新上传签名文件"));
    QVERIFY(m_service->journal("mvbasic.php").isEmpty());

    QVERIFY(upload(dialog, m_keystore));
    fill(dialog, m_alias, m_storePass, m_keyPass);
    ModalAnswerer saved(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(saved.done(), qPrintable(saved.error()));

    // The fields still hold valid values, but the save before used up the file id, so this one is
    // stopped like the first.
    ModalAnswerer again(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(again.done(), qPrintable(again.error()));
    QCOMPARE(again.text(), QStringLiteral("请重新上传签名文件"));
    // Of the three saves only the middle one reached the service.
    QCOMPARE(m_service->journal("mvbasic.php").size(), 1);
    QCOMPARE(finished.count(), 1);
}

void tst_signsettingdialog::saveChecksItsFields_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("storePass");
    QTest::addColumn<QString>("aliasPass");
    QTest::addColumn<QString>("message");
    // All three fields are empty here, yet the alias is the one reported: the checks run alias,
    // keystore password, alias password, and the first failure ends the save.
    QTest::newRow("no alias") << "" << "" << "" << "签名别名不能为空";
    QTest::newRow("no keystore password") << "movane" << "" << "x" << "签名密码不能为空";
    QTest::newRow("no alias password") << "movane" << "x" << "" << "别名密码不能为空";
}

void tst_signsettingdialog::saveChecksItsFields()
{
    QFETCH(QString, alias);
    QFETCH(QString, storePass);
    QFETCH(QString, aliasPass);
    QFETCH(QString, message);
    SignSettingDialog dialog(80001);
    // Uploaded first, so that a missing upload cannot be the reason for the refusal.
    QVERIFY(upload(dialog, m_keystore));
    fill(dialog, alias, storePass, aliasPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), message);
    // These checks happen before anything is sent. The upload stays valid, so the user can fill in
    // the field and save again without choosing the file anew.
    QVERIFY(m_service->journal("mvbasic.php").isEmpty());
    QVERIFY(!dialog.keyFileId().isEmpty());
    QVERIFY(formOf(dialog).save->isEnabled());
}

// Empty values have a meaning in this table: an empty fault lets the service answer by itself, an
// empty storePass stands for the right password, and an empty message leaves the text unchecked.
void tst_signsettingdialog::refusalLeavesSignIniAlone_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("storePass");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("uploadKept");

    QTest::newRow("wrong password") << QJsonObject() << "not-the-password" << "错误" << "签名密码错误" << false;
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "9"}, {"msg", "应用信息保存失败"}, {"data", ""}}}}
                             << QString() << "错误" << "应用信息保存失败" << false;
    // A reply without a code counts as a failure, even though its msg says "ok".
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}} << QString() << "错误"
                             << "请求功能:\tSave_Sign\n\n服务器返回的数据缺少结果代码，请稍后重试。" << false;
    // The upload survives only here: the other rows get a reply from the service, which uses up
    // the file id, while a transport failure keeps it for another try.
    QTest::newRow("transport failure") << QJsonObject {{"status", 502}} << QString() << "错误" << QString() << true;
}

void tst_signsettingdialog::refusalLeavesSignIniAlone()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, storePass);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(bool, uploadKept);

    const QString ini = writeClearSignIni(m_keystore);
    // Taken before the dialog opens, so the later comparison also shows that neither opening the
    // form nor a refused save rewrites the clear passwords.
    const QByteArray before = readAll(ini);
    // The fault is tied to the appinfo action of mvbasic.php. The upload goes to uploadfile.php
    // and still succeeds while it is set.
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("mvbasic.php:appinfo", fault));
    SignSettingDialog dialog(80001);
    QSignalSpy finished(&dialog, &SignSettingDialog::sign_finished);
    QVERIFY(upload(dialog, m_keystore));
    fill(dialog, m_alias, storePass.isEmpty() ? m_storePass : storePass, m_keyPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!message.isEmpty())
        QCOMPARE(answer.text(), message);
    QCOMPARE(readAll(ini), before);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(!dialog.keyFileId().isEmpty(), uploadKept);
    QVERIFY(formOf(dialog).save->isEnabled());
    // The keystore is copied only once the service has accepted the settings.
    QVERIFY(!QFile::exists(signConfigDir(80001) + "/release.keystore"));
}

void tst_signsettingdialog::failedUploadKeepsTheLastOne()
{
    SignSettingDialog dialog(80001);
    QVERIFY(upload(dialog, m_keystore));
    const QString fileId = dialog.keyFileId();

    // Set after the first upload, which goes through the same request and has to succeed.
    QVERIFY(m_service->setFault("uploadfile.php:file",
                                QJsonObject {{"reply", QJsonObject {{"code", 3}, {"msg", "文件过大"}, {"data", ""}}}}));
    // A different path from the first upload, so that the check of the keystore field can tell
    // which file the form kept.
    QVERIFY(m_work->writeFile("keys/other.keystore", "other"));
    ModalAnswerer answer;
    // One click brings up two modal windows, first the file chooser and then the error box, and
    // this answerer handles both.
    answer.leave(chooseFiles({m_work->filePath("keys/other.keystore")}, QStringLiteral("选择签名文件"))).press(QMessageBox::Ok);
    formOf(dialog).choose->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(answer.text(), QStringLiteral("文件过大"));
    QCOMPARE(dialog.keyFileId(), fileId);
    QCOMPARE(formOf(dialog).store->text(), m_keystore);

    // A cancelled choice changes nothing either.
    ModalAnswerer cancel;
    cancel.leave(chooseFiles({}, QStringLiteral("选择签名文件")));
    formOf(dialog).choose->click();
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QCOMPARE(dialog.keyFileId(), fileId);
}

void tst_signsettingdialog::clearTextPasswordsAreProtectedAtTheNextSave()
{
    writeClearSignIni(m_keystore);
    SignSettingDialog dialog(80001);
    // Confirms the starting point: the password was read from sign.ini in clear text.
    QCOMPARE(formOf(dialog).storePass->text(), QStringLiteral("old-store-pass"));
    QVERIFY(upload(dialog, m_keystore));
    fill(dialog, m_alias, m_storePass, m_keyPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));

    QSettings settings(signConfigPath(80001), QSettings::IniFormat);
    QStringList keys = settings.allKeys();
    keys.sort();
    // The complete key list is compared, so sign/extra must be gone after the save. It is sorted
    // first to make the result independent of the order allKeys() gives.
    QCOMPARE(keys, (QStringList {"sign/alias", "sign/aliaspass", "sign/store", "sign/storepass"}));
    QVERIFY(ProtectedData::isProtected(settings.value("sign/storepass").toByteArray()));
    QVERIFY(ProtectedData::isProtected(settings.value("sign/aliaspass").toByteArray()));
}

void tst_signsettingdialog::ownDefaultKeystoreStaysInPlace()
{
    // A save copies the keystore into the signing folder under its own file name, as
    // release.keystore shows. For a file that already lies there, source and target are the same
    // path, and the save must not damage it.
    const QString own = signConfigDir(80001) + "/default.keystore";
    QVERIFY(QDir().mkpath(signConfigDir(80001)));
    QVERIFY(QFile::copy(m_keystore, own));
    // Kept in memory, because the file is its own source and there would be nothing else in the
    // folder to compare it with.
    const QByteArray bytes = readAll(own);

    SignSettingDialog dialog(80001);
    QVERIFY(upload(dialog, own));
    fill(dialog, m_alias, m_storePass, m_keyPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("配置成功"));
    QCOMPARE(readAll(own), bytes);
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 80001));
    QCOMPARE(store, own);
}

void tst_signsettingdialog::localSaveFailureIsShown()
{
    // The channel's signing folder cannot be made (a file holds its name):
    // the service took the settings, but nothing local was stored, and the
    // form says so instead of "配置成功".
    QDir(signConfigDir(80001)).removeRecursively();
    // The same path as signConfigDir(80001), now taken by a plain file.
    QVERIFY(m_work->writeFile("data/signcfg/80001", "not a folder"));
    SignSettingDialog dialog(80001);
    QSignalSpy finished(&dialog, &SignSettingDialog::sign_finished);
    QVERIFY(upload(dialog, m_keystore));
    fill(dialog, m_alias, m_storePass, m_keyPass);
    ModalAnswerer answer(QMessageBox::Ok);
    formOf(dialog).save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QVERIFY(answer.text().contains(QStringLiteral("本地签名配置写入失败")));
    // sign_finished stands for the whole save, local part included, so the service's acceptance
    // alone does not raise it.
    QCOMPARE(finished.count(), 0);
    // Removing it also confirms that the save left the plain file in place.
    QVERIFY(QFile::remove(m_work->filePath("data/signcfg/80001")));
}

void tst_signsettingdialog::modeBoxShowsTheStoredSettings()
{
    writeClearSignIni(m_keystore);
    SignSettingDialog dialog(80001);
    const Form form = formOf(dialog);
    // An edit that is not saved. Switching to index 1 reads sign.ini again, so "edited" gives way
    // to "old-alias", and saving is disabled while the stored values are shown.
    form.alias->setText("edited");
    form.mode->setCurrentIndex(1);
    QCOMPARE(form.alias->text(), QStringLiteral("old-alias"));
    QVERIFY(!form.save->isEnabled());
    // Typed while the stored settings are on display. Going back to index 0 enables saving but
    // does not reload, so this text must still be there.
    form.alias->setText("edited again");
    form.mode->setCurrentIndex(0);
    QVERIFY(form.save->isEnabled());
    QCOMPARE(form.alias->text(), QStringLiteral("edited again"));

    // The third argument picks the starting mode: with 1 the form opens on the stored settings,
    // and saving is disabled from the start.
    SignSettingDialog stored(80001, 1, 1, QString());
    QCOMPARE(formOf(stored).mode->currentIndex(), 1);
    QVERIFY(!formOf(stored).save->isEnabled());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below.
QTEST_MAIN(tst_signsettingdialog)
#include "tst_signsettingdialog.moc"
