// The row actions of the channel list page, clicked in its table against the
// stand-in: each action's request, its confirmations and its rights for
// roles 0, 1 and 2; revert with the service's "480"; online and offline; the
// settings editor opened on the clicked row.

#include "ChListTesting.h"

#include "channels/ChListModel.h"
#include "channels/ChListWin.h"
#include "foundation/LoginValues.h"
#include "support/ConsoleEnd.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"
#include "versions/SingleEditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace chlisttest;

namespace {

// Initialised before main() runs, so `PageFixture::account()` has to work without a QApplication.
const QString kAccount = PageFixture::account();

// The version upload dialog opens after "nomadic".
const char* const kUploadDialog = "UpdateVer";

// What the editor's field `name` shows: a combo box's choice, a spin box's
// or a line's text.
QString editorField(QWidget* editor, const QString& name)
{
    // findChild() matches type and name together, so a name that belongs to another kind of widget
    // falls through to the next test.
    if (auto* combo = editor->findChild<QComboBox*>(name))
        return combo->currentText();
    // text() includes a prefix or suffix if the spin box has one, so the expected values must be
    // written just as the box displays them.
    if (auto* spin = editor->findChild<QSpinBox*>(name))
        return spin->text();
    if (auto* line = editor->findChild<QLineEdit*>(name))
        return line->text();
    // A missing field becomes readable text instead of a null pointer, so the comparison in the
    // test fails and names the field.
    return QStringLiteral("(no field %1)").arg(name);
}

using Fields = QMap<QString, QString>;

// The dialogs a row action opens, answered by closing them.
bool isDialogClass(const QString& box)
{
    // These are the names that metaObject()->className() gives for the dialogs. A row action that
    // opens a further dialog class needs its name here, or rowActionRights() would wait for a
    // message box.
    return box == QLatin1String("SingleEditor") || box == QLatin1String("UpdateVer");
}

} // namespace

// The cases load the page through `m_fx`, find a row in `g_chListModel` by channel number and
// click one of its cells by column number. They then compare the boxes that came up with the
// requests the service recorded. Column numbers are written out here, so a moved column has to be
// followed up in actionCell() and in the cellText() calls.
class tst_chlistactions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // QtTest runs the slots in the order of their declaration, and what a case changes at the
    // service stays changed. onlineOffline() releases 120003, for instance, which the cases before
    // it need offline for their "online" action.
    void rowActionRights_data();
    void rowActionRights();
    void questionEndedByTheConsolesEndSendsNothing_data();
    void questionEndedByTheConsolesEndSendsNothing();
    void revert_data();
    void revert();
    void onlineOffline_data();
    void onlineOffline();
    void settingsEditorOpensOnTheRow_data();
    void settingsEditorOpensOnTheRow();
    void settingsEditorLoadsWhatTheRowShows_data();
    void settingsEditorLoadsWhatTheRowShows();
    void savedSettingsShowInTheRows();

private:
    // The cell of `action` on the demo account's first page (its row, then
    // its column); for "delete version" the channel's versions are opened.
    QPair<int, int> actionCell(const QString& action);

    // One service serves all cases. It is started once, and init() resets the fixture before every
    // data row.
    PageFixture m_fx;
};

void tst_chlistactions::initTestCase()
{
    applyConsoleLook();
    // If this fails, QtTest runs none of the cases, and the service's own error text tells why.
    QVERIFY2(m_fx.start(), qPrintable(m_fx.service().errorString()));
}

void tst_chlistactions::init()
{
    // Every data row starts from these login values. A case that needs another one, as
    // onlineOffline() does for "subpack", must set it after this and before it loads the page.
    QVERIFY(m_fx.reset({{"plat", "a"}, {"main_chid", kAccount}, {"is_dirs", "1"}, {"is_merge", "1"}, {"subpack", "1"}}));
}

void tst_chlistactions::cleanup()
{
}

void tst_chlistactions::cleanupTestCase()
{
    m_fx.stop();
}

// Each action's cell on the demo account's first page, for each role: the
// refusal, or the action's own first question (answered with 取消, or its
// dialog closed) and what went to the service.
void tst_chlistactions::rowActionRights_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("rightBits");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("sent");

    // Role 0 and a role 2 that lacks the right get different texts. Both contain 权限, and
    // rowActionRights() recognises a refusal by that word, so no ordinary question in the table
    // may contain it.
    const QString noRight = QStringLiteral("提示: 您的账号无权限执行此操作!");
    const QString missing = QStringLiteral("提示: 您的账号没有权限进行此项操作!");
    // `box` is either a dialog's class name or the beginning of "title: text", and `sent` is what
    // reaches the service when that first box is cancelled or closed.
    struct Action {
        const char* name;
        int bit;
        const char* box;
        QStringList sent;
    };
    // Revert, online and offline share the bit 0x40. Deleting a channel sends "delchannel" before
    // its question appears, so the request is expected even though the answer is 取消. The two
    // dialogs reload the list when they close, which accounts for the "channellist" after them.
    const QList<Action> rows {
        {"delete channel", 0x4, "提示: 删除后不可恢复,确认删除该渠道?", {"delchannel"}},
        {"upload", 0x8, kUploadDialog, {"nomadic", "channellist"}},
        {"revert", 0x40, "提示: 确认回退至上一个已上线的版本?", {}},
        {"settings", 0x20, "SingleEditor", {"advanced", "channellist"}},
        {"online", 0x40, "提示: 上线后版本号低于 106 的版本", {}},
        {"offline", 0x40, "提示: 是否下线", {}},
        {"delete version", 0x100, "提示: 确定要删除版本吗？", {}},
    };
    // Four rows for each action, 28 in all. Role 0 holds every bit and is still refused, role 1
    // holds none and is still let through, so the bits matter for role 2 alone.
    for (const Action& a : rows) {
        QTest::addRow("%s, role 0", a.name) << a.name << 0 << 0x3ff << noRight << QStringList {};
        // All rights but the one in question: for revert, 0x3ff without 0x40 leaves 0x3bf.
        QTest::addRow("%s, role 2 without its right", a.name) << a.name << 2 << (0x3ff & ~a.bit) << missing
                                                              << QStringList {};
        // Here the action's bit is the only one set, which shows that it is enough by itself.
        QTest::addRow("%s, role 2 with its right", a.name) << a.name << 2 << a.bit << a.box << a.sent;
        QTest::addRow("%s, role 1", a.name) << a.name << 1 << 0 << a.box << a.sent;
    }
}

void tst_chlistactions::rowActionRights()
{
    QFETCH(QString, action);
    QFETCH(int, role);
    QFETCH(int, rightBits);
    QFETCH(QString, box);
    QFETCH(QStringList, sent);

    ChListWin& page = m_fx.page();
    // The cell is looked up before the role is changed, because for "delete version" the lookup
    // itself clicks in the table to open the channel's versions.
    const auto [row, column] = actionCell(action);
    // Role and rights are globals set after the page has loaded, so the page has to consult them
    // at the time of the click.
    g_userRole = role;
    g_userRights = rightBits;

    // A refusal offers only OK to press, whereas a question is answered with 取消 so that the action
    // is not carried out.
    const bool refused = box.contains(QStringLiteral("权限"));
    QString shown;
    ModalAnswerer answer;
    if (isDialogClass(box)) {
        // The class name is copied while the dialog is still open, because the pointer is of no
        // use after the click has returned.
        answer.close([&](QWidget* dialog) { shown = dialog->metaObject()->className(); });
    } else if (!box.isEmpty()) {
        answer.press(refused ? QMessageBox::Ok : QMessageBox::Cancel,
                     [&](QWidget*) { shown = answer.title() + QStringLiteral(": ") + answer.text(); });
    }
    // Returns only after the box or dialog is closed, so the answer must be set up before the
    // click.
    m_fx.click(row, column);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (box.isEmpty())
        QCOMPARE(shown, QString());
    else if (isDialogClass(box))
        QCOMPARE(shown, box);
    else
        QVERIFY2(shown.startsWith(box), qPrintable(shown));
    QCOMPARE(m_fx.actions(), sent);
    // A refused or cancelled action must leave the page ready for the next one.
    QVERIFY(!page.isBusy());
}

// Column 8 deletes the channel, 9 uploads, 10 reverts, 11 opens the settings and 12 switches
// online or offline. Column 13 deletes a version and is used in a version's row, not in the
// channel's.
QPair<int, int> tst_chlistactions::actionCell(const QString& action)
{
    // 120003 is offline and so offers the online action. The other actions are tried on 120002,
    // whose current version is online.
    int row = rowOf(*g_chListModel, action == QLatin1String("online") ? "120003" : "120002");
    int column = 8;
    if (action == QLatin1String("upload"))
        column = 9;
    else if (action == QLatin1String("revert"))
        column = 10;
    else if (action == QLatin1String("settings"))
        column = 11;
    else if (action == QLatin1String("online") || action == QLatin1String("offline"))
        column = 12;
    if (action == QLatin1String("delete version")) {
        // A click on column 15 opens the versions as further rows of the same model, so the row
        // has to be looked up again, this time for version "5".
        g_chListModel->clickCell(g_chListModel->index(row, 15));
        row = rowOf(*g_chListModel, "120002", "5");
        column = 13;
        // Opening the versions may leave requests in the journal. Clearing it here means that the
        // caller sees only what the action itself sends.
        m_fx.service().clearJournal();
    }
    return {row, column};
}

// Ctrl-C, TERM or a closed terminal while an action's question is open end
// its loop without a click: nothing is deleted, reverted or released.
void tst_chlistactions::questionEndedByTheConsolesEndSendsNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("sent"); // what went before the question

    QTest::newRow("delete channel") << "delete channel" << "删除后不可恢复,确认删除该渠道?" << QStringList {"delchannel"};
    QTest::newRow("revert") << "revert" << "确认回退至上一个已上线的版本?" << QStringList {};
    QTest::newRow("online") << "online" << "上线后版本号低于 106 的版本" << QStringList {};
    QTest::newRow("offline") << "offline" << "是否下线" << QStringList {};
    QTest::newRow("delete version") << "delete version" << "确定要删除版本吗？" << QStringList {};
}

void tst_chlistactions::questionEndedByTheConsolesEndSendsNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, question);
    QFETCH(QStringList, sent);
    // Called for its effect: it loads the page, and actionCell() needs the filled model.
    m_fx.page();
    const auto [row, column] = actionCell(action);
    // Role 1 passes without any right bits, so the question does come up.
    g_userRole = 1;
    QString shown;
    // The names of a structured binding cannot be captured by default before C++20, hence the
    // copies `row = row` and `column = column`.
    QVERIFY(endConsoleAtFirstBox([&, row = row, column = column] { m_fx.click(row, column); }, &shown));
    QVERIFY2(shown.contains(question), qPrintable(shown));
    QCOMPARE(m_fx.actions(), sent);
}

// `answers` are pressed in the order in which the boxes come, and `boxes` holds the beginning of
// each one's "title: text". `checked` lists that field of each "revert" request in turn, and
// `revertflag` is the value in the service's table afterwards.
void tst_chlistactions::revert_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("revertflag");

    const QList<int> ok {QMessageBox::Ok};
    const QList<int> okOk {QMessageBox::Ok, QMessageBox::Ok};
    QTest::newRow("asked, cancelled") << "120016" << QJsonObject {} << QList<int> {QMessageBox::Cancel}
                                      << QStringList {"提示: 确认回退至上一个已上线的版本?"} << QStringList {}
                                      << QStringList {} << 0;
    // Devices already run the current version: the service asks again.
    QTest::newRow("480 cancelled sends nothing more")
        << "120016" << QJsonObject {} << QList<int> {QMessageBox::Ok, QMessageBox::Cancel}
        << QStringList {"提示: 确认回退至上一个已上线的版本?", "提示: 当前版本已有"} << QStringList {"revert"}
        << QStringList {"0"} << 0;
    // The first request goes out with "0", the service answers "480", and after the second OK the
    // same request goes out with "1". Only then is the flag set and the list reloaded.
    QTest::newRow("480 confirmed") << "120016" << QJsonObject {} << okOk
                                   << QStringList {"提示: 确认回退至上一个已上线的版本?", "提示: 当前版本已有"}
                                   << QStringList {"revert", "revert", "channellist"} << QStringList {"0", "1"} << 1;
    // Depends on the row above, which has left 120016 with its revert set: only then does the same
    // cell offer to take it back. The two rows must stay in this order.
    QTest::newRow("cancel a revert") << "120016" << QJsonObject {} << ok << QStringList {"提示: 取消回退?"}
                                     << QStringList {"revert", "channellist"} << QStringList {"0"} << 0;
    // The first OK sends the request and the second closes the box with the service's refusal. The
    // list is not reloaded, because nothing has changed.
    QTest::newRow("nothing to revert to") << "120005" << QJsonObject {} << okOk
                                          << QStringList {"提示: 确认回退至上一个已上线的版本?", "提示: 没有可回退的已上线版本"}
                                          << QStringList {"revert"} << QStringList {"0"} << 0;
    // The fault is used up by a single request, so a silent retry would get through and show as a
    // second "revert". 120017 stays unchanged and can serve the next row as well.
    QTest::newRow("transport") << "120017" << QJsonObject {{"status", 503}, {"times", 1}} << okOk
                               << QStringList {"提示: 确认回退至上一个已上线的版本?", "错误: 请求功能:"}
                               << QStringList {"revert"} << QStringList {"0"} << 0;
    QTest::newRow("refused") << "120017"
                             << QJsonObject {{"reply", QJsonObject {{"code", "9"}, {"msg", "操作过于频繁"}, {"data", ""}}},
                                             {"times", 1}}
                             << okOk << QStringList {"提示: 确认回退至上一个已上线的版本?", "提示: 操作过于频繁"}
                             << QStringList {"revert"} << QStringList {"0"} << 0;
}

void tst_chlistactions::revert()
{
    QFETCH(QString, subchid);
    QFETCH(QJsonObject, fault);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, checked);
    QFETCH(int, revertflag);

    ChListWin& page = m_fx.page();
    if (!fault.isEmpty())
        QVERIFY(m_fx.setFault("mvota.php:revert", fault));
    const int row = rowOf(*g_chListModel, subchid);
    // Read before the click, because a successful revert reloads the list, and the request has to
    // carry the version that the row showed when it was clicked.
    const QString gamever = g_chListModel->cellText(row, 19);
    Boxes shown(answers);
    m_fx.click(row, 10);
    QCOMPARE(shown.shown().size(), boxes.size());
    // The counts were compared just before, so the index is valid in both lists. Only the
    // beginning is compared, since some texts go on with details.
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(shown.shown().at(i).startsWith(boxes.at(i)), qPrintable(shown.shown().at(i)));
    QCOMPARE(m_fx.actions(), sent);
    QStringList sentChecked;
    for (const QJsonObject& line : m_fx.service().journal("mvota.php")) {
        const QJsonObject map = line.value("map").toObject();
        if (line.value("action").toString() != QLatin1String("revert"))
            continue;
        sentChecked.append(map.value("checked").toString());
        QCOMPARE(map.value("subchid").toString(), subchid);
        QCOMPARE(map.value("curver").toString(), gamever);
        QCOMPARE(map.value("chid").toString(), kAccount);
    }
    // For a confirmed "480" this is "0" followed by "1": the confirmation is never sent before the
    // service has asked for it.
    QCOMPARE(sentChecked, checked);
    // The flag is read from the service's table, so the result does not depend on what the page
    // shows.
    const QJsonArray flag = m_fx.service().sql("SELECT revertflag FROM channels WHERE chid = ?", {subchid});
    QCOMPARE(flag.first().toObject().value("revertflag").toInt(), revertflag);
    // The list was reloaded after the revert was set, so the row is looked up again before its
    // state cell is read.
    if (revertflag == 1)
        QCOMPARE(g_chListModel->cellText(rowOf(*g_chListModel, subchid), 31), QStringLiteral("已设回退"));
    QVERIFY(!page.isBusy());
}

// "subpack" decides the wording: with "1" the question speaks of the versions concerned, with "0"
// it only asks whether to go ahead. An empty `release` means that no request is expected, so
// nothing is checked after the box.
void tst_chlistactions::onlineOffline_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QString>("subpack");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("release");

    // 120003 and 120008 are offline (120003 at 1.0.2(106)), 120004 and 120007
    // online, 120006 has a revert set.
    QTest::newRow("online, subpack") << "120003" << "1" << 1 << int(QMessageBox::Ok)
                                     << "提示: 上线后版本号低于 106 的版本均会升级到该版本" << QStringList {"release", "channellist"}
                                     << "1";
    QTest::newRow("online, no subpack") << "120008" << "0" << 1 << int(QMessageBox::Cancel) << "提示: 是否执行上线?"
                                        << QStringList {} << "";
    QTest::newRow("offline, subpack") << "120004" << "1" << 1 << int(QMessageBox::Ok) << "提示: 是否下线"
                                      << QStringList {"release", "channellist"} << "0";
    QTest::newRow("offline, no subpack") << "120007" << "0" << 1 << int(QMessageBox::Cancel) << "提示: 是否执行下线?"
                                         << QStringList {} << "";
    // Role 0 would be refused for lack of rights, yet the box speaks of the revert. The page must
    // therefore look at the revert before it looks at the rights.
    QTest::newRow("revert set, even without rights") << "120006" << "1" << 0 << int(QMessageBox::Ok)
                                                     << "提示: 该渠道已经设置版本回退,请勿上线" << QStringList {} << "";
}

void tst_chlistactions::onlineOffline()
{
    QFETCH(QString, subchid);
    QFETCH(QString, subpack);
    QFETCH(int, role);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QFETCH(QStringList, sent);
    QFETCH(QString, release);

    // Replaces the "1" from init(), and has to come before the page is loaded.
    setLoginValue("subpack", subpack);
    m_fx.page();
    g_userRole = role;
    const int row = rowOf(*g_chListModel, subchid);
    // The one box, whatever its answer: a second one fails the test as it comes.
    Boxes shown({answer});
    m_fx.click(row, 12);
    QVERIFY2(shown.shown().size() == 1 && shown.shown().first().startsWith(box), qPrintable(shown.shown().join('|')));
    QCOMPARE(m_fx.actions(), sent);
    if (!release.isEmpty()) {
        QCOMPARE(m_fx.lastMap("release").value("release").toString(), release);
        // The cell names the action that is possible next, not the present state: after release
        // "1" it reads 下线, after "0" it reads 上线.
        QCOMPARE(g_chListModel->cellText(rowOf(*g_chListModel, subchid), 32),
                 release == QLatin1String("1") ? QStringLiteral("下线") : QStringLiteral("上线"));
    }
}

void tst_chlistactions::settingsEditorOpensOnTheRow_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<bool>("online");

    QTest::newRow("online version") << "120002" << true;
    QTest::newRow("offline version") << "120008" << false;
}

void tst_chlistactions::settingsEditorOpensOnTheRow()
{
    QFETCH(QString, subchid);
    QFETCH(bool, online);

    // The channel's number is part of the remark, so an editor that loaded another row's settings
    // would show the wrong text.
    m_fx.service().sql("INSERT OR REPLACE INTO ota_settings (chid, subchid, settings) VALUES (?, ?, ?)",
                   {kAccount, subchid, QStringLiteral(R"({"verdesc":"这一行的设置 %1"})").arg(subchid)});
    m_fx.page();
    const int row = rowOf(*g_chListModel, subchid);
    const QString gamever = g_chListModel->cellText(row, 19);
    QString remark;
    bool releaseTimeShown = false;
    ModalAnswerer answer;
    answer.close([&](QWidget* dialog) {
        auto* editor = qobject_cast<SingleEditor*>(dialog);
        // Within the lambda a failed check returns from the lambda only. The failure is still
        // recorded, and the null pointer is not used.
        QVERIFY(editor);
        QCOMPARE(editor->subChid, subchid.toInt());
        QCOMPARE(editor->curver, gamever);
        QCOMPARE(editor->mainChid, kAccount.toInt());
        QCOMPARE(editor->channelName, g_chListModel->cellText(row, 2));
        remark = dialog->findChild<QLineEdit*>("lineEdit_remark")->text();
        auto* table = dialog->findChild<QTableWidget*>();
        // The row is found by its label, so its position in the table may change. If no label
        // matches, `releaseTimeShown` stays false and the offline case fails.
        for (int r = 0; r < table->rowCount(); ++r) {
            // A table cell without an item gives a null pointer, hence the test before its text is
            // read.
            const QTableWidgetItem* label = table->item(r, 0);
            if (label && label->text().contains(QStringLiteral("定时上线设置")))
                releaseTimeShown = !table->isRowHidden(r);
        }
        grabs::grabToPng(dialog, QStringLiteral("chlist_settings_%1").arg(subchid));
    });
    m_fx.click(row, 11);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(remark, QStringLiteral("这一行的设置 %1").arg(subchid));
    // A live version has no scheduled release to set.
    QCOMPARE(releaseTimeShown, !online);
    QCOMPARE(m_fx.lastMap("advanced").value("subchid").toString(), subchid);
    QCOMPARE(m_fx.lastMap("advanced").value("curver").toString(), gamever);
    // The editor is closed without saving, so no "configure" is sent, but the list is reloaded all
    // the same.
    QCOMPARE(m_fx.actions(), (QStringList {"advanced", "channellist"}));
}

// The demo channels as seeded: what their rows show of the download limit,
// and what their editors load of the same settings (the channel's own, and
// its current version's).
void tst_chlistactions::settingsEditorLoadsWhatTheRowShows_data()
{
    // The part of the cell after the slash is the limit: "131/500" belongs to a spin box at 500.
    // `fields` names only the editor fields that matter for the row, and the others are not looked
    // at.
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QString>("limitCell");
    QTest::addColumn<Fields>("fields");

    QTest::newRow("limited to 500") << "120001" << "131/500"
                                    << Fields {{"comboBox_count_limit_flag", "限制数量"},
                                               {"spinBox_limit_count", "500"},
                                               {"lineEdit_region", "全部"},
                                               {"lineEdit_title", "更新完成"},
                                               {"comboBox_force_up", "非强制升级"},
                                               {"lineEdit_remark", "调整新手引导"}};
    QTest::newRow("limited to 2000, regions, forced version")
        << "120004" << "524/2000"
        << Fields {{"comboBox_count_limit_flag", "限制数量"},
                   {"spinBox_limit_count", "2000"},
                   {"lineEdit_region", "北京+上海+广东"},
                   {"comboBox_force_up", "强制升级"}};
    // Without a limit the cell says 无限制, while the editor's spin box holds 0.
    QTest::newRow("unlimited, pre-download") << "120002" << "262/无限制"
                                             << Fields {{"comboBox_count_limit_flag", "无限制"},
                                                        {"spinBox_limit_count", "0"},
                                                        {"comboBox_pre_download", "是"}};
    QTest::newRow("scheduled release") << "120008" << "1048/2000"
                                       << Fields {{"spinBox_limit_count", "2000"},
                                                  {"lineEdit_date_time", "2025-07-09 10:00:00"}};
}

void tst_chlistactions::settingsEditorLoadsWhatTheRowShows()
{
    QFETCH(QString, subchid);
    QFETCH(QString, limitCell);
    QFETCH(Fields, fields);

    m_fx.page();
    const int row = rowOf(*g_chListModel, subchid);
    QCOMPARE(g_chListModel->cellText(row, 7), limitCell);
    Fields loaded;
    ModalAnswerer answer;
    answer.close([&](QWidget* editor) {
        // Only the expected names are read, so both maps have the same keys and a difference can
        // lie only in a value.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            loaded.insert(it.key(), editorField(editor, it.key()));
        grabs::grabToPng(editor, QStringLiteral("chlist_settings_loaded_%1").arg(subchid));
    });
    m_fx.click(row, 11);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // Compared after the dialog is closed, so that a failure ends the test function and not just
    // the lambda.
    QCOMPARE(loaded, fields);
}

// Saved in the editor, the limit shows in the channel's row and the forced
// update in its current version's row.
void tst_chlistactions::savedSettingsShowInTheRows()
{
    // No other case here uses this channel, so the limit and the forced update saved below disturb
    // none of them.
    const QString subchid = QStringLiteral("120011");
    m_fx.page();
    const int row = rowOf(*g_chListModel, subchid);
    QCOMPARE(g_chListModel->cellText(row, 7), QStringLiteral("1441/无限制"));
    ModalAnswerer answers;
    answers.leave([](QWidget* editor) {
        // Index 1 is the choice that limits the number, and for the forced update it is the one
        // that forces it, as the cells checked below confirm.
        editor->findChild<QComboBox*>("comboBox_count_limit_flag")->setCurrentIndex(1);
        editor->findChild<QSpinBox*>("spinBox_limit_count")->setValue(300);
        editor->findChild<QComboBox*>("comboBox_force_up")->setCurrentIndex(1);
        // Saving is queued so that the handler has returned before the editor reacts and its
        // success box comes up, which is the second answer's turn.
        QTimer::singleShot(0, editor->findChild<QPushButton*>("pushButton_save"), &QPushButton::click);
    });
    answers.press(QMessageBox::Ok);   // "修改成功"
    m_fx.click(row, 11);
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("修改成功"));
    // The editor loads with "advanced" and saves with "configure", and the page then fetches its
    // list anew.
    QCOMPARE(m_fx.actions(), (QStringList {"advanced", "configure", "channellist"}));

    // The reload may have moved the row, so its old number is not used again. In the cell only the
    // limit changes, and the count of 1441 stays.
    const int reloaded = rowOf(*g_chListModel, subchid);
    QCOMPARE(g_chListModel->cellText(reloaded, 7), QStringLiteral("1441/300"));
    // The forced update belongs to the version, not to the channel. The versions are opened first,
    // and the current one is found by the version text in the channel row's column 19.
    g_chListModel->clickCell(g_chListModel->index(reloaded, 15));
    const int current = rowOf(*g_chListModel, subchid, g_chListModel->cellText(reloaded, 19));
    QCOMPARE(g_chListModel->cellText(current, 5), QStringLiteral("强制升级"));
}

QTEST_MAIN(tst_chlistactions)
#include "tst_chlistactions.moc"
