// The iOS dialogs that upload an IPA: the version update dialog and the
// add-channel dialog, against the stand-in with the helper-tool stand-ins.
// A checked IPA is uploaded in pieces and its file id goes with the save;
// a refused or failed upload leaves no file id to save with.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/transfer/UploadState.h"
#include "ios/IosTestSupport.h"
#include "ios/hotupdate/IosIpaUpload.h"
#include "ios/hotupdate/add_channel.h"
#include "ios/hotupdate/iosupdate.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/HelperToolFixture.h"
#include "support/HelperToolRuns.h"
#include "support/IpaFixtureBuilder.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/ProbeAnswers.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kIosChid = QStringLiteral("80002");
// "爱思助手": three versions (codes 100 to 102), bundle com.movane.demo.ch4.
const QString kChannel = QStringLiteral("80002004");
const QString kBundle = QStringLiteral("com.movane.demo.ch4");

template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

QMap<QString, QString> versionMap()
{
    return {
        {"dir", "Data/"},
        {"up_ver", "全部+1.0.2(102)+1.0.1(101)+1.0.0(100)+9.9(999)"},
        {"1.0.2(102)", "102"},
        {"1.0.1(101)", "101"},
        {"1.0.0(100)", "100"},
    };
}

} // namespace

class tst_ios_upload_dialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void updateUploadsAndReleases_data();
    void updateUploadsAndReleases();
    void updateRefusedIpa_data();
    void updateRefusedIpa();
    void failedUploadLeavesNoFileId_data();
    void failedUploadLeavesNoFileId();
    void ipaWaitsForOtherPagesUpload_data();
    void ipaWaitsForOtherPagesUpload();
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

private:
    QString ipa(const QString& name, int vercode, const QString& bundle = kBundle,
                const QString& secid = QString());
    struct Chosen {
        bool ok = false;
        QString error;
        QString title;    // of the box that followed, when one was expected
        QString text;
    };
    // Chooses `path` in the dialog's file dialog and waits until the upload
    // has ended (or the check refused it); `expectBox`: a box follows.
    Chosen choose(QDialog* dialog, QPushButton* fileButton, const QString& path, bool expectBox = false);
    QJsonObject lastMap(const QString& action) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_secid;
    int m_nextVercode = 300;
};

void tst_ios_upload_dialogs::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"main_chid", kIosChid}}));
    m_secid = iostest::accountSecid(kIosChid);
    QVERIFY(!m_secid.isEmpty());
    setLoginValue(QStringLiteral("secid"), m_secid);
}

void tst_ios_upload_dialogs::init()
{
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

void tst_ios_upload_dialogs::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

QString tst_ios_upload_dialogs::ipa(const QString& name, int vercode, const QString& bundle, const QString& secid)
{
    const QString path = m_work->filePath(name);
    IpaFixtureBuilder::movaneIpa(kIosChid.toLongLong(), secid.isEmpty() ? m_secid : secid)
        .setValue("MOVANE_VERCODE", vercode)
        .setValue("CFBundleShortVersionString", QStringLiteral("3.0.%1").arg(vercode))
        .setValue("CFBundleIdentifier", bundle)
        .build(path);
    return path;
}

tst_ios_upload_dialogs::Chosen tst_ios_upload_dialogs::choose(QDialog* dialog, QPushButton* fileButton,
                                                               const QString& path, bool expectBox)
{
    // One answerer for the file dialog and the box that may follow it.
    ModalAnswerer answers;
    answers.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"*.ipa"}));
    if (expectBox)
        answers.press(QMessageBox::Ok);
    fileButton->click();
    // The check and the upload run on their own threads; the file button
    // comes back when they are over.
    Chosen chosen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!answers.error().isEmpty())
            break;
        const bool busy = qobject_cast<iosupdate*>(dialog) ? qobject_cast<iosupdate*>(dialog)->isBusy()
                                                          : qobject_cast<add_channel*>(dialog)->isBusy();
        if (answers.done() && fileButton->isEnabled() && !busy) {
            chosen.ok = true;
            break;
        }
    }
    chosen.error = answers.error();
    chosen.title = answers.title();
    chosen.text = answers.text();
    return chosen;
}

QJsonObject tst_ios_upload_dialogs::lastMap(const QString& action) const
{
    QJsonObject found;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("ioschannel.php"))) {
        if (line.value("action").toString() == action)
            found = line.value("map").toObject();
    }
    return found;
}

void tst_ios_upload_dialogs::updateUploadsAndReleases_data()
{
    QTest::addColumn<int>("minimum");      // index in the minimum-version combo
    QTest::addColumn<QString>("minver");
    QTest::addColumn<bool>("released");

    QTest::newRow("全部") << 0 << "0" << true;
    QTest::newRow("known label") << 1 << "102" << true;
    QTest::newRow("label without a code") << 4 << "" << false;
}

void tst_ios_upload_dialogs::updateUploadsAndReleases()
{
    QFETCH(int, minimum);
    QFETCH(QString, minver);
    QFETCH(bool, released);

    const int vercode = ++m_nextVercode;
    const QString path = ipa(QStringLiteral("update%1.ipa").arg(vercode), vercode);
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    auto* save = child<QPushButton>(&dialog, "pushButton_2");
    QVERIFY(!save->isEnabled());
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton"), path).ok);
    QVERIFY(!dialog.fileId().isEmpty());
    QVERIFY(save->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, "label_show_state")->text(), QStringLiteral("IPA包上传完成，请点击确定进行保存"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_IPA")->text(), path);
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog.fileId()), uploadedfiles::md5Of(path));
    QCOMPARE(uploadedfiles::record(*m_service, dialog.fileId()).value("part").toString(), QStringLiteral("13"));

    child<QComboBox>(&dialog, "comboBox_update_ver")->setCurrentIndex(minimum);
    child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(1);
    child<QLineEdit>(&dialog, "lineEdit_remark")->setText(QStringLiteral("新版本"));
    ModalAnswerer answer(QMessageBox::Ok);
    save->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    const QJsonObject expected {{"action", "updateChannel"}, {"chid", kIosChid},  {"subchid", kChannel},
                                {"fid", dialog.fileId()},    {"patchdir", "Data/"}, {"minver", minver},
                                {"appflag", "0"},            {"fuflag", "1"},       {"rtime", ""},
                                {"verdesc", "新版本"}};
    QCOMPARE(lastMap("updateChannel"), expected);
    if (released) {
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QCOMPARE(answer.text(), QStringLiteral("更新版本成功"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QJsonArray newest = m_service->sql(
            "SELECT vercode, forceflag, verdesc FROM ios_versions WHERE subchid = ? ORDER BY gamever DESC LIMIT 1",
            {kChannel});
        QCOMPARE(newest.first().toObject().value("vercode").toString(), QString::number(vercode));
        QCOMPARE(newest.first().toObject().value("verdesc").toString(), QStringLiteral("新版本"));
    } else {
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        QVERIFY(dialog.isVisible());
        QVERIFY(save->isEnabled());
    }
}

void tst_ios_upload_dialogs::updateRefusedIpa_data()
{
    QTest::addColumn<QString>("chosen");   // "other secid", "damaged", "without the SDK"
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("text");
    QTest::newRow("other secid") << "other secid" << QByteArray() << "文件 %1movane_secid不匹配,请确认后上传";
    QTest::newRow("damaged") << "damaged" << QByteArray() << "文件 %1 损坏，请检查文件后再上传";
    // An answer without the SDK's facts is an IPA the check cannot take.
    QTest::newRow("without the SDK, its facts left out")
        << "without the SDK" << probeanswers::leavingOutWhatThePackageLacks() << "文件 %1 IPA解析失败";
    // A probe that did not read the IPA says nothing of it.
    QTest::newRow("probe cannot read it")
        << "without the SDK" << QByteArray("echo '{\"error\":\"no Info.plist\"}'\nexit 1\n")
        << "文件 %1 检测失败：no Info.plist";
    QTest::newRow("probe prints two objects") << "without the SDK" << QByteArray("echo '{}'\necho '{}'\n")
                                              << "文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
}

void tst_ios_upload_dialogs::updateRefusedIpa()
{
    QFETCH(QString, chosen);
    QFETCH(QByteArray, probe);
    QFETCH(QString, text);
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    // A good upload first: a refused file afterwards must not leave its id to save with.
    const int vercode = ++m_nextVercode;
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton"), ipa("good.ipa", vercode)).ok);
    QVERIFY(!dialog.fileId().isEmpty());

    QString path;
    if (chosen == QLatin1String("damaged")) {
        path = m_work->filePath("damaged.ipa");
        QVERIFY(m_work->writeFile("damaged.ipa", "PK\x03\x04 not really a zip"));
    } else if (chosen == QLatin1String("without the SDK")) {
        path = m_work->filePath("nosdk.ipa");
        QVERIFY(IpaFixtureBuilder()
                    .setValue("CFBundleShortVersionString", QStringLiteral("3.0.%1").arg(vercode + 1))
                    .setValue("CFBundleIdentifier", kBundle)
                    .build(path));
    } else {
        path = ipa("refused.ipa", vercode + 1, kBundle, QStringLiteral("sec-other"));
    }
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, probe));
    m_service->clearJournal();
    const Chosen box = choose(&dialog, child<QPushButton>(&dialog, "pushButton"), path, true);
    QVERIFY2(box.ok, qPrintable(box.error));
    QCOMPARE(box.text, text.arg(path));
    QVERIFY(dialog.fileId().isEmpty());
    QVERIFY(!child<QPushButton>(&dialog, "pushButton_2")->isEnabled());
    QVERIFY(child<QLineEdit>(&dialog, "lineEdit_IPA")->text().isEmpty());
    QVERIFY(child<QLabel>(&dialog, "label_show_state")->text().isEmpty());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());
}

void tst_ios_upload_dialogs::failedUploadLeavesNoFileId_data()
{
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    const QJsonObject refused {{"reply", QJsonObject {{"code", 5}, {"msg", "文件校验失败"}, {"data", ""}}}};
    const QJsonObject noFileId {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject()}}}};
    const QJsonObject noCode {{"reply", QJsonObject {{"msg", "ok"}, {"data", QJsonObject {{"fileid", "77"}}}}}};
    QTest::newRow("update: merge refused") << "update" << refused << "文件校验失败";
    QTest::newRow("update: merge without file id") << "update" << noFileId << "";
    QTest::newRow("update: merge without code") << "update" << noCode << "";
    // The add-channel dialog reads the upload's end the same way.
    QTest::newRow("add: merge without file id") << "add" << noFileId << "";
}

void tst_ios_upload_dialogs::failedUploadLeavesNoFileId()
{
    QFETCH(QString, dialogKind);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    std::unique_ptr<QDialog> dialog;
    QPushButton* fileButton = nullptr;
    QPushButton* save = nullptr;
    if (dialogKind == QLatin1String("update")) {
        dialog = std::make_unique<iosupdate>(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
        fileButton = child<QPushButton>(dialog.get(), "pushButton");
        save = child<QPushButton>(dialog.get(), "pushButton_2");
    } else {
        dialog = std::make_unique<add_channel>(kIosChid);
        fileButton = child<QPushButton>(dialog.get(), "pushButton_2");
        save = child<QPushButton>(dialog.get(), "pushButton");
    }
    dialog->show();
    const int vercode = ++m_nextVercode;
    QVERIFY(choose(dialog.get(), fileButton, ipa("first.ipa", vercode)).ok);
    QVERIFY(save->isEnabled());

    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:chunksMerge"), fault));
    const Chosen box = choose(dialog.get(), fileButton, ipa("second.ipa", vercode + 1), true);
    QVERIFY2(box.ok, qPrintable(box.error));
    QCOMPARE(box.title, QStringLiteral("提示"));
    if (!text.isEmpty())
        QCOMPARE(box.text, text);
    QVERIFY(!box.text.isEmpty());
    const QString fileId = dialogKind == QLatin1String("update") ? static_cast<iosupdate*>(dialog.get())->fileId()
                                                                 : static_cast<add_channel*>(dialog.get())->fileId();
    QVERIFY(fileId.isEmpty());
    QVERIFY(!save->isEnabled());
    QVERIFY(fileButton->isEnabled());
}

void tst_ios_upload_dialogs::ipaWaitsForOtherPagesUpload_data()
{
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<bool>("running");   // the other upload runs (its piece checks held); else its start waits in its runner
    // What becomes of the checked IPA while it waits: "" nothing, "other
    // channel" another channel's IPA (which the check refuses) takes its
    // place, "rewritten" other bytes of the same size.
    QTest::addColumn<QString>("replaced");
    // Both dialogs share the IPA row; each meets one of the two ways the
    // pipeline can be held.
    QTest::newRow("update, another page's start") << "update" << false << "";
    QTest::newRow("add channel, another page's upload running") << "add" << true << "";
    QTest::newRow("update, replaced by another channel's IPA") << "update" << false << "other channel";
    QTest::newRow("add channel, rewritten while another page's upload runs") << "add" << true << "rewritten";
}

// Another page's upload is no fault of the IPA: the dialog keeps the checked
// IPA, says that it waits, opens no box, and uploads it once the other upload
// has ended, without checking it again. An IPA that changed while it waited
// is not the one the check passed: nothing of it goes up, the dialog says
// that the file changed, and "确定" stays closed.
void tst_ios_upload_dialogs::ipaWaitsForOtherPagesUpload()
{
    QFETCH(QString, dialogKind);
    QFETCH(bool, running);
    QFETCH(QString, replaced);
    std::unique_ptr<QDialog> dialog;
    QPushButton* fileButton = nullptr;
    QPushButton* save = nullptr;
    QLabel* state = nullptr;
    QLineEdit* fileName = nullptr;
    if (dialogKind == QLatin1String("update")) {
        dialog = std::make_unique<iosupdate>(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
        fileButton = child<QPushButton>(dialog.get(), "pushButton");
        save = child<QPushButton>(dialog.get(), "pushButton_2");
        state = child<QLabel>(dialog.get(), "label_show_state");
        fileName = child<QLineEdit>(dialog.get(), "lineEdit_IPA");
    } else {
        dialog = std::make_unique<add_channel>(kIosChid);
        fileButton = child<QPushButton>(dialog.get(), "pushButton_2");
        save = child<QPushButton>(dialog.get(), "pushButton");
        state = child<QLabel>(dialog.get(), "hintLabel");
        fileName = child<QLineEdit>(dialog.get(), "IPA");
    }
    QVERIFY(fileName);
    dialog->show();
    const auto fileId = [&] {
        return dialogKind == QLatin1String("update") ? static_cast<iosupdate*>(dialog.get())->fileId()
                                                     : static_cast<add_channel*>(dialog.get())->fileId();
    };
    const auto busy = [&] {
        return dialogKind == QLatin1String("update") ? static_cast<iosupdate*>(dialog.get())->isBusy()
                                                     : static_cast<add_channel*>(dialog.get())->isBusy();
    };
    const QString name = dialogKind + QStringLiteral("-waits%1%2.ipa").arg(running).arg(replaced.isEmpty() ? 0 : 1);
    const QString path = ipa(name, ++m_nextVercode);
    HelperToolRuns tools;

    UploadPageStub elsewhere(kIosChid);
    std::unique_ptr<HeldRequest> pieceChecks;
    const QString other = m_work->filePath(dialogKind + (running ? "-other-running" : "-other") + replaced + ".bin");
    if (running) {
        QVERIFY(uploadedfiles::writePatternFile(other, 300000));
        pieceChecks = std::make_unique<HeldRequest>(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunkCheck"));
        QVERIFY(pieceChecks->isSet());
        QVERIFY(elsewhere.start(other, "3", 0, g_urlUploadFile, kIosChid) > 0);
        QVERIFY(pieceChecks->waitForArrival());
        QVERIFY(upload::isRunning());
    } else {
        QVERIFY(elsewhere.startHeld(other, g_urlUploadFile, kIosChid));
    }

    // The file dialog, then nothing: a box would take the second answer. A
    // changed IPA is told in a box.
    ModalAnswerer answers;
    answers.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"*.ipa"}));
    if (replaced.isEmpty())
        answers.close();
    else
        answers.press(QMessageBox::Ok);
    fileButton->click();
    QTRY_COMPARE(state->text(), QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传..."));
    grabs::grabToPng(dialog.get(), "ios_" + dialogKind + "_waits");
    QCOMPARE(fileName->text(), path);
    QVERIFY(busy());
    QVERIFY(!save->isEnabled());
    QVERIFY(!fileButton->isEnabled());

    const QString checkedMd5 = uploadedfiles::md5Of(path);
    if (replaced == QLatin1String("other channel")) {
        const QString another = m_work->filePath(dialogKind + "-otherchannel.ipa");
        QString error;
        QVERIFY2(IpaFixtureBuilder::movaneIpa(80003, m_secid)
                     .setValue("MOVANE_VERCODE", ++m_nextVercode)
                     .setValue("CFBundleShortVersionString", QStringLiteral("3.1.0"))
                     .setValue("CFBundleIdentifier", kBundle)
                     .build(another, &error),
                 qPrintable(error));
        QVERIFY(uploadedfiles::replaceWith(path, another));
    } else if (replaced == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(path));
    }

    // Once the other page's file is up, the IPA goes up by itself.
    if (running) {
        pieceChecks->release();
        QVERIFY(elsewhere.waitForFinish());
        QCOMPARE(elsewhere.finishes.first().code, QStringLiteral("0"));
    } else {
        QVERIFY(elsewhere.finishHeld(*m_service));
    }
    QTRY_VERIFY(!busy());
    if (!replaced.isEmpty()) {
        QVERIFY2(answers.waitDone(kPatienceMs), qPrintable(answers.error()));
        QCOMPARE(answers.title(), QStringLiteral("提示"));
        QCOMPARE(answers.text(), uploadedfiles::changedSinceCheckText(path));
        QVERIFY(fileId().isEmpty());
        QVERIFY(fileName->text().isEmpty());
        QVERIFY(!save->isEnabled());
        QVERIFY(fileButton->isEnabled());
        // Only the other page's file reached the service.
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(digests.contains(uploadedfiles::md5Of(other)));
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(path)));
        QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
        return;
    }
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileId()), uploadedfiles::md5Of(path));
    QCOMPARE(uploadedfiles::record(*m_service, fileId()).value("part").toString(), QStringLiteral("13"));
    QCOMPARE(state->text(), QStringLiteral("IPA包上传完成，请点击确定进行保存"));
    QCOMPARE(fileName->text(), path);
    QVERIFY(save->isEnabled());
    QVERIFY(fileButton->isEnabled());
    QVERIFY2(answers.answeredCount() == 1, qPrintable(answers.title() + QLatin1Char('|') + answers.text()));
    QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
}

void tst_ios_upload_dialogs::updateSaveOutcomes_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    QTest::newRow("fields missing") << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}}
                                    << "返回参数缺失";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html/>"}} << "返回参数缺失";
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", 6}, {"msg", "版本号太小"}, {"data", ""}}}}
                             << "版本号太小";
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
    QVERIFY(!dialog.fileId().isEmpty());
}

void tst_ios_upload_dialogs::updateScheduledTime()
{
    iosupdate dialog(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    dialog.show();
    auto* table = child<QTableWidget>(&dialog, "tableWidget");
    {
        ModalAnswerer none;
        none.close();
        dialog.slot_tablewidget(table->model()->index(8, 1));
        dialog.slot_tablewidget(table->model()->index(7, 2));
        QCOMPARE(none.answeredCount(), 0);
    }
    ModalAnswerer ok;
    ok.pressText(QStringLiteral("确定"));
    dialog.slot_tablewidget(table->model()->index(8, 2));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_set_datetime")->text(), QStringLiteral("2000-01-01 00:00:00"));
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
    const QMap<QString, QString> untouched = dialog.saveRequest();
    QCOMPARE(untouched.value("minver"), QStringLiteral("0"));
    QCOMPARE(untouched.value("appflag"), QStringLiteral("0"));
    QCOMPARE(untouched.value("fuflag"), QStringLiteral("0"));

    iosupdate empty({{"dir", "Data/"}, {"up_ver", "全部"}}, QStringLiteral("x"), kIosChid, kChannel);
    QCOMPARE(child<QComboBox>(&empty, "comboBox_update_ver")->count(), 1);
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_update")).isEmpty());
}

void tst_ios_upload_dialogs::addChannelCreatesTheChannel()
{
    add_channel dialog(kIosChid);
    dialog.show();
    auto* save = child<QPushButton>(&dialog, "pushButton");
    QVERIFY(!save->isEnabled());
    const QString path = ipa("newchannel.ipa", 500, QStringLiteral("com.movane.newchannel"));
    QVERIFY(choose(&dialog, child<QPushButton>(&dialog, "pushButton_2"), path).ok);
    QVERIFY(save->isEnabled());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog.fileId()), uploadedfiles::md5Of(path));
    child<QLineEdit>(&dialog, "channel_name")->setText(QStringLiteral("测试新渠道"));
    child<QLineEdit>(&dialog, "up_content")->setText(QStringLiteral("Data/;res/"));
    child<QLineEdit>(&dialog, "remark")->setText(QStringLiteral("首发"));
    child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(1);
    ModalAnswerer box(QMessageBox::Ok);
    save->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.text(), QStringLiteral("渠道信息创建成功"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QJsonObject expected {{"action", "addChannel"}, {"chid", kIosChid},      {"chname", "测试新渠道"},
                                {"fid", dialog.fileId()},  {"network", "1"},        {"patchdir", "Data/;res/"},
                                {"verdesc", "首发"},       {"specialdir", ""}};
    QCOMPARE(lastMap("addChannel"), expected);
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

    QTest::newRow("no name, Chinese dir") << "" << "数据/" << "渠道名称不能为空!";
    QTest::newRow("Chinese dir") << "渠道甲" << "Data/数据" << "更新目录不支持中文路径";
    QTest::newRow("empty dir") << "渠道乙" << "" << "差分目录不能为空";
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
    m_service->clearJournal();
    ModalAnswerer box(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton")->click();
    QVERIFY2(box.done(), qPrintable(box.error()));
    if (notice.isEmpty()) {
        QCOMPARE(box.text(), QStringLiteral("渠道信息创建成功"));
        QCOMPARE(lastMap("addChannel").value("patchdir").toString(), dir);
        return;
    }
    QCOMPARE(box.title(), QStringLiteral("提示"));
    QCOMPARE(box.text(), notice);
    QVERIFY(m_service->journal(QStringLiteral("ioschannel.php")).isEmpty());
    QVERIFY(child<QPushButton>(&dialog, "pushButton")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dialog, "up_content")->text(), dir);
}

void tst_ios_upload_dialogs::addChannelOutcomes_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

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
    QVERIFY(!box.text().contains(QStringLiteral("成功")));
    QVERIFY(dialog.isVisible());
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
    QVERIFY(!child<QLineEdit>(&dialog, "IPA")->isEnabled());
    const QMap<QString, QString> request = dialog.saveRequest();
    QCOMPARE(request.value("network"), QStringLiteral("0"));
    QVERIFY(request.contains("specialdir"));
    QVERIFY(request.value("specialdir").isEmpty());
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_add_channel")).isEmpty());
}

// Both dialogs show the piece percentage on their bar; they do not look at the row index.
void tst_ios_upload_dialogs::progressBarsShowThePiecePercent()
{
    iosupdate update(versionMap(), QStringLiteral("爱思助手"), kIosChid, kChannel);
    add_channel add(kIosChid);
    update.uploadProgressBarSlot(1, 7, 3);
    add.uploadProgressBarSlot(1, 7, 3);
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
    script.start(testpaths::sourceDir() + "/scripts/make-ios-ipa", {"--state", m_service->statePath(), path});
    QVERIFY(script.waitForFinished(30000));
    QCOMPARE(script.exitCode(), 0);
    const QJsonObject made = QJsonDocument::fromJson(script.readAllStandardOutput()).object();
    QCOMPARE(made.value("secid").toString(), m_secid);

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
    QCOMPARE(newest.first().toObject().value("vercode").toString(), QString::number(made.value("vercode").toInt()));
}

QTEST_MAIN(tst_ios_upload_dialogs)
#include "tst_ios_upload_dialogs.moc"
