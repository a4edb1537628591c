// The add-channel dialog against the stand-in with the helper-tool
// stand-ins: the checked APK and the OBB go up in pieces, 确定 sends
// "addchannel" with their file ids, and the service's answers lead through
// the update directories ("680", "780") and the confirmation ("980") to a
// channel that the channel list then shows. Every end of an upload gives the
// form back, and one file is checked or uploaded at a time.

#include "channels/AddChannelForm.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/ServiceReply.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/HelperToolRuns.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kChid = QStringLiteral("80001");
const QString kSecid = QStringLiteral("sec-80001");

template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// Types `lists` into the directory dialog and presses its 保存 once it runs.
std::function<void(QWidget*)> setDirectories(const QString& adir, const std::function<void(QWidget*)>& inspect = {})
{
    return [adir, inspect](QWidget* dialog) {
        if (inspect)
            inspect(dialog);
        dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_4"))->setPlainText(adir);
        QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), &QPushButton::click);
    };
}

} // namespace

class tst_addchannelform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void obbRow_data();
    void obbRow();

    void directoriesThenConfirmation();
    void confirmation_data();
    void confirmation();
    void refusedApk_data();
    void refusedApk();
    void uploadEnds_data();
    void uploadEnds();
    void oneFileAtATime();
    void fileWaitsForOtherPagesUpload_data();
    void fileWaitsForOtherPagesUpload();
    void progressBarShowsThePiecePercent();
    void saveRefusals_data();
    void saveRefusals();

private:
    QString apk(const QString& name, const QString& clientChid, const QString& package, const QString& mainChid = kChid);
    // Chooses `path` with `button` and waits until the check and the upload are over.
    bool choose(AddChannelForm* form, QPushButton* button, const QString& path, ModalAnswerer* boxes = nullptr);
    QList<QJsonObject> requests(const QString& action) const;
    QJsonArray listed(const QString& name) const;
    // Marks `apkPath` as the small package of a small-package job that split
    // out files below `folders`.
    void makeSmallPackage(const QString& apkPath, const QStringList& folders);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_refusedApk;
    int m_next = 0;
};

void tst_addchannelform::initTestCase()
{
    applyConsoleLook();
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and the framework resources are needed");
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"secid", kSecid}, {"is_dirs", "1"}}));
    setPieceRetries(1);
    setPieceRetryDelayMs(10);
}

void tst_addchannelform::init()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    setLoginValue("main_chid", kChid);
}

void tst_addchannelform::cleanupTestCase()
{
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_service.reset();
    m_work.reset();
}

QString tst_addchannelform::apk(const QString& name, const QString& clientChid, const QString& package,
                                const QString& mainChid)
{
    const QString path = m_work->filePath(name);
    const int version = ++m_next;
    QString error;
    const bool built = ApkFixtureBuilder::movaneApk(mainChid, clientChid, kSecid)
                           .setPackage(package)
                           .setVersion(100 + version, QStringLiteral("1.0.%1").arg(version))
                           .addEntry(QStringLiteral("assets/video/intro.mp4"), QByteArray(20000, 'v'))
                           .build(path, &error);
    if (!built)
        qWarning() << error;
    return built ? path : QString();
}

bool tst_addchannelform::choose(AddChannelForm* form, QPushButton* button, const QString& path, ModalAnswerer* boxes)
{
    ModalAnswerer own;
    ModalAnswerer* answers = boxes ? boxes : &own;
    if (!boxes)
        own.leave(chooseFiles({path}));
    button->click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!answers->error().isEmpty())
            return false;
        if (answers->done() && form->isIdle())
            return true;
    }
    return false;
}

QList<QJsonObject> tst_addchannelform::requests(const QString& action) const
{
    QList<QJsonObject> maps;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        if (line.value("action").toString() == action)
            maps.append(line.value("map").toObject());
    }
    return maps;
}

QJsonArray tst_addchannelform::listed(const QString& name) const
{
    const ServiceReply reply(Http::Post(g_urlMvota,
                                        {{"action", "channellist"}, {"chid", kChid}, {"pagecode", "1"},
                                         {"pagesize", "25"}, {"chname", name}},
                                        "Get_List", false),
                             "Get_List");
    return reply.dataObject().value("list").toArray();
}

void tst_addchannelform::makeSmallPackage(const QString& apkPath, const QStringList& folders)
{
    const int job = ++m_next;
    const QString relative = QStringLiteral("files/jobs/test%1/res.zip").arg(job);
    const QString zip = QDir(m_service->statePath()).filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(zip).absolutePath()));
    QList<ZipFixtureEntry> entries;
    for (const QString& folder : folders)
        entries.append({folder + QStringLiteral("/part.bin"), QByteArray(100, 'r')});
    QVERIFY(ZipFixtures::writeZip(zip, entries));
    m_service->sql("INSERT INTO jobs (account_id, script, md5, result_md5, resources, created)"
                   " VALUES (80001, 'sdktrial.php', ?, ?, ?, datetime('now'))",
                   {QStringLiteral("source%1").arg(job), uploadedfiles::md5Of(apkPath), relative});
}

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
    setLoginValue("main_chid", mainChid);
    AddChannelForm form(kChid);
    auto* table = child<QTableWidget>(&form, "tableWidget");
    QCOMPARE(!table->isRowHidden(3), shown);
    QVERIFY(table->isRowHidden(2));
    QVERIFY(!child<QPushButton>(&form, "pushButton_upload")->isEnabled());
}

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
        save->click();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
        QCOMPARE(answers.text(), QStringLiteral("差分目录修改成功"));
    }
    QCOMPARE(requests("addchannel").last(),
             (QJsonObject {{"action", "addchannel"}, {"chid", kChid}, {"chname", "星穹战记-新商店"},
                           {"verdesc", "首个版本"}, {"apkfileid", form.apkFileId()}, {"obbfileid", ""},
                           {"checked", "0"}}));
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
    QCOMPARE(check.value("adir").toString(), QStringLiteral("assets/bin;assets/res;assets/video;assets/cg"));

    // "980": 取消 closes the dialog; nothing is added.
    {
        ModalAnswerer answers(QMessageBox::Cancel);
        save->click();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
        QVERIFY(answers.text().contains(QStringLiteral("com.movane.xqzj")));
    }
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.isVisible());
    QCOMPARE(requests("addchannel").size(), 3);
    QVERIFY(listed(QStringLiteral("星穹战记-新商店")).isEmpty());
}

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

    m_service->sql("INSERT OR REPLACE INTO update_dirs (account_id, adir, skipdir) VALUES (80001, 'assets/bin', '')");
    const QString name = QStringLiteral("新渠道%1").arg(m_next + 1);
    const QString meta = QStringLiteral("new_%1").arg(m_next + 1);
    const QString path = apk(meta + ".apk", meta, package);
    const QString obb = m_work->filePath(meta + ".obb");
    QVERIFY(uploadedfiles::writePatternFile(obb, 6000000, 5));

    setLoginValue("main_chid", "80001");
    AddChannelForm form(kChid);
    form.show();
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), path));
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton_obb"), obb));
    QVERIFY(!form.obbFileId().isEmpty());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, form.obbFileId()), uploadedfiles::md5Of(obb));
    QCOMPARE(uploadedfiles::record(*m_service, form.obbFileId()).value("part").toString(), QStringLiteral("9"));
    child<QLineEdit>(&form, "line_channelName")->setText(name);

    ModalAnswerer answers;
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
        QJsonObject first = posts.first();
        first.insert("checked", "1");
        QCOMPARE(first, posts.last());
    }
    const QJsonArray rows = listed(name);
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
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
    const HelperToolFixture::StandInsBack standInsBack(m_work->path());
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, probe));

    const QString path = apk(QStringLiteral("refused%1.apk").arg(m_next + 1), "x_other", "com.movane.other", mainChid);
    QVERIFY(!path.isEmpty());
    AddChannelForm form(kChid);
    form.show();
    ModalAnswerer answers;
    answers.leave(chooseFiles({path})).press(QMessageBox::Ok, [](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("addchannelform-refused-") + QTest::currentDataTag());
    });
    QVERIFY(choose(&form, child<QPushButton>(&form, "pushButton"), path, &answers));
    QCOMPARE(answers.text(), text.contains("%1") ? text.arg(path) : text);
    QVERIFY(form.apkFileId().isEmpty());
    QVERIFY(child<QLineEdit>(&form, "lineEdit_apkname")->text().isEmpty());
    QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("选择文件"));
    QVERIFY(child<QPushButton>(&form, "pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&form, "pushButton_upload")->isEnabled());
    QVERIFY(m_service->journal("uploadfile.php").isEmpty());

    // Cancelling the file dialog changes nothing.
    ModalAnswerer cancel;
    cancel.leave(chooseFiles({}));
    child<QPushButton>(&form, "pushButton")->click();
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QCOMPARE(child<QPushButton>(&form, "pushButton")->text(), QStringLiteral("选择文件"));
    QVERIFY(child<QPushButton>(&form, "pushButton")->isEnabled());
}

void tst_addchannelform::uploadEnds_data()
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

void tst_addchannelform::uploadEnds()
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

void tst_addchannelform::oneFileAtATime()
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

void tst_addchannelform::fileWaitsForOtherPagesUpload_data()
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
void tst_addchannelform::fileWaitsForOtherPagesUpload()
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
void tst_addchannelform::progressBarShowsThePiecePercent()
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

void tst_addchannelform::saveRefusals_data()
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

void tst_addchannelform::saveRefusals()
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

QTEST_MAIN(tst_addchannelform)
#include "tst_addchannelform.moc"
