// The auto-integration page: adding packages, 配置确认 and 开始集成, the
// merge and sign timers feeding the Merger and Sign stand-ins one row at a
// time, and what the page hands them.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/Choosers.h"
#include "integration/merge/MergeSettings.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackModel.h"
#include "integration/merge/PackPatternDelegate.h"
#include "integration/merge/PackWin.h"
#include "integration/merge/remind.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/LocalFiles.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleEnd.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/TestSecretKey.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kTickMs = 40;

// Environment switches of the stand-ins for one test, removed afterwards.
class ScopedEnv
{
public:
    ~ScopedEnv()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }
    void set(const QByteArray& name, const QByteArray& value)
    {
        qputenv(name.constData(), value);
        m_names << name;
    }

private:
    QList<QByteArray> m_names;
};

// An editor the view opened on one of its cells.
bool openEditor(const QAbstractItemView& view)
{
    for (QWidget* child : view.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            return true;
    return false;
}

QPushButton* pageButton(PackWin& page, const char* name)
{
    return page.findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

class tst_packwin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void addingPackages_data();
    void addingPackages();
    void confirmAll();
    void confirmAllStopsAtAnEmptyClientChid();
    void questionEndedByTheConsolesEndIsNo_data();
    void questionEndedByTheConsolesEndIsNo();
    void failedRowsLogOpensOnlyOnOk_data();
    void failedRowsLogOpensOnlyOnOk();
    void startAllHandlesOneUnconfiguredRow();
    void startAllRefusals_data();
    void startAllRefusals();
    void overlayForAllRows();
    void rowsMergedOneAfterTheOther();
    void mergeWaitsForTheBarColours();
    void mergeGetsTheRowsOptions_data();
    void mergeGetsTheRowsOptions();
    void signResultsMapToRowStates_data();
    void signResultsMapToRowStates();
    void signTimerNamesTheFiles();
    void closingThePageEndsTheMerge();
    void mergedAndSigned();
    void looks();
    void onlyTheOptionEditorsOpen_data();
    void onlyTheOptionEditorsOpen();
    void boxesShowTheirMarkupFormatted_data();
    void boxesShowTheirMarkupFormatted();
    void oneApkForTwoChannels();
    void sameApkAndChannelWaitForEachOther();

private:
    QString makeApk(const QString& relative, bool chineseEntry = false);
    // A real package of the demo account, "my games/game.apk", with the Sign
    // stand-in and the bar colours in place; empty when it cannot be made.
    QString gameToMergeAndSign();
    int addRows(PackWin& page, const QStringList& paths);
    void placeSdkPackage();
    void configureRow(PackWin& page, int row, const QString& clientChid);
    QList<QStringList> mergerRuns() const;

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<TestSecretKey> m_key;
    std::unique_ptr<ScopedEnv> m_env;
    QStringList m_choose;
};

void tst_packwin::initTestCase()
{
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    choosers::setFileChooserHookForTesting([this](const QString&, const QString&) { return m_choose; });
}

void tst_packwin::init()
{
    m_key = std::make_unique<TestSecretKey>();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"subpack", "1"}, {"mhot", "1"},
                                       {"secid", "sec-80001"}}));
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    g_noRegionRemind = false;
    m_choose.clear();

    // The working directory as the build lays it out: Merger, the overlay
    // template, the SDK package and a keystore for the account.
    QVERIFY(QDir().mkpath("data/apkmerger"));
    QVERIFY(QFile::link(testpaths::workDir() + "/data/apkmerger/Merger", "data/apkmerger/Merger"));
    QVERIFY(ensureDirExists(m_work->filePath("data/apkmerger/overlay/common")));
    QVERIFY(copyDirectory(testpaths::workDir() + "/data/apkmerger/overlay/common",
                          m_work->filePath("data/apkmerger/overlay/common"), true));
    placeSdkPackage();
    QVERIFY(m_work->writeFile("data/signcfg/80001/default.keystore", "keystore"));
    m_env = std::make_unique<ScopedEnv>();
    m_env->set("MOVANE_MERGER_RECORD", m_work->filePath("merger.jsonl").toLocal8Bit());
}

void tst_packwin::cleanup()
{
    m_env.reset();
    m_work.reset();
    m_key.reset();
}

void tst_packwin::cleanupTestCase()
{
    choosers::setFileChooserHookForTesting({});
    m_service.reset();
}

void tst_packwin::placeSdkPackage()
{
    QVERIFY(QDir().mkpath("data/apkmerger/sdkapk/downloading/80001"));
    QVERIFY(ZipFixtures::writeZip(m_work->filePath("data/apkmerger/sdkapk/downloading/80001/sdk.apk"),
                                  {{"classes.dex", "sdk"}}));
}

QString tst_packwin::makeApk(const QString& relative, bool chineseEntry)
{
    const QString path = m_work->filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<ZipFixtureEntry> entries {{"AndroidManifest.xml", "manifest"},
                                    {"classes.dex", ZipFixtures::markerBytes(2048, 3)},
                                    {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                    {"META-INF/CERT.RSA", "rsa"}};
    if (chineseEntry)
        entries.append(ZipFixtureEntry {"assets/图片/背景.png", "png"});
    return ZipFixtures::writeZip(path, entries) ? path : QString();
}

QString tst_packwin::gameToMergeAndSign()
{
    const QString apk = m_work->filePath("my games/game.apk");
    QString error;
    if (!ApkFixtureBuilder::toolsAvailable() || !HelperToolFixture::installBuilt(m_work->path(), g_signToolPath)
        || !QDir().mkpath(m_work->filePath("my games"))
        || !ApkFixtureBuilder::movaneApk("80001", "store_01", "sec-80001").build(apk, &error)) {
        qWarning().noquote() << "no package to merge and sign:" << error;
        return QString();
    }
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    return apk;
}

int tst_packwin::addRows(PackWin& page, const QStringList& paths)
{
    m_choose = paths;
    const int before = page.model()->packRowCount();
    pageButton(page, "packfilebtn")->click();
    m_choose.clear();
    return page.model()->packRowCount() - before;
}

// ClientChID and an overlay folder made from the template, as the row's
// own configuration leaves them.
void tst_packwin::configureRow(PackWin& page, int row, const QString& clientChid)
{
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(row, PackColumn::ClientChid), clientChid));
    QCOMPARE(OverlayFolder::prepare(80001, clientChid), OverlayFolder::None);
    QVERIFY(model->setData(model->index(row, PackColumn::Overlay), 1));
}

QList<QStringList> tst_packwin::mergerRuns() const
{
    QList<QStringList> runs;
    QFile file(m_work->filePath("merger.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            arguments << value.toString();
        runs << arguments;
    }
    return runs;
}

void tst_packwin::addingPackages_data()
{
    QTest::addColumn<bool>("keystore");
    QTest::addColumn<int>("answer");   // the button pressed in the keystore notice, 0: none shown
    QTest::addColumn<int>("added");

    QTest::newRow("keystore in place") << true << 0 << 2;
    QTest::newRow("no keystore, OK ends") << false << int(QMessageBox::Ok) << 0;
    QTest::newRow("no keystore, Cancel goes on") << false << int(QMessageBox::Cancel) << 2;
    // Only Cancel goes on without a keystore; the title bar's close is no go-ahead.
    QTest::newRow("no keystore, closed") << false << -1 << 0;
}

void tst_packwin::addingPackages()
{
    QFETCH(bool, keystore);
    QFETCH(int, answer);
    QFETCH(int, added);

    if (!keystore)
        QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));
    PackWin page;
    page.init(80001, 3);
    const QString plain = makeApk("games/plain.apk");
    const QString chinese = makeApk("games/中文.aab", true);
    ModalAnswerer boxes;
    if (answer > 0)
        boxes.press(answer);
    else if (answer < 0)
        boxes.close();
    QCOMPARE(addRows(page, {plain, chinese}), added);
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    if (answer)
        QVERIFY(boxes.text().contains("未检测到签名文件"));
    if (!added)
        return;

    PackModel* model = page.model();
    const PackRow& first = model->rows().at(0);
    QCOMPARE(first.filePath, plain);
    QCOMPARE(first.chid, 80001);
    QCOMPARE(first.region, QStringLiteral("国内"));
    QCOMPARE(first.type, QStringLiteral("unity分包"));
    QCOMPARE(first.typeCode, QStringLiteral("1"));
    QVERIFY(!first.hasChinese);
    const PackRow& second = model->rows().at(1);
    QVERIFY(second.hasChinese);
    QVERIFY(second.chineseNames.contains("assets/图片/背景.png"));
    QCOMPARE(model->index(1, PackColumn::FileName).data().toString(), chinese);

    // The same file again is a new row.
    QVERIFY(m_work->writeFile("data/signcfg/80001/default.keystore", "keystore"));
    QCOMPARE(addRows(page, {plain}), 1);
    QCOMPARE(model->rowCount(), 3);
}

void tst_packwin::confirmAll()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk"), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));
    QVERIFY(model->setData(model->index(2, PackColumn::State), PackState::Merged));   // left alone
    // A row folder edited earlier is refreshed from the template.
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_a/AndroidManifest.xml", "stale"));

    {
        ModalAnswerer cancel(QMessageBox::Cancel);
        pageButton(page, "allconfirm")->click();
        QVERIFY(cancel.done());
        QCOMPARE(cancel.title(), QStringLiteral("全局确认"));
        QCOMPARE(int(model->rows().at(0).state), 0);
    }
    ModalAnswerer ok(QMessageBox::Ok);
    pageButton(page, "allconfirm")->click();
    QVERIFY(ok.done());
    QCOMPARE(ok.text(), QStringLiteral("确认替换所有渠道资源？"));
    QCOMPARE(int(model->rows().at(0).state), 1);
    QCOMPARE(int(model->rows().at(1).state), 1);
    QCOMPARE(int(model->rows().at(2).state), 3);
    for (const QString client : {"store_a", "store_b"}) {
        QFile manifest(OverlayFolder::rowDir(80001, client) + "/AndroidManifest.xml");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY(manifest.readAll().contains(client.toUtf8()));
    }
}

void tst_packwin::confirmAllStopsAtAnEmptyClientChid()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk"), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(2, PackColumn::ClientChid), "store_c"));
    ModalAnswerer answer;
    answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
    pageButton(page, "allconfirm")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("请先设置ClientChID"));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(int(model->rows().at(0).state), 1);   // earlier rows keep their new state
    QCOMPARE(int(model->rows().at(1).state), 0);
    QCOMPARE(int(model->rows().at(2).state), 0);
}

void tst_packwin::questionEndedByTheConsolesEndIsNo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question"); // part of the box's text

    QTest::newRow("配置确认") << "allconfirm" << "确认替换所有渠道资源？";
    QTest::newRow("选择文件 without a keystore") << "packfilebtn" << "未检测到签名文件";
    // Its 确定 opens the log's folder.
    QTest::newRow("详情 of a failed merge") << "detail" << "您当前集成失败";
}

void tst_packwin::questionEndedByTheConsolesEndIsNo()
{
    // Ctrl-C, TERM or a closed terminal while the question is open end its
    // loop without a click: no overlay is replaced, no row changes, no
    // package is added.
    QFETCH(QString, button);
    QFETCH(QString, question);
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));
    const QString edited = OverlayFolder::rowDir(80001, "store_a") + "/AndroidManifest.xml";
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_a/AndroidManifest.xml", "edited by hand"));
    if (button == "packfilebtn")
        QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));
    auto* table = page.findChild<QTableView*>("tableView");
    if (button == "detail") {
        QVERIFY(model->setData(model->index(1, PackColumn::State), PackState::MergeFailed));
        page.resize(1600, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    QStringList revealed;
    setLocalFilesHookForTesting([&revealed](const QString& what, const QString& path) {
        revealed << what + ":" + path;
        return true;
    });
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });

    m_choose = QStringList {makeApk("games/c.apk")};
    QString shown;
    QVERIFY(endConsoleAtFirstBox(
        [&] {
            if (button == "detail")
                QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  table->visualRect(model->index(1, PackColumn::Detail)).center());
            else
                pageButton(page, qPrintable(button))->click();
        },
        &shown));
    m_choose.clear();
    QVERIFY2(shown.contains(question), qPrintable(shown));
    QCOMPARE(revealed, QStringList {});

    QCOMPARE(model->packRowCount(), 2);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Unconfirmed));
    QCOMPARE(int(model->rows().at(1).state),
             int(button == "detail" ? PackState::MergeFailed : PackState::Unconfirmed));
    QFile manifest(edited);
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(manifest.readAll(), QByteArray("edited by hand"));
    QVERIFY(!QFileInfo::exists(OverlayFolder::rowDir(80001, "store_b")));
}

void tst_packwin::failedRowsLogOpensOnlyOnOk_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("ending");   // how the box ends: 确定, ×, Esc or the console's end
    QTest::addColumn<QString>("question"); // part of the box's text
    QTest::addColumn<QString>("revealed"); // below the working directory; none when empty

    const QString merge = QStringLiteral("您当前集成失败");
    const QString sign = QStringLiteral("您当前签名失败");
    const QString mergeLog = QStringLiteral("SystemLog/merger_log/2024_01_05_merger.log");
    const QString signLog = QStringLiteral("SystemLog/Sign_log/2024_02_01_sign.log");
    QTest::newRow("集成失败, 确定") << int(PackState::MergeFailed) << "确定" << merge << mergeLog;
    QTest::newRow("集成失败, ×") << int(PackState::MergeFailed) << "×" << merge << "";
    QTest::newRow("集成失败, Esc") << int(PackState::MergeFailed) << "Esc" << merge << "";
    QTest::newRow("集成失败, the console's end") << int(PackState::MergeFailed) << "end" << merge << "";
    QTest::newRow("签名失败, 确定") << int(PackState::SignFailed) << "确定" << sign << signLog;
    QTest::newRow("签名失败, ×") << int(PackState::SignFailed) << "×" << sign << "";
    QTest::newRow("签名失败, Esc") << int(PackState::SignFailed) << "Esc" << sign << "";
    QTest::newRow("签名失败, the console's end") << int(PackState::SignFailed) << "end" << sign << "";
}

// A failed row's 详情 asks for its log with 确定, as its box says: a box
// closed otherwise, or ended by the console's end, opens nothing.
void tst_packwin::failedRowsLogOpensOnlyOnOk()
{
    QFETCH(int, state);
    QFETCH(QString, ending);
    QFETCH(QString, question);
    QFETCH(QString, revealed);
    for (const char* log : {"SystemLog/merger_log/2024_01_05_merger.log", "SystemLog/Sign_log/2024_02_01_sign.log"})
        QVERIFY(m_work->writeFile(log, "log"));
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(0, PackColumn::State), state));
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList opened;
    setLocalFilesHookForTesting([&opened](const QString& what, const QString& path) {
        opened << what + ":" + path;
        return true;
    });
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });
    auto* table = page.findChild<QTableView*>("tableView");
    const auto clickDetail = [table, model] {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualRect(model->index(0, PackColumn::Detail)).center());
    };

    QString shown;
    if (ending == "end") {
        QVERIFY(endConsoleAtFirstBox(clickDetail, &shown));
    } else {
        ModalAnswerer answer;
        const auto read = [&shown](QWidget* box) { shown = boxText(box); };
        if (ending == "确定")
            answer.press(QMessageBox::Ok, read);
        else if (ending == "×")
            answer.close(read);
        else
            answer.leave([read](QWidget* box) {
                read(box);
                QTest::keyClick(box, Qt::Key_Escape);
            });
        clickDetail();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QVERIFY(!answer.lastDialog() || !answer.lastDialog()->isVisible());
    }
    QVERIFY2(shown.contains(question), qPrintable(shown));
    QCOMPARE(opened, revealed.isEmpty() ? QStringList() : QStringList {"reveal:" + m_work->filePath(revealed)});
    QCOMPARE(int(model->rows().at(0).state), state);
}

void tst_packwin::startAllHandlesOneUnconfiguredRow()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));

    ModalAnswerer answer;
    QStringList texts;
    const auto record = [&texts](QWidget* dialog) {
        QStringList shown;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                shown << label->text();
        texts << shown.join('\n');
    };
    answer.press(QMessageBox::Ok, record).press(QMessageBox::Ok, record).pressText("保存", record);
    pageButton(page, "allmerger")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(texts.at(0).contains(model->rows().at(0).filePath + "\nOverlay未配置"));
    QVERIFY(texts.at(1).contains("当前你的背景图资源还未配置"));
    QCOMPARE(int(model->rows().at(0).state), 1);
    QCOMPARE(int(model->rows().at(0).overlay), 1);
    QCOMPARE(model->rows().at(0).showMode, QStringLiteral("0"));
    QCOMPARE(int(model->rows().at(1).state), 0);   // one unconfigured row per press
    QVERIFY(QFileInfo(OverlayFolder::rowDir(80001, "store_a") + "/AndroidManifest.xml").isFile());
    QVERIFY(!QFileInfo::exists(OverlayFolder::rowDir(80001, "store_b")));
}

void tst_packwin::startAllRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    QTest::newRow("APK removed") << "no apk" << "\n原始APK包不存在" << 0;
    QTest::newRow("no ClientChID") << "no clientchid" << "\nClientChID未配置" << 0;
    QTest::newRow("overlay folder removed") << "folder gone" << "\nOverlay目录不存在" << 0;
    QTest::newRow("configured, 台湾地区") << "taiwan" << "" << 1;
    QTest::newRow("configured, 其他地区, 继续集成") << "overseas" << "温馨提示" << 1;
}

void tst_packwin::startAllRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(int, state);

    PackWin page;
    page.init(80001, 3);
    const QString apk = makeApk("games/a.apk");
    QCOMPARE(addRows(page, {apk}), 1);
    PackModel* model = page.model();
    if (setup != "no clientchid")
        configureRow(page, 0, "store_a");
    if (setup == "no apk")
        QVERIFY(QFile::remove(apk));
    if (setup == "folder gone")
        QVERIFY(QDir(OverlayFolder::rowDir(80001, "store_a")).removeRecursively());
    if (setup == "taiwan")
        QVERIFY(model->setData(model->index(0, PackColumn::Region), PackTexts::Taiwan));
    if (setup == "overseas")
        QVERIFY(model->setData(model->index(0, PackColumn::Region), PackTexts::Overseas));

    ModalAnswerer answer;
    if (setup == "overseas")
        answer.pressText("继续集成");
    else if (!text.isEmpty())
        answer.press(QMessageBox::Ok);
    pageButton(page, "allmerger")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (!text.isEmpty())
        QVERIFY2(answer.text().contains(text), qPrintable(answer.text()));
    if (setup != "overseas" && !text.isEmpty())
        QVERIFY(answer.text().startsWith(apk));
    QCOMPARE(int(model->rows().at(0).state), state);
}

void tst_packwin::overlayForAllRows()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    ModalAnswerer answer;
    answer.pressText("保存", [](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("cb_mv_version")->click();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("le_mv_version"), "2024");
    });
    pageButton(page, "overall")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    for (const PackRow& row : page.model()->rows()) {
        QCOMPARE(row.version, QStringLiteral("2024"));
        QCOMPARE(row.showMode, QStringLiteral("0"));
    }
    // The dialog styled the common overlay; apkmerge.ini holds the bar colours.
    QCOMPARE(readIniToMap(MergeSettings::path()).value("color_bar"), QStringLiteral("#aebdff"));
}

void tst_packwin::rowsMergedOneAfterTheOther()
{
    m_env->set("MOVANE_MERGER_SLEEP_MS", "300");
    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    configureRow(page, 0, "store_a");
    configureRow(page, 1, "store_b");
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});

    PackModel* model = page.model();
    QList<QPair<int, int>> changes;
    connect(model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == PackColumn::State)
            changes.append({index.row(), index.data().toInt()});
    });
    QSignalSpy sent(&page, &PackWin::operate);
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    changes.clear();
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(int(model->rows().at(1).state), int(PackState::Merged), 20000);

    QCOMPARE(changes, (QList<QPair<int, int>> {{0, 2}, {0, 3}, {1, 2}, {1, 3}}));
    QCOMPARE(sent.count(), 2);   // each row sent once
    QCOMPARE(mergerRuns().size(), 2);
    for (const char* name : {"games/80001_store_a_packed_a.apk", "games/80001_store_b_packed_b.apk"})
        QVERIFY(ZipArchive::testEntries(m_work->filePath(name)));
}

void tst_packwin::mergeWaitsForTheBarColours()
{
    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    configureRow(page, 0, "store_a");
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Waiting));
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}});
    QVERIFY(writeMapToIni(MergeSettings::path(), {{"color_bar_bgd", ""}}));
    QSignalSpy sent(&page, &PackWin::operate);
    page.startTimers();
    QTRY_VERIFY(page.mergeTicks() >= 3);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(int(page.model()->rows().at(0).state), 1);
    QVERIFY(mergerRuns().isEmpty());

    // With both colours the row goes.
    QVERIFY(writeMapToIni(MergeSettings::path(), {{"color_bar_bgd", "#99ff99"}}));
    QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Merged), 20000);
}

void tst_packwin::mergeGetsTheRowsOptions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("typeEntry");   // the entry chosen in the type editor, -1: none
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("crashLog");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("expected");   // "-e", "-d", "-r", "-g" values

    QTest::newRow("as added") << "" << -1 << "国内" << "是" << 0 << QStringList {"1", "0", "1", "0"};
    QTest::newRow("大包 chosen") << "大包" << 3 << "国内" << "是" << 0 << QStringList {"0", "0", "1", "0"};
    QTest::newRow("second UE4虚幻") << "UE4虚幻" << 4 << "大陆以外-台湾地区" << "否" << 1
                                    << QStringList {"0", "2", "0", "1"};
    QTest::newRow("first UE4虚幻") << "UE4虚幻" << 2 << "大陆以外-其他地区" << "" << 1 << QStringList {"1", "1", "1", "1"};
}

void tst_packwin::mergeGetsTheRowsOptions()
{
    QFETCH(QString, type);
    QFETCH(int, typeEntry);
    QFETCH(QString, region);
    QFETCH(QString, crashLog);
    QFETCH(int, orientation);
    QFETCH(QStringList, expected);

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    configureRow(page, 0, "store_a");
    PackModel* model = page.model();
    if (typeEntry >= 0) {
        // Chosen in the 类型 column, as the user does.
        PackPatternDelegate delegate(3);
        QWidget parent;
        const QModelIndex cell = model->index(0, PackColumn::Type);
        auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
        QVERIFY(combo);
        combo->setCurrentIndex(typeEntry);
        QCOMPARE(combo->currentText(), type);
        delegate.setModelData(combo, model, cell);
    }
    QVERIFY(model->setData(model->index(0, PackColumn::Region), region));
    QVERIFY(model->setData(model->index(0, PackColumn::CrashLog), crashLog));
    QVERIFY(model->setData(model->index(0, PackColumn::Orientation), orientation));
    QVERIFY(model->setData(model->index(0, PackColumn::State), PackState::Waiting));
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(int(model->rows().at(0).state), int(PackState::Merged), 20000);

    const QStringList arguments = mergerRuns().value(0);
    QCOMPARE(arguments.size(), 41);
    const auto option = [&arguments](const QString& flag) { return arguments.value(arguments.indexOf(flag) + 1); };
    QCOMPARE(option("-e"), expected.at(0));
    QCOMPARE(option("-d"), expected.at(1));
    QCOMPARE(option("-r"), expected.at(2));
    QCOMPARE(option("-g"), expected.at(3));
    QCOMPARE(option("-z"), QStringLiteral("store_a"));
    QCOMPARE(option("-n"), QStringLiteral("sec-80001"));
    // Gradient colours the file does not hold reach the tool empty.
    QCOMPARE(option("-pcgs"), QString());
    QCOMPARE(option("-k"), QStringLiteral("#aebdff"));
}

void tst_packwin::signResultsMapToRowStates_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("state");
    QTest::newRow("started") << QList<int> {0} << 5;
    QTest::newRow("signed") << QList<int> {0, 0, 1} << 6;
    QTest::newRow("failed") << QList<int> {0, 2} << 7;
    QTest::newRow("error output, then signed") << QList<int> {0, 0, 2, 1} << 6;
    QTest::newRow("signed already") << QList<int> {1} << 6;
}

void tst_packwin::signResultsMapToRowStates()
{
    QFETCH(QList<int>, reports);
    QFETCH(int, state);
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    for (int report : reports)
        QVERIFY(QMetaObject::invokeMethod(&page, "handleSignResults", Q_ARG(int, 0), Q_ARG(int, report)));
    QCOMPARE(int(page.model()->rows().at(0).state), state);
}

void tst_packwin::signTimerNamesTheFiles()
{
    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(1000000, kTickMs);
    QCOMPARE(addRows(page, {makeApk("my games/a.apk")}), 1);
    // The worker does not answer (as while it waits for the service): the
    // row must still go out only once.
    disconnect(&page, &PackWin::sign, nullptr, nullptr);
    QSignalSpy signJobs(&page, &PackWin::sign);
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Merged));
    page.startTimers();
    QTRY_VERIFY(page.signTicks() >= 3);
    QCOMPARE(signJobs.count(), 1);
    const QList<QVariant> job = signJobs.first();
    const QString folder = m_work->filePath("my games");
    QCOMPARE(job.at(0).toString(), folder + "/80001_store_a_packed_a.apk");
    QCOMPARE(job.at(1).toString(), folder + "/signed_80001_store_a_packed_a.apk");
    QCOMPARE(job.at(2).toInt(), 0);
    QCOMPARE(job.at(3).toInt(), 80001);
    QCOMPARE(int(page.model()->rows().at(0).state), int(PackState::Signing));
}

void tst_packwin::closingThePageEndsTheMerge()
{
    m_env->set("MOVANE_MERGER_SLEEP_MS", "60000");
    {
        PackWin page;
        page.init(80001, 3);
        page.setTimerIntervals(kTickMs, 1000000);
        QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
        configureRow(page, 0, "store_a");
        QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Waiting));
        writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
        page.startTimers();
        QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Merging), 20000);
    }
    // The tool the page started is gone with it.
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", m_work->filePath("data/apkmerger/Merger")});
    pgrep.waitForFinished();
    QCOMPARE(pgrep.readAllStandardOutput().trimmed(), QByteArray());
}

void tst_packwin::mergedAndSigned()
{
    // A real package through the whole page: 其他配置, 配置确认, the Merger
    // and Sign stand-ins with the demo account's keystore from the service.
    const QString apk = gameToMergeAndSign();
    QVERIFY(!apk.isEmpty());
    QList<QString> revealed;
    setLocalFilesHookForTesting([&revealed](const QString& what, const QString& path) {
        revealed << what + ":" + path;
        return true;
    });

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, kTickMs);
    QSignalSpy signJobs(&page, &PackWin::sign);
    QCOMPARE(addRows(page, {apk}), 1);
    {
        ModalAnswerer other;
        other.pressText("确认", [](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>("lineEdit_chid"), "store_01");
            dialog->findChild<QComboBox*>("comboBox_direction")->setCurrentIndex(1);
        });
        pageButton(page, "other")->click();
        QVERIFY2(other.done(), qPrintable(other.error()));
    }
    {
        ModalAnswerer confirm(QMessageBox::Ok);
        pageButton(page, "allconfirm")->click();
        QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    }
    QCOMPARE(int(page.model()->rows().at(0).state), int(PackState::Waiting));
    // The service holds the credentials for a few ticks of the sign timer:
    // the row still goes to the re-sign worker once.
    HeldRequest credentials(*m_service, "mvtool.php", "getSign");
    QVERIFY(credentials.isSet());
    page.startTimers();
    QTRY_VERIFY_WITH_TIMEOUT(credentials.arrived() > 0, 60000);
    const int ticks = page.signTicks();
    QTRY_VERIFY(page.signTicks() >= ticks + 3);
    credentials.release();
    QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Signed), 90000);
    QCOMPARE(signJobs.count(), 1);

    const QString signedApk = m_work->filePath("my games/align_signed_80001_store_01_packed_game.apk");
    QVERIFY(QFileInfo(signedApk).isFile());
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start("apksigner", {"verify", "--print-certs", signedApk});
    QVERIFY(verify.waitForFinished(120000));
    const QByteArray verdict = verify.readAll();
    QVERIFY2(verify.exitCode() == 0, verdict.constData());
    QVERIFY2(verdict.contains("CN=Movane Demo"), verdict.constData());
    // The merge put the overlay in and was told the row's options.
    QByteArray options;
    QVERIFY(ZipArchive::readEntry(signedApk, "assets/movane/merge_options.json", &options));
    const QJsonObject received = QJsonDocument::fromJson(options).object().value("options").toObject();
    QCOMPARE(received.value("-z").toString(), QStringLiteral("store_01"));
    QCOMPARE(received.value("-g").toString(), QStringLiteral("1"));
    QVERIFY(ZipArchive::entryNames(signedApk).contains("res/drawable-nodpi/movane_main_background_normal.jpg"));

    // 详情 shows the signed package.
    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(page.model()->index(0, PackColumn::Detail)).center());
    QCOMPARE(revealed, QList<QString> {"reveal:" + signedApk});
    setLocalFilesHookForTesting({});
}

void tst_packwin::looks()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/plain.apk"), makeApk("games/中文包.apk", true), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::State), PackState::Merging));
    QVERIFY(model->setData(model->index(2, PackColumn::State), PackState::Signed));
    QVERIFY(model->setData(model->index(2, PackColumn::Orientation), 1));
    page.resize(1600, 700);
    QVERIFY(!grabs::grabToPng(&page, "packwin").isEmpty());
    auto* table = page.findChild<QTableView*>("tableView");
    QVERIFY(table->isColumnHidden(PackColumn::Chid));
    QVERIFY(table->isColumnHidden(PackColumn::ShowMode));
    QVERIFY(!table->isColumnHidden(PackColumn::Version));
    QCOMPARE(table->columnWidth(PackColumn::FileName), 350);
}

void tst_packwin::onlyTheOptionEditorsOpen_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("doubleClick");   // else "0" typed into the cell
    QTest::addColumn<bool>("editor");

    QTest::newRow("状态 of a failed merge, typed") << PackColumn::State << 4 << false << false;
    QTest::newRow("状态 of a failed merge, double click") << PackColumn::State << 4 << true << false;
    QTest::newRow("状态 of a row being signed, typed") << PackColumn::State << 5 << false << false;
    QTest::newRow("version, typed") << PackColumn::Version << 0 << false << false;
    QTest::newRow("Chinese names flag, double click") << PackColumn::HasChinese << 6 << true << false;
    QTest::newRow("详情, typed") << PackColumn::Detail << 6 << false << false;
    QTest::newRow("ClientChID has its editor") << PackColumn::ClientChid << 0 << false << true;
}

void tst_packwin::onlyTheOptionEditorsOpen()
{
    QFETCH(int, column);
    QFETCH(int, state);
    QFETCH(bool, doubleClick);
    QFETCH(bool, editor);

    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(0, PackColumn::State), state));
    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const QModelIndex cell = model->index(0, column);
    table->setCurrentIndex(cell);
    if (doubleClick)
        mouse::doubleClick(table->viewport(), table->visualRect(cell).center());
    else
        QTest::keyClicks(table, "0");
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("packwin_edit_column_%1").arg(column)).isEmpty());
    QCOMPARE(openEditor(*table), editor);
    if (editor)
        return;
    QTest::keyClick(table, Qt::Key_Return);
    const PackRow& row = model->rows().at(0);
    QCOMPARE(int(row.state), state);
    QCOMPARE(row.version, QString());
    QCOMPARE(row.clientChid, QStringLiteral("store_a"));
}

void tst_packwin::boxesShowTheirMarkupFormatted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");   // part of the box's text

    QTest::newRow("no keystore") << "packfilebtn" << "未检测到签名文件";
    QTest::newRow("开始集成 of a row without an overlay") << "allmerger" << "当前你的背景图资源还未配置";
}

void tst_packwin::boxesShowTheirMarkupFormatted()
{
    QFETCH(QString, button);
    QFETCH(QString, shown);

    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));

    QList<Qt::TextFormat> formats;
    const auto inspect = [&](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().contains(shown)) {
                formats << label->textFormat();
                QVERIFY(!grabs::grabToPng(dialog, "packwin_box_" + button).isEmpty());
            }
        }
    };
    ModalAnswerer answer;
    if (button == "allmerger")
        answer.press(QMessageBox::Ok).press(QMessageBox::Ok, inspect).close();
    else
        answer.press(QMessageBox::Ok, inspect);
    pageButton(page, qPrintable(button))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(formats, QList<Qt::TextFormat> {Qt::RichText});
}

void tst_packwin::oneApkForTwoChannels()
{
    // The same package added twice, for two channels: each row's merge and
    // signing leave files of their own, and 详情 shows each row its own.
    const QString apk = gameToMergeAndSign();
    QVERIFY(!apk.isEmpty());
    QStringList revealed;
    setLocalFilesHookForTesting([&revealed](const QString&, const QString& path) {
        revealed << path;
        return true;
    });
    // Taken out also when the test fails half-way: it refers to `revealed`.
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, kTickMs);
    QCOMPARE(addRows(page, {apk, apk}), 2);
    configureRow(page, 0, "store_01");
    configureRow(page, 1, "store_02");
    PackModel* model = page.model();
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    page.startTimers();
    QTRY_VERIFY_WITH_TIMEOUT(model->rows().at(0).state >= PackState::Signed
                                 && model->rows().at(1).state >= PackState::Signed,
                             90000);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Signed));
    QCOMPARE(int(model->rows().at(1).state), int(PackState::Signed));

    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int row : {0, 1}) {
        const QString client = model->rows().at(row).clientChid;
        const QString signedApk = m_work->filePath("my games/align_signed_80001_" + client + "_packed_game.apk");
        QByteArray options;
        QVERIFY2(ZipArchive::readEntry(signedApk, "assets/movane/merge_options.json", &options), qPrintable(signedApk));
        const QJsonObject received = QJsonDocument::fromJson(options).object().value("options").toObject();
        QCOMPARE(received.value("-z").toString(), client);
        revealed.clear();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualRect(model->index(row, PackColumn::Detail)).center());
        QCOMPARE(revealed, QStringList {signedApk});
    }
}

void tst_packwin::sameApkAndChannelWaitForEachOther()
{
    // Two rows of the same package and channel make the same file: the
    // second is not merged while the first one's package is signed.
    PackWin page;
    page.init(80001, 3);
    const int signTickMs = kTickMs + 7;
    page.setTimerIntervals(kTickMs, signTickMs);
    QTimer* mergeTimer = nullptr;
    for (QTimer* timer : page.findChildren<QTimer*>())
        if (timer->interval() == kTickMs)
            mergeTimer = timer;
    QVERIFY(mergeTimer);
    const QString apk = makeApk("games/a.apk");
    QCOMPARE(addRows(page, {apk, apk}), 2);
    configureRow(page, 0, "store_a");
    configureRow(page, 1, "store_a");
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    // The re-sign worker does not answer: the first row stays in 签名中.
    disconnect(&page, &PackWin::sign, nullptr, nullptr);
    QSignalSpy signJobs(&page, &PackWin::sign);
    QSignalSpy merges(&page, &PackWin::operate);
    PackModel* model = page.model();
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(signJobs.count(), 1, 20000);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Signing));

    QSignalSpy ticks(mergeTimer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 20000);
    QCOMPARE(merges.count(), 1);
    QCOMPARE(int(model->rows().at(1).state), int(PackState::Waiting));

    // Once the first row is signed, the second is merged and signed in turn.
    QVERIFY(QMetaObject::invokeMethod(&page, "handleSignResults", Q_ARG(int, 0), Q_ARG(int, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(signJobs.count(), 2, 20000);
    QCOMPARE(signJobs.at(1).at(2).toInt(), 1);
    QCOMPARE(merges.count(), 2);
}

QTEST_MAIN(tst_packwin)
#include "tst_packwin.moc"
