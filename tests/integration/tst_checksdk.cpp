// The integration check page: files added as rows, the queue, the checks run
// by the worker with the checker stand-ins, the verdicts, the row actions,
// and verdicts that must not reach another row.

#include "foundation/LoginValues.h"
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/LocalFiles.h"
#include "integration/check/CheckItem.h"
#include "integration/check/CheckSDK.h"
#include "integration/check/ComboxDelegate.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Environment switches of the checker stand-ins for one test, removed afterwards.
class ScopedEnv
{
public:
    // Unsets the names rather than restoring them: a value a variable held before the test is
    // lost. It also runs when a failed QVERIFY leaves the test early, so a switch does not leak
    // into the next data row.
    ~ScopedEnv()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }
    // Child processes inherit the environment as it is when they start, so a switch has to be set
    // before the check is queued. Setting one name twice only lists it twice, and the second
    // qunsetenv then finds nothing to do.
    void set(const QByteArray& name, const QByteArray& value)
    {
        qputenv(name.constData(), value);
        m_names << name;
    }

private:
    QList<QByteArray> m_names;
};

// The three texts a finished check can leave in the state column. waitForVerdict() polls for them,
// so the passing states 待校验, 队列中 and 校验中, and also 停止, keep it waiting.
const QStringList kVerdicts {"集成成功", "集成异常", "异常终止"};

} // namespace

// Most page tests share one path: build a CheckSDK on the stack, init(3), scanCheckRules(),
// choose() to add rows, click() on the start column, then on_time_for_uncheck() by hand to move
// waiting rows into the queue. From there either the worker takes the item, or the test keeps the
// worker out and calls the page's slots itself. The packages are built once for the whole run,
// while the work folder, login values and hooks are set up again for each test.
class tst_checksdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void readVerdict_data();
    void readVerdict();
    void kindAndResultFile_data();
    void kindAndResultFile();
    void filesBecomeRows();
    void unmatchedTypeAsks();
    void ipaProbeFailureEndsTheSelection_data();
    void ipaProbeFailureEndsTheSelection();
    void probeNeedsOnlyTheFactsThePageReads_data();
    void probeNeedsOnlyTheFactsThePageReads();
    void checksEndInVerdicts_data();
    void checksEndInVerdicts();
    void typeOneNoticeComesFirst();
    void deletedRowGetsNoVerdict();
    void stoppedRowGetsNoVerdict();
    void startStopAndBatch();
    void details_data();
    void details();
    void editorsOnlyWhileStopped();
    void pageEndsItsChecker();
    void grabPage();

private:
    QString fixture(const QString& name) const { return m_fixtures.filePath(name); }
    // A copy of a fixture below the test's folder, under another name.
    QString copyAs(const QString& fixtureName, const QString& name) const;
    // Adds the files through the page's own select button; the rows come out in the reverse of the
    // list's order.
    void choose(CheckSDK& page, const QStringList& files);
    QString state(const CheckSDK& page, int row) const;
    void click(CheckSDK& page, int row, int column);
    // The row is an index, not an identity: after a deletion it names whichever row has moved up
    // to that place.
    bool waitForVerdict(const CheckSDK& page, int row, int ms = 30000) const;

    // Shared by all tests and built only once. A checker's result file lands beside its package,
    // so a test that lets a check finish works on a copyAs() copy instead of writing in here.
    QTemporaryDir m_fixtures;
    // Holds the helper tools, rule sets and copied packages of one test. It is made in init() and
    // dropped in cleanup(), so a tool script that one test installs does not reach the next.
    std::unique_ptr<TempWorkDir> m_work;
    // What the page asked the desktop to open, as pairs of action and path, filled by the local
    // files hook and emptied before each test.
    QList<QPair<QString, QString>> m_opened;
    bool m_desktopOpens = true; // what the desktop answers
};

void tst_checksdk::initTestCase()
{
    applyConsoleLook();
    QVERIFY(m_fixtures.isValid());
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and android-framework-res are needed (scripts/install-deps)");
    // The common base of the Android packages: type movane, version 3.2.1, show 0, which the page
    // lists as landscape. Each build below starts from a copy, so an override such as version
    // 3.2.0 in missing.apk does not carry over into the next package.
    ApkFixtureBuilder sdk = ApkFixtureBuilder::movaneApk("80001", "store01", "sec-1");
    sdk.setMetaData("movane_sdktype", "movane").setMetaData("movane_sdkver", "3.2.1").setMetaData("movane_show", "0");
    QString error;
    QVERIFY2(ApkFixtureBuilder(sdk)
                 .addEntry("classes.dex", "dex")
                 .addEntry("assets/movane/sdk.properties", "v")
                 .build(fixture("good.apk"), &error),
             qPrintable(error));
    // Holds classes.dex but not assets/movane/sdk.properties, which the rule sets ask for, so its
    // check ends in 集成异常. Show 1 makes it the portrait package.
    QVERIFY2(ApkFixtureBuilder(sdk)
                 .setMetaData("movane_sdkver", "3.2.0")
                 .setMetaData("movane_show", "1")
                 .addEntry("classes.dex", "dex")
                 .build(fixture("missing.apk"), &error),
             qPrintable(error));
    // There is no rule folder named unity, so choosing this package brings up the question whether
    // to go on. With the show entry removed it also covers the portrait default.
    QVERIFY2(ApkFixtureBuilder(sdk)
                 .setMetaData("movane_sdktype", "unity")
                 .setMetaData("movane_sdkver", "1.0")
                 .removeMetaData("movane_show")
                 .build(fixture("unity.apk"), &error),
             qPrintable(error));
    // Version 9.9 matches no rule folder, so the row asks for a version to be picked by hand. A
    // bundle keeps its content below base/, with the dex files in base/dex, and the check still
    // has to find the same entries.
    QVERIFY2(ApkFixtureBuilder(sdk)
                 .setMetaData("movane_sdkver", "9.9")
                 .addEntry("base/dex/classes.dex", "dex")
                 .addEntry("base/assets/movane/sdk.properties", "v")
                 .buildAab(fixture("game.aab"), &error),
             qPrintable(error));
    QVERIFY(IpaFixtureBuilder::movaneIpa(80001, "sec-1").build(fixture("good.ipa")));
    QVERIFY(IpaFixtureBuilder::movaneIpa(80001, "sec-1").removeValue("CFBundleIdentifier").build(fixture("noid.ipa")));

    WorkThread::setPollIntervalForTesting(20);
    // The queue timer is driven by the tests.
    CheckSDK::setQueueIntervalForTesting(3600000);
    // The hook reads m_desktopOpens at the moment of the call, so a test may change the answer
    // after its page is built. It captures this, which is why cleanupTestCase() has to take it out
    // again.
    setLocalFilesHookForTesting([this](const QString& what, const QString& path) {
        m_opened.append({what, path});
        return m_desktopOpens;
    });
}

// Runs before each test and each data row, and undoes whatever the one before may have changed in
// process-wide settings.
void tst_checksdk::init()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    QVERIFY2(HelperToolFixture::installBuilt(m_work->path(), g_checkSdkPath), "CheckSdk stand-in is built");
    QVERIFY2(HelperToolFixture::installBuilt(m_work->path(), g_checkIpaPath), "check_ipa stand-in is built");
    // Rule sets of type "movane": a package must hold classes.dex and
    // assets/movane/sdk.properties; the hot-update part is assets/movane/hot.properties.
    const QByteArray list = QJsonDocument(QJsonObject {
                                              {"files", QJsonArray {"classes.dex", "assets/movane/sdk.properties"}},
                                              {"hotupdate", QJsonArray {"classes.dex"}},
                                          })
                                .toJson();
    // The folder names are the versions the page offers: these two give the version list 3.2.0,
    // 3.2.1. Each set needs the file list, one content file per orientation (_l and _p) and a res
    // folder, because the checker is handed the paths of all of them.
    for (const char* version : {"3.2.0", "3.2.1"}) {
        const QString folder = QStringLiteral("data/checksdk/check_rule/movane/") + version + "/update/";
        QVERIFY(m_work->writeFile(folder + "compare_file_regeng.json", list));
        QVERIFY(m_work->writeFile(folder + "compare_content_regeng_l.xml", "<l/>"));
        QVERIFY(m_work->writeFile(folder + "compare_content_regeng_p.xml", "<p/>"));
        QVERIFY(QDir().mkpath(m_work->filePath(folder + "res")));
    }
    // Cleared first so that no value set elsewhere remains. The channel 80001 and sec-1 come back
    // later as checker arguments, and 80001 is also a folder in the path of the downloaded
    // sdk.apk, so checksEndInVerdicts() depends on these exact values.
    clearLoginValues();
    setLoginValue("main_chid", "80001");
    setLoginValue("mhot", "1");
    setLoginValue("subpack", "0");
    setLoginValue("secid", "sec-1");
    // Tests shorten the limit to 1500 ms or stretch the poll interval to an hour and do not put
    // them back; that happens here, before the next page is built.
    WorkThread::setCheckLimitForTesting(0);
    WorkThread::setPollIntervalForTesting(20);
    m_opened.clear();
    m_desktopOpens = true;
}

// The pages are locals of the tests and are gone by now. The queue is shared by the whole process,
// so items left in it would show up in the next test's counts and would name packages in a folder
// that is about to be dropped.
void tst_checksdk::cleanup()
{
    choosers::setFileChooserHookForTesting({});
    platform::setKernelTypeForTesting(QString());
    checkqueue::clear();
    m_work.reset();
}

void tst_checksdk::cleanupTestCase()
{
    setLocalFilesHookForTesting({});
    WorkThread::setPollIntervalForTesting(0);
    WorkThread::setCheckLimitForTesting(0);
    CheckSDK::setQueueIntervalForTesting(0);
    clearLoginValues();
}

// Returns the path of the copy, or an empty string if copying failed. The remove comes first
// because QFile::copy() refuses to overwrite. The name decides how the page treats the file:
// good.ipa copied as GAME.APK tests the suffix rule.
QString tst_checksdk::copyAs(const QString& fixtureName, const QString& name) const
{
    const QString path = m_work->filePath("games/" + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return QFile::copy(fixture(fixtureName), path) ? path : QString();
}

void tst_checksdk::choose(CheckSDK& page, const QStringList& files)
{
    // Answers only when caption and filter are exactly the expected ones. Otherwise it returns an
    // empty list, as a cancelled chooser would, so a changed text shows up as missing rows. The
    // list is captured by value because the hook stays installed until cleanup().
    choosers::setFileChooserHookForTesting([files](const QString& caption, const QString& filter) {
        if (caption != QStringLiteral("选择待校验的文件") || filter != QStringLiteral("apk文件(*.apk *.aab *.ipa)"))
            return QStringList();
        return files;
    });
    page.on_pushButton_select_file_clicked();
}

// A missing cell or a row out of range gives an empty string. That is no verdict, so a wait on it
// runs on to its timeout instead of crashing.
QString tst_checksdk::state(const CheckSDK& page, int row) const
{
    const QTableWidgetItem* item = page.table()->item(row, CheckSDK::StateColumn);
    return item ? item->text() : QString();
}

// Calls the page's slot directly instead of sending a mouse event. The column picks the action:
// the start column starts or stops, the detail column shows the result, and the type column asks
// to delete the row.
void tst_checksdk::click(CheckSDK& page, int row, int column)
{
    page.on_tableWidget_clicked(page.table()->model()->index(row, column));
}

bool tst_checksdk::waitForVerdict(const CheckSDK& page, int row, int ms) const
{
    // qWaitFor() keeps the event loop running, which lets the worker's signals reach the page; a
    // plain sleep here would hold back the very verdict it waits for.
    return QTest::qWaitFor([&] { return kVerdicts.contains(state(page, row)); }, ms);
}

// An APK passes when each line of its result file is blank or begins with @, and the file is then
// removed; any other line fails it and the file stays for the details view. An IPA passes only on
// the JSON string right in check_flag, and its file stays either way. A missing file fails both
// kinds.
void tst_checksdk::readVerdict_data()
{
    QTest::addColumn<bool>("apk");
    QTest::addColumn<QByteArray>("content"); // "(none)": no file
    QTest::addColumn<bool>("passed");
    QTest::addColumn<bool>("kept");

    QTest::newRow("APK, empty") << true << QByteArray() << true << false;
    QTest::newRow("APK, blank lines") << true << QByteArray("\n  \n") << true << false;
    QTest::newRow("APK, every entry found") << true << QByteArray("@classes.dex\n\n@assets/a\n") << true << false;
    // Only a line's first character counts: two blanks before the @ make it a missing entry,
    // although a line of blanks alone, as in the row above, is ignored.
    QTest::newRow("APK, blanks before @") << true << QByteArray("  @x\n") << false << true;
    QTest::newRow("APK, an entry missing") << true << QByteArray("@classes.dex\nlib/a.so\n") << false << true;
    QTest::newRow("APK, no file") << true << QByteArray("(none)") << false << false;
    QTest::newRow("IPA, right") << false << QByteArray(R"({"check_flag":"right"})") << true << true;
    QTest::newRow("IPA, Right") << false << QByteArray(R"({"check_flag":"Right"})") << false << true;
    // The boolean true is not the string right, so the value's type matters as well as its
    // meaning.
    QTest::newRow("IPA, true") << false << QByteArray(R"({"check_flag":true})") << false << true;
    QTest::newRow("IPA, not JSON") << false << QByteArray("right") << false << true;
    QTest::newRow("IPA, no file") << false << QByteArray("(none)") << false << false;
}

void tst_checksdk::readVerdict()
{
    QFETCH(bool, apk);
    QFETCH(QByteArray, content);
    QFETCH(bool, passed);
    QFETCH(bool, kept);
    const QString path = m_work->filePath("demo_compare_result.txt");
    if (content != "(none)")
        QVERIFY(m_work->writeFile("demo_compare_result.txt", content));
    // The verdict has to be read before the file is looked for, since reading a passed APK result
    // is what removes the file.
    QCOMPARE(CheckSDK::readVerdict(path, apk), passed);
    QCOMPARE(QFile::exists(path), kept);
}

// The kind depends on the lower-case suffixes apk, aab and xapk; everything else is treated as an
// IPA. The result file sits beside the package and takes the name up to the first dot.
void tst_checksdk::kindAndResultFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("apk");
    QTest::addColumn<QString>("result");

    QTest::newRow("apk") << "/g/demo.apk" << true << "/g/demo_compare_result.txt";
    // demo.beta.apk is cut at its first dot and gives demo_compare_result.txt. So demo.apk and
    // demo.beta.apk in one folder would share a result file.
    QTest::newRow("two dots") << "/g/demo.beta.apk" << true << "/g/demo_compare_result.txt";
    QTest::newRow("aab") << "/g/game.aab" << true << "/g/game_compare_result.txt";
    QTest::newRow("xapk") << "/g/game.xapk" << true << "/g/game_compare_result.txt";
    QTest::newRow("upper case") << "/g/GAME.APK" << false << "/g/GAME_compare_result.txt";
    QTest::newRow("ipa") << "/g/x/game.ipa" << false << "/g/x/game_compare_result.txt";
    // Dots in folder names must count neither for the suffix nor for the cut: the folder g.apk
    // stays whole and the file game has no suffix.
    QTest::newRow("dot in a folder") << "/g.apk/game" << false << "/g.apk/game_compare_result.txt";
}

void tst_checksdk::kindAndResultFile()
{
    QFETCH(QString, file);
    QFETCH(bool, apk);
    QFETCH(QString, result);
    QCOMPARE(CheckItem::isApkKind(file), apk);
    QCOMPARE(CheckItem::resultFilePath(file), result);
}

void tst_checksdk::filesBecomeRows()
{
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    // The list ends with missing.apk, so that becomes row 0 and good.ipa row 1.
    choose(page, {fixture("good.ipa"), fixture("missing.apk")});
    QCOMPARE(page.table()->rowCount(), 2);
    // A selection lands after the rows there, in the reverse of its order.
    choose(page, {fixture("good.apk"), fixture("game.aab")});
    QCOMPARE(page.table()->rowCount(), 4);
    // The cells in column order: file, version, orientation, state, detail, start, type. good.ipa
    // has no version, orientation or type of its own and shows a fixed text in all three. game.aab
    // has a known type but the unknown version 9.9, so only its version cell asks for a choice.
    const QStringList expected[] = {
        {fixture("missing.apk"), "3.2.0", "portrait", "停止", "点击查看详情", "开始", "movane"},
        {fixture("good.ipa"), "此包是 ipa", "此包是 ipa", "停止", "点击查看详情", "开始", "此包是 ipa"},
        {fixture("game.aab"), "请手动选择版本", "landscape", "停止", "点击查看详情", "开始", "movane"},
        {fixture("good.apk"), "3.2.1", "landscape", "停止", "点击查看详情", "开始", "movane"},
    };
    for (int row = 0; row < 4; ++row) {
        QStringList cells;
        for (int column = 0; column < 7; ++column) {
            cells << page.table()->item(row, column)->text();
            QCOMPARE(page.table()->item(row, column)->textAlignment(), int(Qt::AlignCenter));
        }
        QCOMPARE(cells, expected[row]);
    }
    QCOMPARE(page.table()->item(0, CheckSDK::DetailColumn)->toolTip(), QStringLiteral("点此查看详情"));
    QCOMPARE(page.delegate()->versionList, (QStringList {"3.2.0", "3.2.1"}));
    // Checked after the selection is over: the button must be back to its normal text and usable
    // for the next one.
    auto* button = page.findChild<QPushButton*>("pushButton_select_file");
    QCOMPARE(button->text(), QStringLiteral("选择文件"));
    QVERIFY(button->isEnabled());
}

void tst_checksdk::unmatchedTypeAsks()
{
    // An hour between polls keeps the worker away from the queue, so the item put there at the end
    // can still be read at the head. It is set before the page is built.
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    // A marker that is no real version. Finding 3.2.0 and 3.2.1 in the list later proves that
    // accepting the unity package filled it anew.
    page.delegate()->versionList = QStringList {"x"};
    {
        // Cancel skips that file only.
        ModalAnswerer answer(QMessageBox::Cancel);
        // unity.apk comes first on purpose: good.apk can only become the single row if the
        // selection went on after the cancel.
        choose(page, {fixture("unity.apk"), fixture("good.apk")});
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("未匹配到该类型的校验规则, 是否继续"));
        QCOMPARE(page.table()->rowCount(), 1);
        QCOMPARE(page.table()->item(0, 0)->text(), fixture("good.apk"));
    }
    ModalAnswerer answer(QMessageBox::Ok);
    choose(page, {fixture("unity.apk")});
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(page.table()->rowCount(), 2);
    QCOMPARE(page.delegate()->versionList, (QStringList {"3.2.0", "3.2.1"}));
    // No "show": portrait; its own version is not one of "movane"'s.
    QCOMPARE(page.table()->item(1, CheckSDK::VersionColumn)->text(), QStringLiteral("请手动选择版本"));
    QCOMPARE(page.table()->item(1, CheckSDK::OrientationColumn)->text(), QStringLiteral("portrait"));
    QCOMPARE(page.table()->item(1, CheckSDK::TypeColumn)->text(), QStringLiteral("unity"));

    // Queued, it is checked against the "movane" rules it was offered.
    page.table()->item(1, CheckSDK::VersionColumn)->setText("3.2.1");
    click(page, 1, CheckSDK::StartColumn);
    page.on_time_for_uncheck();
    CheckItem item;
    QVERIFY(checkqueue::head(&item));
    QCOMPARE(item.json, m_work->filePath("data/checksdk/check_rule/movane/3.2.1/update/compare_file_regeng.json"));
    QCOMPARE(item.xml, m_work->filePath("data/checksdk/check_rule/movane/3.2.1/update/compare_content_regeng_p.xml"));
}

// In each row the bad file stands between two good ones. It must be refused with the given title
// and text, and the selection must end there.
void tst_checksdk::ipaProbeFailureEndsTheSelection_data()
{
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QByteArray>("probe"); // the probe's script for the APK kind; empty: the stand-in
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");     // %1: the bad file's path

    // The probe names every key, empty when the Info.plist lacks it.
    QTest::newRow("no bundle identifier") << "noid.ipa" << QByteArray() << "提示" << "包名为空,请确认后上传";
    // A probe that cannot read the package says so in its answer (and exits 1):
    // the check fails in its words.
    QTest::newRow("unreadable") << "broken.ipa" << QByteArray() << "错误"
                                << "文件 %1 检测失败：cannot read the archive %1";
    // Nor is an APK taken for one without known rules when its probe could not read it.
    QTest::newRow("APK, probe cannot read it")
        << "good.apk" << QByteArray("echo '{\"error\":\"cannot read AndroidManifest.xml\"}'\nexit 1\n") << "错误"
        << "文件 %1 检测失败：cannot read AndroidManifest.xml";
    // Nor is an APK taken for one without known rules when its probe gave no answer.
    QTest::newRow("APK, probe exits 2 after garbage")
        << "good.apk" << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n") << "错误"
        << "文件 %1 检测失败：检测工具出错退出（退出码 2），请稍后重试";
    QTest::newRow("APK, probe exits 0 without an answer")
        << "good.apk" << QByteArray("exit 0\n") << "错误" << "文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    // An answer that names neither the SDK's type nor its version is no
    // verdict on the package either.
    QTest::newRow("APK, probe answers an empty object")
        << "good.apk" << QByteArray("echo '{}'\n") << "错误"
        << "文件 %1 检测失败：检测工具的结果缺少 sdktype、sdkver";
    QTest::newRow("APK, probe answers something else")
        << "good.apk" << QByteArray("echo '{\"message\":\"aapt: out of memory\"}'\n") << "错误"
        << "文件 %1 检测失败：检测工具的结果缺少 sdktype、sdkver";
}

void tst_checksdk::ipaProbeFailureEndsTheSelection()
{
    QFETCH(QString, bad);
    QFETCH(QByteArray, probe);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QVERIFY(m_work->writeFile("games/broken.ipa", "no zip"));
    const QString badPath = bad == "broken.ipa" ? m_work->filePath("games/broken.ipa") : fixture(bad);
    if (!probe.isEmpty()) {
        // The IPA's mode goes to the stand-in, the APK kind's to the script.
        QVERIFY(HelperToolFixture::installScript(
            m_work->path(), g_pyScriptPath,
            "if [ \"$2\" = ios_get_info ]; then exec '" + HelperToolFixture::standInPath("py_script").toUtf8()
                + "' \"$@\"; fi\n" + probe));
    }
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    // The box is modal and opens inside choose(), so the answerer must exist before that call. It
    // also saves a picture of each refusal, named after the data row.
    ModalAnswerer answer(QMessageBox::Ok, [](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("checksdk-refused-") + QTest::currentDataTag());
    });
    choose(page, {fixture("good.ipa"), badPath, fixture("good.apk")});
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    // arg() replaces every %1 with the path, which covers the row that names it twice. Texts
    // without the marker are compared as they stand, because arg() would warn about a missing
    // place.
    QCOMPARE(answer.text(), text.contains("%1") ? text.arg(badPath) : text);
    // The files after it are not added.
    QCOMPARE(page.table()->rowCount(), 1);
    QCOMPARE(page.table()->item(0, 0)->text(), fixture("good.ipa"));
    // A refused file must not leave the button disabled or with another text, or no further
    // selection could be made.
    auto* button = page.findChild<QPushButton*>("pushButton_select_file");
    QCOMPARE(button->text(), QStringLiteral("选择文件"));
    QVERIFY(button->isEnabled());
}

void tst_checksdk::probeNeedsOnlyTheFactsThePageReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("answer"); // what the probe prints for the APK kind
    // No "show" is portrait; the other pages' ids are not this page's to ask for.
    QTest::newRow("APK without show") << "good.apk" << QByteArray(R"({"sdktype":"movane","sdkver":"3.2.1"})");
    QTest::newRow("bundle without ids") << "game.aab" << QByteArray(R"({"sdktype":"movane","sdkver":"3.2.1"})");
    // An "error" that holds nothing beside the facts is no error.
    QTest::newRow("APK, empty error beside the facts")
        << "good.apk" << QByteArray(R"({"error":"","sdktype":"movane","sdkver":"3.2.1"})");
}

void tst_checksdk::probeNeedsOnlyTheFactsThePageReads()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, answer);
    // The script prints the same answer whatever it is asked, which is enough here because the
    // rows use only APK kinds.
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_pyScriptPath, "echo '" + answer + "'\n"));
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    ModalAnswerer none;
    choose(page, {fixture(file)});
    QCOMPARE(none.toldCount(), 0);
    QCOMPARE(page.table()->rowCount(), 1);
    // Both packages carry show 0 in their own manifest and would be landscape. Portrait therefore
    // proves that the value came from the script's answer, which has no show entry.
    QCOMPARE(page.table()->item(0, CheckSDK::OrientationColumn)->text(), QStringLiteral("portrait"));
}

// One row is one full check by the real worker. The last column is compared only for the two
// verdicts that come from a result file; for 异常终止 its value is not looked at.
void tst_checksdk::checksEndInVerdicts_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("switches"); // NAME=VALUE
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("checker");     // the program that ran
    QTest::addColumn<bool>("resultKept");

    QTest::newRow("everything found") << "good.apk" << "good.apk" << QByteArray() << "集成成功" << "CheckSdk" << false;
    QTest::newRow("an entry missing") << "missing.apk" << "missing.apk" << QByteArray() << "集成异常" << "CheckSdk" << true;
    QTest::newRow("two dots") << "good.apk" << "demo.beta.apk" << QByteArray() << "集成成功" << "CheckSdk" << false;
    // The page accepts the flag spelled sccess, the word the script in deletedRowGetsNoVerdict()
    // prints. The word success is an unknown flag to it and ends the check as aborted.
    QTest::newRow("correctly spelled flag") << "good.apk" << "good.apk" << QByteArray("MOVANE_CHECKSDK_FLAG=success")
                                            << "异常终止" << "CheckSdk" << true;
    QTest::newRow("nothing printed") << "good.apk" << "good.apk" << QByteArray("MOVANE_CHECKSDK_SILENT=1") << "异常终止"
                                     << "CheckSdk" << true;
    // The checker sleeps for 20 seconds while the test lowers the limit to 1500 ms, so the worker
    // has to give up on it long before it answers.
    QTest::newRow("past the limit") << "good.apk" << "good.apk" << QByteArray("MOVANE_CHECKSDK_SLEEP_MS=20000")
                                    << "异常终止" << "CheckSdk" << false;
    QTest::newRow("bundle") << "game.aab" << "game.aab" << QByteArray() << "集成成功" << "CheckSdk" << false;
    QTest::newRow("IPA") << "good.ipa" << "good.ipa" << QByteArray() << "集成成功" << "check_ipa" << true;
    // An IPA under an upper-case APK name: the suffix is not one of the lower-case APK kinds, so
    // both the probe and the checker for IPAs are used.
    QTest::newRow("upper-case suffix") << "good.ipa" << "GAME.APK" << QByteArray() << "集成成功" << "check_ipa" << true;
    QTest::newRow("IPA, checker fails") << "good.ipa" << "good.ipa" << QByteArray("MOVANE_CHECKIPA_FLAG=fail")
                                        << "异常终止" << "check_ipa" << true;
    // A checker is judged by its answer, however it exits after it.
    QTest::newRow("success, then a failing exit") << "good.apk" << "good.apk" << QByteArray("MOVANE_CHECKSDK_EXIT=3")
                                                  << "集成成功" << "CheckSdk" << false;
    QTest::newRow("IPA, success, then a failing exit") << "good.ipa" << "good.ipa"
                                                       << QByteArray("MOVANE_CHECKIPA_EXIT=1") << "集成成功"
                                                       << "check_ipa" << true;
}

void tst_checksdk::checksEndInVerdicts()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, name);
    QFETCH(QByteArray, switches);
    QFETCH(QString, verdict);
    QFETCH(QString, checker);
    QFETCH(bool, resultKept);

    ScopedEnv env;
    const QString record = m_work->filePath("record.jsonl");
    // Both checkers write to the same record file. Exactly one line in it later shows that a
    // single checker ran, and ran once.
    env.set("MOVANE_CHECKSDK_RECORD", record.toLocal8Bit());
    env.set("MOVANE_CHECKIPA_RECORD", record.toLocal8Bit());
    if (!switches.isEmpty())
        env.set(switches.left(switches.indexOf('=')), switches.mid(switches.indexOf('=') + 1));
    const bool overLimit = switches.contains("SLEEP");
    if (overLimit)
        WorkThread::setCheckLimitForTesting(1500);

    const QString path = copyAs(fixtureName, name);
    QVERIFY(!path.isEmpty());
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    // An IPA's probe has its own names: rows are inserted as the page would.
    ModalAnswerer noBoxes;
    choose(page, {path});
    QCOMPARE(page.table()->rowCount(), 1);
    if (name == "GAME.APK") // the probe of the IPA kind reads it as the IPA it is
        QCOMPARE(page.table()->item(0, CheckSDK::TypeColumn)->text(), QStringLiteral("此包是 ipa"));
    // Set for all rows, whatever the probe found: missing.apk reports 3.2.0 and the bundle has no
    // known version. With 3.2.1 everywhere, one rule path serves the comparison of the arguments
    // below.
    page.table()->item(0, CheckSDK::VersionColumn)->setText("3.2.1");
    click(page, 0, CheckSDK::StartColumn);
    QCOMPARE(state(page, 0), QStringLiteral("待校验"));
    // The click only marks the row as waiting. This call does what the queue timer would do and
    // moves it into the queue, where the worker finds it at its next poll, 20 ms apart.
    page.on_time_for_uncheck();
    QVERIFY2(waitForVerdict(page, 0), qPrintable(state(page, 0)));
    QCOMPARE(state(page, 0), verdict);
    QCOMPARE(noBoxes.toldCount(), 0);
    QCOMPARE(page.table()->item(0, CheckSDK::StateColumn)->background().color(),
             QColor(verdict == "集成成功" ? Qt::green : Qt::red));
    // The finished item must have left the queue by the time its verdict shows, or it would be
    // checked again.
    QCOMPARE(checkqueue::size(), 0);

    // A checker ended at its limit may not even have got to its first line.
    if (overLimit)
        return;
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trimming removes the final line break, which would otherwise give an empty second element
    // and a count of 2.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonArray arguments = QJsonDocument::fromJson(lines.first()).array();
    const QString result = CheckItem::resultFilePath(path);
    if (checker == "CheckSdk") {
        const QString rules = m_work->path() + "/data/checksdk/check_rule/movane/3.2.1/update/";
        // good.apk and the bundle are landscape and expect the _l file, missing.apk is portrait
        // and expects _p.
        const QString xml = page.table()->item(0, CheckSDK::OrientationColumn)->text() == "portrait"
            ? "compare_content_regeng_p.xml"
            : "compare_content_regeng_l.xml";
        // The checker reads its arguments by position, so the order is part of the contract:
        // package, file list, content rules, res folder, version, work folder, downloaded sdk.apk,
        // secid and channel.
        QCOMPARE(arguments, (QJsonArray {path, rules + "compare_file_regeng.json", rules + xml,
                                         rules + "res", "3.2.1", m_work->path(),
                                         m_work->path() + "/data/apkmerger/sdkapk/downloading/80001/sdk.apk", "sec-1",
                                         "80001"}));
    } else {
        QCOMPARE(arguments, (QJsonArray {path, "80001"}));
    }
    if (verdict != "异常终止")
        QCOMPARE(QFile::exists(result), resultKept);
}

void tst_checksdk::typeOneNoticeComesFirst()
{
    // The rule set's hot-update part is missing from this package.
    const QString folder = "data/checksdk/check_rule/movane/3.2.1/update/";
    // The file list is cut down to classes.dex, so the check itself still passes. Only the
    // hot-update entry is missing, which should bring the notice without spoiling the verdict.
    QVERIFY(m_work->writeFile(folder + "compare_file_regeng.json",
                              R"({"files":["classes.dex"],"hotupdate":["assets/movane/hot.properties"]})"));
    const QString path = copyAs("good.apk", "nohot.apk");
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    choose(page, {path});
    click(page, 0, CheckSDK::StartColumn);
    // Set up before the event loop runs again: the box is modal, and with nobody to answer it the
    // test would hang in it.
    ModalAnswerer answer(QMessageBox::Ok);
    page.on_time_for_uncheck();
    QVERIFY(answer.waitDone(30000));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), QStringLiteral("当前的包不支持热更，如需用到热更功能请打开热更开关集成热更SDK!"));
    QVERIFY(waitForVerdict(page, 0));
    QCOMPARE(state(page, 0), QStringLiteral("集成成功"));
}

void tst_checksdk::deletedRowGetsNoVerdict()
{
    // A checker that waits for the test: the first row's check stays under way.
    const QString go = m_work->filePath("go");
    // The script notes the package it was given, waits for the file go, then leaves an empty
    // result file and prints the success flag. An empty result passes, and cutting the name at the
    // first dot follows the same rule as CheckItem::resultFilePath().
    QVERIFY(HelperToolFixture::installScript(
        m_work->path(), g_checkSdkPath,
        "echo \"$1\" >> '" + m_work->filePath("ran").toUtf8() + "'\n"
        "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n"
        ": > \"$(dirname \"$1\")/$(basename \"$1\" | cut -d. -f1)_compare_result.txt\"\n"
        "echo '{\"flag\":\"sccess\",\"type\":\"0\"}'\n"));
    const QString first = copyAs("good.apk", "first.apk");
    const QString second = copyAs("good.apk", "second.apk");
    const QString third = copyAs("missing.apk", "third.apk");
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    // Listed backwards, so that the table and the queue run first, second, third.
    choose(page, {third, second, first});
    QCOMPARE(page.table()->item(0, 0)->text(), first);
    page.on_batchCheckPushButton_clicked();
    page.on_time_for_uncheck();
    // Waits until the page has heard that the check began. Deleting earlier would only test the
    // removal of a queued row.
    QVERIFY(QTest::qWaitFor([&] { return state(page, 0) == QStringLiteral("校验中"); }, 30000));

    // The running row and a waiting one go; the verdict of the running check
    // must not land on the row that moved up.
    {
        ModalAnswerer answer;
        answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
        // Both clicks go to row 0: once first.apk is deleted, second.apk has moved up into its
        // place.
        click(page, 0, CheckSDK::TypeColumn);
        QCOMPARE(answer.text(), QStringLiteral("删除后不可恢复！确认删除？"));
        click(page, 0, CheckSDK::TypeColumn); // second.apk, still queued
        QVERIFY(answer.done());
    }
    QCOMPARE(page.table()->rowCount(), 1);
    QCOMPARE(page.table()->item(0, 0)->text(), third);
    QCOMPARE(state(page, 0), QStringLiteral("队列中"));
    QCOMPARE(checkqueue::size(), 1); // third.apk's

    // Lets the held checker finish. The file stays there, so the later run for third.apk passes
    // the loop without waiting.
    QVERIFY(m_work->writeFile("go", ""));
    QVERIFY(waitForVerdict(page, 0));
    QCOMPARE(state(page, 0), QStringLiteral("集成成功"));
    QCOMPARE(checkqueue::size(), 0);
    QFile ran(m_work->filePath("ran"));
    QVERIFY(ran.open(QIODevice::ReadOnly));
    // second.apk was never checked.
    QCOMPARE(ran.readAll(), (first + "\n" + third + "\n").toUtf8());
}

void tst_checksdk::stoppedRowGetsNoVerdict()
{
    // The worker stays out: the test plays its signals.
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    choose(page, {fixture("good.apk"), fixture("missing.apk")});
    page.on_batchCheckPushButton_clicked();
    page.on_time_for_uncheck();
    CheckItem taken;
    // A copy of the head item, including its ticket. The ticket, not the row number, is what the
    // page uses to match a worker's signal to a row.
    QVERIFY(checkqueue::head(&taken)); // what the worker would have copied
    QCOMPARE(taken.file, fixture("missing.apk"));

    // Stopped while its check had begun but before the page heard of it.
    click(page, 0, CheckSDK::StartColumn);
    QCOMPARE(state(page, 0), QStringLiteral("停止"));
    QCOMPARE(checkqueue::size(), 1);
    // The ticket's item has left the queue with the stop, so neither the start signal nor the
    // verdict below may change a row. Row 1 and its queued item must stay untouched too.
    page.start_check_item(taken.ticket);
    QCOMPARE(state(page, 0), QStringLiteral("停止"));
    page.on_work_thread(true, taken.ticket);
    QCOMPARE(state(page, 0), QStringLiteral("停止"));
    QCOMPARE(state(page, 1), QStringLiteral("队列中"));
    QCOMPARE(checkqueue::size(), 1);

    // Started again: the old check's verdict is not the new one's.
    click(page, 0, CheckSDK::StartColumn);
    page.on_time_for_uncheck();
    page.on_work_thread(false, taken.ticket);
    QCOMPARE(state(page, 0), QStringLiteral("队列中"));
    QCOMPARE(checkqueue::size(), 2);
}

// Walks one page through the states in order; each block builds on the rows and states left by the
// one before, so the blocks cannot be moved around. The worker is kept out, and the test makes the
// state changes itself.
void tst_checksdk::startStopAndBatch()
{
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    {
        ModalAnswerer answer(QMessageBox::Ok);
        page.on_batchCheckPushButton_clicked();
        QCOMPARE(answer.text(), QStringLiteral("列表为空,请确认后再操作!"));
        QCOMPARE(answer.title(), QStringLiteral("提示"));
    }
    choose(page, {fixture("good.apk"), fixture("missing.apk")});
    click(page, 0, CheckSDK::StartColumn);
    QCOMPARE(state(page, 0), QStringLiteral("待校验"));
    QCOMPARE(page.table()->item(0, CheckSDK::StartColumn)->text(), QStringLiteral("停止"));
    // A waiting row can still be taken back. Its start cell works as a switch and must return from
    // 停止 to 开始 along with the state.
    click(page, 0, CheckSDK::StartColumn);
    QCOMPARE(state(page, 0), QStringLiteral("停止"));
    QCOMPARE(page.table()->item(0, CheckSDK::StartColumn)->text(), QStringLiteral("开始"));

    page.on_batchCheckPushButton_clicked();
    QCOMPARE(state(page, 0), QStringLiteral("待校验"));
    QCOMPARE(state(page, 1), QStringLiteral("待校验"));
    page.on_time_for_uncheck();
    QCOMPARE(state(page, 1), QStringLiteral("队列中"));
    CheckItem item;
    QVERIFY(checkqueue::head(&item));
    // Plays the worker's signal that the check of row 0 has begun. From here on the row can no
    // longer be stopped, as the next block shows.
    page.start_check_item(item.ticket);
    QCOMPARE(state(page, 0), QStringLiteral("校验中"));
    {
        ModalAnswerer answer(QMessageBox::Ok);
        click(page, 0, CheckSDK::StartColumn);
        QCOMPARE(answer.text(), QStringLiteral("正在校验,请等待校验完成"));
        QCOMPARE(state(page, 0), QStringLiteral("校验中"));
    }
    {
        // No row is stopped any more: the check is already under way.
        ModalAnswerer answer(QMessageBox::Ok);
        page.on_batchCheckPushButton_clicked();
        QCOMPARE(answer.answeredCount(), 1);
        QCOMPARE(answer.text(), QStringLiteral("校验已经触发，请勿重复点击!"));
    }
    {
        // The delete question is declined, so both rows must still be there.
        ModalAnswerer answer(QMessageBox::Cancel);
        click(page, 1, CheckSDK::TypeColumn);
        QCOMPARE(page.table()->rowCount(), 2);
    }
    // Finished rows: a click stops, the next one starts again; the batch leaves them.
    page.table()->item(0, CheckSDK::StateColumn)->setText("集成成功");
    page.table()->item(1, CheckSDK::StateColumn)->setText("集成成功");
    {
        ModalAnswerer none;
        page.on_batchCheckPushButton_clicked();
        QCOMPARE(none.toldCount(), 0);
        QCOMPARE(state(page, 1), QStringLiteral("集成成功"));
    }
    click(page, 1, CheckSDK::StartColumn);
    QCOMPARE(state(page, 1), QStringLiteral("停止"));
    click(page, 1, CheckSDK::StartColumn);
    QCOMPARE(state(page, 1), QStringLiteral("待校验"));
}

// What a click on the detail cell does depends on the state text: an aborted check leads to the
// log, a failed one to the result file, a passed one to a message only. With desktopOpens false
// the same path is still requested, and the notice then tells of the failure.
void tst_checksdk::details_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QString>("opened");   // what the desktop is asked to open
    QTest::addColumn<QString>("boxText");  // and the notice shown

    const QString notOpened = QStringLiteral("无法打开文件，请复制下面的路径后手动打开：");
    QTest::newRow("aborted: newest log") << "异常终止" << "linux" << true << "data/checksdk/check_log/2025_03_02_b.log" << "";
    QTest::newRow("aborted on macOS: the folder") << "异常终止" << "darwin" << true << "data/checksdk/check_log" << "";
    QTest::newRow("passed") << "集成成功" << "linux" << true << "" << "经校验，当前包已经成功集成 MOVANE !";
    QTest::newRow("failed: the result file") << "集成异常" << "linux" << true << "games/demo_compare_result.txt" << "";
    QTest::newRow("never checked, no result") << "停止" << "linux" << true << "" << "还没有校验结果文件";
    // The files are there: the desktop's failure is told, not a missing file.
    QTest::newRow("failed, no handler for the result")
        << "集成异常" << "linux" << false << "games/demo_compare_result.txt" << notOpened;
    QTest::newRow("aborted, no handler for the log")
        << "异常终止" << "linux" << false << "data/checksdk/check_log/2025_03_02_b.log" << notOpened;
    QTest::newRow("aborted on macOS, no file manager")
        << "异常终止" << "darwin" << false << "data/checksdk/check_log"
        << QStringLiteral("无法打开文件夹，请复制下面的路径后手动打开：");
}

void tst_checksdk::details()
{
    QFETCH(QString, state);
    QFETCH(QString, kernel);
    QFETCH(bool, desktopOpens);
    QFETCH(QString, opened);
    QFETCH(QString, boxText);
    // Written out of date order, with the newest name second. Opening 2025_03_02_b.log therefore
    // shows that the date in the name decides, not the order in which the files were made.
    for (const char* log : {"2025_03_01_a.log", "2025_03_02_b.log", "2024_12_31_c.log", "2025_01_05_d.log"})
        QVERIFY(m_work->writeFile(QStringLiteral("data/checksdk/check_log/") + log, "log"));
    const QString path = copyAs("good.apk", "demo.beta.apk");
    // Only the failed state gets a result file. Its single line has no leading @ and so stands for
    // a missing entry; the state 停止 must instead end in the notice that there is no result yet.
    if (state == "集成异常")
        QVERIFY(m_work->writeFile("games/demo_compare_result.txt", "lib/a.so\n"));
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    choose(page, {path});
    page.table()->item(0, CheckSDK::StateColumn)->setText(state);

    // Set after the row is added and just before the click, since only the details view is meant
    // to see the other platform. cleanup() resets it.
    platform::setKernelTypeForTesting(kernel);
    m_desktopOpens = desktopOpens;
    ModalAnswerer answer(QMessageBox::Ok);
    click(page, 0, CheckSDK::DetailColumn);
    if (opened.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
    } else {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().first, QStringLiteral("open"));
        QCOMPARE(QDir::cleanPath(m_opened.first().second), m_work->filePath(opened));
    }
    if (boxText.isEmpty()) {
        QCOMPARE(answer.toldCount(), 0);
    } else {
        QVERIFY(answer.done());
        // When the desktop works, the notice must begin with the expected text. When it does not,
        // the sentence may stand anywhere in the message.
        QVERIFY2(desktopOpens ? answer.text().startsWith(boxText) : answer.text().contains(boxText),
                 qPrintable(answer.text()));
    }
    // Of the four logs, three are left after the newest is opened on Linux: showing the log also
    // trims the folder by one file. On macOS, where the folder is opened, the count is not
    // checked.
    if (state == "异常终止" && kernel == "linux")
        QCOMPARE(QDir(m_work->filePath("data/checksdk/check_log")).entryList(QDir::Files).size(), 3);
}

void tst_checksdk::editorsOnlyWhileStopped()
{
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK page;
    page.init(3);
    page.scanCheckRules();
    choose(page, {fixture("good.apk")});
    QStyleOptionViewItem option;
    QWidget parent;
    // The editor has a parent widget and is also owned here. That works because it is declared
    // after the parent and so destroyed first; the parent then no longer lists it as a child.
    std::unique_ptr<QWidget> editor(
        page.delegate()->createEditor(&parent, option, page.table()->model()->index(0, CheckSDK::VersionColumn)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("3.2.1"));
    editor.reset(page.delegate()->createEditor(&parent, option,
                                               page.table()->model()->index(0, CheckSDK::OrientationColumn)));
    // The reset has deleted the version editor, so combo must be fetched again before it is used.
    combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(combo->itemText(0), QStringLiteral("landscape"));
    QCOMPARE(combo->itemText(1), QStringLiteral("portrait"));
    // The state column has no editor even while the row is stopped, so no widget comes back that
    // would need deleting.
    QVERIFY(!page.delegate()->createEditor(&parent, option, page.table()->model()->index(0, CheckSDK::StateColumn)));

    click(page, 0, CheckSDK::StartColumn);
    page.on_time_for_uncheck();
    // createEditor() itself opens the notice for a queued row, so the answerer has to be in place
    // before the call.
    ModalAnswerer answer(QMessageBox::Ok);
    QVERIFY(!page.delegate()->createEditor(&parent, option, page.table()->model()->index(0, CheckSDK::VersionColumn)));
    QVERIFY(answer.done());
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(answer.text(), QStringLiteral("配置确认,无法修改"));
}

void tst_checksdk::pageEndsItsChecker()
{
    const QString pidFile = m_work->filePath("checker.pid");
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_checkSdkPath, HelperToolFixture::hangingScript(pidFile)));
    // The pid and the rescue live outside the inner block because both are needed after the page
    // has been destroyed.
    qint64 pid = 0;
    std::unique_ptr<Rescue> rescue;
    {
        CheckSDK page;
        page.init(3);
        page.scanCheckRules();
        choose(page, {fixture("good.apk")});
        click(page, 0, CheckSDK::StartColumn);
        page.on_time_for_uncheck();
        // Waits for content, not just for the file: the shell may create the file a moment before
        // the pid is written to it.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 30000));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        pid = file.readAll().trimmed().toLongLong();
        QVERIFY(HelperToolFixture::processRunning(pid));
        // The checker's limit is far off and the tool would sleep for ten
        // minutes: only the page, or this rescue, ends it.
        rescue = std::make_unique<Rescue>(kPatienceMs, [pidFile] { HelperToolFixture::killListed(pidFile); });
    }
    // The page ended the tool as it went, while the tool would still hang.
    QVERIFY2(!rescue->fired(), "the page waited for its checker");
    rescue.reset();
    QVERIFY(!HelperToolFixture::processRunning(pid));
    QCOMPARE(checkqueue::size(), 0);
}

// Puts four rows in different states for a picture of the page. Only the saving of the picture is
// checked, not what it shows.
void tst_checksdk::grabPage()
{
    WorkThread::setPollIntervalForTesting(3600000);
    CheckSDK page;
    page.init(3);
    page.resize(1100, 520);
    page.scanCheckRules();
    choose(page, {fixture("good.ipa"), fixture("game.aab"), fixture("missing.apk"), fixture("good.apk")});
    QCOMPARE(page.table()->rowCount(), 4);
    // The selection is reversed, so row 1 is missing.apk and becomes waiting. Rows 2 and 3, the
    // bundle and the IPA, get their verdict texts and colours by hand because no check runs here.
    page.on_tableWidget_clicked(page.table()->model()->index(1, CheckSDK::StartColumn));
    page.table()->item(2, CheckSDK::StateColumn)->setText("集成成功");
    page.table()->item(2, CheckSDK::StateColumn)->setBackground(Qt::green);
    page.table()->item(3, CheckSDK::StateColumn)->setText("异常终止");
    page.table()->item(3, CheckSDK::StateColumn)->setBackground(Qt::red);
    const QString png = grabs::grabToPng(&page, "checksdk-page");
    QVERIFY(!png.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_checksdk)
#include "tst_checksdk.moc"
