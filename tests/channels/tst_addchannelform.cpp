// The add-channel dialog on the way in, against the stand-in with the
// helper-tool stand-ins: the OBB row, APKs the check refuses, and the checked
// APK and the OBB that go up before 确定 sends "addchannel" with their file
// ids, with the service's answers that lead through the update directories
// ("680", "780") and the confirmation ("980") to a channel that the channel
// list then shows.

#include "AddChannelFormFixture.h"

#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

using namespace addchannelform;

namespace {

// Types `lists` into the directory dialog and presses its 保存 once it runs.
std::function<void(QWidget*)> setDirectories(const QString& adir, const std::function<void(QWidget*)>& inspect = {})
{
    // The checks in `inspect` run before the text is replaced, so they still see what the dialog
    // loaded by itself.
    return [adir, inspect](QWidget* dialog) {
        if (inspect)
            inspect(dialog);
        dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_4"))->setPlainText(adir);
        // The click is queued, so the callback has returned before the dialog starts to close. The
        // button is also the timer's context object, so the click is dropped if the dialog is gone
        // by then.
        QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), &QPushButton::click);
    };
}

} // namespace

// Each case builds its own form on the stack and works on the fixture's service, work folder and
// running number `m_next`. QObject has to stay the first base class, because moc requires it.
class tst_addchannelform : public QObject, protected AddChannelFormFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    // QtTest calls this before every data row, not just once for each test function.
    void init() { setUpCase(); }
    void cleanupTestCase() { tearDownService(); }

    void obbRow_data();
    void obbRow();

    void directoriesThenConfirmation();
    void confirmation_data();
    void confirmation();
    void refusedApk_data();
    void refusedApk();

private:
    QJsonArray listed(const QString& name) const;
    // Marks `apkPath` as the small package of a small-package job that split
    // out files below `folders`.
    void makeSmallPackage(const QString& apkPath, const QStringList& folders);
};

// Asks the service directly with a "channellist" request filtered by name, so a case is judged by
// what the service holds and not by what the form claims. It reads page 1 with up to 25 rows,
// which is plenty for the names used here.
QJsonArray tst_addchannelform::listed(const QString& name) const
{
    const ServiceReply reply(Http::Post(g_urlMvota,
                                        {{"action", "channellist"}, {"chid", kChid}, {"pagecode", "1"},
                                         {"pagesize", "25"}, {"chname", name}},
                                        "Get_List", false),
                             "Get_List");
    return reply.dataObject().value("list").toArray();
}

// The job row and the package are tied together by the MD5 of the file at `apkPath`. The APK
// therefore has to be written before this call, and its bytes must not change afterwards.
void tst_addchannelform::makeSmallPackage(const QString& apkPath, const QStringList& folders)
{
    // A fresh number gives the job its own folder and its own source digest. Job 4, for example,
    // gets files/jobs/test4/res.zip and "source4".
    const int job = ++m_next;
    // The table stores this relative path, while the file itself is written below the service's
    // state folder.
    const QString relative = QStringLiteral("files/jobs/test%1/res.zip").arg(job);
    const QString zip = QDir(m_service->statePath()).filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(zip).absolutePath()));
    QList<ZipFixtureEntry> entries;
    // A folder exists in the zip only through the entry below it, so one small file for each
    // folder is enough to make it count as split out.
    for (const QString& folder : folders)
        entries.append({folder + QStringLiteral("/part.bin"), QByteArray(100, 'r')});
    QVERIFY(ZipFixtures::writeZip(zip, entries));
    m_service->sql("INSERT INTO jobs (account_id, script, md5, result_md5, resources, created)"
                   " VALUES (80001, 'sdktrial.php', ?, ?, ?, datetime('now'))",
                   {QStringLiteral("source%1").arg(job), uploadedfiles::md5Of(apkPath), relative});
}

// The rows sit on both sides of the limit: 79999 hides the OBB row and 80000 shows it. An empty
// value and "8000x", which is not wholly a number, count as below it.
void tst_addchannelform::obbRow_data()
{
    QTest::addColumn<QString>("mainChid");
    QTest::addColumn<bool>("shown");
    QTest::newRow("79999") << "79999" << false;
    QTest::newRow("80000") << "80000" << true;
    QTest::newRow("missing") << "" << false;
    QTest::newRow("not a number") << "8000x" << false;
}

void tst_addchannelform::obbRow()
{
    QFETCH(QString, mainChid);
    QFETCH(bool, shown);
    // The form is never shown here, and its rows are checked straight after construction. The
    // login value therefore has to be in place before the constructor runs.
    setLoginValue("main_chid", mainChid);
    AddChannelForm form(kChid);
    auto* table = child<QTableWidget>(&form, "tableWidget");
    QCOMPARE(!table->isRowHidden(3), shown);
    // Row 2 appears while a file is being uploaded, so a fresh form hides it whatever the account.
    QVERIFY(table->isRowHidden(2));
    QVERIFY(!child<QPushButton>(&form, "pushButton_upload")->isEnabled());
}

// Three clicks on 确定 meet three different answers, and each block prepares the next: the first
// stores directories that are not enough, the second adds the ones the package needs, and only
// then does the service reach its question about the package name.
void tst_addchannelform::directoriesThenConfirmation()
{
    // No directories yet; the package is a small package that split out
    // assets/video and assets/cg; its package name is the official
    // channel's, so the service asks for a confirmation at the end.
    m_service->sql("DELETE FROM update_dirs");
    const QString path = apk("small.apk", "xqzj_newstore", "com.movane.xqzj");
    QVERIFY(!path.isEmpty());
    makeSmallPackage(path, {"assets/video", "assets/cg"});

    AddChannelForm form(kChid);
    form.setInfo(1, 1, kChid, 3);
    form.show();
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), path));
    // The id is read without any further wait, so this relies on `choose` returning after the
    // upload has ended.
    QVERIFY(!form.apkFileId().isEmpty());
    QCOMPARE(uploadedfiles::record(*m_service, form.apkFileId()).value("part").toString(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>(&form, "label_state")->text(), QStringLiteral("APK包上传完成，请点击确定进行保存"));
    child<QLineEdit>(&form, "line_channelName")->setText(QStringLiteral("星穹战记-新商店"));
    child<QLineEdit>(&form, "lineEdit_ver")->setText(QStringLiteral("首个版本"));
    grabs::grabToPng(&form, "addchannelform_uploaded");
    auto* save = child<QPushButton>(&form, "pushButton_upload");
    QVERIFY(save->isEnabled());

    // "680": the directory dialog, compact, empty; the lists are stored.
    {
        ModalAnswerer answers;
        answers
            .leave(setDirectories("assets/bin;\n assets/res ;", [](QWidget* dialog) {
                QVERIFY(dialog->findChild<QLabel*>("label_20")->isHidden());
                QVERIFY(!dialog->findChild<QLabel*>("label_15")->isHidden());
                QVERIFY(!dialog->findChild<QLabel*>("origdirsList"));
                QCOMPARE(dialog->findChild<QTextEdit*>("textEdit_4")->toPlainText(), QString());
            }))
            .press(QMessageBox::Ok);
        // click() returns only when the dialogs it opened are over, so the answers have to be
        // queued before it, in the order in which the dialogs come.
        save->click();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
        QCOMPARE(answers.text(), QStringLiteral("差分目录修改成功"));
    }
    // The whole object is compared, so an extra or missing field fails as well. With no OBB chosen
    // its id goes out as an empty string, and "checked" is "0" because nothing has been confirmed
    // yet.
    QCOMPARE(requests("addchannel").last(),
             (QJsonObject {{"action", "addchannel"}, {"chid", kChid}, {"chname", "星穹战记-新商店"},
                           {"verdesc", "首个版本"}, {"apkfileid", form.apkFileId()}, {"obbfileid", ""},
                           {"checked", "0"}}));
    // The line break, the space before "assets/res" and the closing "space semicolon" of the typed
    // text are gone: what is sent is a plain list joined by semicolons.
    QCOMPARE(requests("dirsetting").last().value("adir").toString(), QStringLiteral("assets/bin;assets/res"));
    QVERIFY(save->isEnabled());
    QVERIFY(form.isVisible());

    // "780": the dialog shows what the small package needs; once the update
    // list holds it, the check passes.
    {
        ModalAnswerer answers;
        answers
            .leave(setDirectories("assets/bin;\nassets/res;\nassets/video;\nassets/cg",
                                  [](QWidget* dialog) {
                                      // The needed folders are listed with cg before video,
                                      // although the zip was written with video first. Each ends
                                      // in a semicolon and a line break, whereas the stored list
                                      // in the edit field has no separator after its last entry.
                                      QCOMPARE(dialog->findChild<QLabel*>("origdirsList")->text(),
                                               QStringLiteral("assets/cg;\nassets/video;\n"));
                                      QCOMPARE(dialog->findChild<QTextEdit*>("textEdit_4")->toPlainText(),
                                               QStringLiteral("assets/bin;\nassets/res"));
                                      grabs::grabToPng(dialog, "content_update_small_package");
                                  }))
            .press(QMessageBox::Ok);
        save->click();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
    }
    const QJsonObject check = requests("check_dirs").last();
    QCOMPARE(check.value("is_small").toString(), QStringLiteral("1"));
    QVERIFY(check.value("apk_path").toString().endsWith("/small.apk"));
    // The list sent for the check holds the two old folders and the two that the package split
    // out, which is why it passes.
    QCOMPARE(check.value("adir").toString(), QStringLiteral("assets/bin;assets/res;assets/video;assets/cg"));

    // "980": 取消 closes the dialog; nothing is added.
    {
        ModalAnswerer answers(QMessageBox::Cancel);
        save->click();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
        QVERIFY(answers.text().contains(QStringLiteral("com.movane.xqzj")));
    }
    // Rejected is 0, which is also the result of a dialog that has not been closed yet. The
    // visibility check after this one is what shows that 取消 closed the form.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.isVisible());
    // One request for each click on 确定. Storing the directories does not repeat the request by
    // itself, and neither does the cancelled question.
    QCOMPARE(requests("addchannel").size(), 3);
    QVERIFY(listed(QStringLiteral("星穹战记-新商店")).isEmpty());
}

// The package name alone decides whether the service asks: the two rows differ in nothing else
// that is sent.
void tst_addchannelform::confirmation_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("asked");

    QTest::newRow("980 then 确定") << "com.movane.sgby" << true;
    QTest::newRow("nothing to confirm") << "com.movane.brandnew" << false;
}

void tst_addchannelform::confirmation()
{
    QFETCH(QString, package);
    QFETCH(bool, asked);

    // With directories stored for the account, "680" does not come up. The row is written here
    // because directoriesThenConfirmation() empties the table.
    m_service->sql("INSERT OR REPLACE INTO update_dirs (account_id, adir, skipdir) VALUES (80001, 'assets/bin', '')");
    // Names and files share one number: with `m_next` at 3 the channel is 新渠道4, its meta new_4,
    // and its files new_4.apk and new_4.obb.
    const QString name = QStringLiteral("新渠道%1").arg(m_next + 1);
    const QString meta = QStringLiteral("new_%1").arg(m_next + 1);
    const QString path = apk(meta + ".apk", meta, package);
    const QString obb = m_work->filePath(meta + ".obb");
    QVERIFY(uploadedfiles::writePatternFile(obb, 6000000, 5));

    // 80001 is above the limit that obbRow() tests, so the OBB row and its button are available.
    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), path));
    // The form takes one file at a time, so the OBB can be chosen only after the APK's upload has
    // ended.
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb));
    QVERIFY(!form.obbFileId().isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, form.obbFileId()), uploadedfiles::md5Of(obb));
    QCOMPARE(uploadedfiles::record(*m_service, form.obbFileId()).value("part").toString(), QStringLiteral("9"));
    child<QLineEdit>(&form, "line_channelName")->setText(name);

    ModalAnswerer answers;
    // The confirmation box comes before the success box, so it must be queued first. Without a
    // question the success box is the only one.
    if (asked)
        answers.press(QMessageBox::Ok);
    answers.press(QMessageBox::Ok);
    child<QPushButton>(&form, "pushButton_upload")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("新增渠道成功"));
    QCOMPARE(form.result(), int(QDialog::Accepted));

    const QList<QJsonObject> posts = requests("addchannel");
    QCOMPARE(posts.size(), asked ? 2 : 1);
    QCOMPARE(posts.last().value("checked").toString(), asked ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(posts.last().value("obbfileid").toString(), form.obbFileId());
    if (asked) {
        // The confirmed request must repeat the first one exactly, with only "checked" changed
        // from "0" to "1".
        QJsonObject first = posts.first();
        first.insert("checked", "1");
        QCOMPARE(first, posts.last());
    }
    const QJsonArray rows = listed(name);
    // Exactly one row also shows that the request answered with "980" added nothing.
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    // Only the channel name was typed into the form, so meta and package name must have been taken
    // from the APK.
    QCOMPARE(row.value("cpmeta").toString(), meta);
    QCOMPARE(row.value("pkgname").toString(), package);
    QCOMPARE(row.value("gamever").toString(), QStringLiteral("1"));
}

void tst_addchannelform::refusedApk_data()
{
    QTest::addColumn<QString>("mainChid"); // the package's
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("text");     // %1: the package's path

    QTest::newRow("another account's package") << "80002" << QByteArray() << "渠道号(MainChid)不匹配!";
    // A probe that did not read the package blames no file: the check failed.
    QTest::newRow("probe exits 1 without an answer")
        << kChid << QByteArray("exit 1\n") << "文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
    QTest::newRow("probe exits 2 after garbage")
        << kChid << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n")
        << "文件 %1 检测失败：检测工具出错退出（退出码 2），请稍后重试";
    // A clean exit is not taken as a pass: without an answer from the probe the check still counts
    // as failed.
    QTest::newRow("probe exits 0 without an answer")
        << kChid << QByteArray("exit 0\n") << "文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    // A probe that says it could not read the package blames nothing in it.
    QTest::newRow("probe cannot read the package")
        << kChid << QByteArray("echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n")
        << "文件 %1 检测失败：cannot read AndroidManifest.xml";
}

void tst_addchannelform::refusedApk()
{
    QFETCH(QString, mainChid);
    QFETCH(QByteArray, probe);
    QFETCH(QString, text);
    // This object works through its lifetime alone, so it needs a name: a temporary would be
    // destroyed at the end of the statement. Declared before the form, it is also destroyed after
    // it.
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, probe));

    const QString path = apk(QStringLiteral("refused%1.apk").arg(m_next + 1), "x_other", "com.movane.other", mainChid);
    QVERIFY(!path.isEmpty());
    AddChannelForm form(kChid);
    form.show();
    ModalAnswerer answers;
    // The first answer picks the file, the second presses OK in the refusal box. The data tag in
    // the picture's name keeps the rows from overwriting one another.
    answers.leave(chooseFiles({path})).press(QMessageBox::Ok, [](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("addchannelform-refused-") + QTest::currentDataTag());
    });
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), path, &answers));
    // QString::arg() prints a warning when the text has no place marker, so it is called only for
    // the texts that name the file.
    QCOMPARE(answers.text(), text.contains("%1") ? text.arg(path) : text);
    QVERIFY(form.apkFileId().isEmpty());
    QVERIFY(child<QLineEdit>(&form, "lineEdit_apkname")->text().isEmpty());
    QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("选择文件"));
    QVERIFY(child<QPushButton>(&form, "pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&form, "pushButton_upload")->isEnabled());
    // The check comes before the upload, so no request at all may have reached the upload script
    // for a refused package.
    QVERIFY(m_service->journal("uploadfile.php").isEmpty());

    // Cancelling the file dialog changes nothing.
    ModalAnswerer cancel;
    cancel.leave(chooseFiles({}));
    child<QPushButton>(&form, "pushButton")->click();
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("选择文件"));
    QVERIFY(child<QPushButton>(&form, "pushButton")->isEnabled());
}

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included below
// it.
QTEST_MAIN(tst_addchannelform)
#include "tst_addchannelform.moc"
