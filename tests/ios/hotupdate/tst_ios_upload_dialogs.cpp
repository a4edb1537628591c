// The iOS dialogs that upload an IPA on the way to a save: the version update
// dialog and the add-channel dialog, against the stand-in with the helper-tool
// stand-ins. A checked IPA is uploaded in pieces and its file id goes with the
// save; the forms' checks, the service's answers to a save, the scheduled
// time, the piece percentage and the demo script's IPA.

#include "IosUploadDialogFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/TestPaths.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>

using namespace iosupload;

// Each test builds a dialog, hands it an IPA through choose(), fills the form and clicks save,
// then checks the message box, the request in the journal and, for successful saves, the rows in
// the service's database. The service and its database are shared by all the tests, so what one
// test releases is still there for the next. For that reason the update tests take a new version
// code from m_nextVercode for each IPA. Save stays disabled until the upload is done, which is why
// even the tests of form checks and failed saves upload first.
class tst_ios_upload_dialogs : public QObject, protected IosUploadDialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanupTestCase() { tearDownService(); }

    void updateUploadsAndReleases_data();
    void updateUploadsAndReleases();
    void updateSaveOutcomes_data();
    void updateSaveOutcomes();
    void updateScheduledTime();
    void updateForm();

    void addChannelCreatesTheChannel();
    void addChannelFormChecks_data();
    void addChannelFormChecks();
    void addChannelOutcomes_data();
    void addChannelOutcomes();
    void addChannelForm();
    void progressBarsShowThePiecePercent();
    void demoScriptIpaIsReleased();
};

void tst_ios_upload_dialogs::updateUploadsAndReleases_data()
{
    // "minver" is the code expected in the request for the chosen label, and "released" tells
    // whether the service takes the save.
    QTest::addColumn<int>("minimum");      // index in the minimum-version combo
    QTest::addColumn<QString>("minver");
    QTest::addColumn<bool>("released");

    QTest::newRow("全部") << 0 << "0" << true;
    QTest::newRow("known label") << 1 << "102" << true;
    // The dialog has no code for this label and sends an empty minver. The service turns the save
    // down, so this row covers a refusal without any fault being set.
    QTest::newRow("label without a code") << 4 << "" << false;
}

void tst_ios_upload_dialogs::updateUploadsAndReleases()
{
    QFETCH(int, minimum);
    QFETCH(QString, minver);
    QFETCH(bool, released);

    // Raised before use, so each row releases a higher version than the one before and writes a
    // file of its own.
    const int vercode = ++m_nextVercode;
    const QString path = ipa(QStringLiteral("update%1.ipa").arg(vercode), vercode);
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    auto* save = child<QPushButton>(&dialog, "pushButton_2");
    // There is no file id to send yet, so save has to be off until the upload is finished.
    QVERIFY(!save->isEnabled());
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton"), path).ok);
    QVERIFY(!dialog.fileId().isEmpty());
    QVERIFY(save->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, "label_show_state")->text(), QStringLiteral("IPA包上传完成，请点击确定进行保存"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_IPA")->text(), path);
    // Equal sums show that the pieces were put together again on the service in the right order
    // and without loss.
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog.fileId()), uploadedfiles::md5Of(path));
    QCOMPARE(uploadedfiles::record(*m_service, dialog.fileId()).value("part").toString(), QStringLiteral("13"));

    child<QComboBox>(&dialog, "comboBox_update_ver")->setCurrentIndex(minimum);
    // Index 1 is what makes fuflag "1" in the request; updateForm shows that it is "0" when the
    // combo is left alone.
    child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(1);
    child<QLineEdit>(&dialog, "lineEdit_remark")->setText(QStringLiteral("新版本"));
    // Has to be ready before the click, which does not return until the box is answered.
    ModalAnswerer answer(QMessageBox::Ok);
    save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // Compares the full set of parameters. rtime is empty because no scheduled time was picked,
    // and patchdir comes from the map the dialog was opened with.
    const QJsonObject expected {{"action", "updateChannel"}, {"chid", kIosChid},  {"subchid", kChannel},
                                {"fid", dialog.fileId()},    {"patchdir", "Data/"}, {"minver", minver},
                                {"appflag", "0"},            {"fuflag", "1"},       {"rtime", ""},
                                {"verdesc", "新版本"}};
    QCOMPARE(lastMap("updateChannel"), expected);
    if (released) {
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QCOMPARE(answer.text(), QStringLiteral("更新版本成功"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Looks past the success message into the database: the row with the highest gamever has
        // to be the IPA just uploaded.
        const QJsonArray newest = m_service->sql(
            "SELECT vercode, forceflag, verdesc FROM ios_versions WHERE subchid = ? ORDER BY gamever DESC LIMIT 1",
            {kChannel});
        QCOMPARE(newest.first().toObject().value("vercode").toString(), QString::number(vercode));
        QCOMPARE(newest.first().toObject().value("verdesc").toString(), QStringLiteral("新版本"));
    } else {
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        // A refused save leaves the dialog open with save enabled, so the user can change the form
        // and try again.
        QVERIFY(dialog.isVisible());
        QVERIFY(save->isEnabled());
    }
}

void tst_ios_upload_dialogs::updateSaveOutcomes_data()
{
    // An empty text marks the transport failure, which is checked by what its message contains
    // rather than word for word.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    // Code 0 alone is not enough: without "data" the reply counts as incomplete.
    QTest::newRow("fields missing") << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}}
                                    << "返回参数缺失";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html/>"}} << "返回参数缺失";
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", 6}, {"msg", "版本号太小"}, {"data", ""}}}}
                             << "版本号太小";
    // With no msg to show, the dialog falls back to its own sentence and puts the code in it, here
    // 6.
    QTest::newRow("refused without msg") << QJsonObject {{"reply", QJsonObject {{"code", 6}, {"msg", ""}, {"data", ""}}}}
                                         << "服务器拒绝了请求（代码 6）。";
    QTest::newRow("transport failure") << QJsonObject {{"drop", true}} << "";
}

void tst_ios_upload_dialogs::updateSaveOutcomes()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton"), ipa("save.ipa", ++m_nextVercode)).ok);
    // Names the updateChannel action alone, so the upload before it goes through as usual and the
    // failure belongs to the save.
    QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:updateChannel"), fault));
    ModalAnswerer box(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton_2")->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.title(), QStringLiteral("错误"));
    if (text.isEmpty()) {
        // The transport's own text, never the missing-fields notice.
        QVERIFY(box.text().contains(QStringLiteral("Ios_Update")));
        QVERIFY(!box.text().contains(QStringLiteral("返回参数缺失")));
    } else {
        QCOMPARE(box.text(), text);
    }
    QVERIFY(dialog.isVisible());
    QVERIFY(child<QPushButton>(&dialog, "pushButton_2")->isEnabled());
    // The uploaded file's id survives the failure, so a second try can use it without another
    // upload.
    QVERIFY(!dialog.fileId().isEmpty());
}

void tst_ios_upload_dialogs::updateScheduledTime()
{
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    auto* table = child<QTableWidget>(&dialog, "tableWidget");
    {
        // Lives in its own block so that it is gone before the next answerer starts; otherwise it
        // could close the dialog that one is meant to accept.
        ModalAnswerer none;
        none.close();
        // The right row with the wrong column, then the right column with the wrong row. Neither
        // may open the time dialog, which the count of 0 proves; the cell that does is row 8,
        // column 2.
        dialog.slot_tablewidget(table->model()->index(8, 1));
        dialog.slot_tablewidget(table->model()->index(7, 2));
        QCOMPARE(none.toldCount(), 0);
    }
    ModalAnswerer ok;
    ok.pressText(QStringLiteral("确定"));
    dialog.slot_tablewidget(table->model()->index(8, 2));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    // The dialog was accepted without a change, so this is the time it starts with.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_set_datetime")->text(), QStringLiteral("2000-01-01 00:00:00"));
    // The same text goes into the request as rtime, with no conversion on the way.
    QCOMPARE(dialog.saveRequest().value("rtime"), QStringLiteral("2000-01-01 00:00:00"));
}

void tst_ios_upload_dialogs::updateForm()
{
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    QCOMPARE(dialog.size(), QSize(951, 632));
    auto* combo = child<QComboBox>(&dialog, "comboBox_update_ver");
    QCOMPARE(combo->itemText(0), QStringLiteral("全部"));
    QCOMPARE(combo->count(), 5);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_update_content")->text(), QStringLiteral("Data/"));
    QVERIFY(child<QTableWidget>(&dialog, "tableWidget")->isRowHidden(2));
    // The request of a form nobody touched, which fixes the default for each choice.
    const QMap<QString, QString> untouched = dialog.saveRequest();
    QCOMPARE(untouched.value("minver"), QStringLiteral("0"));
    QCOMPARE(untouched.value("appflag"), QStringLiteral("0"));
    QCOMPARE(untouched.value("fuflag"), QStringLiteral("0"));

    // up_ver supplies the entries of the combo: with "全部" alone there is one, against the five
    // that versionMap() gives.
    iosupdate empty({{"dir", "Data/"}, {"up_ver", "全部"}}, QStringLiteral("x"), kIosChid, kChannel);
    QCOMPARE(child<QComboBox>(&empty, "comboBox_update_ver")->count(), 1);
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_update")).isEmpty());
}

void tst_ios_upload_dialogs::addChannelCreatesTheChannel()
{
    add_channel dialog(kIosChid);
    dialog.show();
    // The button names are swapped compared with iosupdate: here pushButton saves and pushButton_2
    // chooses the IPA.
    auto* save = child<QPushButton>(&dialog, "pushButton");
    QVERIFY(!save->isEnabled());
    const QString path = ipa("newchannel.ipa", 500, QStringLiteral("com.movane.newchannel"));
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton_2"), path).ok);
    QVERIFY(save->isEnabled());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog.fileId()), uploadedfiles::md5Of(path));
    child<QLineEdit>(&dialog, "channel_name")->setText(QStringLiteral("测试新渠道"));
    child<QLineEdit>(&dialog, "up_content")->setText(QStringLiteral("Data/;res/"));
    child<QLineEdit>(&dialog, "remark")->setText(QStringLiteral("首发"));
    // Index 1 is sent as network "1"; an untouched form sends "0".
    child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(1);
    ModalAnswerer box(QMessageBox::Ok);
    save->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.text(), QStringLiteral("渠道信息创建成功"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // specialdir goes out empty but has to be present, since the whole map is compared.
    const QJsonObject expected {{"action", "addChannel"}, {"chid", kIosChid},      {"chname", "测试新渠道"},
                                {"fid", dialog.fileId()},  {"network", "1"},        {"patchdir", "Data/;res/"},
                                {"verdesc", "首发"},       {"specialdir", ""}};
    QCOMPARE(lastMap("addChannel"), expected);
    // The join gives one row per version of the channel, so exactly one row means the channel was
    // created together with its first version. The package name was never typed in; it comes from
    // the IPA.
    const QJsonArray rows = m_service->sql("SELECT c.pkgname, v.vercode, v.gamevername FROM ios_channels c "
                                           "JOIN ios_versions v ON v.subchid = c.subchid WHERE c.chname = ?",
                                           {QStringLiteral("测试新渠道")});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value("pkgname").toString(), QStringLiteral("com.movane.newchannel"));
    QCOMPARE(rows.first().toObject().value("vercode").toString(), QStringLiteral("500"));
}

void tst_ios_upload_dialogs::addChannelFormChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("notice");

    // Both fields are wrong here, which shows that the name is checked before the directory.
    QTest::newRow("no name, Chinese dir") << "" << "数据/" << "渠道名称不能为空!";
    QTest::newRow("Chinese dir") << "渠道甲" << "Data/数据" << "更新目录不支持中文路径";
    QTest::newRow("empty dir") << "渠道乙" << "" << "差分目录不能为空";
    // Full-width letters are not ASCII but are not refused as Chinese either. The empty notice
    // means that the save has to succeed.
    QTest::newRow("characters outside the range pass") << "渠道丙" << "Data/ＡＢ" << "";
}

void tst_ios_upload_dialogs::addChannelFormChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, dir);
    QFETCH(QString, notice);
    add_channel dialog(kIosChid);
    dialog.show();
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton_2"),
                   ipa(QStringLiteral("form%1.ipa").arg(name), 600, QStringLiteral("com.movane.form"))).ok);
    child<QLineEdit>(&dialog, "channel_name")->setText(name);
    child<QLineEdit>(&dialog, "up_content")->setText(dir);
    // Clears what came before the click, so that an empty journal afterwards proves the form was
    // refused without asking the service.
    m_service->clearJournal();
    ModalAnswerer box(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton")->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    if (notice.isEmpty()) {
        QCOMPARE(box.text(), QStringLiteral("渠道信息创建成功"));
        QCOMPARE(lastMap("addChannel").value("patchdir").toString(), dir);
        // The remaining checks are for refused forms and do not apply once the channel has been
        // created.
        return;
    }
    QCOMPARE(box.title(), QStringLiteral("提示"));
    QCOMPARE(box.text(), notice);
    QVERIFY(m_service->journal(QStringLiteral("ioschannel.php")).isEmpty());
    QVERIFY(child<QPushButton>(&dialog, "pushButton")->isEnabled());
    // The refused entry stays in the field to be corrected.
    QCOMPARE(child<QLineEdit>(&dialog, "up_content")->text(), dir);
}

void tst_ios_upload_dialogs::addChannelOutcomes_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    // No fault is set for this row: the service itself refuses the name, because the account
    // already has a channel called App Store.
    QTest::newRow("name taken") << QJsonObject() << "渠道名称已存在";
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}} << "";
    QTest::newRow("transport failure") << QJsonObject {{"drop", true}} << "";
}

void tst_ios_upload_dialogs::addChannelOutcomes()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    add_channel dialog(kIosChid);
    dialog.show();
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton_2"),
                   ipa("outcome.ipa", 700, QStringLiteral("com.movane.outcome"))).ok);
    child<QLineEdit>(&dialog, "channel_name")->setText(QStringLiteral("App Store"));
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:addChannel"), fault));
    ModalAnswerer box(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton")->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.title(), QStringLiteral("错误"));
    if (!text.isEmpty())
        QCOMPARE(box.text(), text);
    // For the rows without a fixed text this is the main check: whatever the box says, it must not
    // report success.
    QVERIFY(!box.text().contains(QStringLiteral("成功")));
    QVERIFY(dialog.isVisible());
    // 0 is also the value of QDialog::Rejected, so it is isVisible() above that shows the dialog
    // is still open.
    QCOMPARE(dialog.result(), 0);
    QVERIFY(child<QPushButton>(&dialog, "pushButton")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dialog, "channel_name")->text(), QStringLiteral("App Store"));
}

void tst_ios_upload_dialogs::addChannelForm()
{
    add_channel dialog(kIosChid);
    QCOMPARE(dialog.size(), QSize(815, 550));
    auto* table = child<QTableWidget>(&dialog, "tableWidget");
    QVERIFY(table->isRowHidden(3));
    QVERIFY(table->isRowHidden(5));
    QCOMPARE(child<QLineEdit>(&dialog, "up_content")->text(), QStringLiteral("Data/"));
    // The path cannot be typed by hand; it is filled in by choosing a file.
    QVERIFY(!child<QLineEdit>(&dialog, "IPA")->isEnabled());
    const QMap<QString, QString> request = dialog.saveRequest();
    QCOMPARE(request.value("network"), QStringLiteral("0"));
    // value() gives an empty string for a missing key too, so contains() is needed to show that
    // the key is really sent.
    QVERIFY(request.contains("specialdir"));
    QVERIFY(request.value("specialdir").isEmpty());
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_add_channel")).isEmpty());
}

// Both dialogs show the piece percentage on their bar; they do not look at the row index.
void tst_ios_upload_dialogs::progressBarsShowThePiecePercent()
{
    iosupdate update(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    add_channel add(kIosChid);
    // Piece 1 of 3 gives 1 / 3 = 33.33%, and the bar's whole-number value is 33. The 7 in the
    // middle is the row index, which would change the result if it were used.
    update.uploadProgressBarSlot(1, 7, 3);
    add.uploadProgressBarSlot(1, 7, 3);
    // The list type is written out because the two pointers differ in type and a plain braced list
    // could not be deduced.
    for (QDialog* dialog : std::initializer_list<QDialog*> {&update, &add}) {
        auto* bar = child<QProgressBar>(dialog, "progressBar");
        QCOMPARE(bar->format(), QStringLiteral("33.33%"));
        QCOMPARE(bar->value(), 33);
    }
}

void tst_ios_upload_dialogs::demoScriptIpaIsReleased()
{
    // The IPA that scripts/make-ios-ipa makes for a person trying the console:
    // checked, uploaded and released as the App Store channel's next version.
    const QString path = m_work->filePath("demo.ipa");
    QProcess script;
    // Passes the service's state path to the script; the secid check below shows that the IPA was
    // made for this same service.
    script.start(testpaths::sourceDir() + "/scripts/make-ios-ipa", {"--state", m_service->statePath(), path});
    // Waits up to 30 seconds; it also returns false if the script could not be started.
    QVERIFY(script.waitForFinished(30000));
    QCOMPARE(script.exitCode(), 0);
    // The script prints a JSON object on standard output, and the test takes the secid and the
    // version code from it.
    const QJsonObject made = QJsonDocument::fromJson(script.readAllStandardOutput()).object();
    QCOMPARE(made.value("secid").toString(), m_secid);

    // Opened on the demo account's App Store channel rather than kChannel, with a map that offers
    // "全部" as the sole minimum version.
    iosupdate dialog({{"dir", "Data/"}, {"up_ver", "全部"}}, QStringLiteral("App Store"), kIosChid, "80002001");
    dialog.show();
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton"), path).ok);
    QVERIFY(!dialog.fileId().isEmpty());
    ModalAnswerer answer(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton_2")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("更新版本成功"));
    const QJsonArray newest = m_service->sql(
        "SELECT vercode FROM ios_versions WHERE subchid = '80002001' ORDER BY gamever DESC LIMIT 1");
    // The script reports the version code as a number and the database query gives text, so the
    // number is turned into a string before comparing.
    QCOMPARE(newest.first().toObject().value("vercode").toString(), QString::number(made.value("vercode").toInt()));
}

QTEST_MAIN(tst_ios_upload_dialogs)
#include "tst_ios_upload_dialogs.moc"
