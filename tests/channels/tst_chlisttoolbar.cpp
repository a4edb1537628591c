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
#include "foundation/widgets/mywidget.h"
#include "support/ConsoleLook.h"
#include "support/HeldRequest.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QPushButton>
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
