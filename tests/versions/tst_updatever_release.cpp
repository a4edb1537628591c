// The version upload dialog on the way to its release against the stand-in:
// what was uploaded is released with "updatechannel", the probe's check (the
// packages it refuses, the SDK flag it reads), the form and its request.

#include "UpdateVerRig.h"

#include "foundation/WorkingPaths.h"
#include "support/Patience.h"
#include "support/ProbeAnswers.h"
#include "support/UploadedFiles.h"

class tst_updatever_release : public QObject, public UpdateVerRig
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUp()); }
    void init() { QVERIFY(signIn()); }
    void cleanup() { clearFaults(); }
    void cleanupTestCase() { tearDown(); }

    void releasesWhatWasUploaded();
    void refusedApkLeavesTheDialogIdle_data();
    void refusedApkLeavesTheDialogIdle();
    void sdkFlagIsWhatTheProbeReads_data();
    void sdkFlagIsWhatTheProbeReads();
    void formFollowsChannel_data();
    void formFollowsChannel();
    void requestCarriesTheForm_data();
    void requestCarriesTheForm();
    void scheduledTimeAndNotices();
};

void tst_updatever_release::releasesWhatWasUploaded()
{
    // The releases are counted under the main channel, which the other cases
    // release to as well: whatever ran before leaves none there.
    m_service->sql(QStringLiteral("DELETE FROM releases WHERE chid = ?"), {QString::number(kMainChid)});
    auto dialog = openDialog();
    auto* save = child<QPushButton>(*dialog, "pushButton_save");
    QVERIFY(!save->isEnabled());

    QVERIFY(uploadApk(*dialog, m_apk));
    // The check's digest served the upload: the package was probed, and its
    // digest is what the upload sent.
    QCOMPARE(FileMd5Cache::instance().cached(m_apk), uploadedfiles::md5Of(m_apk));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog->apkFileId()), uploadedfiles::md5Of(m_apk));
    const QJsonObject apkRecord = uploadedfiles::record(*m_service, dialog->apkFileId());
    QCOMPARE(apkRecord.value("part").toString(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>(*dialog, "label_state")->text(), QStringLiteral("APK包上传完成，请点击确定进行保存"));
    QVERIFY(save->isEnabled());

    const QString obb = m_work->filePath(QStringLiteral("main.7.com.movane.fixture.obb"));
    QVERIFY(uploadedfiles::writePatternFile(obb, 6 * 1024 * 1024, 9));
    QVERIFY(uploadObb(*dialog, obb));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog->obbFileId()), uploadedfiles::md5Of(obb));
    QCOMPARE(uploadedfiles::record(*m_service, dialog->obbFileId()).value("part").toString(), QStringLiteral("9"));
    QCOMPARE(child<QLabel>(*dialog, "label_state")->text(), QStringLiteral("OBB上传完成，请点击确定进行保存"));
    grabs::grabToPng(dialog.get(), QStringLiteral("updatever_uploaded"));

    child<QLineEdit>(*dialog, "lineEdit_ver_remark")->setText(QStringLiteral("修复登录 & 支付"));
    m_service->clearJournal();
    ModalAnswerer done(QMessageBox::Ok);
    save->click();
    QVERIFY2(done.done(), qPrintable(done.error()));
    QCOMPARE(done.text(), QStringLiteral(" 版本更新完成"));
    QVERIFY(!dialog->isVisible());

    const QList<QJsonObject> sent = releases(*m_service);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(keysOf(sent.first()),
             QStringList({"action", "apkfileid", "checked", "chid", "force", "install", "multimode", "nosdk",
                          "ntfymode", "obbfileid", "rtime", "startver", "subchid", "subchstr", "verdesc"}));
    QCOMPARE(mapValue(sent.first(), "apkfileid"), dialog->apkFileId());
    QCOMPARE(mapValue(sent.first(), "obbfileid"), dialog->obbFileId());
    QCOMPARE(mapValue(sent.first(), "nosdk"), QStringLiteral("0"));
    QCOMPARE(mapValue(sent.first(), "verdesc"), QStringLiteral("修复登录 & 支付"));

    // The service keeps the version under the channel.
    const QJsonArray stored = m_service->sql(
        QStringLiteral("SELECT apk_fileid, obb_fileid, vercode, subchid FROM releases WHERE chid = ?"),
        {QString::number(kMainChid)});
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value("apk_fileid").toVariant().toString(), dialog->apkFileId());
    QCOMPARE(stored.at(0).toObject().value("vercode").toInt(), 7);
    // ... and the channel list shows it as the channel's newest main version.
    const QJsonArray listed = m_service->sql(
        QStringLiteral("SELECT apkfileid, obbfileid, vercode, publishflag, verdesc FROM main_versions WHERE subchid = ?"),
        {m_subChid});
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0).toObject().value("apkfileid").toString(), dialog->apkFileId());
    QCOMPARE(listed.at(0).toObject().value("obbfileid").toString(), dialog->obbFileId());
    QCOMPARE(listed.at(0).toObject().value("publishflag").toString(), QStringLiteral("1"));
    QCOMPARE(listed.at(0).toObject().value("verdesc").toString(), QStringLiteral("修复登录 & 支付"));
}

void tst_updatever_release::refusedApkLeavesTheDialogIdle_data()
{
    QTest::addColumn<QString>("apk");        // empty: the rig's sound package
    QTest::addColumn<QByteArray>("probe");   // the probe's script; empty: the stand-in, "-": none
    QTest::addColumn<QString>("text");       // %1: the package's path
    QTest::newRow("damaged archive") << "broken.apk" << QByteArray() << "文件 %1 损坏，请检查文件后再上传";
    // A probe that could not read the package says nothing of its SDK.
    QTest::newRow("probe missing") << "" << QByteArray("-") << "文件 %1 检测失败：检测工具无法启动，请稍后重试";
    QTest::newRow("probe crashes") << "" << QByteArray("kill -SEGV $$\n")
                                   << "文件 %1 检测失败：检测工具异常退出（信号 11），请稍后重试";
    // A probe that ends in time with an error exit or without its object has not read it either.
    QTest::newRow("probe exits 1 without an answer") << "" << QByteArray("exit 1\n")
                                                     << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("probe exits 2 after garbage")
        << "" << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 2），请稍后重试";
    QTest::newRow("probe exits 0 without an answer") << "" << QByteArray("exit 0\n")
                                                     << "文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    // A probe that says it could not read the package has told nothing of
    // its SDK: the check fails in its words, and the package does not go up
    // as one without the SDK.
    QTest::newRow("probe cannot read the package")
        << "" << QByteArray("echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n")
        << "文件 %1 检测失败：cannot read AndroidManifest.xml";
    // Nor has a probe that failed and gave no fact: the package does not go
    // up as one without the SDK.
    QTest::newRow("probe exits 1 with an empty object") << "" << QByteArray("echo '{}'\nexit 1\n")
                                                        << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("probe exits 1 with error false alone")
        << "" << QByteArray("echo '{\"error\":false}'\nexit 1\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("probe says error 1 beside the facts")
        << "" << probeanswers::withError("1") << "文件 %1 检测失败：检测工具报告出错（错误码 1）";
}

void tst_updatever_release::refusedApkLeavesTheDialogIdle()
{
    QFETCH(QString, apk);
    QFETCH(QByteArray, probe);
    QFETCH(QString, text);
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    if (probe == "-")
        QVERIFY(QFile::remove(m_work->path() + g_pyScriptPath));
    else if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, probe));

    auto upload = openDialog();
    QString chosen = m_apk;
    if (!apk.isEmpty()) {
        chosen = m_work->filePath(apk);
        QVERIFY(m_work->writeFile(apk, QByteArray("PK\x03\x04 not really a zip")));
    }
    ModalAnswerer answer;
    answer.leave(chooseFiles({chosen}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.apk)")})).press(QMessageBox::Ok);
    child<QPushButton>(*upload, "pushButton_file")->click();
    // A package that goes up in spite of its check ends the wait at once.
    QTRY_VERIFY_WITH_TIMEOUT(answer.done() || !m_service->journal(QStringLiteral("uploadfile.php")).isEmpty(),
                             kUploadWaitMs);
    QVERIFY2(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty(),
             "the package went up although its check gave no verdict on it");
    QVERIFY2(answer.waitDone(kUploadWaitMs), qPrintable(answer.error()));
    QCOMPARE(answer.text(), text.arg(chosen));
    QVERIFY(upload->isIdle());
    auto* file = child<QPushButton>(*upload, "pushButton_file");
    QVERIFY(file->isEnabled());
    QCOMPARE(file->text(), QStringLiteral("选择文件"));
    QVERIFY(upload->apkFileId().isEmpty());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());
    QVERIFY(releases(*m_service).isEmpty());

    // Cancelling the file dialog starts nothing.
    ModalAnswerer cancel;
    cancel.leave(chooseFiles({}, QStringLiteral("选择文件"), {"apk文件(*.apk)"}));
    file->click();
    QVERIFY(cancel.waitDone(kPatienceMs));
    QVERIFY(file->isEnabled());
    QCOMPARE(file->text(), QStringLiteral("选择文件"));
}

void tst_updatever_release::sdkFlagIsWhatTheProbeReads_data()
{
    QTest::addColumn<bool>("withSdk");     // the package carries the SDK for the channel
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("nosdk");    // what goes with the merge and the release

    QTest::newRow("every fact") << true << QByteArray() << "0";
    QTest::newRow("without the SDK, its facts named empty") << false << QByteArray() << "1";
    // A fact the probe leaves out reads as empty: no SDK, not a failed check.
    QTest::newRow("without the SDK, its facts left out")
        << false << probeanswers::leavingOutWhatThePackageLacks() << "1";
    QTest::newRow("with the SDK, what it lacks left out")
        << true << probeanswers::leavingOutWhatThePackageLacks() << "0";
    QTest::newRow("empty error beside the facts") << true << probeanswers::withEmptyError() << "0";
    // False and 0 are "no error" too.
    QTest::newRow("error false beside the facts") << true << probeanswers::withError("false") << "0";
    QTest::newRow("error 0 beside the facts") << true << probeanswers::withError("0") << "0";
    // An answer without any fact from a probe that ended well: no SDK.
    QTest::newRow("an empty answer") << true << QByteArray("echo '{}'\n") << "1";
}

// The probe's answer is read as the dialog reads it, whatever it leaves out:
// the package goes up, and the merge and the release say whether it carries
// the SDK for this channel.
void tst_updatever_release::sdkFlagIsWhatTheProbeReads()
{
    QFETCH(bool, withSdk);
    QFETCH(QByteArray, probe);
    QFETCH(QString, nosdk);
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, probe));
    QString apk = m_apk;
    if (!withSdk) {
        apk = m_work->filePath(QStringLiteral("nosdk-%1.apk").arg(m_subChid));
        QString error;
        QVERIFY2(ApkFixtureBuilder().setVersion(8, QStringLiteral("1.8")).addSignatureFiles().build(apk, &error),
                 qPrintable(error));
    }

    auto dialog = openDialog();
    QString box;
    QVERIFY2(uploadApk(*dialog, apk, 0, &box), qPrintable(box));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, dialog->apkFileId()), uploadedfiles::md5Of(apk));
    QStringList merged;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("uploadfile.php"))) {
        if (line.value("action").toString() == QLatin1String("chunksMerge"))
            merged << mapValue(line, "nosdk");
    }
    QCOMPARE(merged, QStringList {nosdk});
    grabs::grabToPng(dialog.get(), QStringLiteral("updatever_sdk_flag_") + QTest::currentDataTag());

    ModalAnswerer done(QMessageBox::Ok);
    child<QPushButton>(*dialog, "pushButton_save")->click();
    QVERIFY2(done.done(), qPrintable(done.error()));
    QCOMPARE(done.text(), QStringLiteral(" 版本更新完成"));
    const QList<QJsonObject> sent = releases(*m_service);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(mapValue(sent.first(), "nosdk"), nosdk);
}

void tst_updatever_release::formFollowsChannel_data()
{
    QTest::addColumn<QString>("mainChid");
    QTest::addColumn<bool>("patchV3");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("hidden");

    QTest::newRow("79999") << "79999" << false << QList<int> {0, 2, 3, 4, 7, 8, 12}
                           << QList<int> {1, 5, 6, 9, 10, 11, 13, 14, 15};
    QTest::newRow("80000") << "80000" << false << QList<int> {0, 2, 3, 4, 6, 7, 8, 12}
                           << QList<int> {1, 5, 9, 10, 11, 13, 14, 15};
    QTest::newRow("PATCH_V3") << "80000" << true << QList<int> {0, 2, 4, 6, 7, 8, 12, 14, 15}
                              << QList<int> {1, 3, 5, 9, 10, 11, 13};
}

void tst_updatever_release::formFollowsChannel()
{
    QFETCH(QString, mainChid);
    QFETCH(bool, patchV3);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, hidden);
    setLoginValue(QStringLiteral("main_chid"), mainChid);
    auto dialog = openDialog(patchV3);
    auto* table = child<QTableWidget>(*dialog, "tableWidget");
    for (int row : shown)
        QVERIFY2(!table->isRowHidden(row), qPrintable(QString::number(row)));
    for (int row : hidden)
        QVERIFY2(table->isRowHidden(row), qPrintable(QString::number(row)));
    QCOMPARE(child<QLineEdit>(*dialog, "lineEdit_up_channel")->text(), QStringLiteral("仅此通用渠道"));
    QCOMPARE(child<QLineEdit>(*dialog, "lineEdit_pre_ver")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(*dialog, "line_channelName")->text(), QStringLiteral("官方渠道"));
    grabs::grabToPng(dialog.get(), QStringLiteral("updatever_") + QString::fromLatin1(QTest::currentDataTag()));

    // The notice texts refuse what the status bar cannot carry; the remark does not.
    auto* title = child<QLineEdit>(*dialog, "lineEdit_title");
    QTest::keyClicks(title, QStringLiteral("a&b<c>d'e\"f"));
    QCOMPARE(title->text(), QStringLiteral("abcdef"));
    auto* remark = child<QLineEdit>(*dialog, "lineEdit_ver_remark");
    QTest::keyClicks(remark, QStringLiteral("a&b"));
    QCOMPARE(remark->text(), QStringLiteral("a&b"));
}

void tst_updatever_release::requestCarriesTheForm_data()
{
    QTest::addColumn<bool>("patchV3");
    QTest::addColumn<QStringList>("selections");
    QTest::addColumn<int>("notify");
    QTest::addColumn<QString>("subchstr");
    QTest::addColumn<QString>("startver");

    QTest::newRow("no selections") << false << QStringList {} << 0 << "仅此通用渠道" << "1";
    QTest::newRow("selections, PATCH_V3") << true << QStringList {"渠道A", "2"} << 1 << "渠道A" << "2";
}

void tst_updatever_release::requestCarriesTheForm()
{
    QFETCH(bool, patchV3);
    QFETCH(QStringList, selections);
    QFETCH(int, notify);
    QFETCH(QString, subchstr);
    QFETCH(QString, startver);

    auto dialog = openDialog(patchV3, selections);
    {
        ModalAnswerer notice(QMessageBox::Ok);
        child<QComboBox>(*dialog, "comboBox_force_up")->setCurrentIndex(1);
        QCOMPARE(notice.text(), QStringLiteral("请在测试通过后再开启预下载!"));
    }
    child<QComboBox>(*dialog, "comboBox_up_cue")->setCurrentIndex(notify);
    child<QLineEdit>(*dialog, "lineEdit_title")->setText(QStringLiteral("标题"));
    child<QLineEdit>(*dialog, "lineEdit_content")->setText(QStringLiteral("内容"));
    const QMap<QString, QString> map = dialog->buildUpdateParams(QStringLiteral("1"));
    QCOMPARE(map.value("action"), QStringLiteral("updatechannel"));
    QCOMPARE(map.value("chid"), QString::number(kMainChid));
    QCOMPARE(map.value("subchid"), m_subChid);
    QCOMPARE(map.value("force"), QStringLiteral("1"));
    QCOMPARE(map.value("install"), QStringLiteral("0"));
    QCOMPARE(map.value("checked"), QStringLiteral("1"));
    QCOMPARE(map.value("multimode"), QStringLiteral("0"));
    QCOMPARE(map.value("subchstr"), subchstr);
    QCOMPARE(map.value("startver"), startver);
    QCOMPARE(map.value("ntfymode"), QString::number(notify));
    QCOMPARE(map.contains("ntfyti"), notify == 1);
    QCOMPARE(map.contains("ntfymsg"), notify == 1);
    QCOMPARE(map.size(), notify == 1 ? 17 : 15);
}

void tst_updatever_release::scheduledTimeAndNotices()
{
    auto dialog = openDialog();
    auto* table = child<QTableWidget>(*dialog, "tableWidget");
    auto* calendar = child<QWidget>(*dialog, "calendarWidget");
    QVERIFY(calendar->isHidden());
    emit table->clicked(table->model()->index(12, 2));
    QVERIFY(!calendar->isHidden());
    auto* time = child<QDateTimeEdit>(*dialog, "dateTimeEdit");
    time->setTime(QTime(8, 30, 0));
    auto* cal = child<QCalendarWidget>(*dialog, "calendarWidget");
    cal->setSelectedDate(QDate(2030, 5, 1));
    QCOMPARE(child<QLineEdit>(*dialog, "lineEdit_date_time")->text(), QStringLiteral("2030-05-01 08:30:00"));
    QCOMPARE(child<QComboBox>(*dialog, "comboBox_pre_download")->currentIndex(), 1);
    grabs::grabToPng(dialog.get(), QStringLiteral("updatever_calendar"));
    child<QPushButton>(*dialog, "pushButton_clear")->click();
    QVERIFY(child<QLineEdit>(*dialog, "lineEdit_date_time")->text().isEmpty());
    QCOMPARE(child<QComboBox>(*dialog, "comboBox_pre_download")->currentIndex(), 1);
    emit table->clicked(table->model()->index(12, 2));
    QVERIFY(calendar->isHidden());
    emit table->clicked(table->model()->index(11, 2));
    QVERIFY(calendar->isHidden());
    QCOMPARE(dialog->buildUpdateParams(QStringLiteral("0")).value("rtime"), QString());
}

QTEST_MAIN(tst_updatever_release)
#include "tst_updatever_release.moc"
