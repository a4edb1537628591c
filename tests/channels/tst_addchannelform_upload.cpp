// The add-channel dialog's uploads and its save against the stand-in with the
// helper-tool stand-ins: every end of an upload that gives the form back, one
// file checked or uploaded at a time, a file that waits for another page's
// upload, the progress bar, and 确定 refused before or by the service.

#include "AddChannelFormFixture.h"

#include "foundation/ServerUrls.h"
#include "support/HelperToolRuns.h"
#include "support/UploadPageStub.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

using namespace addchannelform;

class tst_addchannelform_upload : public QObject, protected AddChannelFormFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanupTestCase() { tearDownService(); }

    void uploadEnds_data();
    void uploadEnds();
    void oneFileAtATime();
    void fileWaitsForOtherPagesUpload_data();
    void fileWaitsForOtherPagesUpload();
    void progressBarShowsThePiecePercent();
    void saveRefusals_data();
    void saveRefusals();

private:
    QString m_refusedApk;
};

void tst_addchannelform_upload::uploadEnds_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("merge refused") << "uploadfile.php:chunksMerge"
                                   << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "文件校验失败"}}}}
                                   << "文件校验失败";
    QTest::newRow("merge dropped") << "uploadfile.php:chunksMerge" << QJsonObject {{"drop", true}} << "请检查网络是否断开";
    QTest::newRow("every piece dropped") << "uploadfile.php:*" << QJsonObject {{"drop", true}} << "请检查网络是否断开";
    // The server answered every piece: its HTTP status is named, not the network.
    QTest::newRow("every piece answered with HTTP 503")
        << "uploadfile.php:*" << QJsonObject {{"status", 503}}
        << "分片上传失败。服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）：injected HTTP error";
    QTest::newRow("merge without file id") << "uploadfile.php:chunksMerge"
                                           << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}}
                                           << "上传完成，但服务器没有返回文件编号，请重新上传";
}

void tst_addchannelform_upload::uploadEnds()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);

    const QString obb = m_work->filePath(QStringLiteral("fails%1.obb").arg(++m_next));
    QVERIFY(uploadedfiles::writePatternFile(obb, 300000, m_next));
    QVERIFY(m_service->setFault(faultKey, fault));
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    ModalAnswerer answers;
    answers.leave(chooseFiles({obb})).press(QMessageBox::Ok);
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb, &answers));
    QCOMPARE(answers.text(), message);
    // The form is usable again and shows no file that did not arrive.
    QVERIFY(form.isIdle());
    QVERIFY(form.obbFileId().isEmpty());
    QVERIFY(child<QLineEdit>(&form, "lineEdit_obbName")->text().isEmpty());
    QVERIFY(child<QTableWidget>(&form, "tableWidget")->isRowHidden(2));
    QCOMPARE(child<QLabel>(&form, "label_state")->text(), QStringLiteral("OBB上传失败，请重新选择文件"));

    // The next file goes up.
    QVERIFY(m_service->clearFaults());
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb));
    QVERIFY(!form.obbFileId().isEmpty());
}

void tst_addchannelform_upload::oneFileAtATime()
{
    const QString path = apk("checking.apk", "x_checking", "com.movane.checking");
    QVERIFY(m_service->setFault("uploadfile.php:chunksMerge", QJsonObject {{"wait_for", "apk-merge"}, {"times", 1}}));
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    {
        ModalAnswerer file;
        file.leave(chooseFiles({path}));
        child<QPushButton>(&form, "pushButton")->click();
        QVERIFY2(file.done(), qPrintable(file.error()));
    }
    // The APK is under check: the OBB button opens no file dialog.
    QVERIFY(!form.isIdle());
    QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("文件解析中"));
    {
        ModalAnswerer box(QMessageBox::Ok);
        child<QPushButton>(&form, "pushButton_obb")->click();
        QVERIFY2(box.done(), qPrintable(box.error()));
        QCOMPARE(box.text(), QStringLiteral("文件正在检查中请稍等..."));
    }
    // Then the APK's upload, held at its merge until the buttons are tried:
    // neither starts anything meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QTableWidget>(&form, "tableWidget")->isRowHidden(2), 30000);
    QVERIFY(!form.isIdle());
    {
        grabs::grabToPng(&form, "addchannelform_uploading");
        ModalAnswerer box(QMessageBox::Ok);
        child<QPushButton>(&form, "pushButton")->click();
        QVERIFY2(box.done(), qPrintable(box.error()));
        QCOMPARE(box.text(), QStringLiteral("文件正在上传中请稍等..."));
        QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("选择文件"));
    }
    QVERIFY(m_service->openGate("apk-merge"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isIdle(), 30000);
    QVERIFY(!form.apkFileId().isEmpty());
    int pieceUploads = 0;
    for (const QJsonObject& line : m_service->journal("uploadfile.php"))
        pieceUploads += line.value("action").toString() == QLatin1String("chunksMerge") ? 1 : 0;
    QCOMPARE(pieceUploads, 1);
}

void tst_addchannelform_upload::fileWaitsForOtherPagesUpload_data()
{
    QTest::addColumn<bool>("apkRow");   // the APK, checked first; else the OBB
    // What becomes of the checked APK while it waits: "" nothing, "other
    // channel" another channel's package (which the check refuses) takes its
    // place, "rewritten" other bytes of the same size.
    QTest::addColumn<QString>("replaced");
    QTest::newRow("APK") << true << "";
    QTest::newRow("OBB") << false << "";
    QTest::newRow("APK replaced by another channel's package") << true << "other channel";
    QTest::newRow("APK rewritten, same size") << true << "rewritten";
}

// Another page's upload holds the pipeline: the form keeps the chosen file and
// what was entered, says that the file waits, opens no box, and the file goes
// up by itself once the other upload has ended, checked only once. An APK
// that changed while it waited is not the one the check passed: nothing of it
// goes up, the form says that the file changed, and 确定 adds no channel.
void tst_addchannelform_upload::fileWaitsForOtherPagesUpload()
{
    QFETCH(bool, apkRow);
    QFETCH(QString, replaced);
    const int n = ++m_next;
    QString path;
    if (apkRow) {
        path = apk(QStringLiteral("waits%1.apk").arg(n), QStringLiteral("x_waits%1").arg(n),
                   QStringLiteral("com.movane.waits%1").arg(n));
        QVERIFY(!path.isEmpty());
    } else {
        path = m_work->filePath(QStringLiteral("waits%1.obb").arg(n));
        QVERIFY(uploadedfiles::writePatternFile(path, 300000, n));
    }
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    child<QLineEdit>(&form, "line_channelName")->setText(QStringLiteral("新渠道"));
    auto* state = child<QLabel>(&form, "label_state");
    auto* fileName = child<QLineEdit>(&form, apkRow ? "lineEdit_apkname" : "lineEdit_obbName");
    HelperToolRuns tools;

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub elsewhere(kChid);
    QVERIFY(elsewhere.startHeld(m_work->filePath(QStringLiteral("other%1.bin").arg(n)), g_urlUploadFile, kChid));

    // The file dialog, then nothing: a box would take the second answer. A
    // changed APK is told in a box.
    ModalAnswerer answers;
    answers.leave(chooseFiles({path}));
    if (replaced.isEmpty())
        answers.close();
    else
        answers.press(QMessageBox::Ok);
    child<QPushButton>(&form, apkRow ? "pushButton" : "pushButton_obb")->click();
    QTRY_COMPARE(state->text(), QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传..."));
    grabs::grabToPng(&form, apkRow ? QStringLiteral("addchannelform_waits_apk") : QStringLiteral("addchannelform_waits_obb"));
    QCOMPARE(fileName->text(), QDir::toNativeSeparators(path));
    QVERIFY(!form.isIdle());
    QVERIFY(!child<QPushButton>(&form, "pushButton_upload")->isEnabled());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());

    const QString checkedMd5 = uploadedfiles::md5Of(path);
    if (replaced == QLatin1String("other channel")) {
        const QString other = apk(QStringLiteral("otherchannel%1.apk").arg(n), QStringLiteral("x_other%1").arg(n),
                                  QStringLiteral("com.movane.other%1").arg(n), QStringLiteral("80002"));
        QVERIFY(!other.isEmpty());
        QVERIFY(uploadedfiles::replaceWith(path, other));
    } else if (replaced == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(path));
    }

    // Once the other page's file is up, the form's goes up by itself.
    const QString otherFile = m_work->filePath(QStringLiteral("other%1.bin").arg(n));
    QVERIFY(elsewhere.finishHeld(*m_service));
    QTRY_VERIFY(form.isIdle());
    if (!replaced.isEmpty()) {
        QVERIFY2(answers.waitDone(kPatienceMs), qPrintable(answers.error()));
        QCOMPARE(answers.title(), QStringLiteral("提示"));
        QCOMPARE(answers.text(), uploadedfiles::changedSinceCheckText(path));
        QCOMPARE(state->text(), QStringLiteral("APK包上传失败，请重新选择文件"));
        QVERIFY(fileName->text().isEmpty());
        QVERIFY(form.apkFileId().isEmpty());
        auto* save = child<QPushButton>(&form, "pushButton_upload");
        QVERIFY(!save->isEnabled());
        save->click();
        QVERIFY(requests(QStringLiteral("addchannel")).isEmpty());
        // Only the other page's file reached the service.
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(digests.contains(uploadedfiles::md5Of(otherFile)));
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(path)));
        QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
        return;
    }
    const QString fileId = apkRow ? form.apkFileId() : form.obbFileId();
    QVERIFY(!fileId.isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileId), uploadedfiles::md5Of(path));
    QCOMPARE(state->text(), apkRow ? QStringLiteral("APK包上传完成，请点击确定进行保存")
                                   : QStringLiteral("OBB上传完成，请点击确定进行保存"));
    QCOMPARE(fileName->text(), QDir::toNativeSeparators(path));
    QVERIFY(child<QPushButton>(&form, "pushButton_upload")->isEnabled());
    QCOMPARE(child<QLineEdit>(&form, "line_channelName")->text(), QStringLiteral("新渠道"));
    QVERIFY2(answers.answeredCount() == 1, qPrintable(answers.title() + QLatin1Char('|') + answers.text()));
    QCOMPARE(tools.count(QStringLiteral("py_script")), apkRow ? 1 : 0);
}

// The bar speaks the shared piece percentage ("100%", not "100.00%", at the
// end); the figures in between are that function's own test. Nothing is held
// here: the stand-in may serve two pieces in one worker, so a held piece can
// stall the other.
void tst_addchannelform_upload::progressBarShowsThePiecePercent()
{
    const QString obb = m_work->filePath(QStringLiteral("progress.obb"));
    QVERIFY(uploadedfiles::writePatternFile(obb, 6 * 1024 * 1024, 47));
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb));
    QTRY_VERIFY_WITH_TIMEOUT(form.isIdle(), 60000);
    QCOMPARE(child<QProgressBar>(&form, "progressBar")->format(), QStringLiteral("100%"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, form.obbFileId()), uploadedfiles::md5Of(obb));
}

void tst_addchannelform_upload::saveRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withApk");
    QTest::addColumn<QJsonObject>("fault");      // of "addchannel"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");        // a part of the box's text
    QTest::addColumn<int>("posts");

    QTest::newRow("empty name") << "" << true << QJsonObject() << "提示" << "渠道名称不能为空" << 0;
    QTest::newRow("blank name") << "   " << true << QJsonObject() << "提示" << "渠道名称不能为空" << 0;
    QTest::newRow("only an OBB") << "只有OBB" << false << QJsonObject() << "警告" << "apk文件Id为空，请重新上传apk文件" << 0;
    QTest::newRow("name taken") << "星穹战记-官方渠道" << true << QJsonObject() << "提示" << "已存在" << 1;
    QTest::newRow("no answer") << "新名字A" << true << QJsonObject {{"status", 502}} << "错误" << "AddChannel" << 1;
    QTest::newRow("not JSON") << "新名字B" << true << QJsonObject {{"malformed", "<html/>"}} << "错误" << "AddChannel" << 1;
    QTest::newRow("no code") << "新名字C" << true << QJsonObject {{"reply", QJsonObject {{"msg", "好"}}}} << "错误"
                             << "AddChannel" << 1;
}

void tst_addchannelform_upload::saveRefusals()
{
    QFETCH(QString, name);
    QFETCH(bool, withApk);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, posts);

    m_service->sql("INSERT OR REPLACE INTO update_dirs (account_id, adir, skipdir) VALUES (80001, 'assets/bin', '')");
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    if (withApk) {
        // Nothing is added in any of these cases: one package serves them all.
        if (m_refusedApk.isEmpty())
            m_refusedApk = apk("refused.apk", "refused_meta", "com.movane.refused");
        QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), m_refusedApk));
    } else {
        const QString obb = m_work->filePath(QStringLiteral("only%1.obb").arg(++m_next));
        QVERIFY(uploadedfiles::writePatternFile(obb, 1000, m_next));
        QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb));
    }
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("mvota.php:addchannel", fault));
    child<QLineEdit>(&form, "line_channelName")->setText(name);
    m_service->clearJournal();

    ModalAnswerer answers(QMessageBox::Ok);
    child<QPushButton>(&form, "pushButton_upload")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), title);
    QVERIFY2(answers.text().contains(message), qPrintable(answers.text()));
    QCOMPARE(requests("addchannel").size(), posts);
    // Nothing was added; the form stays for another try.
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), 0);
    QCOMPARE(child<QPushButton>(&form, "pushButton_upload")->isEnabled(), withApk);
}

QTEST_MAIN(tst_addchannelform_upload)
#include "tst_addchannelform_upload.moc"
