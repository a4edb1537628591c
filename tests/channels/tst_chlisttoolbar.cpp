// The channel list's toolbar against the stand-in: a new channel on the
// alternate server set first has the account's update directories set (six
// directory dialogs at most), on the default set the form opens at once;
// "设置指定目录" loads the directories into their dialog; "合并渠道" opens the
// merges; the batch edit waits while the page is busy, the others do not.

#include "ChListTesting.h"
#include "channels/AddChannelForm.h"
#include "channels/Content_Update.h"
#include "channels/DirectorySettings.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/mywidget.h"
#include "support/ConsoleLook.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

using namespace chlisttest;

namespace {

const QString kAccount = PageFixture::account();

QString className(QWidget* window)
{
    return QString::fromLatin1(window->metaObject()->className());
}

// Presses 保存 of the directory dialog once its exec() runs.
void saveDirectoriesLater(QWidget* dialog)
{
    QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), &QPushButton::click);
}

} // namespace

class tst_chlisttoolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addChannelOnTheDefaultSet();
    void addChannelOnTheAlternateSet_data();
    void addChannelOnTheAlternateSet();
    void reloadAfterTheFormWaitsForTheRowAction_data();
    void reloadAfterTheFormWaitsForTheRowAction();
    void putOffReloadTellsItsFailureWithoutWaiting();
    void updateDirectories();
    void merge();
    void onlyBatchEditWaitsWhileBusy();

private:
    int count(const QString& action) const { return m_fx.actions().count(action); }

    PageFixture m_fx;
};

void tst_chlisttoolbar::initTestCase()
{
    applyConsoleLook();
    QVERIFY2(m_fx.start(), qPrintable(m_fx.service().errorString()));
}

void tst_chlisttoolbar::init()
{
    useDefaultServers();
    QVERIFY(m_fx.reset({{"plat", "a"}, {"main_chid", kAccount}, {"is_dirs", "1"}, {"is_merge", "1"}}));
}

void tst_chlisttoolbar::cleanupTestCase()
{
    useDefaultServers();
    m_fx.stop();
}

void tst_chlisttoolbar::addChannelOnTheDefaultSet()
{
    ChListWin& page = m_fx.page();
    QStringList opened;
    ModalAnswerer answers;
    answers.close([&](QWidget* window) {
        opened.append(className(window));
        grabs::grabToPng(window, QStringLiteral("addchannelform"));
    });
    page.findChild<QPushButton*>("addChannelButton")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(opened, QStringList {"AddChannelForm"});
    // No question about directories; the list is reloaded afterwards.
    QCOMPARE(m_fx.actions(), QStringList {"channellist"});
}

void tst_chlisttoolbar::addChannelOnTheAlternateSet_data()
{
    QTest::addColumn<bool>("directoriesSet");  // what "get_dir_patchv3" answers every time
    QTest::addColumn<bool>("saveEach");        // each directory dialog saved, or closed unsaved
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("form");

    QTest::newRow("directories set") << true << true << 0 << true;
    QTest::newRow("never set: six dialogs, then the form") << false << true << 6 << true;
    QTest::newRow("dialog closed unsaved") << false << false << 1 << false;
}

void tst_chlisttoolbar::addChannelOnTheAlternateSet()
{
    QFETCH(bool, directoriesSet);
    QFETCH(bool, saveEach);
    QFETCH(int, dialogs);
    QFETCH(bool, form);

    useAlternateServers();
    QVERIFY(g_urlLogin.contains("/net/"));
    QVERIFY(m_fx.setFault("mvota.php:get_dir_patchv3",
                          {{"reply", QJsonObject {{"code", "0"},
                                                  {"data", QJsonObject {{"is_dir", directoriesSet},
                                                                        {"is_patch_v3", false}}}}}}));
    ChListWin page;
    page.init(kAccount, 3, "demo", QString());

    QStringList opened;
    const auto note = [&](QWidget* window) { opened.append(className(window)); };
    ModalAnswerer answers;
    for (int i = 0; i < dialogs; ++i) {
        if (saveEach) {
            answers.leave([&](QWidget* dialog) {
                note(dialog);
                saveDirectoriesLater(dialog);
            });
            answers.press(QMessageBox::Ok);   // "差分目录修改成功"
        } else {
            answers.close(note);
        }
    }
    if (form)
        answers.close(note);
    page.findChild<QPushButton*>("addChannelButton")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));

    QStringList expected;
    for (int i = 0; i < dialogs; ++i)
        expected.append("Content_Update");
    if (form)
        expected.append("AddChannelForm");
    QCOMPARE(opened, expected);
    // The sixth dialog is followed by the form without a further question.
    QCOMPARE(count("get_dir_patchv3"), qMax(1, qMin(dialogs, DirectorySettings::kMaxDialogs)));
    QCOMPARE(count("check_dirs"), saveEach ? dialogs : 0);
    QCOMPARE(count("channellist"), form ? 1 : 0);
    // Every request of the alternate set went to its addresses.
    for (const QJsonObject& line : m_fx.service().journal("mvota.php"))
        QVERIFY2(line.value("path").toString().startsWith("/net/"),
                 qPrintable(line.value("path").toString()));
}

void tst_chlisttoolbar::reloadAfterTheFormWaitsForTheRowAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("held");       // the request the stand-in holds meanwhile
    QTest::addColumn<QStringList>("sent");   // what went to mvota.php from the click on

    QTest::newRow("expansion") << "expansion" << "mvota.php:mainverlist" << QStringList {"mainverlist", "channellist"};
    QTest::newRow("version page turn") << "version page turn" << "mvota.php:mainverlist"
                                       << QStringList {"mainverlist", "channellist"};
    QTest::newRow("download") << "download" << "files:*" << QStringList {"channellist"};
}

// The form is used while a row action waits for the service: the list the
// form changed is reloaded once the action is over, not never.
void tst_chlisttoolbar::reloadAfterTheFormWaitsForTheRowAction()
{
    QFETCH(QString, action);
    QFETCH(QString, held);
    QFETCH(QStringList, sent);

    // Reloaded: the table shows no channel added by an earlier case.
    ChListWin& page = m_fx.page(true);
    const QString added = QStringLiteral("119999");   // listed first on page 1
    const auto cleanUp = qScopeGuard([&] {
        m_fx.service().sql("DELETE FROM channels WHERE chid = ?", {added});
        setLocalFilesHookForTesting({});
    });
    setLocalFilesHookForTesting([](const QString&, const QString&) { return true; });
    QDir(m_fx.downloads()).removeRecursively();

    int row = rowOf(*g_chListModel, "120001");
    int column = 15;
    if (action != QLatin1String("expansion")) {
        g_chListModel->clickCell(g_chListModel->index(row, 15));
        if (action == QLatin1String("version page turn")) {
            row = pagerOf(*g_chListModel, "120001");
            column = chlist::pagerColumns(chlist::MainPager).next;
        } else {
            row = rowOf(*g_chListModel, "120001", "30");
            column = 14;
        }
        m_fx.service().clearJournal();
    }
    const QString gate = QStringLiteral("form during ") + action;
    QVERIFY(m_fx.setFault(held, QJsonObject {{"wait_for", gate}, {"times", 1}}));

    ModalAnswerer answers;
    if (action == QLatin1String("download"))
        answers.leave();   // "正在下载中，请耐心等候", which the page takes down itself
    answers.close([&](QWidget*) {
        // What the form adds while it is open.
        m_fx.service().sql("INSERT INTO channels (chid, account_id, name, cpmeta, pkgname) VALUES (?, ?, ?, ?, ?)",
                           {added, kAccount, QStringLiteral("星穹战记-新渠道"), "xqzj_new", "com.movane.xqzj.new"});
    });
    if (action == QLatin1String("download"))
        answers.press(QMessageBox::Ok);   // "下载完成…"
    bool busyMeanwhile = false;
    QTimer::singleShot(0, &page, [&] {
        busyMeanwhile = page.isBusy();
        page.findChild<QPushButton*>("addChannelButton")->click();
        QVERIFY(m_fx.service().openGate(gate));
    });
    m_fx.click(row, column);
    QVERIFY(busyMeanwhile);
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.actions(), sent, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*g_chListModel, added) == 1 && !page.isBusy(), 30000);
}

// The reload put off while a row action waited runs from the event loop, so
// perhaps inside another page's wait: its failure is told in a box that holds
// nothing, and the page is free again while the box is open.
void tst_chlisttoolbar::putOffReloadTellsItsFailureWithoutWaiting()
{
    ChListWin& page = m_fx.page(true);
    const int row = rowOf(*g_chListModel, "120001");
    const QString gate = QStringLiteral("form during a failing reload");
    QVERIFY(m_fx.setFault("mvota.php:mainverlist", QJsonObject {{"wait_for", gate}, {"times", 1}}));
    QVERIFY(m_fx.setFault("mvota.php:channellist", QJsonObject {{"status", 500}, {"times", 1}}));

    ModalAnswerer answers;
    answers.close();   // the form, closed: a reload is due
    answers.leave();   // the reload's failure, left open
    // A box that held the reload is closed after the patience, and told.
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    QTimer::singleShot(0, &page, [&] {
        page.findChild<QPushButton*>("addChannelButton")->click();
        QVERIFY(m_fx.service().openGate(gate));
    });
    m_fx.click(row, 15);
    QVERIFY2(answers.waitDone(kPatienceMs), qPrintable(answers.error()));
    QCOMPARE(answers.title(), QStringLiteral("提示"));
    QVERIFY2(answers.text().contains(QStringLiteral("HTTP 500")), qPrintable(answers.text()));
    // Shown, and the reload has ended: nothing waits for the click.
    QTRY_VERIFY(!page.isBusy() || rescue.fired());
    QVERIFY2(!rescue.fired(), "the reload's box held it until it was closed");
    QVERIFY(answers.lastDialog() && answers.lastDialog()->isVisible());
    answers.lastDialog()->close();
}

void tst_chlisttoolbar::updateDirectories()
{
    m_fx.service().sql("INSERT OR REPLACE INTO update_dirs (account_id, adir, skipdir, settable)"
                       " VALUES (80001, 'assets/bin;assets/res', 'assets/bin/video', 0)");
    ChListWin& page = m_fx.page();
    ModalAnswerer answers;
    answers.close([](QWidget* dialog) {
        QCOMPARE(className(dialog), QStringLiteral("Content_Update"));
        auto* update = dialog->findChild<QTextEdit*>("textEdit_4");
        QCOMPARE(update->toPlainText(), QStringLiteral("assets/bin;\nassets/res"));
        QVERIFY(update->isReadOnly());
        auto* exclusion = dialog->findChild<QTextEdit*>("textEdit_3");
        QCOMPARE(exclusion->toPlainText(), QStringLiteral("assets/bin/video"));
        QVERIFY(!exclusion->isReadOnly());
        grabs::grabToPng(dialog, QStringLiteral("content_update_full"));
    });
    page.findChild<QPushButton*>("updateButton")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(m_fx.lastMap("dirsetting"), (QJsonObject {{"action", "dirsetting"}, {"chid", kAccount}}));
    // Closed unsaved: nothing else went out, and the list stays as it was.
    QCOMPARE(m_fx.actions(), QStringList {"dirsetting"});
}

void tst_chlisttoolbar::merge()
{
    ChListWin& page = m_fx.page();
    int rows = -1;
    QString firstMain;
    ModalAnswerer answers;
    answers.close([&](QWidget* window) {
        auto* view = window->findChild<QTableView*>("mergeView");
        QVERIFY(view);
        rows = view->model()->rowCount();
        firstMain = view->model()->index(0, 0).data().toString();
        grabs::grabToPng(window, QStringLiteral("combin_channel_from_page"));
    });
    page.findChild<QPushButton*>("combinButton")->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(rows, 2);
    QCOMPARE(firstMain, QStringLiteral("xqzj_official"));
    const QList<QJsonObject> merges = m_fx.service().journal("mergeunion.php");
    QCOMPARE(merges.size(), 1);
    QCOMPARE(merges.first().value("map").toObject(), (QJsonObject {{"action", "get_mergelist"}, {"chid", kAccount}}));
    // Merging changes no channel row: no reload.
    QCOMPARE(m_fx.actions(), QStringList());
}

void tst_chlisttoolbar::onlyBatchEditWaitsWhileBusy()
{
    ChListWin& page = m_fx.page();
    HeldRequest reload(m_fx.service(), "mvota.php", "channellist", 1);
    QVERIFY(reload.isSet());
    QStringList opened;
    bool busyMeanwhile = false;
    ModalAnswerer answers;
    answers.close([&](QWidget* window) { opened.append(className(window)); });
    reload.whenArrived([&] {
        busyMeanwhile = page.isBusy();
        // Turned away while the reload waits ...
        page.findChild<QPushButton*>("editButton")->click();
        // ... while the directories open meanwhile.
        page.findChild<QPushButton*>("updateButton")->click();
    });
    page.refresh();
    QVERIFY(busyMeanwhile);
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(opened, QStringList {"Content_Update"});
    QVERIFY(!page.isBusy());
}

QTEST_MAIN(tst_chlisttoolbar)
#include "tst_chlisttoolbar.moc"
