// The hardening records page offscreen against the stand-in's seeded
// records: state texts, its own post (JSON numbers, the time limit), the
// page a deletion reloads, linkage and redo through the function picker,
// refusals, and links that open only as web pages.

#include "foundation/net/FormPost.h"
#include "foundation/widgets/ExternalLink.h"
#include "jobs/hardening/FastenHistory.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Collects the addresses the page tries to open, so a test can compare the list with what it
// expects. The address hook set in initTestCase() calls open() directly, and init() empties the
// list before each test.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};


// Wraps records in the reply shape that getList reads: a zero code, then the list and its page bar
// under data. The page numbers go in as JSON numbers. The defaults describe a single page, while
// the deletion test passes 256 of 300.
QJsonObject listReply(const QJsonArray& records, int pagecode = 1, int totalpage = 1)
{
    return {{"code", 0},
            {"msg", "success"},
            {"data", QJsonObject {{"list", records},
                                  {"pagebar", QJsonObject {{"totalpage", totalpage}, {"pagecode", pagecode}}}}}};
}

// Builds a finished hardening record with both states as strings. Keys in more replace the
// defaults, types included, so passing chanstate as the number 2 removes the string "0".
QJsonObject record(const QJsonObject& more)
{
    QJsonObject result {{"apkmd5", QString(32, 'f')}, {"apkname", "game.apk"}, {"fastenstime", "2025-03-01 09:30:00"},
                        {"fastenetime", "2025-03-01 09:51:00"}, {"apkdloadpath", "https://cdn.example.test/f.apk"},
                        {"chanstate", "0"}, {"apkstate", "3"}, {"note", "加固完成"}};
    // insert() overwrites an existing key, which is what lets a caller change one field and keep
    // the others.
    for (auto it = more.begin(); it != more.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Ticks the named boxes of the function picker and presses 确定 (none: 取消).
std::function<void(QWidget*)> choose(const QStringList& boxes, QStringList* shown = nullptr)
{
    // The lambda keeps its own copy of boxes but only the pointer to shown, so the caller's list
    // must outlive the dialog.
    return [boxes, shown](QWidget* dialog) {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            // Every box is recorded, ticked or not, in the order findChildren() returns them. The
            // picker test compares that order too.
            if (shown)
                *shown << box->text();
            // Sets each box both ways, so the result does not depend on what the dialog had ticked
            // beforehand.
            box->setChecked(boxes.contains(box->text()));
        }
        // The buttons are looked up by object name, not by caption. Renaming either one in the
        // dialog makes findChild() return null here.
        dialog->findChild<QPushButton*>(boxes.isEmpty() ? "QUIT" : "OK")->click();
    };
}

} // namespace

// All tests share one running service and one sign-in, while each test makes its own page. The
// usual pattern is to load a list, clear the journal, click a cell, then check the boxes shown and
// the requests journalled. Whatever a test changes in the service's faults or the post limit is
// undone in cleanup(), so data rows do not affect each other.
class tst_fastenhistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void stateText_data();
    void stateText();
    void seededRecords();
    void statesAsNumbersAndLinks();
    void deletionReloadsTheReplyPage();
    void postFailuresAreTold_data();
    void postFailuresAreTold();
    void linkageWaitsForAHardenedPackage_data();
    void linkageWaitsForAHardenedPackage();
    void linkageAndRedoThroughThePicker_data();
    void linkageAndRedoThroughThePicker();

private:
    std::unique_ptr<FastenHistory> makePage();
    // Makes the service answer one action in a prepared way. The key is the script and the action
    // joined by a colon, as in "sdkfasten.php:getList".
    bool inject(const QString& key, const QJsonObject& value)
    {
        // Set before the call, so cleanup() clears the faults even when setFault() reports
        // failure.
        m_faulted = true;
        return m_service->setFault(key, value);
    }
    // Reads the text of one cell. An index outside the model yields an empty string, so callers
    // check the row from rowOf() first.
    QString cell(const FastenHistory& page, int row, int column) const
    {
        return page.model()->data(page.model()->index(row, column)).toString();
    }
    // Gives the first row whose state text equals state, or -1. It sees only the page currently
    // loaded in the model.
    int rowOf(const FastenHistory& page, const QString& state) const;
    // Lists the actions sent to sdkfasten.php since the journal was last cleared, in journal
    // order. Comparing the whole list also proves that no further request went out.
    QStringList actions() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    UrlCatcher m_browser;
    // True once a test has injected a fault, so cleanup() calls clearFaults() only where it is
    // needed.
    bool m_faulted = false;
};

void tst_fastenhistory::initTestCase()
{
    applyConsoleLook();
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // The main_chid given here is the same 80001 that makePage() sets and that the tests expect in
    // the posts. Change them together.
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"fasten", "1"}}));
}

void tst_fastenhistory::init()
{
    m_browser.opened.clear();
    m_service->clearJournal();
}

void tst_fastenhistory::cleanup()
{
    // Runs after every data row, even one that a failed check ended early, so the 300 limit of the
    // timeout row cannot leak into later posts.
    FormPost::setLimitOverride(0);
    if (m_faulted)
        m_service->clearFaults();
    m_faulted = false;
}

void tst_fastenhistory::cleanupTestCase()
{
    // The hook captures this test object, so it is removed before the object goes away.
    setWebAddressHookForTesting({});
    // Torn down in the reverse of the order in initTestCase(): the service first, then the work
    // directory.
    m_service.reset();
    m_work.reset();
}

std::unique_ptr<FastenHistory> tst_fastenhistory::makePage()
{
    auto page = std::make_unique<FastenHistory>();
    page->setMainChid(80001);
    return page;
}

int tst_fastenhistory::rowOf(const FastenHistory& page, const QString& state) const
{
    // Rows are searched from the top, so when several records share a state the first one is used.
    for (int row = 0; row < page.model()->rowCount(); ++row) {
        if (cell(page, row, FastenHistory::StateColumn) == state)
            return row;
    }
    return -1;
}

QStringList tst_fastenhistory::actions() const
{
    QStringList found;
    for (const QJsonObject& line : m_service->journal("sdkfasten.php"))
        found << line.value("action").toString();
    return found;
}

// Covers both families of texts. With chanstate "0" the apkstate picks a hardening text. With any
// other value here, the empty one included, the hot update texts apply: 1 is in progress, 2 and 3
// show the record's note, and 6 and 0 are unknown.
void tst_fastenhistory::stateText_data()
{
    QTest::addColumn<QString>("chanstate");
    QTest::addColumn<QString>("apkstate");
    QTest::addColumn<QString>("text");

    // Must stay equal to the note that stateText() passes in, because the rows for states 2 and 3
    // expect it back unchanged.
    const QString note = QStringLiteral("热更失败：渠道版本已下线");
    QTest::newRow("0/1") << "0" << "1" << "加固中";
    QTest::newRow("0/2") << "0" << "2" << "加固失败";
    QTest::newRow("0/3") << "0" << "3" << "加固完成";
    QTest::newRow("0/6") << "0" << "6" << "极速 apk 加固完成";
    QTest::newRow("0/0") << "0" << "0" << "未知";
    QTest::newRow("0/none") << "0" << "" << "未知";
    // Four chanstate values with five apkstate values each give 20 rows on top of the six above.
    // The empty chanstate produces tags such as "/1".
    for (const char* chan : {"1", "2", "3", ""}) {
        QTest::addRow("%s/1", chan) << chan << "1" << "热更中";
        QTest::addRow("%s/2", chan) << chan << "2" << note;
        QTest::addRow("%s/3", chan) << chan << "3" << note;
        QTest::addRow("%s/6", chan) << chan << "6" << "未知";
        QTest::addRow("%s/0", chan) << chan << "0" << "未知";
    }
}

void tst_fastenhistory::stateText()
{
    QFETCH(QString, chanstate);
    QFETCH(QString, apkstate);
    QFETCH(QString, text);
    QCOMPARE(FastenHistory::stateText(chanstate, apkstate, QStringLiteral("热更失败：渠道版本已下线")), text);
}

void tst_fastenhistory::seededRecords()
{
    auto page = makePage();
    page->getList(1, 25);
    // The seed holds 30 records: 25 fill this page and the remaining five are checked on page 2
    // below.
    QCOMPARE(page->model()->rowCount(), 25);
    QCOMPARE(page->pageLabel()->text(), QStringLiteral("1/2页"));
    QCOMPARE(page->pageBox()->maximum(), 2);
    QCOMPARE(page->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("状态"));
    QCOMPARE(page->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("重新制作"));
    QCOMPARE(page->table()->columnWidth(1), 300);
    // The page's own post: the numbers go as JSON numbers.
    const QJsonObject sent = m_service->journal("sdkfasten.php").first().value("json").toObject();
    // Comparing QJsonValue objects checks the type as well: the string "80001" would not equal the
    // number 80001.
    QCOMPARE(sent.value("chid"), QJsonValue(80001));
    QCOMPARE(sent.value("pagecode"), QJsonValue(1));
    QCOMPARE(sent.value("pagesize"), QJsonValue(25));
    QCOMPARE(sent.value("action").toString(), QStringLiteral("getList"));

    // Each row's state text is the one of its job's states.
    for (int row = 0; row < page->model()->rowCount(); ++row) {
        // The md5 ties a table row to its job in the service, so the expected text comes from the
        // service's own data and not from a fixed row order.
        const QString md5 = cell(*page, row, FastenHistory::Md5Column);
        const QJsonObject job = jobfixtures::job(*m_service, "sdkfasten.php", md5);
        const QJsonObject states = job.value("states").toObject();
        // A state missing from the job falls back to "0". A job with no hot state is therefore
        // judged by its hardening state alone.
        const QString expected = FastenHistory::stateText(states.value("hot").toString("0"),
                                                          states.value("fasten").toString("0"), job.value("note").toString());
        QCOMPARE(cell(*page, row, FastenHistory::StateColumn), expected);
    }
    // All eight texts must occur among the first 25 records. Later tests rely on this when they
    // look up a row by its state on page 1.
    for (const QString state : {"加固中", "加固失败", "加固完成", "极速 apk 加固完成", "热更中", "热更完成", "未知",
                                "热更失败：渠道版本已下线"})
        QVERIFY2(rowOf(*page, state) >= 0, qPrintable(state));
    page->resize(1500, 800);
    grabs::grabToPng(page.get(), "fastenhistory");

    page->pageBox()->setValue(2);
    // The test sets the page number and then calls the skip slot itself, which loads page 2.
    page->on_pushButton_skip_clicked();
    QCOMPARE(page->model()->rowCount(), 5);
    QCOMPARE(page->pageLabel()->text(), QStringLiteral("2/2页"));
}

void tst_fastenhistory::statesAsNumbersAndLinks()
{
    // Rows 0 and 1 carry their states as numbers: 0 with 6 gives the fast apk text, and 2 with 3
    // gives the note. The addresses cover a web link, a local file, a script, a bare file name and
    // an empty string, in that order.
    const QJsonArray records {
        record({{"chanstate", 0}, {"apkstate", 6}, {"apkdloadpath", "http://cdn.example.test/f.apk"}}),
        record({{"chanstate", 2}, {"apkstate", 3}, {"note", "热更失败"}, {"apkdloadpath", "file:///etc/passwd"}}),
        record({{"chanstate", "0"}, {"apkstate", "3"}, {"apkdloadpath", "javascript:alert(1)"}}),
        record({{"apkdloadpath", "f.apk"}}),
        record({{"apkdloadpath", ""}}),
    };
    QVERIFY(inject("sdkfasten.php:getList", {{"reply", listReply(records)}}));
    auto page = makePage();
    page->getList(1, 25);
    QCOMPARE(cell(*page, 0, 0), QStringLiteral("极速 apk 加固完成"));
    QCOMPARE(cell(*page, 1, 0), QStringLiteral("热更失败"));

    // Only web addresses open; anything else is refused with a warning.
    page->on_view_click(page->model()->index(0, FastenHistory::DownloadColumn));
    QCOMPARE(m_browser.opened, QList<QUrl> {QUrl("http://cdn.example.test/f.apk")});
    // A local file, a script address and a name without a scheme must each bring up a warning that
    // quotes the refused address.
    for (int row : {1, 2, 3}) {
        ModalAnswerer refused(QMessageBox::Ok);
        page->on_view_click(page->model()->index(row, FastenHistory::DownloadColumn));
        QVERIFY2(refused.done(), qPrintable(refused.error()));
        QCOMPARE(refused.title(), QStringLiteral("警告"));
        QVERIFY(refused.text().contains(cell(*page, row, FastenHistory::DownloadColumn)));
    }
    // A box would come before the click returns.
    ModalAnswerer none;
    none.close();
    page->on_view_click(page->model()->index(4, FastenHistory::DownloadColumn));
    // An empty address is passed over silently: no box appears.
    QCOMPARE(none.toldCount(), 0);
    // Still the one address from row 0, so neither the three refused links nor the empty one
    // reached the browser.
    QCOMPARE(m_browser.opened.size(), 1);
}

void tst_fastenhistory::deletionReloadsTheReplyPage()
{
    // A reply page past 255 stays itself.
    QVERIFY(inject("sdkfasten.php:getList", {{"reply", listReply({record({})}, 256, 300)}}));
    QVERIFY(inject("sdkfasten.php:delFasten", {{"reply", QJsonObject {{"code", 0}, {"msg", "删除成功"}, {"data", ""}}}}));
    auto page = makePage();
    page->getList(256, 25);
    // The value 256 is the first that does not fit in eight bits. Stored in a single byte it would
    // become 0, and the reload would then ask for the wrong page.
    QCOMPARE(page->replyPage(), 256);
    // Drops the getList just made, so that the checks below see only what the clicks send.
    m_service->clearJournal();

    {
        ModalAnswerer cancel(QMessageBox::Cancel);
        page->on_view_click(page->model()->index(0, FastenHistory::DeleteColumn));
        QCOMPARE(cancel.text(), QStringLiteral("删除后不可恢复！确认删除？"));
        // Cancelling the confirmation sends nothing at all, to any script.
        QVERIFY(m_service->journal().isEmpty());
    }
    ModalAnswerer ok(QMessageBox::Ok);
    page->on_view_click(page->model()->index(0, FastenHistory::DeleteColumn));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    // The deletion must go out before the reload, otherwise the new list would still hold the
    // record.
    QCOMPARE(actions(), (QStringList {"delFasten", "getList"}));
    const QList<QJsonObject> journal = m_service->journal("sdkfasten.php");
    QCOMPARE(journal.first().value("json").toObject().value("md5").toString(), QString(32, 'f'));
    QCOMPARE(journal.first().value("json").toObject().value("chid"), QJsonValue(80001));
    // The reload asks for the page named in the last reply, 256, and does not fall back to page 1.
    QCOMPARE(journal.last().value("json").toObject().value("pagecode"), QJsonValue(256));
}

// Each row gives the action to break, how the service breaks it, and a piece of text the resulting
// box must contain. Since only containment is checked, a row such as the cut connection can expect
// just one word of the message.
void tst_fastenhistory::postFailuresAreTold_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault"); // none: the answer is held until the limit ends the wait
    QTest::addColumn<QString>("text");

    QTest::newRow("list times out") << "getList" << QJsonObject() << "网络请求超时!";
    // A failure that the server answered names its HTTP status, with its message where it sent one.
    QTest::newRow("list answered with HTTP 502")
        << "getList" << QJsonObject {{"status", 502}} << "服务器网关出错（HTTP 502 Bad Gateway）：injected HTTP error";
    QTest::newRow("list answered with HTTP 500 and a message")
        << "getList"
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 500}, {"msg", "数据库不可用"}, {"data", ""}}}}
        << "服务器内部出错（HTTP 500 Internal Server Error）：数据库不可用";
    QTest::newRow("list answered with HTTP 500, not JSON")
        << "getList" << QJsonObject {{"status", 500}, {"malformed", "<html>oops</html>"}}
        << "服务器内部出错（HTTP 500 Internal Server Error）。";
    QTest::newRow("list cut off") << "getList" << QJsonObject {{"drop", true}} << "连接";
    QTest::newRow("list refused") << "getList"
                                  << QJsonObject {{"reply", QJsonObject {{"code", 7}, {"msg", "无权限"}, {"data", ""}}}}
                                  << "无权限";
    // A reply with no code counts as a failure. Its msg is empty as well, so the box is expected
    // to mention FastenHistory instead.
    QTest::newRow("list without a code") << "getList"
                                         << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", QJsonObject {}}}}}
                                         << "FastenHistory";
    // The code arrives as the string "5" here, while the refused list sends the number 7. Both
    // forms have to be recognised as refusals.
    QTest::newRow("delete refused") << "delFasten"
                                    << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "记录不存在"}, {"data", ""}}}}
                                    << "记录不存在";
    QTest::newRow("delete without a code") << "delFasten"
                                           << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", ""}}}}
                                           << "FastenHistory";
}

void tst_fastenhistory::postFailuresAreTold()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    auto page = makePage();
    // Loaded before anything is broken, so there are 25 rows that a failed list must clear and a
    // failed deletion must keep.
    page->getList(1, 25);
    QCOMPARE(page->model()->rowCount(), 25);
    m_service->clearJournal();
    std::unique_ptr<HeldRequest> held;
    if (fault.isEmpty()) {
        // Only the held post waits for the short limit: a busy machine may
        // well take longer than that over any other.
        FormPost::setLimitOverride(300);
        // The hold lasts until held is destroyed at the end of the test, so the answer stays back
        // while the page waits and the limit ends the post.
        held = std::make_unique<HeldRequest>(*m_service, "sdkfasten.php", action);
        QVERIFY(held->isSet());
    } else {
        QVERIFY(inject("sdkfasten.php:" + action, fault));
    }
    ModalAnswerer boxes;
    // A deletion first asks for confirmation, so its OK is queued ahead of the answer to the
    // failure box. A list load shows the failure box alone.
    if (action == "delFasten")
        boxes.press(QMessageBox::Ok);
    boxes.press(QMessageBox::Ok, [](QWidget* box) {
        grabs::grabToPng(box, QStringLiteral("fastenhistory-failure-") + QTest::currentDataTag());
    });
    if (action == "getList")
        page->getList(1, 25);
    else
        page->on_view_click(page->model()->index(0, FastenHistory::DeleteColumn));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("提示"));
    QVERIFY2(boxes.text().contains(text), qPrintable(boxes.text()));
    // "Timed out" only for the post that the limit ended.
    if (!fault.isEmpty())
        QVERIFY2(!boxes.text().contains(QStringLiteral("超时")), qPrintable(boxes.text()));
    // Exactly one request went out: a failed list is not retried, and a refused deletion is not
    // followed by getList.
    QCOMPARE(actions(), QStringList {action});
    if (action == "getList") {
        // An empty table under its headers.
        QCOMPARE(page->model()->rowCount(), 0);
        // Clearing the rows must leave all nine columns in place, 0 to 8.
        QCOMPARE(page->model()->columnCount(), 9);
    } else {
        // Nothing reloaded after a refused deletion.
        QCOMPARE(page->model()->rowCount(), 25);
    }
}

// Linkage needs a successfully hardened package. Records still hardening or failed get one
// message, and a finished hot update gets a different one.
void tst_fastenhistory::linkageWaitsForAHardenedPackage_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("hardening") << "加固中" << "加固成功状态下,进行联动";
    QTest::newRow("hardening failed") << "加固失败" << "加固成功状态下,进行联动";
    QTest::newRow("hot update done") << "热更完成" << "热更已完成,请勿重新制作";
}

void tst_fastenhistory::linkageWaitsForAHardenedPackage()
{
    QFETCH(QString, state);
    QFETCH(QString, text);
    auto page = makePage();
    page->getList(1, 25);
    const int row = rowOf(*page, state);
    // rowOf() gives -1 when the state is absent, and a click on the invalid index that follows
    // would test nothing.
    QVERIFY(row >= 0);
    m_service->clearJournal();
    ModalAnswerer box(QMessageBox::Ok);
    page->on_view_click(page->model()->index(row, FastenHistory::LinkColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.text(), text);
    // The page turns the click down by itself, from the state it already holds, without asking the
    // service.
    QVERIFY(m_service->journal().isEmpty());
}

// The option column follows from the ticked boxes: hardening is 1, hot update is 2, and both
// together are "1+2". Linkage offers only the hot update box, while redo offers both.
void tst_fastenhistory::linkageAndRedoThroughThePicker_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("shown");  // the picker's boxes
    QTest::addColumn<QString>("action");     // empty: cancelled, nothing sent
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("answer");     // the box after the request
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<QString>("refusal");    // the service refuses the request with this msg

    const QStringList hotOnly {"热更"};
    const QStringList both {"加固", "热更"};
    const QStringList fastenOnly {"加固"};
    QTest::newRow("linkage") << int(FastenHistory::LinkColumn) << hotOnly << hotOnly << "linkage" << "2"
                             << "联动任务已提交" << true << "";
    QTest::newRow("linkage cancelled") << int(FastenHistory::LinkColumn) << QStringList {} << hotOnly << "" << ""
                                       << "" << false << "";
    QTest::newRow("redo") << int(FastenHistory::RedoColumn) << hotOnly << both << "redoFasten" << "2"
                          << "已重新提交制作" << true << "";
    QTest::newRow("redo with hardening") << int(FastenHistory::RedoColumn) << fastenOnly << both << "redoFasten"
                                         << "1" << "已重新提交制作" << true << "";
    QTest::newRow("redo with both") << int(FastenHistory::RedoColumn) << both << both << "redoFasten" << "1+2"
                                    << "已重新提交制作" << true << "";
    // A refusal is shown as a warning; nothing is reloaded.
    QTest::newRow("redo refused") << int(FastenHistory::RedoColumn) << both << both << "redoFasten" << "1+2"
                                  << "任务正在进行中，请稍后再试" << false << "任务正在进行中，请稍后再试";
    QTest::newRow("redo cancelled") << int(FastenHistory::RedoColumn) << QStringList {} << both << "" << "" << ""
                                    << false << "";
}

void tst_fastenhistory::linkageAndRedoThroughThePicker()
{
    QFETCH(int, column);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, shown);
    QFETCH(QString, action);
    QFETCH(QString, option);
    QFETCH(QString, answer);
    QFETCH(bool, reloads);
    QFETCH(QString, refusal);
    auto page = makePage();
    page->getList(1, 25);
    const int row = rowOf(*page, QStringLiteral("加固完成"));
    QVERIFY(row >= 0);
    // Read before the click, because the reload that follows a success refills the table.
    const QString md5 = cell(*page, row, FastenHistory::Md5Column);
    m_service->clearJournal();
    if (!refusal.isEmpty())
        QVERIFY(inject("sdkfasten.php:" + action, {{"reply", QJsonObject {{"code", 3}, {"msg", refusal}, {"data", ""}}}}));

    QStringList boxes;
    ModalAnswerer picker;
    // The first dialog is the picker, handled by choose(), which also fills boxes with the
    // captions it finds. boxes is declared before picker and so outlives it.
    picker.leave(choose(ticked, &boxes));
    // A box follows the picker only when a request was sent. For the cancelled rows none is
    // queued, and the journal must be empty.
    if (!answer.isEmpty())
        picker.press(QMessageBox::Ok);
    page->on_view_click(page->model()->index(row, column));
    QVERIFY2(picker.done(), qPrintable(picker.error()));
    QCOMPARE(boxes, shown);
    if (action.isEmpty()) {
        QVERIFY(m_service->journal().isEmpty());
        return;
    }
    QCOMPARE(picker.text(), answer);
    // Success is told under the notice title and a refusal under the warning title. In these rows
    // success and reload go together, so reloads can choose between them.
    QCOMPARE(picker.title(), reloads ? QStringLiteral("提示") : QStringLiteral("警告"));
    // These requests are read from the journal's "map" and not from "json" as for the list. Their
    // values are text, so chid is compared with the string "80001".
    const QJsonObject sent = m_service->journal("sdkfasten.php").first().value("map").toObject();
    QCOMPARE(sent.value("action").toString(), action);
    QCOMPARE(sent.value("chid").toString(), QStringLiteral("80001"));
    QCOMPARE(sent.value("md5").toString(), md5);
    QCOMPARE(sent.value("option").toString(), option);
    // Redo sends isdata as "1". For linkage the value must read as empty, which is also what a
    // missing key gives.
    QCOMPARE(sent.value("isdata").toString(), action == "redoFasten" ? QStringLiteral("1") : QString());
    QCOMPARE(actions(), (reloads ? QStringList {action, "getList"} : QStringList {action}));
    if (reloads) {
        // The page in the box is loaded again, with the job's new state.
        QCOMPARE(m_service->journal("sdkfasten.php").last().value("json").toObject().value("pagecode"), QJsonValue(1));
        // The record is found again by its md5, since its row may have changed with the reload. It
        // must still be on page 1, because first() needs a match.
        const int now = page->model()->findItems(md5, Qt::MatchExactly, FastenHistory::Md5Column).first()->row();
        // Either state is accepted, because a redo may start with hardening or go straight to the
        // hot update, depending on the option.
        QVERIFY(cell(*page, now, 0) == QStringLiteral("热更中") || cell(*page, now, 0) == QStringLiteral("加固中"));
    }
}

// The page is a widget, so the test needs the application object this macro creates. The moc file
// is included below because the Q_OBJECT classes are declared in this source and not in a header.
QTEST_MAIN(tst_fastenhistory)
#include "tst_fastenhistory.moc"
