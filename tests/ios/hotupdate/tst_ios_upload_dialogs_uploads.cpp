// The iOS dialogs' IPA on the way up when it does not simply go: the version
// update dialog and the add-channel dialog, against the stand-in with the
// helper-tool stand-ins. A refused or failed upload leaves no file id to save
// with; an IPA that waits for another page's upload goes up by itself once
// that one has ended, unless it changed meanwhile.

#include "IosUploadDialogFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/transfer/UploadState.h"
#include "support/HeldRequest.h"
#include "support/HelperToolRuns.h"
#include "support/Patience.h"
#include "support/ProbeAnswers.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QLabel>
#include <QLineEdit>

using namespace iosupload;

class tst_ios_upload_dialogs_uploads : public QObject, protected IosUploadDialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanupTestCase() { tearDownService(); }

    void updateRefusedIpa_data();
    void updateRefusedIpa();
    void failedUploadLeavesNoFileId_data();
    void failedUploadLeavesNoFileId();
    void ipaWaitsForOtherPagesUpload_data();
    void ipaWaitsForOtherPagesUpload();
};

void tst_ios_upload_dialogs_uploads::updateRefusedIpa_data()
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

void tst_ios_upload_dialogs_uploads::updateRefusedIpa()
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

void tst_ios_upload_dialogs_uploads::failedUploadLeavesNoFileId_data()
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

void tst_ios_upload_dialogs_uploads::failedUploadLeavesNoFileId()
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

void tst_ios_upload_dialogs_uploads::ipaWaitsForOtherPagesUpload_data()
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
void tst_ios_upload_dialogs_uploads::ipaWaitsForOtherPagesUpload()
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

QTEST_MAIN(tst_ios_upload_dialogs_uploads)
#include "tst_ios_upload_dialogs_uploads.moc"
