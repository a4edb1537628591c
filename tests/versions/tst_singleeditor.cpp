// The hot-update settings editor against the local stand-in service: what
// the form shows after "advanced", what "configure" carries, the "380"
// confirmation, and the cases in which the form must not save.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"
#include "versions/SingleEditor.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using RowValues = QMap<int, QString>;
using RowList = QList<int>;
using Edit = std::function<void(SingleEditor&)>;
// QTest::addColumn() and QFETCH() pass their values as metatypes, so the three aliases have to be
// declared here, outside the unnamed namespace. The alias also keeps the comma of QMap<int,
// QString> out of the macro's argument.
Q_DECLARE_METATYPE(RowValues)
Q_DECLARE_METATYPE(RowList)
Q_DECLARE_METATYPE(Edit)

namespace {

// The expected requests below spell this number out as "3", so a change here has to be made there
// too.
constexpr int kSubChid = 3;
const QString kChannelName = QStringLiteral("官方渠道");

// A version with every setting in use (a common version with excluded files).
QJsonObject fullSettings()
{
    // Texts and numbers are mixed on purpose of the tests: "force" is the text "1" while
    // "ntfymode" is the number 1. loadSaveLoadRoundTrips() compares the stored object with this
    // one as a whole, so a member added here has to come through a save with both its value and
    // its JSON type unchanged.
    return QJsonObject {
        {"force", "1"},
        {"install", "1"},
        {"ntfymode", 1},
        {"ntfyti", "更新完成"},
        {"ntfymsg", "欢迎回来"},
        {"pred", "1"},
        {"numode", 0},
        {"wfmode", 1},
        {"wnfmode", 0},
        {"fnmode", 1},
        {"npmode", 1},
        {"modelmode", "1"},
        {"wbmode_imei", "2"},
        {"dloadmax", "500"},
        {"rtime", "2024-05-01 10:00:00"},
        {"verdesc", "修复登录"},
        {"androidver", "21+23+40"},
        {"area", "广东+北京"},
        {"devdata", QJsonArray {"MI 9", "HUAWEI P30"}},
        {"modelstr", "MI 9"},
        {"serverdata", QJsonArray {"s1", "s2"}},
        {"serverstr", "s1"},
        {"verdata", QJsonArray {"1.0.1", "1.0.2", "1.0.3"}},
        {"blackverstr", "1.0.1+1.0.2"},
        {"white_ver", ""},
        {"imeiurl", "files/imei.txt"},
        {"common",
         QJsonObject {{"cpdata", QJsonArray {"渠道A", "渠道B", "渠道C"}},
                      {"svdata", QJsonArray {"1.0.0", "1.0.1"}},
                      {"cpstr", "渠道A+渠道B"},
                      {"svstr", "1.0.0"},
                      {"p_dirstr", "assets/;lib/"}}},
        {"overlay", "a.so;;b.dex"},
    };
}

// Takes the object by value, so the caller's settings stay as they are. insert() replaces a member
// that exists and adds one that does not: with(fullSettings(), {{"dloadmax", "0"}}) differs from
// fullSettings() in that one member.
QJsonObject with(QJsonObject object, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Counterpart of with() for members that should be absent rather than empty. A key the object
// lacks is passed over.
QJsonObject without(QJsonObject object, const QStringList& keys)
{
    for (const QString& key : keys)
        object.remove(key);
    return object;
}

// Looked up again on each call and not checked, so a renamed table gives a null pointer here,
// where child() would stop with the name.
QTableWidget* table(SingleEditor& editor)
{
    return editor.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
}

// Finds a widget by its object name at any depth below the editor. A missing name or a wrong type
// ends the whole test program through qFatal() with the name in the message, so callers can use
// the result without a null check.
template <class T>
T* child(SingleEditor& editor, const char* name)
{
    T* widget = editor.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in the editor", name);
    return widget;
}

// What row `row` shows in its value column.
QString shown(SingleEditor& editor, int row)
{
    // findChild() looks below the cell widget and does not match the widget itself, so this reads
    // cells whose input sits inside a container. A cell without a widget gives an empty text.
    // Hidden rows are read like visible ones, which is why the expected values can include them.
    QWidget* cell = table(editor)->cellWidget(row, 1);
    if (!cell)
        return QString();
    if (auto* combo = cell->findChild<QComboBox*>())
        return combo->currentText();
    // Has to come before the search for a line edit, because a spin box contains a QLineEdit of
    // its own.
    if (auto* spin = cell->findChild<QSpinBox*>())
        return spin->text();
    if (auto* line = cell->findChild<QLineEdit*>())
        return line->text();
    return QString();
}

// Rows are collected in ascending order, and QCOMPARE() on lists minds the order, so the expected
// lists have to be ascending as well: {2, 18, 19}, not {18, 19, 2}.
RowList hiddenRows(SingleEditor& editor)
{
    RowList rows;
    for (int row = 0; row < table(editor)->rowCount(); ++row) {
        if (table(editor)->isRowHidden(row))
            rows.append(row);
    }
    return rows;
}

// The click is delivered directly and returns after the save has run, message boxes included. The
// ModalAnswerer for those boxes therefore has to exist before this call, or the test waits in the
// first box.
void clickSave(SingleEditor& editor)
{
    QTest::mouseClick(child<QPushButton>(editor, "pushButton_save"), Qt::LeftButton);
}

} // namespace

// Runs a real SingleEditor against a DevService and judges it from both ends: by what its table
// and boxes show, and by what the service received and stored. A typical test puts settings in
// with seed(), loads an editor with open(), changes some widgets, sets up a ModalAnswerer and
// calls clickSave(). It then reads configurePosts() and stored(). The service is shared by the
// tests, so init() empties its settings, faults and journal before each run.
class tst_singleeditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest calls a function ending in _data to fill the table for the test of the same name,
    // then runs that test once for each row, with init() and cleanup() around every run.
    void loadShowsTheServiceSettings_data();
    void loadShowsTheServiceSettings();
    void loadAsksForTheVersion();
    void saveSendsExactlyTheForm_data();
    void saveSendsExactlyTheForm();
    void confirmationOn380_data();
    void confirmationOn380();
    void loadSaveLoadRoundTrips();

    void failedLoadNeverSaves_data();
    void failedLoadNeverSaves();
    void numericCodeZeroIsSuccess_data();
    void numericCodeZeroIsSuccess();
    void unnamedAndroidVersionsAreSentBack();
    void indexBeyondTheChoicesIsSentBackAsLoaded();
    void secondPressWhileSavingIsIgnored();

    void imeiRowFollowsTheLoadedMode();
    void imeiRestrictionNeedsAFile();
    void releaseTimeFromTheDatePanel();
    void noticesOnlyForOfflineVersions_data();
    void noticesOnlyForOfflineVersions();
    void rowRulesOfTheLimitAndTheNotice();
    void notificationTextsRefuseMarkup_data();
    void notificationTextsRefuseMarkup();

    void openedAsTheChannelListDoes();
    void textsFitTheirCells();

private:
    // With `confirm` set, the service answers an unconfirmed "configure" with the request for
    // confirmation that confirmationOn380() goes through.
    void seed(const QJsonObject& settings, bool confirm = false, int subChid = kSubChid);
    QJsonObject stored(int subChid = kSubChid) const;
    // Built and loaded as the channel list does; answers the load's boxes
    // with `loadBoxes` (nullptr: none expected).
    std::unique_ptr<SingleEditor> open(int online = 0, const QString& curver = QStringLiteral("5"),
                                       int upgradeLimit = 1, ModalAnswerer* loadBoxes = nullptr);
    // The parameters of the "configure" requests in the journal, in the order they arrived. Loads
    // are left out, so a test can count saves alone.
    QList<QJsonObject> configurePosts() const;

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_workDir;
    // The id of this account is the channel id in the seeded rows, in the editor and in the
    // expected requests. The three have to agree for a load to find its settings.
    DevService::Account m_demo;
    // Set inside the answerer's callback in open(), where a failed check would leave the callback
    // but not the test. cleanup() turns it into a failure.
    bool m_unexpectedBox = false;
};

// Runs once before the tests. If a check fails here, QtTest runs none of the test functions, so
// they can rely on a running service and on the version list being in place.
void tst_singleeditor::initTestCase()
{
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();

    // The Android versions the console ships, in a working directory of our own.
    m_workDir = std::make_unique<TempWorkDir>();
    // This list gives the ids their names in row 16: 21 is shown as Android 5.0 and 23 as Android
    // 6.0. It has no entry for 40, and several tests depend on that. The file name has to keep
    // this spelling in both paths.
    QFile shipped(testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QVERIFY(m_workDir->writeFile(QStringLiteral("data/batchupdate/andriod_ver.ini"), shipped.readAll()));
}

// Brings the shared state back to a known start before each test and each data row. Without a
// seed() afterwards the channel counts as never configured.
void tst_singleeditor::init()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    g_urlMvota = m_service->url(QStringLiteral("mvota.php"));
    clearLoginValues();
    // Faults stay in the service until they are cleared. One set by an earlier test would
    // otherwise answer the next load, even if that test ended at a failed check.
    QVERIFY(m_service->clearFaults());
    m_service->sql(QStringLiteral("DELETE FROM ota_settings"));
    // loadAsksForTheVersion() counts the lines of the journal, so nothing from earlier tests may
    // be left in it.
    m_service->clearJournal();
}

void tst_singleeditor::cleanup()
{
    // QtTest calls cleanup() after a failed test too, so a "settable_mobile" set by a data row
    // does not outlive that row.
    clearLoginValues();
    QVERIFY2(!m_unexpectedBox, "the load showed a box");
    m_unexpectedBox = false;
}

// Writes one row straight into the service's table, past the editor. The settings are stored as
// compact JSON text, and the ids and the flag are passed as texts because the parameters form a
// list of strings.
void tst_singleeditor::seed(const QJsonObject& settings, bool confirm, int subChid)
{
    m_service->sql(QStringLiteral("INSERT OR REPLACE INTO ota_settings (chid, subchid, settings, confirm) VALUES (?, ?, ?, ?)"),
                   {QString::number(m_demo.id), QString::number(subChid),
                    QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)),
                    confirm ? QStringLiteral("1") : QStringLiteral("0")});
}

// Reads back what the service holds, which shows whether a save had an effect whatever the editor
// displays. Without a matching row, at(0) is undefined and the result is an empty object rather
// than a crash.
QJsonObject tst_singleeditor::stored(int subChid) const
{
    const QJsonArray rows = m_service->sql(QStringLiteral("SELECT settings FROM ota_settings WHERE chid = ? AND subchid = ?"),
                                           {QString::number(m_demo.id), QString::number(subChid)});
    return QJsonDocument::fromJson(rows.at(0).toObject().value("settings").toString().toUtf8()).object();
}

// The fields are filled in before load(), because the request is built from them: it carries chid,
// subchid and curver. The caller owns the editor, and it is returned after a failed load as well,
// so tests check isLoaded() first.
std::unique_ptr<SingleEditor> tst_singleeditor::open(int online, const QString& curver, int upgradeLimit,
                                                     ModalAnswerer* loadBoxes)
{
    auto editor = std::make_unique<SingleEditor>(online, nullptr);
    editor->setAccountInfo(QStringLiteral("demo"), QString(), QString::number(m_demo.id));
    editor->channelName = kChannelName;
    editor->upgradeLimit = upgradeLimit;
    editor->mainChid = m_demo.id;
    editor->subChid = kSubChid;
    editor->curver = curver;
    // The caller's answerer is already waiting for the box, so no second one is set up beside it.
    // The caller has to check done() itself.
    if (loadBoxes) {
        editor->load();
        return editor;
    }
    // A load that should go through shows no box; one that does anyway is
    // closed (so the test does not hang) and fails the test in cleanup().
    ModalAnswerer unexpected;
    // mayStayUnanswered() fits the normal case, in which no box appears. The answerer lasts until
    // open() returns, so it does not take the boxes that the test itself expects later.
    unexpected.close([this](QWidget*) { m_unexpectedBox = true; }).mayStayUnanswered();
    editor->load();
    return editor;
}

QList<QJsonObject> tst_singleeditor::configurePosts() const
{
    QList<QJsonObject> posts;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        // The action is read from the journal line itself, while the compared parameters are in
        // its "map".
        if (line.value("action").toString() == QLatin1String("configure"))
            posts.append(line.value("map").toObject());
    }
    return posts;
}

// ---- Load ----

void tst_singleeditor::loadShowsTheServiceSettings_data()
{
    // The order of the columns has to match the order of the << values in the rows below, and so
    // do the types.
    QTest::addColumn<QJsonObject>("settings"); // empty: never configured
    QTest::addColumn<QString>("settableMobile"); // "-": not in the login values
    QTest::addColumn<int>("online");
    QTest::addColumn<QString>("curver");
    QTest::addColumn<int>("upgradeLimit");
    QTest::addColumn<RowValues>("values");
    QTest::addColumn<RowList>("hidden");

    // The expected text of rows 0 to 30 for fullSettings(). Some are derived: "dloadmax" 500 gives
    // both the limit choice in row 4 and the count in row 5, "numode" 0 reads "不允许" in row 11, and
    // the filled "blackverstr" selects "黑名单" in row 25 and supplies row 26.
    const RowValues full {
        {0, kChannelName},
        {1, "强制升级"},
        {2, "是"},
        {3, "修复登录"},
        {4, "限制数量"},
        {5, "500"},
        {6, "提示"},
        {7, "更新完成"},
        {8, "欢迎回来"},
        {9, "是"},
        {10, "2024-05-01 10:00:00"},
        {11, "不允许"},
        {12, "提示"},
        {13, "不提示"},
        {14, "提示"},
        {15, "提示"},
        {16, "Android 5.0+Android 6.0"},
        {17, "广东+北京"},
        {18, ""},
        {19, ""},
        {20, "黑名单"},
        {21, "MI 9"},
        {22, "黑名单限制"},
        {23, "已设置"},
        {24, "s1"},
        {25, "黑名单"},
        {26, "1.0.1+1.0.2"},
        {27, "assets/;lib/"},
        {28, "渠道A+渠道B"},
        {29, "1.0.0"},
        {30, "a.so;;b.dex"},
    };
    // Row 2 is hidden and still holds its value. In this table it is visible exactly where rows 27
    // to 30 are hidden, which is the case for settings without "common" and "overlay".
    QTest::newRow("every setting in use") << fullSettings() << "-" << 0 << "5" << 1 << full << RowList {2, 18, 19};
    QTest::newRow("settable_mobile 0 hides row 14")
        << fullSettings() << "0" << 0 << "5" << 1 << RowValues {{14, "提示"}} << RowList {2, 14, 18, 19};
    QTest::newRow("settable_mobile 1 keeps it")
        << fullSettings() << "1" << 0 << "5" << 1 << RowValues {} << RowList {2, 18, 19};
    QTest::newRow("online version: no release time")
        << fullSettings() << "-" << 1 << "5" << 1 << RowValues {{10, "2024-05-01 10:00:00"}} << RowList {2, 10, 18, 19};
    // The version number outranks the limit: with curver "1" rows 4 and 5 are hidden although they
    // are filled with the choice and 500.
    QTest::newRow("first version: no limit rows even with a limit")
        << fullSettings() << "-" << 0 << "1" << 1 << RowValues {{4, "限制数量"}, {5, "500"}} << RowList {2, 4, 5, 18, 19};
    // Row 5 is hidden here because upgradeLimit is 0 as well. The "never configured" row has the
    // same count of 0 but upgradeLimit 1, and there row 5 stays visible.
    QTest::newRow("no limit flag, no limit")
        << with(fullSettings(), {{"dloadmax", "0"}}) << "-" << 0 << "5" << 0 << RowValues {{4, "无限制"}, {5, "0"}}
        << RowList {2, 5, 18, 19};
    // Three rules at once: a filled "white_ver" selects the white list, "wbmode_imei" 0 hides row
    // 23, and "ntfymode" 0 hides the title and content in rows 7 and 8.
    QTest::newRow("white list, no IMEI list, no notice")
        << with(fullSettings(), {{"blackverstr", ""}, {"white_ver", "1.0.3"}, {"wbmode_imei", "0"}, {"ntfymode", 0}})
        << "-" << 0 << "5" << 1 << RowValues {{6, "无提示"}, {22, "不限制"}, {25, "白名单"}, {26, "1.0.3"}}
        << RowList {2, 7, 8, 18, 19, 23};
    // With both lists empty the form falls back to the white list with nothing in it.
    QTest::newRow("no version list at all")
        << with(fullSettings(), {{"blackverstr", ""}, {"white_ver", ""}}) << "-" << 0 << "5" << 1
        << RowValues {{25, "白名单"}, {26, ""}} << RowList {2, 18, 19};
    QTest::newRow("not a common version, no excluded files")
        << without(fullSettings(), {"common", "overlay"}) << "-" << 0 << "5" << 1
        << RowValues {{2, "是"}, {27, ""}, {28, "仅此通用渠道"}, {29, ""}, {30, ""}} << RowList {18, 19, 27, 28, 29, 30};
    // The service may send a member as a number or as a text, and both have to read the same:
    // "force" as 1, "dloadmax" as 20, "numode" as "1".
    QTest::newRow("numbers and texts as the other kind")
        << with(fullSettings(), {{"force", 1}, {"ntfymode", "1"}, {"numode", "1"}, {"dloadmax", 20}}) << "-" << 0 << "5"
        << 1 << RowValues {{1, "强制升级"}, {5, "20"}, {6, "提示"}, {11, "允许"}} << RowList {2, 18, 19};
    // The empty object is not seeded, so the service answers for a channel that has no row. The
    // form then shows its defaults.
    QTest::newRow("never configured")
        << QJsonObject() << "-" << 0 << "5" << 1
        << RowValues {{0, kChannelName}, {1, "非强制升级"}, {2, "否"}, {4, "无限制"}, {5, "0"}, {11, "允许"},
                      {16, "全部"}, {17, "全部"}, {22, "不限制"}, {24, "全部"}, {25, "白名单"}, {26, ""}}
        << RowList {7, 8, 18, 19, 23, 27, 28, 29, 30};
}

void tst_singleeditor::loadShowsTheServiceSettings()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, settableMobile);
    QFETCH(int, online);
    QFETCH(QString, curver);
    QFETCH(int, upgradeLimit);
    QFETCH(RowValues, values);
    QFETCH(RowList, hidden);

    // Seeding an empty object would create a row; leaving it out is what makes the channel never
    // configured.
    if (!settings.isEmpty())
        seed(settings);
    // Has to be set before the editor is opened, because the visibility of row 14 is checked right
    // after the load.
    if (settableMobile != QLatin1String("-"))
        setLoginValue(QStringLiteral("settable_mobile"), settableMobile);

    auto editor = open(online, curver, upgradeLimit);
    QVERIFY(editor->isLoaded());
    // Only the rows named in `values` are compared, so a data row can list just what it is about.
    // The hidden rows are compared in full.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(shown(*editor, it.key()) == it.value(),
                 qPrintable(QStringLiteral("row %1: %2").arg(it.key()).arg(shown(*editor, it.key()))));
    QCOMPARE(hiddenRows(*editor), hidden);

    // The pickers' choices come with the settings.
    QCOMPARE(editor->settings().devdata, settings.value("devdata").toArray());
    // The server picker can be opened only if the load brought servers to choose from; a missing
    // "serverdata" counts as an empty list.
    QCOMPARE(child<QPushButton>(*editor, "pushButton_server")->isEnabled(),
             !settings.value("serverdata").toArray().isEmpty());
    // The text is split at each semicolon and the empty part is kept: "a.so;;b.dex" gives three
    // entries, the middle one empty.
    if (settings.contains("overlay"))
        QCOMPARE(editor->settings().overlayList, QStringList({"a.so", "", "b.dex"}));
}

// A load is exactly one request with these four parameters and no others. The version 12 differs
// from the default of open(), so a fixed value could not pass. The parentheses around the object
// keep its commas from splitting the macro's arguments.
void tst_singleeditor::loadAsksForTheVersion()
{
    auto editor = open(0, QStringLiteral("12"));
    const QList<QJsonObject> lines = m_service->journal(QStringLiteral("mvota.php"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().value("map").toObject(),
             (QJsonObject {{"action", "advanced"}, {"chid", QString::number(m_demo.id)}, {"subchid", "3"}, {"curver", "12"}}));
}

// ---- Save ----

void tst_singleeditor::saveSendsExactlyTheForm_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QJsonObject>("expected");

    const QString chid = QString::number(m_demo.id);
    // Seven rows are edited and the whole request is compared, so the untouched rows have to go
    // out as loaded. Rows 27 and 30 are shown in the form, but neither their directories nor the
    // excluded files have a member in the request.
    QTest::newRow("changed rows of a full setting")
        << fullSettings() << Edit([](SingleEditor& e) {
               child<QComboBox>(e, "comboBox_force_up")->setCurrentIndex(0);
               // The blanks at both ends are expected to be trimmed: the request carries "新标题".
               child<QLineEdit>(e, "lineEdit_title")->setText(QStringLiteral(" 新标题 "));
               child<QSpinBox>(e, "spinBox_limit_count")->setValue(800);
               // Switching pre-download off sends "pred" 0 but leaves the loaded release time in
               // "rtime".
               child<QComboBox>(e, "comboBox_pre_download")->setCurrentIndex(0);
               child<QComboBox>(e, "comboBox_mobile_cue")->setCurrentIndex(1);
               // Index 0 is the white list. The versions were loaded as a black list and the text
               // of row 26 is not touched, so "1.0.1+1.0.2" moves to "verlist_white" and
               // "verlist_black" goes out empty.
               child<QComboBox>(e, "comboBox")->setCurrentIndex(0);
               // As the Android-version picker leaves the row.
               child<QLineEdit>(e, "lineEdit")->setText(QStringLiteral("Android 6.0"));
           })
        << QJsonObject {{"action", "configure"},
                        {"chid", chid},
                        {"subchid", "3"},
                        {"force", "0"},
                        {"install", "1"},
                        {"ntfymode", "1"},
                        {"checked", "0"},
                        {"chname", kChannelName},
                        {"rtime", "2024-05-01 10:00:00"},
                        {"ntfyti", "新标题"},
                        {"ntfymsg", "欢迎回来"},
                        {"dloadmax", "800"},
                        {"pred", "0"},
                        {"numode", "1"},
                        {"wfmode", "1"},
                        {"wnfmode", "0"},
                        {"npmode", "1"},
                        {"fnmode", "1"},
                        {"area", "广东+北京"},
                        {"andrver", "23+40"},
                        {"wbmode_model", "1"},
                        {"model", "MI 9"},
                        {"wbmode_imei", "2"},
                        {"servername", "s1"},
                        {"verlist_white", "1.0.1+1.0.2"},
                        {"verlist_black", ""},
                        {"subchstr", "渠道A+渠道B"},
                        {"startver", "1.0.0"},
                        {"verdesc", "修复登录"},
                        {"imeifileid", "已设置"}};
    // Unset pickers send the text they show, such as "全部", and not an empty value. There is no
    // "imeifileid", because the IMEI mode is 0; the comparison would fail on an extra member as
    // well as on a missing one.
    QTest::newRow("never configured, unchanged")
        << QJsonObject() << Edit([](SingleEditor&) {})
        << QJsonObject {{"action", "configure"}, {"chid", chid},          {"subchid", "3"},      {"force", "0"},
                        {"install", "0"},        {"ntfymode", "0"},       {"checked", "0"},      {"chname", kChannelName},
                        {"rtime", ""},           {"ntfyti", ""},          {"ntfymsg", ""},       {"dloadmax", "0"},
                        {"pred", "0"},           {"numode", "1"},         {"wfmode", "0"},       {"wnfmode", "0"},
                        {"npmode", "0"},         {"fnmode", "0"},         {"area", "全部"},      {"andrver", "全部"},
                        {"wbmode_model", "0"},   {"model", ""},           {"wbmode_imei", "0"},  {"servername", "全部"},
                        {"verlist_white", ""},   {"verlist_black", ""},   {"subchstr", "仅此通用渠道"},
                        {"startver", ""},        {"verdesc", ""}};
}

void tst_singleeditor::saveSendsExactlyTheForm()
{
    QFETCH(QJsonObject, settings);
    QFETCH(Edit, edit);
    QFETCH(QJsonObject, expected);
    if (!settings.isEmpty())
        seed(settings);
    auto editor = open();
    QVERIFY(editor->isLoaded());
    // No answerer is active yet, so an edit must not open a box. Setting comboBox_force_up to 1
    // would, as noticesOnlyForOfflineVersions() shows, and the test would wait here.
    edit(*editor);
    // Drops the line of the load, so that the first line of the journal checked at the end is the
    // save.
    m_service->clearJournal();

    LogCapture log;
    ModalAnswerer answer(QMessageBox::Ok);
    clickSave(*editor);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("修改成功"));
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    // The request stays out of the log: the typed title went only into it.
    QVERIFY(!log.contains(QStringLiteral("新标题")));
    // Shows that the capture works and that the save was logged at all. Without it the check for
    // the missing title would also pass on an empty log.
    QVERIFY(log.contains(QStringLiteral("Single_Edit")));

    const QList<QJsonObject> posts = configurePosts();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first(), expected);
    // The service notes how the form reached it, so a save sent in any other form fails here even
    // if its parameters are right.
    QCOMPARE(m_service->journal().first().value("form").toString(), QStringLiteral("encrypted"));
}

void tst_singleeditor::confirmationOn380_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

// The service answers the first "configure" with a request for confirmation. Confirming has to
// send it again with "checked" 1, and declining has to end without another request and without a
// change in the store.
void tst_singleeditor::confirmationOn380()
{
    QFETCH(bool, confirm);
    seed(fullSettings(), true);
    auto editor = open();
    // Gives the save a visible effect: "verdesc" in the store becomes "热修复" if it went through and
    // stays "修复登录" if it did not.
    child<QLineEdit>(*editor, "lineEdit_remark")->setText(QStringLiteral("热修复"));
    m_service->clearJournal();

    ModalAnswerer answer;
    // Steps are answered in the order they are added, so this one meets the confirmation box. The
    // QVERIFY in the callback ends only the callback.
    answer.press(confirm ? QMessageBox::Ok : QMessageBox::Cancel, [](QWidget* box) {
        QVERIFY(box->findChild<QPushButton*>() != nullptr);
    });
    // A second box, the success message, follows only after a confirmation. Expecting it in the
    // declined case would leave done() false.
    if (confirm)
        answer.press(QMessageBox::Ok);
    clickSave(*editor);
    QVERIFY2(answer.done(), qPrintable(answer.error()));

    const QList<QJsonObject> posts = configurePosts();
    if (confirm) {
        QCOMPARE(answer.text(), QStringLiteral("修改成功"));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).value("checked").toString(), QStringLiteral("0"));
        QCOMPARE(posts.at(1).value("checked").toString(), QStringLiteral("1"));
        // The confirmed post is the same request, confirmed.
        QCOMPARE(with(posts.at(0), {{"checked", "1"}}), posts.at(1));
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QCOMPARE(stored().value("verdesc").toString(), QStringLiteral("热修复"));
    } else {
        // After declining, the confirmation is the last box answered, so text() still returns its
        // words.
        QCOMPARE(answer.text(), QStringLiteral("请再一次进行确认"));
        QCOMPARE(posts.size(), 1);
        // Rejected is 0, the value a QDialog starts with, so this says that the save did not
        // accept the dialog.
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        QCOMPARE(stored().value("verdesc").toString(), QStringLiteral("修复登录"));
    }
}

// A save without edits must change nothing. The store is compared as a whole, which includes
// members the form does not send, and a second editor then has to show the same texts and the same
// hidden rows.
void tst_singleeditor::loadSaveLoadRoundTrips()
{
    seed(fullSettings());
    const QJsonObject before = stored();
    auto first = open();
    RowValues shownFirst;
    for (int row = 0; row <= 30; ++row)
        shownFirst.insert(row, shown(*first, row));

    ModalAnswerer answer(QMessageBox::Ok);
    clickSave(*first);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(stored(), before);

    auto second = open();
    for (int row = 0; row <= 30; ++row)
        QCOMPARE(shown(*second, row), shownFirst.value(row));
    QCOMPARE(hiddenRows(*second), hiddenRows(*first));
}

// ---- Faults ----

void tst_singleeditor::failedLoadNeverSaves_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message"); // part of the load's error box

    // The faults go from the transport inwards: HTTP status, dropped connection, refusal by code,
    // unreadable reply, missing code, and finally a good reply whose settings can't be used. The
    // message is matched as a fragment that tells these stages apart.
    QTest::newRow("server error") << QJsonObject {{"status", 502}} << "请求功能:\tAdvanced";
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << "Advanced";
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "版本不存在"}, {"data", ""}}}}
                             << "版本不存在";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>502</html>"}} << "无法识别";
    // A reply without a code must not pass for success, although its "data" is valid JSON text.
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", "{}"}}}} << "结果代码";
    QTest::newRow("data is no JSON text")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""}, {"data", "{force:1"}}}} << "热更新设置无法识别";
    // "data" has to be a text that contains JSON. The same settings as a nested object are
    // refused, not accepted as a convenience.
    QTest::newRow("data is an object")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""}, {"data", QJsonObject {{"force", "1"}}}}}}
        << "热更新设置无法识别";
    // Numbers that fit no integer: never cast, never read as 0.
    const auto settingsText = [](const QJsonObject& settings) {
        return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    };
    // 1.0e19 lies above the largest signed 64-bit integer, about 9.22e18.
    QTest::newRow("code beyond 64 bits")
        << QJsonObject {{"reply", QJsonObject {{"code", 1.0e19}, {"msg", ""}, {"data", settingsText(fullSettings())}}}}
        << "结果代码";
    // 3.0e9 fits 64 bits but not an int, whose largest value is 2147483647, so this row tests the
    // narrower range by itself.
    QTest::newRow("mode beyond an int")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""},
                                               {"data", settingsText(with(fullSettings(), {{"ntfymode", 3.0e9}}))}}}}
        << "热更新设置无法识别";
    // "force" may arrive as a number and is then turned into text, as the load test shows with 1.
    // A number too large for that conversion has to fail the load.
    QTest::newRow("text member beyond 64 bits")
        << QJsonObject {{"reply", QJsonObject {{"code", "0"}, {"msg", ""},
                                               {"data", settingsText(with(fullSettings(), {{"force", 1.0e300}}))}}}}
        << "热更新设置无法识别";
}

// A form that was not filled from the service holds defaults, and saving them would overwrite the
// real settings. The test presses save after each kind of failed load and expects a refusal, no
// request and an unchanged store.
void tst_singleeditor::failedLoadNeverSaves()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    seed(fullSettings());
    const QJsonObject before = stored();
    // The fault covers "advanced" alone. A "configure" would reach the service normally, so it is
    // the editor that has to hold the save back.
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:advanced"), fault));

    ModalAnswerer loadBox(QMessageBox::Ok);
    auto editor = open(0, QStringLiteral("5"), 1, &loadBox);
    QVERIFY2(loadBox.done(), qPrintable(loadBox.error()));
    QVERIFY2(loadBox.text().contains(message), qPrintable(loadBox.text()));
    QVERIFY(!editor->isLoaded());

    ModalAnswerer saveBox(QMessageBox::Ok);
    clickSave(*editor);
    QVERIFY2(saveBox.done(), qPrintable(saveBox.error()));
    QVERIFY2(saveBox.text().contains(QStringLiteral("不能保存")), qPrintable(saveBox.text()));
    QVERIFY(configurePosts().isEmpty());
    QCOMPARE(editor->result(), int(QDialog::Rejected));
    QCOMPARE(stored(), before);
}

void tst_singleeditor::numericCodeZeroIsSuccess_data()
{
    QTest::addColumn<QJsonValue>("code");
    QTest::newRow("number 0") << QJsonValue(0);
    QTest::newRow("text 0") << QJsonValue("0");
}

// Both requests are answered by the fault replies, and nothing is seeded. The values shown in rows
// 1 and 26 can therefore only come from the reply with the tested code.
void tst_singleeditor::numericCodeZeroIsSuccess()
{
    QFETCH(QJsonValue, code);
    const QString data = QString::fromUtf8(QJsonDocument(fullSettings()).toJson(QJsonDocument::Compact));
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:advanced"),
                                {{"reply", QJsonObject {{"code", code}, {"msg", ""}, {"data", data}}}}));
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:configure"),
                                {{"reply", QJsonObject {{"code", code}, {"msg", "已保存"}, {"data", ""}}}}));

    auto editor = open();
    QVERIFY(editor->isLoaded());
    QCOMPARE(shown(*editor, 1), QStringLiteral("强制升级"));
    QCOMPARE(shown(*editor, 26), QStringLiteral("1.0.1+1.0.2"));

    ModalAnswerer answer(QMessageBox::Ok);
    clickSave(*editor);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // The box shows the "msg" of the reply, here different from the usual "修改成功".
    QCOMPARE(answer.text(), QStringLiteral("已保存"));
    QCOMPARE(editor->result(), int(QDialog::Accepted));
}

void tst_singleeditor::unnamedAndroidVersionsAreSentBack()
{
    // 40 is newer than the list; 99x is no number at all.
    seed(with(fullSettings(), {{"androidver", "40+23+21+99x"}}));
    auto editor = open();
    QCOMPARE(shown(*editor, 16), QStringLiteral("Android 5.0+Android 6.0"));
    QCOMPARE(editor->keptAndroidIds(), QStringList({"40", "99x"}));
    // The named versions come first and the kept ones follow in the order they were loaded:
    // "40+23+21+99x" goes back as "21+23+40+99x". configureParams() lets the test read this
    // without a save.
    QCOMPARE(editor->configureParams(QStringLiteral("0")).value("andrver"), QStringLiteral("21+23+40+99x"));

    // A new choice keeps them too; "全部" covers them.
    child<QLineEdit>(*editor, "lineEdit")->setText(QStringLiteral("Android 9"));
    QCOMPARE(editor->configureParams(QStringLiteral("0")).value("andrver"), QStringLiteral("28+40+99x"));
    child<QLineEdit>(*editor, "lineEdit")->setText(QStringLiteral("全部"));
    QCOMPARE(editor->configureParams(QStringLiteral("0")).value("andrver"), QStringLiteral("全部"));
}

// "force" 7 and "numode" 3 have no entry in their combo boxes. The boxes show nothing, and the
// loaded values are sent again, so a save does not turn an unknown mode into a known one.
void tst_singleeditor::indexBeyondTheChoicesIsSentBackAsLoaded()
{
    seed(with(fullSettings(), {{"force", "7"}, {"numode", 3}}));
    auto editor = open();
    QCOMPARE(child<QComboBox>(*editor, "comboBox_force_up")->currentIndex(), -1);
    QCOMPARE(shown(*editor, 1), QString());
    const QMap<QString, QString> map = editor->configureParams(QStringLiteral("0"));
    QCOMPARE(map.value("force"), QStringLiteral("7"));
    QCOMPARE(map.value("numode"), QStringLiteral("3"));
    // Once the operator picks a choice, that is what goes.
    child<QComboBox>(*editor, "comboBox_mobile_cue")->setCurrentIndex(1);
    QCOMPARE(editor->configureParams(QStringLiteral("0")).value("numode"), QStringLiteral("1"));
}

// The first request is held at the service while the editor waits for it, and the second press
// comes during that wait. The hold has to be set before the first click.
void tst_singleeditor::secondPressWhileSavingIsIgnored()
{
    seed(fullSettings());
    auto editor = open();
    m_service->clearJournal();
    HeldRequest saving(*m_service, QStringLiteral("mvota.php"), QStringLiteral("configure"), 1);
    QVERIFY(saving.isSet());

    ModalAnswerer answer(QMessageBox::Ok);
    bool pressedAgain = false;
    saving.whenArrived([&] {
        pressedAgain = true;
        clickSave(*editor);
    });
    clickSave(*editor);
    // Proves that the second press took place. If the callback had not run, a single request would
    // mean nothing.
    QVERIFY(pressedAgain);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(configurePosts().size(), 1);
}

// ---- Row rules ----

void tst_singleeditor::imeiRowFollowsTheLoadedMode()
{
    // The uploaded list belongs to the mode it was loaded with, here 1. Switching away hides that
    // it is set and switching back restores it without a new load.
    seed(with(fullSettings(), {{"wbmode_imei", "1"}}));
    auto editor = open();
    QTableWidget* t = table(*editor);
    auto* mode = child<QComboBox>(*editor, "comboBox_imei_flag");
    auto* state = child<QLineEdit>(*editor, "lineEdit_IMEI");
    QCOMPARE(state->text(), QStringLiteral("已设置"));
    QCOMPARE(child<QPushButton>(*editor, "pushButton_IMEI")->text(), QStringLiteral("重新上传"));
    QVERIFY(!t->isRowHidden(23));
    QVERIFY(!t->isColumnHidden(3));

    mode->setCurrentIndex(2); // another restriction: no list for it yet
    QCOMPARE(state->text(), QStringLiteral("默认不限制IMEI"));
    QVERIFY(!t->isRowHidden(23));
    // A table hides a column for all rows at once, so the state of column 3 has to follow each
    // change of the mode.
    QVERIFY(t->isColumnHidden(3));
    mode->setCurrentIndex(1);
    QCOMPARE(state->text(), QStringLiteral("已设置"));
    QVERIFY(!t->isColumnHidden(3));
    mode->setCurrentIndex(0);
    QVERIFY(t->isRowHidden(23));
    // With mode 0 the parameter is left out altogether, not sent empty.
    QVERIFY(!editor->configureParams(QStringLiteral("0")).contains("imeifileid"));
}

void tst_singleeditor::imeiRestrictionNeedsAFile()
{
    auto editor = open(); // never configured: no IMEI list
    child<QComboBox>(*editor, "comboBox_imei_flag")->setCurrentIndex(1);
    m_service->clearJournal();
    ModalAnswerer answer(QMessageBox::Ok);
    clickSave(*editor);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("请上传IMEI文件后,再提交"));
    QVERIFY(configurePosts().isEmpty());
}

void tst_singleeditor::releaseTimeFromTheDatePanel()
{
    auto editor = open(); // never configured: pre-download "否"
    editor->show();
    // The positions and visibility checked below need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTableWidget* t = table(*editor);
    auto* calendar = child<QCalendarWidget>(*editor, "calendarWidget");
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // table.
    const QRect icon = t->visualRect(t->model()->index(10, 2));
    QVERIFY(!calendar->isVisibleTo(editor.get()));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, icon.center());
    QVERIFY(calendar->isVisibleTo(editor.get()));

    // Picking a time switches pre-download on, which is announced once.
    ModalAnswerer notice;
    // Offers to answer two boxes although one is expected, so a second notice would be counted
    // below instead of blocking the test.
    notice.press(QMessageBox::Ok).press(QMessageBox::Ok);
    child<QDateTimeEdit>(*editor, "dateTimeEdit")->setTime(QTime(8, 30, 5));
    calendar->setSelectedDate(QDate(2031, 2, 3));
    QCOMPARE(notice.answeredCount(), 1);
    QCOMPARE(notice.text(), QStringLiteral("预下载将开始!"));
    QCOMPARE(shown(*editor, 9), QStringLiteral("是"));
    // Row 10 combines the date of the calendar with the time of the field, whichever was set
    // first.
    QCOMPARE(shown(*editor, 10), QStringLiteral("2031-02-03 08:30:05"));
    grabs::grabToPng(editor.get(), QStringLiteral("singleeditor_datepanel"));

    QTest::mouseClick(child<QPushButton>(*editor, "pushButton_clear"), Qt::LeftButton);
    QCOMPARE(shown(*editor, 10), QString());
    // The same icon closes the panel. Clearing the time emptied row 10 but left the panel open.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, icon.center());
    QVERIFY(!calendar->isVisibleTo(editor.get()));
}

void tst_singleeditor::noticesOnlyForOfflineVersions_data()
{
    QTest::addColumn<int>("online");
    QTest::newRow("offline version") << 0;
    QTest::newRow("online version") << 1;
}

void tst_singleeditor::noticesOnlyForOfflineVersions()
{
    QFETCH(int, online);
    auto editor = open(online);
    ModalAnswerer answer;
    // Both answers are on offer for online versions too. done() is not asked, since they should
    // stay unused there; the count of 0 is the proof.
    answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
    // The box starts at index 0 for an unconfigured channel, so this is a real change. A notice
    // blocks inside the call until it is answered, so its text can be read on the next line.
    child<QComboBox>(*editor, "comboBox_force_up")->setCurrentIndex(1);
    if (online == 0)
        QCOMPARE(answer.text(), QStringLiteral("请在测试通过后再开启预下载!"));
    child<QComboBox>(*editor, "comboBox_pre_download")->setCurrentIndex(1);
    if (online == 0)
        QCOMPARE(answer.text(), QStringLiteral("预下载将开始!"));
    QCOMPARE(answer.answeredCount(), online == 0 ? 2 : 0);
}

void tst_singleeditor::rowRulesOfTheLimitAndTheNotice()
{
    seed(with(fullSettings(), {{"dloadmax", "0"}, {"ntfymode", 0}}));
    auto editor = open();
    QTableWidget* t = table(*editor);
    auto* limit = child<QComboBox>(*editor, "comboBox_count_limit_flag");
    auto* count = child<QSpinBox>(*editor, "spinBox_limit_count");
    limit->setCurrentIndex(1);
    QVERIFY(!t->isRowHidden(5));
    count->setValue(30);
    // Going back to no limit also resets the count from 30 to 0, so a hidden count can't be sent
    // by a later save.
    limit->setCurrentIndex(0);
    QVERIFY(t->isRowHidden(5));
    QCOMPARE(count->value(), 0);

    // Only the operator's choice of the notice shows its texts.
    auto* cue = child<QComboBox>(*editor, "comboBox_ver_up_cue");
    QVERIFY(t->isRowHidden(7) && t->isRowHidden(8));
    cue->setCurrentIndex(1);
    QVERIFY(t->isRowHidden(7));
    // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(). The
    // signal is emitted by hand to stand for that choice.
    emit cue->activated(1);
    QVERIFY(!t->isRowHidden(7) && !t->isRowHidden(8));

    // The first version has no limit rows at all.
    auto first = open(0, QStringLiteral("1"));
    // Choosing the limit would show row 5 in a later version, but with curver "1" it stays hidden.
    child<QComboBox>(*first, "comboBox_count_limit_flag")->setCurrentIndex(1);
    QVERIFY(table(*first)->isRowHidden(5));

    // The version-mode note follows row 25.
    auto* mode = child<QComboBox>(*editor, "comboBox");
    auto* note = child<QLineEdit>(*editor, "lineEdit_version_model");
    // The seeded black list already puts the box at index 1, so the first text is the one set by
    // the load and the second comes from the change.
    mode->setCurrentIndex(1);
    QCOMPARE(note->text(), QStringLiteral("#默认所有版本都能升级,选择的版本不会升级到当前版本"));
    mode->setCurrentIndex(0);
    QCOMPARE(note->text(), QStringLiteral("#默认所有版本都能升级,选择的版本会升级到当前版本"));
}

void tst_singleeditor::notificationTextsRefuseMarkup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "New v2.0! (beta)" << "New v2.0! (beta)";
    // The five characters & < > ' and " are dropped one by one and the letters around them stay,
    // so typing goes on after a refused key.
    QTest::newRow("markup and quotes") << "a&b<c>d'e\"f" << "abcdef";
}

void tst_singleeditor::notificationTextsRefuseMarkup()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto editor = open();
    for (const char* name : {"lineEdit_title", "lineEdit_content"}) {
        auto* line = child<QLineEdit>(*editor, name);
        line->clear();
        // Typed key by key, because QLineEdit checks a validator on typed input and not in
        // setText().
        QTest::keyClicks(line, typed);
        QCOMPARE(line->text(), kept);
    }
}

// ---- Opened for a channel ----

void tst_singleeditor::openedAsTheChannelListDoes()
{
    seed(fullSettings());
    SingleEditor editor(0, nullptr);
    editor.setAccountInfo(QStringLiteral("demo"), QString(), QString::number(m_demo.id));
    editor.channelName = kChannelName;
    editor.upgradeLimit = 1;
    editor.mainChid = m_demo.id;
    editor.subChid = kSubChid;
    editor.curver = QStringLiteral("5");
    editor.load();

    // Checked after exec(): a failed check inside the answer would leave the dialog open.
    QWidget* shownDialog = nullptr;
    QSize shownSize;
    QString grab;
    ModalAnswerer answer;
    answer
        .leave([&](QWidget* dialog) {
            shownDialog = dialog;
            shownSize = dialog->size();
            grab = grabs::grabToPng(dialog, QStringLiteral("singleeditor"));
            table(editor)->scrollToBottom();
            grabs::grabToPng(dialog, QStringLiteral("singleeditor_bottom"));
            // Changed after both pictures are taken, so they show the form as loaded. The new text
            // is what the check of the store looks for at the end.
            child<QLineEdit>(editor, "lineEdit_remark")->setText(QStringLiteral("定时热更"));
            // Pressed once the answerer is free to answer the box it opens.
            QTimer::singleShot(0, &editor, [&] { clickSave(editor); });
        })
        .press(QMessageBox::Ok);
    // exec() returns only when the dialog closes, here through the successful save. The variables
    // captured by reference above stay alive until then.
    QCOMPARE(editor.exec(), int(QDialog::Accepted));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("修改成功"));
    QCOMPARE(shownDialog, static_cast<QWidget*>(&editor));
    // Wide enough for the table's columns; the rows' fixed heights make it a
    // little taller than 619.
    QVERIFY(shownSize.width() >= 1000);
    QVERIFY2(shownSize.height() >= 619 && shownSize.height() < 700, qPrintable(QString::number(shownSize.height())));
    QVERIFY(editor.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!grab.isEmpty());
    QCOMPARE(stored().value("verdesc").toString(), QStringLiteral("定时热更"));
}

void tst_singleeditor::textsFitTheirCells()
{
    seed(fullSettings());
    auto editor = open();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QTableWidget* t = table(*editor);
    // Every column fits without a horizontal scroll bar.
    QVERIFY2(t->horizontalHeader()->length() <= t->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(t->horizontalHeader()->length()).arg(t->viewport()->width())));
    for (int row = 0; row < t->rowCount(); ++row) {
        for (int column : {0, 2}) {
            const QTableWidgetItem* item = t->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            // The room for text is the column width less 8 pixels and less the icon with its own
            // gap of 8. A column of 100 pixels with a 16 pixel icon leaves 100 - 8 - 24 = 76.
            const int room = t->columnWidth(column) - 8 - (item->icon().isNull() ? 0 : t->iconSize().width() + 8);
            const int width = QFontMetrics(item->font(), t).horizontalAdvance(item->text());
            QVERIFY2(width <= room, qPrintable(QStringLiteral("row %1 column %2: %3 > %4").arg(row).arg(column).arg(width).arg(room)));
        }
    }
    // Buttons show their whole text (the border and padding take 4 pixels).
    for (QPushButton* button : t->findChildren<QPushButton*>()) {
        // A command link button lays out its text and icon in its own way, so the 4 pixels for
        // border and padding do not apply to it.
        if (qobject_cast<QCommandLinkButton*>(button))
            continue;
        const int width = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(width + 4 <= button->width(),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(button->text()).arg(width).arg(button->width())));
    }
}

// The test class with its Q_OBJECT is defined in a .cpp file, so the moc output has to be included
// at the end, after the class is known.
QTEST_MAIN(tst_singleeditor)
#include "tst_singleeditor.moc"
