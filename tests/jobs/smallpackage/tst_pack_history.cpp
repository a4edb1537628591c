// The small-package records page offscreen against the stand-in's seeded
// records: the cells and the paging, the row actions and their refusals,
// links that open only as web pages, and the poller that follows an ordered
// chain until its last step ends.

#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/PageControls.h"
#include "jobs/TrialScript.h"
#include "jobs/smallpackage/Link_GetState.h"
#include "jobs/smallpackage/pack_history.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QToolTip>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Keeps the addresses passed to open() in the order they came and starts no browser, so a test can
// compare the whole list and see a missing link as well as an unwanted one.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};


// Wraps the records in the envelope the page expects of getList: code 0, an empty message, and a
// pagebar fixed at page 1 of 1. Tests that use it therefore have all their rows on one page, and a
// case's index in its list is also its row in the table.
QJsonObject listReply(const QJsonArray& records)
{
    return {{"code", 0},
            {"msg", ""},
            {"data", QJsonObject {{"list", records}, {"pagebar", QJsonObject {{"totalpage", 1}, {"pagecode", "1"}}}}}};
}

// Builds one record in which all values are strings, the numbers too. The default ssize of 3145728
// is 3 * 1048576 bytes and shows as 3.00M. Keys in more replace the defaults of the same name.
QJsonObject record(const QString& md5, const QString& note, const QJsonObject& more = {})
{
    QJsonObject result {{"oldname", "game.apk"}, {"vername", "1.0.0"}, {"vercode", "100"},
                        {"pkgname", "com.movane.game"}, {"bmd5", md5}, {"modifytime", "2025-03-01 09:30:00"},
                        {"endtime", ""}, {"ssize", "3145728"}, {"note", note}, {"download", ""}, {"chkvcode", "1"}};
    // insert() overwrites an existing key, so {"download", link} takes the place of the empty
    // default and is not added beside it.
    for (auto it = more.begin(); it != more.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Ticks 加固 and/or 热更 in the function picker and presses 确定 (nothing: 取消).
std::function<void(QWidget*)> choose(const QStringList& boxes)
{
    // The list is captured by value because the callback runs later, when the dialog opens, and by
    // then the caller's temporary list is gone.
    return [boxes](QWidget* dialog) {
        // Each box is set both ways, so one that starts out ticked is cleared unless the caller
        // named it.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            box->setChecked(boxes.contains(box->text()));
        // The buttons are found by object name, not by caption. The click closes the dialog from
        // inside the callback, which is why callers hand this to leave() and not to press().
        dialog->findChild<QPushButton*>(boxes.isEmpty() ? "QUIT" : "OK")->click();
    };
}

} // namespace

// All the tests share one service, started in initTestCase and stopped in cleanupTestCase, and
// what they do to its records stays done. Qt Test runs the slots in the order they are declared,
// so seededRecordsPageByPage, which counts 20 and 6 rows, has to come before the test that deletes
// a record. Each test builds its own page with makePage(), reads the table through cell() and
// counts requests in the service's journal.
class tst_pack_history : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void seededRecordsPageByPage();
    void cellsOfRecords();
    void downloadOpensOnlyWebLinks();
    void actionsWaitForTheirState_data();
    void actionsWaitForTheirState();
    void deleteAsksThenReloadsThePage();
    void refusalsLeaveTheTable_data();
    void refusalsLeaveTheTable();
    void redoReloadsTheFirstPage();
    void syncOpensTheGuide();
    void orderedChainIsFollowedUntilItEnds();
    void failedOrderKeepsNoEntry_data();
    void failedOrderKeepsNoEntry();
    void failingQueryIsShownOnce();
    void failureLeftForAnotherBoxIsToldLater();
    void tickDuringAPassIsDropped();
    void tickBeforeTheAnswerIsReadAsksNotAgain();
    void closingThePageWhileItsPollerWaitsFreesNothingInUse();

private:
    // Gives a new page on a new model. The model belongs to this object and the page to the
    // caller, so only one page may be alive at a time: a second call replaces the model under the
    // first.
    std::unique_ptr<pack_history> makePage();
    // The stand-in's fault injection; cleared after the test.
    bool inject(const QString& key, const QJsonObject& value)
    {
        // Marked before the fault is sent, so that cleanup() clears the faults even when setting
        // one reports a failure.
        m_faulted = true;
        return m_service->setFault(key, value);
    }
    QString cell(int row, int column) const;
    int requests(const QString& action) const;
    // A seeded record on the first page: a made small package without further steps.
    QString madeMd5() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // The page keeps a plain pointer to this model, so the model has to outlive it. It does,
    // because the page is a local of the test and is gone before cleanup() resets the model.
    std::unique_ptr<QStandardItemModel> m_model;
    UrlCatcher m_browser;
    bool m_faulted = false;
};

void tst_pack_history::initTestCase()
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
    // The channel signed in here is the 80001 that makePage() hands to the page and that the
    // ordered chain must send as its chid.
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

// Runs before each test and before each data row, so request counts and caught links start from
// nothing every time.
void tst_pack_history::init()
{
    m_browser.opened.clear();
    m_service->clearJournal();
}

void tst_pack_history::cleanup()
{
    // A fault left in place would answer the next test's requests too, as the service goes on
    // running between tests.
    if (m_faulted)
        m_service->clearFaults();
    m_faulted = false;
    m_model.reset();
}

void tst_pack_history::cleanupTestCase()
{
    // The hook's lambda holds a pointer to this object, so it is taken out before the object goes.
    // The service and the work directory then go in the reverse of the order they were made in.
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

std::unique_ptr<pack_history> tst_pack_history::makePage()
{
    m_model = std::make_unique<QStandardItemModel>();
    auto page = std::make_unique<pack_history>(80001, m_model.get(), QVector<item_data>());
    page->init();
    // With a tick every 60 ms, a test that waits for three ticks needs only about a fifth of a
    // second. Set after init(), so that this interval is the one that holds.
    page->pollTimer()->setInterval(60);
    return page;
}

QString tst_pack_history::cell(int row, int column) const
{
    return m_model->data(m_model->index(row, column)).toString();
}

// Counts the journal's sdktrial.php lines for one action since the journal was last cleared; each
// comparison adds 0 or 1. Clear the journal after the page has loaded its list, or that request is
// counted as well.
int tst_pack_history::requests(const QString& action) const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal("sdktrial.php"))
        count += line.value("action").toString() == action;
    return count;
}

QString tst_pack_history::madeMd5() const
{
    // Asked of the database at every call, so a record that an earlier test deleted, or moved to
    // another note or other steps, is passed over. The newest match is taken because the callers
    // look for it among the rows of the first page.
    const QJsonArray rows = m_service->sql("SELECT md5 FROM jobs WHERE script = 'sdktrial.php' AND note = ? "
                                           "AND steps = '[\"trial\"]' ORDER BY id DESC LIMIT 1",
                                           {QStringLiteral("小包制作完成")});
    return rows.first().toObject().value("md5").toString();
}

void tst_pack_history::seededRecordsPageByPage()
{
    auto page = makePage();
    QVERIFY(page->getList("1"));
    // The seed holds 26 records: 20 fill this page and the remaining 6 are checked on page 2
    // below.
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/2页"));
    QCOMPARE(page->paging()->pageBox()->value(), 1);
    // The newest record first, as the service keeps it.
    const QJsonObject newest = m_service->sql("SELECT * FROM jobs WHERE script = 'sdktrial.php' ORDER BY id DESC LIMIT 1")
                                   .first()
                                   .toObject();
    // The expected cells are read from the service's own table at run time, so this check does not
    // depend on which values the seed holds.
    QCOMPARE(cell(0, pack_history::Md5Column), newest.value("md5").toString());
    QCOMPARE(cell(0, pack_history::FileNameColumn), newest.value("filename").toString());
    QCOMPARE(cell(0, pack_history::StatusColumn), newest.value("note").toString());
    QVERIFY(page->tableView()->isColumnHidden(pack_history::EndColumn));
    // The records the system made alone carry the warning.
    int warned = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        warned += cell(row, pack_history::WarningColumn) == pack_history::kSystemMadeText;
    // Both bounds matter: 0 would mean the warning is never shown, and 20 that it is shown on
    // every row whatever its record says.
    QVERIFY(warned > 0 && warned < 20);

    page->resize(1600, 800);
    grabs::grabToPng(page.get(), "pack_history");

    page->paging()->pageBox()->setValue(2);
    page->paging()->jumpButton()->click();
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("2/2页"));

    // Past the last page: page 1.
    m_service->clearJournal();
    page->paging()->pageBox()->setValue(5);
    page->paging()->jumpButton()->click();
    QCOMPARE(m_model->rowCount(), 20);
    // The journal shows the page that was really asked for: the box said 5 of 2 pages, and the
    // request carried pagecode 1.
    QCOMPARE(m_service->journal("sdktrial.php").last().value("map").toObject().value("pagecode").toString(),
             QStringLiteral("1"));
    // 刷新 reloads the page in the box.
    page->paging()->pageBox()->setValue(2);
    page->refreshButton()->click();
    QCOMPARE(page->curPage(), QStringLiteral("2"));
}

void tst_pack_history::cellsOfRecords()
{
    // One record per case, all on one page.
    struct Case {
        const char* name;
        QJsonObject more; // a null value removes the key
        QString size;
        bool warned;
    };
    // The sizes are bytes divided by 1048576 with two decimals, so "5242880" gives 5.00M. The same
    // value sent as a JSON number must count as no size, 0.00M, and chkvcode warns only as the
    // string "0", not as the number 0.
    const QList<Case> cases {
        {"five megabytes, made by the system", {{"ssize", "5242880"}, {"chkvcode", "0"}}, "5.00M", true},
        {"no size", {{"ssize", QJsonValue()}}, "0.00M", false},
        {"size as a number", {{"ssize", 5242880}}, "0.00M", false},
        {"checked version as a number", {{"chkvcode", 0}}, "3.00M", false},
        {"a checked version", {{"chkvcode", "1"}}, "3.00M", false},
    };
    QJsonArray records;
    for (const Case& one : cases) {
        QJsonObject entry = record(QString(32, 'a'), QStringLiteral("小包制作完成"));
        for (auto it = one.more.begin(); it != one.more.end(); ++it) {
            // Null stands for an absent key here, so the first branch takes the default out of the
            // record where the second would send an explicit null.
            if (it.value().isNull())
                entry.remove(it.key());
            else
                entry.insert(it.key(), it.value());
        }
        records.append(entry);
    }
    QVERIFY(inject("sdktrial.php:getList", {{"reply", listReply(records)}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    for (int row = 0; row < cases.size(); ++row) {
        const Case& one = cases.at(row);
        QVERIFY2(cell(row, pack_history::SizeColumn) == one.size, one.name);
        const QModelIndex warning = m_model->index(row, pack_history::WarningColumn);
        QVERIFY2(warning.data().toString() == (one.warned ? pack_history::kSystemMadeText : QString()), one.name);
        // The negation binds before the comparison, so this reads as (has an icon) == warned: the
        // icon must be there on a warned row and missing on the others.
        QVERIFY2(!warning.data(Qt::DecorationRole).value<QIcon>().isNull() == one.warned, one.name);
    }

    // Tooltips show the status, name, warning and package cells.
    page->show();
    for (int column : {int(pack_history::StatusColumn), int(pack_history::FileNameColumn),
                       int(pack_history::WarningColumn), int(pack_history::PackageColumn)}) {
        page->slot_tooptip(m_model->index(0, column));
        QCOMPARE(QToolTip::text(), cell(0, column));
    }
    QToolTip::hideText();
    // Qt takes a tooltip down a moment after hideText(), so this waits for it. Otherwise the check
    // below could still see the last cell's text and blame the md5 column for it.
    QTRY_VERIFY(QToolTip::text().isEmpty());
    page->slot_tooptip(m_model->index(0, pack_history::Md5Column));
    QVERIFY(QToolTip::text().isEmpty());
}

void tst_pack_history::downloadOpensOnlyWebLinks()
{
    // One record per case, all on one page.
    struct Case {
        const char* name;
        QString note;
        QString link;
        bool opens;
        QString box; // the box shown instead, if any
    };
    const QString made = QStringLiteral("小包制作完成");
    const QString link = QStringLiteral("https://cdn.example.test/a.obb");
    // The note is looked at as well as the link: a valid https link stays shut while the package
    // is being made or has failed. For a link that is not http or https, the box must contain the
    // link itself.
    const QList<Case> cases {
        {"http", made, "http://cdn.example.test/a.obb", true, ""},
        {"https", made, link, true, ""},
        {"local file", made, "file:///etc/passwd", false, "file:///etc/passwd"},
        {"script", made, "javascript:alert(1)", false, "javascript:alert(1)"},
        {"relative", made, "files/a.obb", false, "files/a.obb"},
        {"no link yet", made, "", false, "请在制作完成后,点击下载"},
        {"being made", "小包制作中……", link, false, "请在小包制作完成后,点击下载"},
        {"failed", "小包制作失败", link, false, "请在小包制作完成后,点击下载"},
    };
    QJsonArray records;
    for (const Case& one : cases)
        records.append(record(QString(32, 'b'), one.note, {{"download", one.link}}));
    QVERIFY(inject("sdktrial.php:getList", {{"reply", listReply(records)}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    for (int row = 0; row < cases.size(); ++row) {
        const Case& one = cases.at(row);
        m_browser.opened.clear();
        std::unique_ptr<ModalAnswerer> answer;
        // The box opens and is answered inside slot_view, so its answerer has to exist before the
        // call. Cases that open a link get none, as no box is expected there.
        if (!one.box.isEmpty())
            answer = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
        page->slot_view(m_model->index(row, pack_history::DownloadColumn));
        if (answer) {
            QVERIFY2(answer->done(), one.name);
            QVERIFY2(answer->text().contains(one.box), qPrintable(QString(one.name) + ": " + answer->text()));
        }
        // Compares the whole list, so a link opened twice or opened besides its box fails as
        // surely as one not opened at all.
        QVERIFY2(m_browser.opened == (one.opens ? QList<QUrl> {QUrl(one.link)} : QList<QUrl> {}), one.name);
    }
}

void tst_pack_history::actionsWaitForTheirState_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("redo while made") << "小包制作中……" << int(pack_history::RedoColumn)
                                     << "请在小包制作完成或失败状态下点击";
    QTest::newRow("sync while made") << "小包制作中……" << int(pack_history::SyncColumn) << "请在小包制作完成后,点击同步";
    QTest::newRow("sync after a failure") << "小包制作失败" << int(pack_history::SyncColumn)
                                          << "请在小包制作完成后,点击同步";
}

void tst_pack_history::actionsWaitForTheirState()
{
    QFETCH(QString, note);
    QFETCH(int, column);
    QFETCH(QString, text);
    QVERIFY(inject("sdktrial.php:getList", {{"reply", listReply({record(QString(32, 'c'), note)})}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    // Cleared after the list has loaded, so that the empty journal at the end proves the refused
    // click sent no request of any kind.
    m_service->clearJournal();
    ModalAnswerer box(QMessageBox::Ok);
    page->slot_view(m_model->index(0, column));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.text(), text);
    QVERIFY(m_service->journal().isEmpty());
}

void tst_pack_history::deleteAsksThenReloadsThePage()
{
    auto page = makePage();
    QVERIFY(page->getList("1"));
    page->paging()->pageBox()->setValue(2);
    page->slot_jump();
    QCOMPARE(page->curPage(), QStringLiteral("2"));
    // Read before deleting, because the row is gone afterwards and the md5 is the only way left to
    // look for the record in the service and in the table.
    const QString md5 = cell(0, pack_history::Md5Column);

    // 取消 sends nothing.
    m_service->clearJournal();
    ModalAnswerer cancel(QMessageBox::Cancel);
    page->slot_view(m_model->index(0, pack_history::DeleteColumn));
    QCOMPARE(cancel.text(), QStringLiteral("删除后不可恢复! 大小包都会删除, 确认删除?"));
    QVERIFY(m_service->journal().isEmpty());

    ModalAnswerer ok(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::DeleteColumn));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    QCOMPARE(requests("delTrial"), 1);
    // An empty object means the service has no such job left, so the record is gone there and not
    // merely from the table.
    QVERIFY(jobfixtures::job(*m_service, "sdktrial.php", md5).isEmpty());
    // The page shown before is loaded again, without the record.
    QCOMPARE(m_service->journal("sdktrial.php").last().value("map").toObject().value("pagecode").toString(),
             QStringLiteral("2"));
    // Page 2 held 6 of the 26 records. With one deleted, 25 remain, of which 20 are on page 1 and
    // 5 here.
    QCOMPARE(m_model->rowCount(), 5);
    QVERIFY(m_model->findItems(md5, Qt::MatchExactly, pack_history::Md5Column).isEmpty());
}

void tst_pack_history::refusalsLeaveTheTable_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    // Three ways to fail: a refusal whose own message must be shown, a reply with no code, and an
    // HTTP 503. The last two bring no usable message, so the box has to name the request instead,
    // such as DelTrial.
    const QJsonObject refused {{"reply", QJsonObject {{"code", "5"}, {"msg", "记录不存在"}, {"data", ""}}}};
    const QJsonObject noCode {{"reply", QJsonObject {{"msg", ""}, {"data", ""}}}};
    const QJsonObject lost {{"status", 503}};
    QTest::newRow("delete refused") << int(pack_history::DeleteColumn) << "delTrial" << refused << "记录不存在";
    QTest::newRow("delete without a code") << int(pack_history::DeleteColumn) << "delTrial" << noCode << "DelTrial";
    QTest::newRow("delete lost") << int(pack_history::DeleteColumn) << "delTrial" << lost << "DelTrial";
    QTest::newRow("redo refused") << int(pack_history::RedoColumn) << "redoTrial" << refused << "记录不存在";
    QTest::newRow("redo without a code") << int(pack_history::RedoColumn) << "redoTrial" << noCode << "RedoTrial";
    QTest::newRow("sync path refused") << int(pack_history::SyncColumn) << "resPath" << refused << "记录不存在";
    QTest::newRow("sync path without a code") << int(pack_history::SyncColumn) << "resPath" << noCode << "ResPath";
}

void tst_pack_history::refusalsLeaveTheTable()
{
    QFETCH(int, column);
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    auto page = makePage();
    QVERIFY(page->getList("1"));
    // Redo and sync are refused on the spot for a package still being made, so a finished one is
    // picked; only then does the click reach the faulted request.
    int row = 0;
    while (cell(row, pack_history::StatusColumn) != QStringLiteral("小包制作完成"))
        ++row;
    QVERIFY(inject("sdktrial.php:" + action, fault));
    m_service->clearJournal();
    ModalAnswerer boxes;
    // Deleting asks first, so it takes two answers, the question and then the error, where redo
    // and sync take one. The title and text checked below belong to the last box answered, which
    // is the error in both cases.
    if (column == pack_history::DeleteColumn)
        boxes.press(QMessageBox::Ok);
    boxes.press(QMessageBox::Ok);
    page->slot_view(m_model->index(row, column));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QVERIFY2(boxes.text().contains(text), qPrintable(boxes.text()));
    QCOMPARE(requests(action), 1);
    // Nothing reloaded: the rows stay as they were.
    QCOMPARE(requests("getList"), 0);
    QCOMPARE(m_model->rowCount(), 20);
}

void tst_pack_history::redoReloadsTheFirstPage()
{
    auto page = makePage();
    QVERIFY(page->getList("1"));
    page->paging()->pageBox()->setValue(2);
    page->slot_jump();
    int row = 0;
    while (cell(row, pack_history::StatusColumn) != QStringLiteral("小包制作失败"))
        ++row;
    const QString md5 = cell(row, pack_history::Md5Column);
    m_service->clearJournal();
    page->slot_view(m_model->index(row, pack_history::RedoColumn));
    const QList<QJsonObject> journal = m_service->journal("sdktrial.php");
    // Exactly two requests, in this order: the redo and then one reload. A third would mean that
    // the list was loaded twice.
    QCOMPARE(journal.size(), 2);
    const QJsonObject redo = journal.first().value("map").toObject();
    QCOMPARE(redo.value("action").toString(), QStringLiteral("redoTrial"));
    QCOMPARE(redo.value("md5").toString(), md5);
    QCOMPARE(journal.last().value("map").toObject().value("pagecode").toString(), QStringLiteral("1"));
    QCOMPARE(page->curPage(), QStringLiteral("1"));
    // The record is being made again, now the newest but for its place.
    const QList<QStandardItem*> again = m_model->findItems(md5, Qt::MatchExactly, pack_history::Md5Column);
    QVERIFY(again.isEmpty() || cell(again.first()->row(), 0) == QStringLiteral("小包制作中……"));
}

void tst_pack_history::syncOpensTheGuide()
{
    auto page = makePage();
    QVERIFY(page->getList("1"));
    const QString md5 = madeMd5();
    // Finds the row by its md5, as its place in the table depends on what the earlier tests did to
    // the records.
    const QList<QStandardItem*> found = m_model->findItems(md5, Qt::MatchExactly, pack_history::Md5Column);
    QVERIFY(!found.isEmpty());
    const int row = found.first()->row();
    const QJsonObject job = jobfixtures::job(*m_service, "sdktrial.php", md5);
    ModalAnswerer guide;
    // The callback looks at the dialog while it is still open. A failing QVERIFY in it leaves only
    // the lambda, but the failure is still recorded against the test.
    guide.close([](QWidget* dialog) {
        grabs::grabToPng(dialog, "pack_history_sync");
        QVERIFY(dialog->findChild<QPushButton*>() != nullptr);
    });
    m_service->clearJournal();
    page->slot_view(m_model->index(row, pack_history::SyncColumn));
    QVERIFY2(guide.done(), qPrintable(guide.error()));
    QCOMPARE(guide.title(), QStringLiteral("同步指引"));
    // The archive's name is the last 11 characters of the resource path without their slashes: a
    // tail of ab/cd/ef/gh would give abcdefgh.zip.
    const QString tail = job.value("respath").toString().right(11);
    QVERIFY2(guide.text().contains(QString(tail).remove('/') + ".zip"), qPrintable(guide.text()));
    const QJsonObject sent = m_service->journal("sdktrial.php").first().value("map").toObject();
    QCOMPARE(sent.value("action").toString(), QStringLiteral("resPath"));
    QCOMPARE(sent.value("vercode").toString(), cell(row, pack_history::VersionCodeColumn));
    QCOMPARE(sent.value("pkgname").toString(), cell(row, pack_history::PackageColumn));
}

void tst_pack_history::orderedChainIsFollowedUntilItEnds()
{
    // Two rows of the same package and one of another.
    const QString md5 = madeMd5();
    QVERIFY(inject(
        "sdktrial.php:getList",
        {{"reply", listReply({record(md5, "小包制作完成"), record(QString(32, 'd'), "小包制作完成"),
                              record(md5, "小包制作完成")})}}));
    // With the outcome never, the chain stays in its step, so the running note can be seen for as
    // long as the test needs it. The second plan further down lets it end.
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"outcome", "never"}, {"step", "fasten"}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    m_service->clearJournal();

    ModalAnswerer picker;
    // Two dialogs in a row: the function picker, which the callback closes by its own button, and
    // then the notice that the order was taken.
    picker.leave(choose({"加固"})).press(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::LinkColumn));
    QVERIFY2(picker.done(), qPrintable(picker.error()));
    QCOMPARE(picker.text(), QStringLiteral("联动任务已提交"));
    const QList<QJsonObject> sent = m_service->journal("sdktrial.php");
    QCOMPARE(sent.first().value("action").toString(), QStringLiteral("linkage"));
    const QJsonObject order = sent.first().value("map").toObject();
    QCOMPARE(order.value("option").toString(), QStringLiteral("1"));
    QCOMPARE(order.value("md5").toString(), md5);
    QCOMPARE(order.value("chid").toString(), QStringLiteral("80001"));
    // Jobs are kept by md5, so the two rows of this package share one entry and are asked about
    // once per tick.
    QCOMPARE(page->pendingJobs().keys(), QStringList {md5});
    QCOMPARE(page->pendingJobs().value(md5).option, QStringLiteral("1"));

    // The poller's answer reaches both rows of the package, not the other.
    QTRY_COMPARE(cell(0, 0), QStringLiteral("加固中"));
    QTRY_COMPARE(cell(2, 0), QStringLiteral("加固中"));
    QCOMPARE(cell(1, 0), QStringLiteral("小包制作完成"));

    // The chain ends: its note, its link, and it is not asked about again.
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"outcome", "done"}, {"queries", 0}}));
    QTRY_COMPARE(cell(0, 0), QStringLiteral("加固完成"));
    QCOMPARE(cell(2, 0), QStringLiteral("加固完成"));
    // This entry is what makes the poller ask, so it must be gone as soon as the last step has
    // ended.
    QVERIFY(page->pendingJobs().isEmpty());
    QVERIFY(page->downloadUrl(0).startsWith("http://"));
    QCOMPARE(page->downloadUrl(2), page->downloadUrl(0));
    QVERIFY(page->downloadUrl(1).isEmpty());
    const int asked = requests("getState");
    // Counting real ticks proves that the timer went on running while no request left. An
    // unchanged count alone could also mean that no tick had come yet.
    QSignalSpy ticks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(requests("getState"), asked);
}

void tst_pack_history::failedOrderKeepsNoEntry_data()
{
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text"); // of the warning; empty: no box, nothing sent

    QTest::newRow("refused") << QStringList {"热更"}
                             << QJsonObject {{"reply", QJsonObject {{"code", "4"}, {"msg", "联动功能不正确"}, {"data", ""}}}}
                             << "联动功能不正确";
    QTest::newRow("no code") << QStringList {"热更"} << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}}
                             << "MakePage_Link";
    QTest::newRow("lost") << QStringList {"加固", "热更"} << QJsonObject {{"status", 503}} << "MakePage_Link";
    // No choice makes choose() press QUIT, and the empty fault and text make the test inject
    // nothing and expect no second box.
    QTest::newRow("cancelled") << QStringList {} << QJsonObject {} << "";
}

void tst_pack_history::failedOrderKeepsNoEntry()
{
    QFETCH(QStringList, choice);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    QVERIFY(inject("sdktrial.php:getList",
                                {{"reply", listReply({record(madeMd5(), "小包制作完成")})}}));
    if (!fault.isEmpty())
        QVERIFY(inject("sdktrial.php:linkage", fault));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    m_service->clearJournal();
    ModalAnswerer boxes;
    boxes.leave(choose(choice));
    if (!text.isEmpty())
        boxes.press(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::LinkColumn));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    if (!text.isEmpty()) {
        QCOMPARE(boxes.title(), QStringLiteral("警告"));
        QVERIFY2(boxes.text().contains(text), qPrintable(boxes.text()));
    }
    // A failed order is sent exactly once and not tried again; a cancelled one is not sent at all.
    QCOMPARE(requests("linkage"), text.isEmpty() ? 0 : 1);
    QVERIFY(page->pendingJobs().isEmpty());
    QSignalSpy ticks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(requests("getState"), 0);
}

void tst_pack_history::failingQueryIsShownOnce()
{
    const QString md5 = madeMd5();
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"outcome", "never"}, {"step", "hot"}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    const QList<QStandardItem*> found = m_model->findItems(md5, Qt::MatchExactly, pack_history::Md5Column);
    QVERIFY(!found.isEmpty());
    const int row = found.first()->row();
    ModalAnswerer boxes;
    boxes.leave(choose({"热更"})).press(QMessageBox::Ok);
    page->slot_view(m_model->index(row, pack_history::LinkColumn));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    // Failing from here on: with the fault set before the order, a tick could
    // open the failure box on top of the order's notice, before its answer.
    QVERIFY(inject("sdktrial.php:getState", {{"status", 503}}));

    // Nobody clicks the failure's box: the poll goes on while it is open.
    ModalAnswerer failure;
    failure.leave();
    {
        // If the failure's box held up the poll, the waits in this block would never be met. The
        // rescue closes the box after kPatienceMs, and the waits run twice as long, so the test
        // gets as far as fired() and reports the cause instead of hanging.
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        QVERIFY2(failure.waitDone(2 * kPatienceMs), qPrintable(failure.error()));
        QCOMPARE(failure.title(), QStringLiteral("错误"));
        QVERIFY2(failure.text().contains("GetState"), qPrintable(failure.text()));
        // Asked again at every tick, told once.
        const int asked = requests("getState");
        QTRY_VERIFY_WITH_TIMEOUT(requests("getState") >= asked + 4, 2 * kPatienceMs);
        QCOMPARE(failure.answeredCount(), 1);
        QCOMPARE(page->pendingJobs().size(), 1);
        // The answers that come are taken meanwhile.
        QVERIFY(m_service->clearFaults());
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 0), QStringLiteral("热更中"), 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the failure's box held the poll until it was closed");
    }
    // The good answer that came meanwhile does not take the box down; it stays until someone
    // closes it, here the test.
    QVERIFY(failure.lastDialog() && failure.lastDialog()->isVisible());
    failure.lastDialog()->close();

    // Once an answer came, a new failure is told again.
    QVERIFY(inject("sdktrial.php:getState", {{"reply", QJsonObject {{"code", 3}, {"msg", "没有该任务"}}}}));
    ModalAnswerer again(QMessageBox::Ok);
    QVERIFY2(again.waitDone(kPatienceMs), qPrintable(again.error()));
    QCOMPARE(again.text(), QStringLiteral("没有该任务"));
    // Further ticks get the same answer: each was handed to the page before
    // the next question went out.
    ModalAnswerer more;
    // Set to close whatever box might appear, so that a repeated failure shows up as a count above
    // 0 and does not leave the test stuck behind an open box.
    more.close();
    const int askedAgain = requests("getState");
    QTRY_VERIFY(requests("getState") >= askedAgain + 3);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(more.toldCount(), 0);
    QCOMPARE(again.answeredCount(), 1);
}

void tst_pack_history::failureLeftForAnotherBoxIsToldLater()
{
    // Two chains followed; the page's own ticks stay out of the way.
    const QString first(32, QLatin1Char('a'));
    const QString second(32, QLatin1Char('b'));
    QVERIFY(inject("sdktrial.php:getList",
                   {{"reply", listReply({record(first, "小包制作完成"), record(second, "小包制作完成")})}}));
    // The md5s are invented for this test, so the order gets a fixed reply and does not depend on
    // a job the service knows.
    QVERIFY(inject("sdktrial.php:linkage",
                   {{"reply", QJsonObject {{"code", 0}, {"msg", "联动任务已提交"}, {"data", ""}}}}));
    auto page = makePage();
    page->pollTimer()->stop();
    QVERIFY(page->getList("1"));
    ModalAnswerer orders;
    // Each of the two orders brings a picker and then a notice, so four answers are lined up in
    // that order.
    orders.leave(choose({"加固"})).press(QMessageBox::Ok).leave(choose({"加固"})).press(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::LinkColumn));
    page->slot_view(m_model->index(1, pack_history::LinkColumn));
    QVERIFY2(orders.done(), qPrintable(orders.error()));
    QCOMPARE(page->pendingJobs().keys(), (QStringList {first, second}));
    // Gives the raw JSON bytes that slot_get_state takes from the poller. Calling the slot
    // directly fixes the order of the failures, which timer ticks and a second thread could not
    // promise.
    const auto refused = [](const QString& msg) {
        return QJsonDocument(QJsonObject {{"code", 3}, {"msg", msg}}).toJson(QJsonDocument::Compact);
    };

    // The first chain's failure is shown and stays open.
    ModalAnswerer open;
    open.leave();
    page->slot_get_state(refused("第一个任务查询失败"), QString(), 0, first, "1");
    QVERIFY2(open.done(), qPrintable(open.error()));
    QCOMPARE(open.text(), QStringLiteral("第一个任务查询失败"));
    // The second chain's failure comes meanwhile: its box is left.
    page->slot_get_state(refused("第二个任务查询失败"), QString(), 0, second, "1");
    QCoreApplication::sendPostedEvents();
    QCOMPARE(open.answeredCount(), 1);
    QVERIFY(open.lastDialog());
    open.lastDialog()->close();

    // Its next failing tick tells it; the first chain's, told already, does not.
    ModalAnswerer later(QMessageBox::Ok);
    page->slot_get_state(refused("第一个任务查询失败"), QString(), 0, first, "1");
    page->slot_get_state(refused("第二个任务查询失败"), QString(), 0, second, "1");
    QVERIFY2(later.done(), qPrintable(later.error()));
    // Two failures were reported and one box appeared. Boxes for both would mean that the first
    // was told twice; none would mean that the second was lost when its box was left out.
    QCOMPARE(later.answeredCount(), 1);
    QCOMPARE(later.title(), QStringLiteral("错误"));
    QCOMPARE(later.text(), QStringLiteral("第二个任务查询失败"));
}

void tst_pack_history::tickDuringAPassIsDropped()
{
    const QString md5 = madeMd5();
    HeldRequest query(*m_service, "sdktrial.php", "getState", 1);
    QVERIFY(query.isSet());
    QThread thread;
    Link_GetState poller(m_service->url("sdktrial.php"), pack_history::kPollIntervalMs);
    // Moved before the thread starts, so everything posted to the poller from here on runs in that
    // thread, in the order it was posted.
    poller.moveToThread(&thread);
    thread.start();
    QMap<QString, Core::QUEUE> jobs;
    jobs.insert(md5, Core::QUEUE {md5, 9, QStringLiteral("2")});
    // The jobs are copied into the posted call, as they are read later in the other thread; only
    // the poller is taken by reference.
    const auto tick = [&poller, jobs] {
        QMetaObject::invokeMethod(&poller, [&poller, jobs] { poller.slot_get_state(jobs); }, Qt::QueuedConnection);
    };
    QList<QString> answered;
    // With this object as the context, the lambda runs in the test's thread, so the list needs no
    // lock. In return, answers show up only once this thread handles its events.
    connect(&poller, &Link_GetState::signal_get_state, this,
            [&answered](QByteArray, QString, int, QString key, QString) { answered << key; });
    // Also runs when a check above the end of the test fails and returns. The held request is
    // released first, since a pass still waiting for it would keep the thread from ending, and the
    // thread must have ended before the poller and the QThread are destroyed.
    auto stop = qScopeGuard([&] {
        query.release();
        poller.stop();
        thread.quit();
        thread.wait();
    });
    tick();
    QVERIFY(query.waitForArrival());
    // Arrives while the first pass waits for its answer, which goes once the
    // poller has taken it.
    tick();
    // An empty call that blocks until the poller's thread has run it, and with it the tick posted
    // before. It comes back while the first request is still held, so a pass must go on handling
    // events as it waits; if it did not, this line would never return.
    QMetaObject::invokeMethod(&poller, [] {}, Qt::BlockingQueuedConnection);
    query.release();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(requests("getState"), 1);
    // The first pass has returned.
    QMetaObject::invokeMethod(&poller, [] {}, Qt::BlockingQueuedConnection);
    // After the pass, the next tick goes out. It asks about another package
    // first (the map's order is its keys'): a dropped tick kept for later
    // would run before it, or take its place.
    const QString other = QStringLiteral("00000000000000000000000000000000");
    // The expected order rests on the map visiting the zeros first, so this is checked and not
    // assumed. A seeded md5 of all zeros would make the two keys one.
    QVERIFY(md5 > other);
    QMap<QString, Core::QUEUE> next = jobs;
    next.insert(other, Core::QUEUE {other, 9, QStringLiteral("2")});
    std::atomic<bool> nextPassOver {false};
    QMetaObject::invokeMethod(
        &poller, [&poller, next, &nextPassOver] {
            poller.slot_get_state(next);
            nextPassOver = true;
        },
        Qt::QueuedConnection);
    // The flag is set after the slot has returned, and by then its answers are already queued for
    // this thread. One sendPostedEvents() therefore delivers all of them before the list is
    // compared.
    QTRY_VERIFY(nextPassOver);
    QCoreApplication::sendPostedEvents();
    // One answer from the first pass and two from the last, three requests in all. Had the dropped
    // tick been kept, md5 would come twice before the zeros and the requests would be four.
    QCOMPARE(answered, (QList<QString> {md5, other, md5}));
    QCOMPARE(requests("getState"), 3);
}

void tst_pack_history::tickBeforeTheAnswerIsReadAsksNotAgain()
{
    const QString md5 = madeMd5();
    QVERIFY(inject("sdktrial.php:getList", {{"reply", listReply({record(md5, "小包制作完成")})}}));
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, {{"outcome", "done"}, {"queries", 0}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    // Only the ticks below.
    page->pollTimer()->stop();
    ModalAnswerer picker;
    picker.leave(choose({"加固"})).press(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::LinkColumn));
    QVERIFY2(picker.done(), qPrintable(picker.error()));
    QCOMPARE(page->pendingJobs().keys(), QStringList {md5});
    m_service->clearJournal();

    std::atomic<int> passes {0};
    // Connected directly, the counter goes up in the poller's thread. A queued connection would
    // need this thread to handle events, and that would also deliver the answer which the test has
    // to keep unread.
    connect(page->poller(), &Link_GetState::passEnded, this, [&passes] { ++passes; }, Qt::DirectConnection);
    const auto waitForPasses = [&passes](int count) {
        QElapsedTimer clock;
        clock.start();
        // Sleeps and does not use QTRY, which handles events while it waits and would let the page
        // read the answer too early. The counter is atomic because the other thread raises it.
        while (passes < count && clock.elapsed() < kPatienceMs)
            QThread::msleep(5);
        return passes >= count;
    };
    // The pass gets the answer that ends the chain; this thread has not read
    // it yet when the next tick comes.
    page->pollOnce();
    QVERIFY(waitForPasses(1));
    // The page still lists the chain as pending here, because the answer that ends it waits in
    // this thread's queue. This is the tick that must not lead to a second question.
    page->pollOnce();
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(cell(0, 0), QStringLiteral("加固完成"));
    QVERIFY(page->pendingJobs().isEmpty());
    // A further pass, with nothing left to follow, runs after any the early
    // tick started.
    page->pollOnce();
    QVERIFY(waitForPasses(2));
    // One question for three calls to pollOnce(): the first asked, the second came before its
    // answer was read, and the third had nothing left to follow.
    QCOMPARE(requests("getState"), 1);
}

void tst_pack_history::closingThePageWhileItsPollerWaitsFreesNothingInUse()
{
    // Closing the console ends the page while its poller waits for a chain's
    // state: the poller goes once its thread has ended, and says nothing more.
    const QString md5 = madeMd5();
    QVERIFY(inject("sdktrial.php:getList", {{"reply", listReply({record(md5, "小包制作完成")})}}));
    auto page = makePage();
    QVERIFY(page->getList("1"));
    page->pollTimer()->stop();
    ModalAnswerer picker;
    picker.leave(choose({"加固"})).press(QMessageBox::Ok);
    page->slot_view(m_model->index(0, pack_history::LinkColumn));
    QVERIFY2(picker.done(), qPrintable(picker.error()));
    QCOMPARE(page->pendingJobs().keys(), QStringList {md5});
    HeldRequest query(*m_service, "sdktrial.php", "getState");
    QVERIFY(query.isSet());
    page->pollOnce();
    // The page may be closed only once the request has reached the service; before that the poller
    // might not be waiting yet, and the test would pass without trying the case.
    QTRY_COMPARE(query.arrived(), 1);

    std::atomic<int> said {0};
    // Connected directly, so that a signal is counted in the poller's thread at the moment it is
    // sent. A queued one could still be undelivered when the count is read and would be missed.
    connect(page->poller(), &Link_GetState::signal_get_state, this, [&said] { ++said; }, Qt::DirectConnection);
    // Set up before the reset, as the page takes its poller with it and poller() cannot be asked
    // afterwards.
    WorkerEnd end(page->poller());
    page.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
    QCOMPARE(said.load(), 0);
}

QTEST_MAIN(tst_pack_history)
#include "tst_pack_history.moc"
