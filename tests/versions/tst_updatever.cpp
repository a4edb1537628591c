// The version upload dialog's piece upload against the stand-in: a real APK
// (built by aapt) checked by the stand-in tools and uploaded in pieces; failed
// uploads, a new file while one goes up, a checked package that waits for
// another page's upload, and the progress bar.

#include "UpdateVerRig.h"

#include "foundation/ServerUrls.h"
#include "support/HeldRequest.h"
#include "support/HelperToolRuns.h"
#include "support/Patience.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

class tst_updatever : public QObject, public UpdateVerRig
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUp()); }
    void init() { QVERIFY(signIn()); }
    void cleanup() { clearFaults(); }
    void cleanupTestCase() { tearDown(); }

    void failedUploadEndsUploading_data();
    void failedUploadEndsUploading();
    void newFileDropsTheOldFileId();
    void checkedApkWaitsForOtherPagesUpload_data();
    void checkedApkWaitsForOtherPagesUpload();
    void progressBarShowsThePiecePercent();
};

void tst_updatever::failedUploadEndsUploading_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("notice");

    QTest::newRow("merge refused") << "uploadfile.php:chunksMerge"
                                   << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "文件校验失败"}}}}
                                   << "文件校验失败";
    QTest::newRow("connection dropped") << "uploadfile.php:*" << QJsonObject {{"drop", true}} << "请检查网络是否断开";
    // The server answered: its HTTP status is named, not the network.
    QTest::newRow("server answers HTTP 502")
        << "uploadfile.php:*" << QJsonObject {{"status", 502}}
        << "分片上传失败。服务器网关出错（HTTP 502 Bad Gateway）：injected HTTP error";
}

void tst_updatever::failedUploadEndsUploading()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, notice);

    auto upload = openDialog();
    setFault(faultKey, fault);
    QString shown;
    QVERIFY(!uploadApk(*upload, m_apk, 1, &shown));
    QCOMPARE(shown, QStringLiteral("提示|") + notice);
    QVERIFY(upload->isIdle());
    QVERIFY(upload->apkFileId().isEmpty());
    QVERIFY(child<QLineEdit>(*upload, "lineEdit_apkname")->text().isEmpty());
    QVERIFY(!child<QPushButton>(*upload, "pushButton_save")->isEnabled());
    QVERIFY(child<QTableWidget>(*upload, "tableWidget")->isRowHidden(5));

    clearFaults();
    QVERIFY(uploadApk(*upload, m_apk));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, upload->apkFileId()), uploadedfiles::md5Of(m_apk));
}

void tst_updatever::newFileDropsTheOldFileId()
{
    auto upload = openDialog();
    QVERIFY(uploadApk(*upload, m_apk));
    const QString first = upload->apkFileId();
    auto* save = child<QPushButton>(*upload, "pushButton_save");
    QVERIFY(save->isEnabled());

    const QString second = buildApk(QStringLiteral("game8.apk"), 8);
    // The merge is held: "确定" must not release the first file meanwhile.
    HeldRequest merge(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge"), 1);
    QVERIFY(merge.isSet());
    ModalAnswerer answer;
    answer.leave(chooseFiles({second}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.apk)")}));
    child<QPushButton>(*upload, "pushButton_file")->click();
    QVERIFY(answer.waitDone(kUploadWaitMs));
    QVERIFY(upload->apkFileId().isEmpty());
    QVERIFY(!save->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*upload, "label_state")->text(), QStringLiteral("APK包正在上传中请稍等..."),
                              kUploadWaitMs);
    QVERIFY(!save->isEnabled());
    {
        ModalAnswerer busy(QMessageBox::Ok);
        child<QPushButton>(*upload, "pushButton_obb")->click();
        QCOMPARE(busy.text(), QStringLiteral("文件正在上传中请稍等..."));
    }
    merge.release();
    QTRY_VERIFY_WITH_TIMEOUT(upload->isIdle(), kUploadWaitMs);
    QVERIFY(!upload->apkFileId().isEmpty());
    QVERIFY(upload->apkFileId() != first);
    QVERIFY(save->isEnabled());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, upload->apkFileId()), uploadedfiles::md5Of(second));
}

void tst_updatever::checkedApkWaitsForOtherPagesUpload_data()
{
    // What becomes of the package while it waits: "" nothing, "other channel"
    // another channel's package takes its place (its check would give
    // another nosdk), "rewritten" other bytes of the same size.
    QTest::addColumn<QString>("replaced");
    QTest::newRow("kept") << "";
    QTest::newRow("replaced by another channel's package") << "other channel";
    QTest::newRow("rewritten, same size") << "rewritten";
}

// Another page's upload holds the pipeline when the package has passed its
// check: the dialog keeps the package, its digest and what was entered, says
// that it waits, opens no box, and uploads the package once the other upload
// has ended, without checking it again. A package that changed while it
// waited is not the one the check passed: nothing of it goes up, the dialog
// says that the file changed, and "确定" releases nothing.
void tst_updatever::checkedApkWaitsForOtherPagesUpload()
{
    QFETCH(QString, replaced);
    const QString apk = replaced.isEmpty() ? m_apk : buildApk(QStringLiteral("waits-%1.apk").arg(m_subChid));
    QVERIFY(!apk.isEmpty());
    auto upload = openDialog();
    auto* remark = child<QLineEdit>(*upload, "lineEdit_ver_remark");
    remark->setText(QStringLiteral("修复登录"));
    auto* state = child<QLabel>(*upload, "label_state");
    auto* save = child<QPushButton>(*upload, "pushButton_save");
    HelperToolRuns tools;

    // Another page has started an upload that its runner has not taken yet.
    UploadPageStub elsewhere(QString::number(kMainChid));
    const QString otherFile = m_work->filePath(QStringLiteral("other-%1.bin").arg(m_subChid));
    QVERIFY(elsewhere.startHeld(otherFile, g_urlUploadFile, QString::number(kMainChid)));

    // The file dialog, then nothing: a box would take the second answer. A
    // changed package is told in a box.
    ModalAnswerer answers;
    answers.leave(chooseFiles({apk}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.apk)")}));
    if (replaced.isEmpty())
        answers.close();
    else
        answers.press(QMessageBox::Ok,
                      [](QWidget* box) { grabs::grabToPng(box, QStringLiteral("updatever_changed_box")); });
    child<QPushButton>(*upload, "pushButton_file")->click();
    QTRY_COMPARE(state->text(), QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传..."));
    if (replaced.isEmpty())
        grabs::grabToPng(upload.get(), QStringLiteral("updatever_waits"));
    QCOMPARE(child<QLineEdit>(*upload, "lineEdit_apkname")->text(), QDir::toNativeSeparators(apk));
    QCOMPARE(FileMd5Cache::instance().cached(apk), uploadedfiles::md5Of(apk));
    QVERIFY(!upload->isIdle());
    QVERIFY(!save->isEnabled());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());

    const QString checkedMd5 = uploadedfiles::md5Of(apk);
    if (replaced == QLatin1String("other channel")) {
        const QString other = m_work->filePath(QStringLiteral("otherchannel-%1.apk").arg(m_subChid));
        QString error;
        const ApkFixtureBuilder otherChannel =
            ApkFixtureBuilder::movaneApk(QStringLiteral("80002"), QStringLiteral("store02"), QStringLiteral("sec-abc"));
        QVERIFY2(ApkFixtureBuilder(otherChannel).setVersion(9, QStringLiteral("1.9")).build(other, &error),
                 qPrintable(error));
        QVERIFY(uploadedfiles::replaceWith(apk, other));
    } else if (replaced == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(apk));
    }

    // Once the other page's file is up, the package goes up by itself.
    QVERIFY(elsewhere.finishHeld(*m_service));
    QTRY_VERIFY(upload->isIdle());
    if (!replaced.isEmpty()) {
        QVERIFY2(answers.waitDone(kUploadWaitMs), qPrintable(answers.error()));
        QCOMPARE(answers.title(), QStringLiteral("提示"));
        QCOMPARE(answers.text(), uploadedfiles::changedSinceCheckText(apk));
        grabs::grabToPng(upload.get(), QStringLiteral("updatever_changed_while_waiting"));
        QCOMPARE(state->text(), QStringLiteral("APK包上传失败，请重新选择文件"));
        QVERIFY(child<QLineEdit>(*upload, "lineEdit_apkname")->text().isEmpty());
        QVERIFY(upload->apkFileId().isEmpty());
        QVERIFY(!save->isEnabled());
        // Nothing of the package, as checked or as it is now, reached the
        // service: only the other page's file.
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(!digests.isEmpty());
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(apk)));
        QVERIFY(digests.contains(uploadedfiles::md5Of(otherFile)));
        // "确定" releases nothing, with no nosdk of any check.
        save->click();
        QVERIFY(releases(*m_service).isEmpty());
        QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
        return;
    }
    QCOMPARE(uploadedfiles::storedMd5(*m_service, upload->apkFileId()), uploadedfiles::md5Of(apk));
    QCOMPARE(state->text(), QStringLiteral("APK包上传完成，请点击确定进行保存"));
    QVERIFY(save->isEnabled());
    QCOMPARE(remark->text(), QStringLiteral("修复登录"));
    QVERIFY2(answers.answeredCount() == 1, qPrintable(answers.title() + QLatin1Char('|') + answers.text()));
    QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
}

// The bar speaks the shared piece percentage ("100%", not "100.00%", at the
// end); the figures in between are that function's own test. Nothing is held
// here: the stand-in may serve two pieces in one worker, so a held piece can
// stall the other.
void tst_updatever::progressBarShowsThePiecePercent()
{
    const QString apk = buildApk(QStringLiteral("progress.apk"), 47);
    QVERIFY(!apk.isEmpty());
    auto upload = openDialog();
    ModalAnswerer answer;
    answer.leave(chooseFiles({apk}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.apk)")}));
    child<QPushButton>(*upload, "pushButton_file")->click();
    QVERIFY2(answer.waitDone(kUploadWaitMs), qPrintable(answer.error()));
    QTRY_VERIFY_WITH_TIMEOUT(upload->isIdle(), kUploadWaitMs);
    QCOMPARE(child<QProgressBar>(*upload, "progressBar")->format(), QStringLiteral("100%"));
    QVERIFY(!upload->apkFileId().isEmpty());
}

QTEST_MAIN(tst_updatever)
#include "tst_updatever.moc"
