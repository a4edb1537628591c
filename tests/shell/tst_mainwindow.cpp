// The main window: the navigation tree that the login values call for, the
// page stack and its order, what choosing and clicking entries shows and
// reloads (seen in the stand-in's journal), and what building it sends.

#include "foundation/LoginValues.h"
#include "integration/check/CheckSDK.h"
#include "integration/merge/PackWin.h"
#include "jobs/compression/compress.h"
#include "jobs/compression/compress_record.h"
#include "jobs/hardening/FastenWin.h"
#include "shell/AdminmgrMainWin.h"
#include "shell/NavigationPlan.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "versions/mhot_contrl.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

using Values = QMap<QString, QString>;

// The "plat" value picks the platform's tree and the remaining keys are switches given as "1" or
// "0". These four sets are also the sign-in values for the windows built further down, so changing
// one shifts the expected trees and requests of several tests.
const Values kAndroidAll {{"plat", "a"}, {"mhot", "1"}, {"subpack", "1"}, {"compress", "1"}, {"fasten", "1"}};
const Values kAndroidNone {{"plat", "a"}, {"mhot", "0"}, {"subpack", "0"}, {"compress", "0"}, {"fasten", "0"}};
// Differs from kIosAll in "compress" alone, so the two iOS rows of the navigation test isolate
// what that switch adds.
const Values kIosSubpack {{"plat", "i"}, {"mhot", "1"}, {"subpack", "1"}, {"compress", "0"}, {"fasten", "1"}};
const Values kIosAll {{"plat", "i"}, {"mhot", "1"}, {"subpack", "1"}, {"compress", "1"}, {"fasten", "1"}};

// The tree as "section|child|child" lines; the empty entries as "".
QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        // Texts are taken as they are, leading spaces included, so a changed indent in an entry
        // fails the comparison just as a changed word does.
        QStringList line {top->text(0)};
        for (int c = 0; c < top->childCount(); ++c)
            line.append(top->child(c)->text(0));
        lines.append(line.join(QLatin1Char('|')));
    }
    return lines;
}

// Takes the list by value and extends the copy. The blanks go at the end, so a tree with an empty
// entry between two sections would not match.
QStringList withEmptyEntries(QStringList lines)
{
    for (int i = 0; i < NavigationPlan::kEmptyEntries; ++i)
        lines.append(QString());
    return lines;
}

// Both texts must match exactly, indent included. Leaving out the child asks for the section
// itself; a child that is not found gives nullptr, which callers check or must be sure cannot
// happen.
QTreeWidgetItem* entry(QTreeWidget* tree, const QString& section, const QString& child = QString())
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0) != section)
            continue;
        // isNull() tells an omitted argument from an empty string: QString() is null and returns
        // the section, whereas "" would be looked up as a child text.
        if (child.isNull())
            return top;
        for (int c = 0; c < top->childCount(); ++c) {
            if (top->child(c)->text(0) == child)
                return top->child(c);
        }
    }
    return nullptr;
}

// The stack must have a current page, since the widget is used unchecked. The returned name
// belongs to the class's static meta-object, so it stays valid without being copied or freed, and
// QCOMPARE compares it by content.
const char* pageClass(AdminmgrMainWin& window)
{
    return window.pageStack()->currentWidget()->metaObject()->className();
}

// Gives "script action" strings in journal order, for example "mvota.php channellist". Comparing
// whole lists checks the order of the requests and also that no extra one was sent.
QStringList journalActions(const DevService& service)
{
    QStringList actions;
    for (const QJsonObject& line : service.journal())
        actions.append(line.value("script").toString() + QLatin1Char(' ') + line.value("action").toString());
    return actions;
}

// A click on the entry's row, as the user gives it.
void clickEntry(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The row has to be inside the visible area before its rectangle is taken, or the click could
    // land outside the viewport.
    tree->scrollToItem(item);
    const QPoint point = tree->visualItemRect(item).center();
    // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not
    // to the tree widget, whose frame would shift the point.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

} // namespace

// One service and one work directory serve the whole run, so rows and login values left by one
// test are visible to the next. Tests that change them either restore them or sign in again, and
// init() clears the faults and the journal.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before every test function and before every data row, so a row starts
    // with an empty journal even when it reuses a window from an earlier row.
    void init();
    void cleanupTestCase();

    void navigationFollowsLoginValues_data();
    void navigationFollowsLoginValues();
    void sectionIndex_data();
    void sectionIndex();
    void buildingTheWindow();
    void mainChidIsStoredBeforeThePages();
    void choosingAnEntryShowsItsPage_data();
    void choosingAnEntryShowsItsPage();
    void adminHomeAsksForAccountDataThatDidNotLoad();
    void featurePagesStartTheirTimers();
    void clickingEntries();
    void closingWithAPageShown();
    void screenshots();

private:
    // Signs in with the values and then constructs the window. Returns null when the sign-in
    // fails, so callers verify the result before using it.
    std::unique_ptr<AdminmgrMainWin> build(const Values& values);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // These two are filled on first use by choosingAnEntryShowsItsPage() and kept for its later
    // rows. Other tests build windows of their own, so current entries and running timers do not
    // carry over between them.
    std::unique_ptr<AdminmgrMainWin> m_android;
    std::unique_ptr<AdminmgrMainWin> m_ios;
};

void tst_mainwindow::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // A failure here stops the run before any test function, so the tests can use the service
    // without checking again that it runs.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_service->sql("INSERT INTO channels (chid, account_id, name) VALUES (80002, 80001, '官方渠道')");
    // No SDK package on offer: its download would run beside the pages.
    m_service->sql("UPDATE accounts SET profile = json_remove(profile, '$.sdkurl', '$.sdkmd5') WHERE id = 80001");
}

void tst_mainwindow::init()
{
    // Faults are set on the shared service, so one left over from an earlier test would spoil the
    // requests of the next.
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
}

void tst_mainwindow::cleanupTestCase()
{
    // Windows go first because their pages talk to the service; the work directory goes last,
    // after everything that may still use it.
    m_android.reset();
    m_ios.reset();
    m_service.reset();
    m_work.reset();
}

std::unique_ptr<AdminmgrMainWin> tst_mainwindow::build(const Values& values)
{
    // The window is not handed the values. It finds them in the stored login values, so the
    // sign-in has to come before the constructor.
    if (!signInForTest(*m_service, values))
        return nullptr;
    // The first argument is the account id, which the window stores as "main_chid"; the tests
    // compare it with "80001".
    return std::make_unique<AdminmgrMainWin>(80001, 3, QStringLiteral("demo"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("2024-05-01 09:30:00"), QString());
}

void tst_mainwindow::navigationFollowsLoginValues_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<QStringList>("lines");

    // The children's indents differ between sections: three spaces in most, four under 联动功能 and
    // two under the compression sections. They are part of the text that entry() has to be given.
    QTest::newRow("Android, every switch on") << kAndroidAll << withEmptyEntries({
        "基本设置|   管理首页",
        "热更管理|   渠道列表|   批量更新|   热更控制|   测试用户",
        "加固管理|   加固功能|   加固记录",
        "SDK集成|   自动集成|   集成校验",
        "联动功能|    批量上传",
        "制作小包|   制作功能|   制作记录",
        "unity压缩|  压缩功能|  压缩记录",
        "cocos压缩|  压缩功能|  压缩记录",
        "统计数据|   所有版本",
        "闪退日志|   异常详情|   异常汇总",
    });
    // Four switches go off but five of the ten sections disappear, so the relation between
    // switches and sections is not one to one. The five that stay do not depend on any of these
    // switches.
    QTest::newRow("Android, every switch off") << kAndroidNone << withEmptyEntries({
        "基本设置|   管理首页",
        "SDK集成|   自动集成|   集成校验",
        "联动功能|    批量上传",
        "统计数据|   所有版本",
        "闪退日志|   异常详情|   异常汇总",
    });
    // "mhot" and "fasten" are on here, yet none of the Android sections appear: the platform is
    // decided first. The next row turns on "compress" and gains just IOS压缩, placed between the two
    // iOS sections shown here.
    QTest::newRow("iOS, subpackaging only") << kIosSubpack << withEmptyEntries({
        "基本设置|   管理首页",
        "IOS分包|    ios分包|    分包记录",
        "IOS热更|  热更功能",
    });
    QTest::newRow("iOS, every switch on") << kIosAll << withEmptyEntries({
        "基本设置|   管理首页",
        "IOS分包|    ios分包|    分包记录",
        "IOS压缩|  压缩功能|  压缩记录",
        "IOS热更|  热更功能",
    });
    // The platform is compared with case. "A" counts as neither platform, so its switches have no
    // effect and the home section alone remains.
    QTest::newRow("platform in capitals") << Values {{"plat", "A"}, {"mhot", "1"}, {"fasten", "1"}}
                                          << withEmptyEntries({"基本设置|   管理首页"});
    // A missing platform ends the same way as an unknown one, even with three switches on.
    QTest::newRow("no platform") << Values {{"mhot", "1"}, {"subpack", "1"}, {"compress", "1"}}
                                 << withEmptyEntries({"基本设置|   管理首页"});
}

void tst_mainwindow::navigationFollowsLoginValues()
{
    QFETCH(Values, values);
    QFETCH(QStringList, lines);

    // The plan is checked by itself before a window exists. A failure here lies in the plan; a
    // failure in the tree comparison below lies in how the window turns the plan into items.
    QStringList planned;
    for (const NavigationPlan::Section& section : NavigationPlan::sections(values))
        planned.append((QStringList {section.text} + section.children).join(QLatin1Char('|')));
    QCOMPARE(planned, lines);

    std::unique_ptr<AdminmgrMainWin> window = build(values);
    QVERIFY(window);
    QTreeWidget* tree = window->navigationTree();
    QCOMPARE(treeLines(tree), lines);
    QCOMPARE(tree->iconSize(), QSize(36, 36));
    QVERIFY(tree->isHeaderHidden());
    QVERIFY(!tree->rootIsDecorated());
    QCOMPARE(tree->width(), 200);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        QVERIFY(!top->isExpanded());
        if (top->text(0).isEmpty()) {
            // Asks for the raw font data because font(0) returns a default QFont when nothing was
            // set, which would hide the difference between an unset font and a default one.
            QVERIFY(!top->data(0, Qt::FontRole).isValid());
            QVERIFY(top->icon(0).isNull());
            continue;
        }
        QCOMPARE(top->font(0).pointSize(), 16);
        // QFont::family() returns the family that was asked for, not the one the system
        // substituted, so this holds on machines without that font.
        QCOMPARE(top->font(0).family(), QStringLiteral("微软雅黑"));
        QVERIFY2(!top->icon(0).isNull(), qPrintable(top->text(0)));
        for (int c = 0; c < top->childCount(); ++c)
            QCOMPARE(top->child(c)->font(0).pointSize(), 14);
    }
}

void tst_mainwindow::sectionIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("section");
    // The numbers are not tree positions: 统计数据 is 4 although it stands ninth in the full Android
    // tree, and 6 belongs to no text here. 0 is both the home section and the answer for unknown
    // text, so wrong case or a leading space, as in the last rows, falls back to 0.
    const QList<QPair<QString, int>> known {
        {"基本设置", 0}, {"热更管理", 1}, {"加固管理", 2}, {"SDK集成", 3},   {"统计数据", 4},  {"闪退日志", 5},
        {"联动功能", 7}, {"IOS分包", 8},  {"制作小包", 9}, {"IOS压缩", 10}, {"IOS热更", 11}, {"unity压缩", 12},
        {"cocos压缩", 13}, {"", 0}, {"Unity压缩", 0}, {" 热更管理", 0}, {"sdk集成", 0},
    };
    // The text doubles as the row name, so the empty text gets a readable name that can be found
    // in the test output.
    for (const auto& pair : known)
        QTest::newRow(qPrintable(pair.first.isEmpty() ? QStringLiteral("(empty)") : pair.first))
            << pair.first << pair.second;
}

void tst_mainwindow::sectionIndex()
{
    QFETCH(QString, text);
    QFETCH(int, section);
    QCOMPARE(AdminmgrMainWin::sectionIndex(text), section);
}

void tst_mainwindow::buildingTheWindow()
{
    // Has to be stored before the window is built, because the home page fetches it during
    // construction. The flag is 65536 + 524288 = 589824.
    m_service->sql("UPDATE accounts SET profile = ? WHERE id = 80001",
                   {QString("{\"gameflag\": %1, \"secid\": \"s3cr3t\", \"gamedomain\": \"play.example.test\"}")
                        .arg((1 << 16) | (1 << 19))});
    std::unique_ptr<AdminmgrMainWin> window = build(kAndroidAll);
    QVERIFY(window);

    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->pos(), QPoint(50, 50));
    QCOMPARE(loginValue("main_chid"), QStringLiteral("80001"));

    // Only the admin home page loads data while the pages are built (the
    // account's information, its keystore); the SDK package check comes after
    // every page exists.
    QCOMPARE(journalActions(*m_service),
             (QStringList {"mvbasic.php basicinfo", "mvtool.php getSign", "mvtool.php downloadSignFile",
                           "mvtool.php customsdk"}));
    // last() can be used because the comparison above has already proved that four requests
    // arrived, with customsdk at the end.
    const QJsonObject sdkCheck = m_service->journal().last().value("map").toObject();
    QCOMPARE(sdkCheck.value("chid").toString(), QStringLiteral("80001"));
    QVERIFY(sdkCheck.contains("sdkmd5"));

    // The admin home page stored the account's values before the control
    // page was built from them.
    QCOMPARE(loginValue("flag_"), QString::number((1 << 16) | (1 << 19)));
    QCOMPARE(loginValue("secid"), QStringLiteral("s3cr3t"));
    QCOMPARE(loginValue("gamedomain"), QStringLiteral("play.example.test"));
    auto* control = window->findChild<mhot_contrl*>();
    QVERIFY(control);
    // The control page reads the flag when it is built. With bits 16 and 19 set two of the boxes
    // are ticked and the third is not, so the test also notices a page that ticks everything.
    QVERIFY(control->findChild<QCheckBox*>("checkBox_wf")->isChecked());
    QVERIFY(control->findChild<QCheckBox*>("checkBox_wnf")->isChecked());
    QVERIFY(!control->findChild<QCheckBox*>("checkBox_nu")->isChecked());

    // Index and class of all 26 pages, 0 to 25. An Android window holds the iOS pages too: the
    // platform changes the tree, not the stack. Inserting a page shifts every index behind it,
    // including those used just below.
    const QStringList stackOrder {
        "QWidget",          "FastenWin",        "FastenHistory",  "PackWin",          "BatchWin",
        "TestUser",         "SystemSettingWin", "ChListWin",      "mhot_contrl",      "CheckSDK",
        "UpDataWidget",     "AllVersion",       "CrashLogSum",    "CrashLog",         "batchupload",
        "ios_make_package", "ios_record",       "ioscompress",    "ios_compress_record", "ios_mhot",
        "andriod_pack_win", "pack_history",     "compress_record", "compress_record", "compress",
        "compress",
    };
    QStackedWidget* stack = window->pageStack();
    QStringList classes;
    for (int i = 0; i < stack->count(); ++i)
        classes.append(stack->widget(i)->metaObject()->className());
    QCOMPARE(classes, stackOrder);
    // Class names cannot tell the twin pages apart, so their script or part is checked. Cocos
    // comes before unity here, although the tree lists unity first. The casts cannot give null,
    // because the class list has just been compared.
    QVERIFY(qobject_cast<compress_record*>(stack->widget(22))->scriptUrl().endsWith("/sdkcomancosos.php"));
    QVERIFY(qobject_cast<compress_record*>(stack->widget(23))->scriptUrl().endsWith("/sdkcomanunity.php"));
    QCOMPARE(qobject_cast<compress*>(stack->widget(24))->part(), int(compress::kCocosPart));
    QCOMPARE(qobject_cast<compress*>(stack->widget(25))->part(), int(compress::kUnityPart));

    // The home page is in front without its entry being current. Choosing that entry for the first
    // time is therefore a real change and runs the page's loading step.
    QCOMPARE(pageClass(*window), "SystemSettingWin");
    QVERIFY(!window->navigationTree()->currentItem());
    // The account is shared with the tests that follow, which must not find the flag, secid and
    // domain set above.
    m_service->sql("UPDATE accounts SET profile = '{}' WHERE id = 80001");
}

void tst_mainwindow::mainChidIsStoredBeforeThePages()
{
    // The admin home page's set-up runs while the pages are built; a refused
    // basic-information request shows its box there.
    QVERIFY(m_service->setFault("mvbasic.php:basicinfo",
                                QJsonObject {{"reply", QJsonObject {{"code", "9"}, {"msg", "维护中"}, {"data", ""}}}}));
    QString mainChidDuringSetUp;
    // Must exist before the window, because the box opens inside the constructor and blocks it.
    // The callback runs while the box is up, which makes it a probe of what is stored at that
    // moment.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget*) { mainChidDuringSetUp = loginValue("main_chid"); });
    // Signs in directly instead of through build(), so that the empty "main_chid" can be checked
    // between the sign-in and the construction. Without that check, a value left by an earlier
    // test could pass for a fresh one.
    QVERIFY(signInForTest(*m_service, kAndroidAll));
    QVERIFY(loginValue("main_chid").isEmpty());
    AdminmgrMainWin window(80001, 3, "demo", "127.0.0.1", "2024-05-01 09:30:00", QString());
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(answer.text().contains(QStringLiteral("维护中")));
    QCOMPARE(mainChidDuringSetUp, QStringLiteral("80001"));
    // Nothing was stored from the refused reply; the control page starts unchecked.
    QVERIFY(loginValue("flag_").isEmpty());
    QVERIFY(!window.findChild<mhot_contrl*>()->findChild<QCheckBox*>("checkBox_nu")->isChecked());
}

void tst_mainwindow::choosingAnEntryShowsItsPage_data()
{
    // "page" is a class name, or "class/script" where two pages share a class. "request" may hold
    // several actions joined by ", ", in the order sent; "fields" is compared with the last of
    // them.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("request");   // "script action", empty for none
    QTest::addColumn<QVariantMap>("fields");

    const QVariantMap none;
    const QVariantMap firstPage {{"chid", "80001"}, {"pagecode", "1"}};
    QTest::newRow("admin home") << "a" << "基本设置" << "   管理首页" << "SystemSettingWin" << "" << none;
    QTest::newRow("channel list") << "a" << "热更管理" << "   渠道列表" << "ChListWin" << "mvota.php channellist"
                                  << firstPage;
    QTest::newRow("batch update") << "a" << "热更管理" << "   批量更新" << "BatchWin" << "" << none;
    QTest::newRow("hot-update control") << "a" << "热更管理" << "   热更控制" << "mhot_contrl" << "" << none;
    QTest::newRow("test users") << "a" << "热更管理" << "   测试用户" << "TestUser" << "mvbasic.php testerlist"
                                << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "17"}};
    QTest::newRow("hardening") << "a" << "加固管理" << "   加固功能" << "FastenWin" << "" << none;
    QTest::newRow("hardening records") << "a" << "加固管理" << "   加固记录" << "FastenHistory"
                                       << "sdkfasten.php getList"
                                       << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "25"}};
    // Two requests are expected, so the "chid" field here is checked on getDexConfig and not on
    // customsdk.
    QTest::newRow("auto-integration") << "a" << "SDK集成" << "   自动集成" << "PackWin"
                                      << "mvtool.php customsdk, mvtool.php getDexConfig"
                                      << QVariantMap {{"chid", "80001"}};
    QTest::newRow("integration check") << "a" << "SDK集成" << "   集成校验" << "CheckSDK"
                                       << "mvtool.php customsdk" << QVariantMap {{"chid", "80001"}};
    QTest::newRow("linkage") << "a" << "联动功能" << "    批量上传" << "batchupload" << "" << none;
    QTest::newRow("small packages") << "a" << "制作小包" << "   制作功能" << "andriod_pack_win" << "" << none;
    QTest::newRow("small-package records") << "a" << "制作小包" << "   制作记录" << "pack_history"
                                           << "sdktrial.php getList" << firstPage;
    // The unity and cocos pages are both of class compress, so the script name after the slash
    // shows which one came forward.
    QTest::newRow("unity compression") << "a" << "unity压缩" << "  压缩功能" << "compress/sdkcomanunity.php" << ""
                                       << none;
    QTest::newRow("unity records") << "a" << "unity压缩" << "  压缩记录" << "compress_record/sdkcomanunity.php"
                                   << "sdkcomanunity.php getList"
                                   << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "20"}};
    QTest::newRow("cocos compression") << "a" << "cocos压缩" << "  压缩功能" << "compress/sdkcomancosos.php" << ""
                                       << none;
    QTest::newRow("cocos records") << "a" << "cocos压缩" << "  压缩记录" << "compress_record/sdkcomancosos.php"
                                   << "sdkcomancosos.php getList"
                                   << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "20"}};
    QTest::newRow("all versions") << "a" << "统计数据" << "   所有版本" << "AllVersion" << "statistics.php all_data"
                                  << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "20"},
                                                  {"listlevel", "2"}, {"func", "0"}};
    QTest::newRow("crash detail") << "a" << "闪退日志" << "   异常详情" << "CrashLog" << "crashlog.php getselect"
                                  << QVariantMap {{"chid", "80001"}};
    QTest::newRow("crash summary") << "a" << "闪退日志" << "   异常汇总" << "CrashLogSum" << "crashlog.php getname"
                                   << QVariantMap {{"chid", "80001"}};
    QTest::newRow("iOS subpackaging") << "i" << "IOS分包" << "    ios分包" << "ios_make_package" << "" << none;
    QTest::newRow("iOS subpackage records") << "i" << "IOS分包" << "    分包记录" << "ios_record"
                                            << "sdktrialios.php getList" << firstPage;
    QTest::newRow("iOS compression") << "i" << "IOS压缩" << "  压缩功能" << "ioscompress" << "" << none;
    QTest::newRow("iOS compression records") << "i" << "IOS压缩" << "  压缩记录" << "ios_compress_record"
                                             << "sdkcomios.php getList"
                                             << QVariantMap {{"chid", "80001"}, {"pagecode", "1"}, {"pagesize", "20"}};
    QTest::newRow("iOS hot update") << "i" << "IOS热更" << "  热更功能" << "ios_mhot" << "ioschannel.php getList"
                                    << firstPage;
    QTest::newRow("iOS admin home") << "i" << "基本设置" << "   管理首页" << "SystemSettingWin" << "" << none;
}

void tst_mainwindow::choosingAnEntryShowsItsPage()
{
    QFETCH(QString, platform);
    QFETCH(QString, section);
    QFETCH(QString, child);
    QFETCH(QString, page);
    QFETCH(QString, request);
    QFETCH(QVariantMap, fields);

    // A reference to the member, so the window built below outlives this row and serves the later
    // rows of the same platform.
    std::unique_ptr<AdminmgrMainWin>& window = platform == "a" ? m_android : m_ios;
    if (!window) {
        window = build(platform == "a" ? kAndroidAll : kIosAll);
        QVERIFY(window);
    }
    // Login values are shared by both windows and by earlier tests, so each row signs in again for
    // its own platform even when its window already exists. The sign-in leaves "main_chid" empty,
    // which is why it is set again next.
    QVERIFY(signInForTest(*m_service, platform == "a" ? kAndroidAll : kIosAll));
    setLoginValue("main_chid", "80001");
    // The home page asks for the account data when "secid" is not loaded, and the two home rows
    // expect no request.
    setLoginValue("secid", "sec-loaded"); // as the admin home page loaded it
    // Drops what the sign-in and a first build sent, so that only the requests of the choice
    // itself are compared.
    m_service->clearJournal();

    QTreeWidgetItem* item = entry(window->navigationTree(), section, child);
    QVERIFY(item);
    // Start from another page, so that the entry's page really comes forward.
    window->pageStack()->setCurrentIndex(0);
    // The iOS hot-update page tells that its list is empty (this account has
    // no iOS channels), before the choice returns; no other page shows a box.
    const bool emptyListBox = page == QLatin1String("ios_mhot");
    ModalAnswerer emptyList;
    if (emptyListBox)
        emptyList.press(QMessageBox::Ok);
    else
        emptyList.close();
    // Loading hangs on a change of the current entry. Each row names an entry its shared window
    // has not chosen in an earlier row; a second row for the same entry would find it already
    // current and see no request. The journal is read without waiting, so the requests must be
    // made before this call returns.
    window->navigationTree()->setCurrentItem(item);
    QCOMPARE(emptyList.answeredCount(), emptyListBox ? 1 : 0);
    if (emptyListBox)
        QCOMPARE(emptyList.text(), QStringLiteral("查询信息列表为空"));

    // "compress/sdkcomanunity.php" splits into the class "compress" and the script
    // "sdkcomanunity.php"; a plain class name gives one part and skips the script check.
    const QStringList pageParts = page.split('/');
    QCOMPARE(QString(pageClass(*window)), pageParts.at(0));
    if (pageParts.size() > 1) {
        QWidget* shown = window->pageStack()->currentWidget();
        const QString url = qobject_cast<compress*>(shown) ? qobject_cast<compress*>(shown)->scriptUrl()
                                                            : qobject_cast<compress_record*>(shown)->scriptUrl();
        // The slash is part of the comparison, so a longer script name that merely ends in the
        // expected one does not pass.
        QVERIFY2(url.endsWith('/' + pageParts.at(1)), qPrintable(url));
    }

    const QStringList sent = journalActions(*m_service);
    // Splitting an empty string gives a list with one empty string, not an empty list, so "no
    // request" needs its own case.
    QCOMPARE(sent, request.isEmpty() ? QStringList() : request.split(QStringLiteral(", ")));
    if (!request.isEmpty()) {
        const QJsonObject map = m_service->journal().last().value("map").toObject();
        // Checks just the listed fields, so additional ones in the request are accepted. A missing
        // field, or one sent as a number, reads as an empty string and fails.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            QCOMPARE(map.value(it.key()).toString(), it.value().toString());
        QCOMPARE(m_service->journal().last().value("form").toString(), QStringLiteral("encrypted"));
    }
}

void tst_mainwindow::adminHomeAsksForAccountDataThatDidNotLoad()
{
    // "times" 1 spends the fault on the request made while the window is built. The next basicinfo
    // request is answered normally, which the loop below relies on.
    QVERIFY(m_service->setFault("mvbasic.php:basicinfo", QJsonObject {{"status", 500}, {"times", 1}}));
    std::unique_ptr<AdminmgrMainWin> window;
    {
        // The block ends the answerer with the build, so it is not around to answer a box during
        // the choices below.
        ModalAnswerer failed(QMessageBox::Ok);
        window = build(kAndroidAll);
        QVERIFY(window);
        QVERIFY2(failed.done(), qPrintable(failed.error()));
    }
    QVERIFY(!loadedLoginValue("secid"));
    QTreeWidget* tree = window->navigationTree();
    QTreeWidgetItem* home = entry(tree, "基本设置", "   管理首页");
    QTreeWidgetItem* other = entry(tree, "热更管理", "   批量更新");
    QVERIFY(home && other);

    // The first pass expects one basicinfo request, the second expects none. Each pass moves to
    // another entry first, since choosing the current entry again changes nothing, and clears the
    // journal afterwards so that only the return to the home page counts.
    for (const QStringList& expected : {QStringList {"mvbasic.php basicinfo"}, QStringList()}) {
        tree->setCurrentItem(other);
        m_service->clearJournal();
        tree->setCurrentItem(home);
        QCOMPARE(QString(pageClass(*window)), QStringLiteral("SystemSettingWin"));
        // Asked for once more, then loaded: not again.
        QCOMPARE(journalActions(*m_service), expected);
        QVERIFY(loadedLoginValue("secid"));
    }
}

void tst_mainwindow::featurePagesStartTheirTimers()
{
    std::unique_ptr<AdminmgrMainWin> window = build(kAndroidAll);
    QVERIFY(window);
    auto* fasten = window->findChild<FastenWin*>();
    auto* pack = window->findChild<PackWin*>();
    // Building a page must not start its timers. Checking this first proves that the later result
    // comes from choosing the entry.
    QVERIFY(!fasten->timersActive());
    QVERIFY(!pack->mergeTimerActive() && !pack->signTimerActive());
    QTreeWidget* tree = window->navigationTree();
    tree->setCurrentItem(entry(tree, "加固管理", "   加固功能"));
    QVERIFY(fasten->timersActive());
    tree->setCurrentItem(entry(tree, "SDK集成", "   自动集成"));
    QVERIFY(pack->mergeTimerActive() && pack->signTimerActive());
}

void tst_mainwindow::clickingEntries()
{
    std::unique_ptr<AdminmgrMainWin> window = build(kAndroidAll);
    QVERIFY(window);
    window->resize(1200, 860);
    window->show();
    // The clicks are real mouse events placed by row geometry, so the window has to be on screen
    // and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTreeWidget* tree = window->navigationTree();
    // The build has already sent its own requests, and the checks below need to start from none.
    m_service->clearJournal();

    // A section opens and closes; no page changes and nothing is sent.
    QTreeWidgetItem* hot = entry(tree, "热更管理");
    clickEntry(tree, hot);
    QVERIFY(hot->isExpanded());
    QCOMPARE(pageClass(*window), "SystemSettingWin");
    clickEntry(tree, hot);
    QVERIFY(!hot->isExpanded());
    // The third click leaves the section open, so its children have rows that can be clicked
    // below.
    clickEntry(tree, hot);
    QVERIFY(hot->isExpanded());

    // An empty entry does nothing at all.
    QTreeWidgetItem* empty = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QVERIFY(empty->text(0).isEmpty());
    clickEntry(tree, empty);
    QCOMPARE(pageClass(*window), "SystemSettingWin");
    QVERIFY(m_service->journal().isEmpty());

    // Only a change of the current entry reloads: test users, again (nothing),
    // the channel list, test users once more.
    QTreeWidgetItem* testUsers = entry(tree, "热更管理", "   测试用户");
    QTreeWidgetItem* channels = entry(tree, "热更管理", "   渠道列表");
    clickEntry(tree, testUsers);
    QCOMPARE(pageClass(*window), "TestUser");
    clickEntry(tree, testUsers);
    clickEntry(tree, channels);
    QCOMPARE(pageClass(*window), "ChListWin");
    clickEntry(tree, testUsers);
    QCOMPARE(pageClass(*window), "TestUser");

    // Four clicks give three requests, because the second click on the test users hits the entry
    // that is already current.
    QCOMPARE(journalActions(*m_service), (QStringList {"mvbasic.php testerlist", "mvota.php channellist",
                                                       "mvbasic.php testerlist"}));
    // Both test user requests ask for page 1, so coming back to the page loads the list from its
    // start.
    for (const QJsonObject& line : m_service->journal("mvbasic.php")) {
        QCOMPARE(line.value("map").toObject().value("pagecode").toString(), QStringLiteral("1"));
        QCOMPARE(line.value("map").toObject().value("pagesize").toString(), QStringLiteral("17"));
    }
}

void tst_mainwindow::closingWithAPageShown()
{
    std::unique_ptr<AdminmgrMainWin> window = build(kAndroidAll);
    QVERIFY(window);
    window->show();
    QTreeWidget* tree = window->navigationTree();
    tree->setCurrentItem(entry(tree, "热更管理", "   热更控制"));
    QCOMPARE(pageClass(*window), "mhot_contrl");
    // Cleared right before the window is destroyed, so that anything found afterwards was sent by
    // the destruction. An entry is current at that point, which is the state in which a change of
    // the current item during teardown could pass for a choice.
    m_service->clearJournal();
    window.reset();
    // Taking the tree down shows and reloads nothing.
    QVERIFY(m_service->journal().isEmpty());
}

void tst_mainwindow::screenshots()
{
    // Gives the test users page a row to show in its picture. OR IGNORE lets the statement pass
    // without an error if it would break a uniqueness rule.
    m_service->sql("INSERT OR IGNORE INTO testers (account_id, chid, type, ip, meid, addtime) "
                   "VALUES (80001, 80001, '2', '10.0.0.8', '', '2024-05-01 09:31:00')");
    for (const auto& [name, values] : {std::pair {QStringLiteral("mainwindow_android"), kAndroidAll},
                                       std::pair {QStringLiteral("mainwindow_ios"), kIosAll}}) {
        std::unique_ptr<AdminmgrMainWin> window = build(values);
        QVERIFY(window);
        window->show();
        QTreeWidget* tree = window->navigationTree();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Taken before anything is chosen, so it shows the window as it opens, with the home page
        // in front.
        QVERIFY(!grabs::grabToPng(window.get(), name + QStringLiteral("_home")).isEmpty());
        QTreeWidgetItem* shown = values.value("plat") == "a" ? entry(tree, "热更管理", "   测试用户")
                                                               : entry(tree, "IOS热更", "  热更功能");
        shown->parent()->setExpanded(true);
        // The iOS channel list of this account is empty, which it says in a notice.
        ModalAnswerer emptyList(QMessageBox::Ok);
        tree->setCurrentItem(shown);
        QVERIFY(!grabs::grabToPng(window.get(), name).isEmpty());
        // One pass over the stack is enough, since the Android window contains the iOS pages as
        // well.
        if (values.value("plat") != "a")
            continue;
        // Every page, as the stack shows it.
        QStackedWidget* stack = window->pageStack();
        for (int i = 0; i < stack->count(); ++i) {
            // Switches the stack directly and not through the tree, because the Android tree has
            // no entries for the iOS pages.
            stack->setCurrentIndex(i);
            // The number is the index plus one, padded to two digits: index 0 becomes
            // page_01_QWidget and index 25 becomes page_26_compress. It also keeps the pages that
            // share a class from getting the same file name.
            const QString page = QStringLiteral("page_%1_%2").arg(i + 1, 2, 10, QLatin1Char('0'))
                                     .arg(stack->widget(i)->metaObject()->className());
            QVERIFY(!grabs::grabToPng(window.get(), page).isEmpty());
        }
    }
}

// Supplies a main() with the QApplication that widgets need. The .moc include after it is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
