// The channel-merge dialog against the stand-in's merge script: the merge
// list, a new merge from the two picks (one main channel, the others in the
// order of the table), an edit with the merge's channels marked, a delete
// after its confirmation; unreadable replies and names the service never
// offered are refused.

#include "channels/combin_channel.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/mywidget.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The account the whole suite signs in as. init() repeats the number as a literal in its INSERT,
// so the two have to change together.
const QString kChid = QStringLiteral("80001");

// Clicks the mark cells of `names` in the open pick, then presses `button` ("确定"/"取消").
std::function<void(QWidget*)> pick(combin_channel* dialog, const QStringList& names, const QString& button,
                                   QStringList* shown = nullptr, QMap<QString, int>* marks = nullptr)
{
    // The returned function runs later, while the popup is open, so it asks the dialog for its
    // view only then. The arguments are captured by value, but `shown` and `marks` are plain
    // pointers: the caller's containers must outlive the answerer that runs it. A failed QVERIFY
    // in here leaves only this function, not the test that queued it.
    return [=](QWidget* popup) {
        QTableView* view = dialog->pickView();
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        // The table holds two mark/name pairs per row: marks in columns 0 and 2, names in 1 and 3.
        // A name is looked up in its own column and the cell to its left is returned; an invalid
        // index means the name is not on offer.
        const auto cellOf = [&](const QString& name) {
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column : {1, 3}) {
                    if (model->index(row, column).data().toString() == name)
                        return model->index(row, column - 1);
                }
            }
            return QModelIndex();
        };
        // Recorded before any click, so `marks` holds the state the dialog opened with and `shown`
        // the names row by row, left before right.
        if (shown || marks) {
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column : {1, 3}) {
                    const QString name = model->index(row, column).data().toString();
                    // With an odd count of names the last right-hand pair is empty and is no
                    // candidate.
                    if (name.isEmpty())
                        continue;
                    if (shown)
                        shown->append(name);
                    if (marks)
                        marks->insert(name, model->index(row, column - 1).data(Qt::EditRole).toInt());
                }
            }
        }
        for (const QString& name : names) {
            const QModelIndex cell = cellOf(name);
            QVERIFY2(cell.isValid(), qPrintable(name));
            // The signal is emitted directly, which reaches the dialog's handler without depending
            // on cell geometry or scrolling.
            emit view->clicked(cell);
        }
        grabs::grabToPng(popup, "combin_channel_pick");
        for (QPushButton* b : popup->findChildren<QPushButton*>()) {
            if (b->text() == button) {
                // The click is posted to the event loop rather than made here, so this function
                // has returned before the button's handler can close the popup it is working on.
                QTimer::singleShot(0, b, &QPushButton::click);
                return;
            }
        }
        QFAIL("no such button");
    };
}

} // namespace

// Tests of the merge dialog against one service process shared by the suite. Qt Test calls init()
// before every test function and again before every data row, so a test may freely change the
// stored merges, set faults and count requests from zero.
class tst_combin_channel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void joinMarked_data();
    void joinMarked();
    void mergeList();
    void createMerge();
    void editMerge();
    void deleteMerge_data();
    void deleteMerge();
    void unreadableReplies_data();
    void unreadableReplies();
    void typedNames_data();
    void typedNames();

private:
    // Kept out of the slots section because Qt Test would run a private slot without parameters as
    // a test.
    QList<QJsonObject> requests(const QString& action) const;
    QJsonArray merges() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // The merges as the service first had them, read once before any test can change them; init()
    // writes them back.
    QJsonArray m_seeded;
};

void tst_combin_channel::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"is_merge", "1"}}));
    // Sorted by id, so that inserting the rows in this order gives the same list again. The id
    // itself is not read: restored rows get new ones, and a test that needs an id has to query it.
    m_seeded = m_service->sql("SELECT account_id, main, members, pkgname FROM merges ORDER BY id");
    QCOMPARE(m_seeded.size(), 2);
}

void tst_combin_channel::init()
{
    // A fault set by one row of unreadableReplies() would otherwise still answer the requests of
    // the next test.
    QVERIFY(m_service->clearFaults());
    // The seeded merges again, in one run of the stand-in's admin (each run is a process).
    QStringList rows;
    QStringList values;
    for (const QJsonValue& row : m_seeded) {
        const QJsonObject merge = row.toObject();
        // One placeholder group per merge, with three values appended for each. The two seeded
        // merges give "(80001, ?, ?, ?), (80001, ?, ?, ?)" and six values, in the same order as
        // the placeholders.
        rows.append("(80001, ?, ?, ?)");
        values << merge.value("main").toString() << merge.value("members").toString()
               << merge.value("pkgname").toString();
    }
    QCOMPARE(m_service
                 ->sqlBatch({{"DELETE FROM merges", {}},
                             {"INSERT INTO merges (account_id, main, members, pkgname) VALUES " + rows.join(", "), values}})
                 .size(),
             2);
    // Comes last, so that the counts and the first() and last() lookups in a test see only that
    // test's own requests.
    m_service->clearJournal();
}

void tst_combin_channel::cleanupTestCase()
{
    // Reverse order of creation: the service ends before the working directory is removed.
    m_service.reset();
    m_work.reset();
}

QList<QJsonObject> tst_combin_channel::requests(const QString& action) const
{
    // Keeps the journal's order, so first() is the oldest matching request and last() the newest.
    // Both need a non-empty list, so callers use them only after a step that must have sent the
    // request.
    QList<QJsonObject> found;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mergeunion.php"))) {
        if (line.value("action").toString() == action)
            found.append(line);
    }
    return found;
}

QJsonArray tst_combin_channel::merges() const
{
    // Reads the service's own table, not the dialog's model, so a test can tell a stored change
    // from one that is merely displayed.
    return m_service->sql("SELECT main, members, pkgname FROM merges ORDER BY id");
}

void tst_combin_channel::joinMarked_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("marked");   // indexes of the names marked
    QTest::addColumn<bool>("markBesideNothing");
    QTest::addColumn<QString>("joined");

    const QStringList five {"a", "b", "c", "d", "e"};
    // Indexes 0, 1 and 2 lie at row 0 left, row 0 right and row 1 left. Reading row by row, left
    // before right, gives a+b+c.
    QTest::newRow("table order, not click order") << five << QList<int> {2, 0, 1} << false << "a+b+c";
    QTest::newRow("right cells") << five << QList<int> {3, 1} << false << "b+d";
    QTest::newRow("last of an odd count") << five << QList<int> {4} << false << "e";
    // Five names fill three rows and leave the last right-hand pair without a name; the extra mark
    // goes there and must not add an empty part such as "a+".
    QTest::newRow("mark beside no name ignored") << five << QList<int> {0} << true << "a";
    QTest::newRow("nothing") << five << QList<int> {} << false << "";
    QTest::newRow("empty list") << QStringList() << QList<int> {} << false << "";
}

void tst_combin_channel::joinMarked()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, marked);
    QFETCH(bool, markBesideNothing);
    QFETCH(QString, joined);

    QStandardItemModel model;
    model.setColumnCount(4);
    // Rounded up so that an odd last name gets a row: five names make (5 + 1) / 2 = 3 rows. Name i
    // sits in row i / 2, on the left for an even i and on the right for an odd one.
    model.setRowCount((names.size() + 1) / 2);
    for (int i = 0; i < names.size(); ++i) {
        const int column = i % 2 == 0 ? 1 : 3;
        model.setItem(i / 2, column, new QStandardItem(names.at(i)));
        auto* mark = new QStandardItem;
        mark->setData(marked.contains(i) ? 1 : 0, Qt::EditRole);
        model.setItem(i / 2, column - 1, mark);
    }
    if (markBesideNothing) {
        auto* mark = new QStandardItem;
        mark->setData(1, Qt::EditRole);
        // Works only with an odd count of names; with an even one this cell would be the mark of a
        // real name. The model takes ownership of the item.
        model.setItem(model.rowCount() - 1, 2, mark);
    }
    QCOMPARE(combin_channel::joinMarked(&model), joined);
}

void tst_combin_channel::mergeList()
{
    const QJsonArray list = combin_channel::getMergeList(kChid);
    QCOMPARE(list.size(), 2);
    combin_channel dialog(list, kChid);
    dialog.prepare();
    QStandardItemModel* model = dialog.mergeModel();
    QCOMPARE(model->rowCount(), 2);
    // Main channel, members and package, then the two cells that act on a click: 3 edits the
    // merge, 4 deletes it.
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("编辑"));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("xqzj_official"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("xqzj_yyb+xqzj_huawei"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("com.movane.xqzj"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("sgby_mi+sgby_oppo+sgby_vivo"));
    // Compares the whole object, so an additional parameter fails the test as surely as a missing
    // one.
    QCOMPARE(requests("get_mergelist").first().value("map").toObject(),
             (QJsonObject {{"action", "get_mergelist"}, {"chid", kChid}}));

    // The kit as the page shows it.
    ModalAnswerer answers;
    answers.close([](QWidget* window) { grabs::grabToPng(window, "combin_channel"); });
    dialog.kit()->execDialog();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
}

void tst_combin_channel::createMerge()
{
    combin_channel dialog(combin_channel::getMergeList(kChid), kChid);
    dialog.prepare();
    mywidget* kit = dialog.kit();
    // Leftover members, to show that choosing a main channel empties this field: what may be
    // merged depends on the main.
    kit->lineEdit2->setText(QStringLiteral("old"));

    // One main channel: marking a second one leaves only that one.
    QStringList mains;
    {
        ModalAnswerer answers;
        // Both are clicked in turn; the second click has to take the mark from the first, so the
        // field ends up with sgby_huawei alone.
        answers.leave(pick(&dialog, {"sgby_yyb", "sgby_huawei"}, "确定", &mains));
        dialog.slot_button1();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
    }
    QVERIFY(mains.contains("xqzj_official"));     // the main of a merge stays a candidate
    QVERIFY(!mains.contains("xqzj_yyb"));         // a member does not
    QCOMPARE(kit->lineEdit1->text(), QStringLiteral("sgby_huawei"));
    QVERIFY(kit->lineEdit2->text().isEmpty());

    // The merged channels in table order, whatever the order of the clicks.
    QStringList offered;
    {
        ModalAnswerer answers;
        answers.leave([&](QWidget* popup) {
            pick(&dialog, {}, "取消", &offered)(popup);
        });
        dialog.slot_button2();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
    }
    QVERIFY(offered.size() >= 5);
    // Neither the chosen main itself nor a member of another merge may be offered.
    QVERIFY(!offered.contains("sgby_huawei"));
    QVERIFY(!offered.contains("sgby_mi"));
    QVERIFY(kit->lineEdit2->text().isEmpty());
    {
        ModalAnswerer answers;
        // Clicked as third, first, second; the expected text is still the first three in the order
        // shown.
        answers.leave(pick(&dialog, {offered.at(2), offered.at(0), offered.at(1)}, "确定"));
        dialog.slot_button2();
        QVERIFY2(answers.done(), qPrintable(answers.error()));
    }
    const QString members = offered.mid(0, 3).join('+');
    QCOMPARE(kit->lineEdit2->text(), members);
    // The test never enters a package, so the one sent here must have come with the chosen main
    // channel.
    QCOMPARE(requests("get_mergecplist").last().value("map").toObject(),
             (QJsonObject {{"action", "get_mergecplist"}, {"chid", kChid}, {"mixcpmeta", "sgby_huawei"},
                           {"pkg", "com.movane.sgby.huawei"}}));

    ModalAnswerer saved(QMessageBox::Ok);
    kit->pushButton3->click();
    QVERIFY2(saved.done(), qPrintable(saved.error()));
    QCOMPARE(saved.text(), QStringLiteral("保存成功"));
    const QJsonObject save = requests("save_merge_check").last();
    QCOMPARE(save.value("map").toObject(),
             (QJsonObject {{"action", "save_merge_check"}, {"chid", kChid}, {"mixcpmeta", "sgby_huawei"},
                           {"pkg", "com.movane.sgby.huawei"}, {"cpmeta", members}}));
    // Saving disables the button until a field changes, and the list gains the new merge as its
    // third row.
    QVERIFY(!kit->pushButton3->isEnabled());
    QCOMPARE(dialog.mergeModel()->rowCount(), 3);
    QCOMPARE(dialog.mergeModel()->index(2, 1).data().toString(), members);
    QCOMPARE(merges().last().toObject().value("members").toString(), members);

    // Any change of a field offers the save again.
    kit->lineEdit2->setText(members + "+x");
    QVERIFY(kit->pushButton3->isEnabled());
}

void tst_combin_channel::editMerge()
{
    combin_channel dialog(combin_channel::getMergeList(kChid), kChid);
    dialog.prepare();
    QMap<QString, int> marks;
    ModalAnswerer answers;
    // Two windows follow each other: the pick, then the message box after the save. Confirming the
    // pick saves at once, without the kit's save button. The merge opens with xqzj_yyb and
    // xqzj_huawei marked; the clicks clear xqzj_huawei and mark xqzj_mi, which leaves
    // xqzj_yyb+xqzj_mi.
    answers.leave(pick(&dialog, {"xqzj_huawei", "xqzj_mi"}, "确定", nullptr, &marks)).press(QMessageBox::Ok);
    emit dialog.mergeView()->clicked(dialog.mergeModel()->index(0, 3));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(marks.value("xqzj_yyb"), 1);
    QCOMPARE(marks.value("xqzj_huawei"), 1);
    QCOMPARE(marks.value("xqzj_oppo"), 0);
    QVERIFY(!marks.contains("sgby_mi"));   // in another merge
    const QJsonObject save = requests("save_merge_check").last();
    QCOMPARE(save.value("map").toObject().value("cpmeta").toString(), QStringLiteral("xqzj_yyb+xqzj_mi"));
    QCOMPARE(save.value("map").toObject().value("pkg").toString(), QStringLiteral("com.movane.xqzj"));
    QVERIFY(!dialog.pickPopup());
    QCOMPARE(dialog.mergeModel()->index(0, 1).data().toString(), QStringLiteral("xqzj_yyb+xqzj_mi"));
}

void tst_combin_channel::deleteMerge_data()
{
    QTest::addColumn<int>("button");
    // Merges left of the two seeded ones; the test also uses it to tell the cancelled case from
    // the confirmed one.
    QTest::addColumn<int>("left");
    QTest::newRow("取消") << int(QMessageBox::Cancel) << 2;
    QTest::newRow("确定") << int(QMessageBox::Ok) << 1;
}

void tst_combin_channel::deleteMerge()
{
    QFETCH(int, button);
    QFETCH(int, left);
    combin_channel dialog(combin_channel::getMergeList(kChid), kChid);
    dialog.prepare();
    // Read before the click, while the row still exists. The detour through QVariant yields text
    // whether the JSON value is a number or a string; QJsonValue::toString() gives an empty string
    // for a number.
    const QString id = m_service->sql("SELECT id FROM merges ORDER BY id").first().toObject().value("id").toVariant().toString();
    ModalAnswerer answers(button);
    emit dialog.mergeView()->clicked(dialog.mergeModel()->index(0, 4));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("确认是否删除？"));
    // Cancelling must not send anything: the check is on the request, not just on the row
    // surviving.
    QCOMPARE(requests("merge_del").size(), left == 2 ? 0 : 1);
    if (left == 1)
        QCOMPARE(requests("merge_del").first().value("map").toObject().value("mergeid").toString(), id);
    QCOMPARE(merges().size(), left);
    QCOMPARE(dialog.mergeModel()->rowCount(), left);

    // A click on the package column does nothing.
    emit dialog.mergeView()->clicked(dialog.mergeModel()->index(0, 2));
    // After a cancel the only request is the list loaded at the start. After a delete there are
    // three: that list, merge_del and one more. Neither prepare() nor the click on column 2 adds
    // to the count.
    QCOMPARE(m_service->journal("mergeunion.php").size(), left == 2 ? 1 : 3);
}

void tst_combin_channel::unreadableReplies_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");

    // Two kinds of failure. A reply that is not JSON or has no code is reported with the name of
    // the failed call, such as Get_MergeList; a reply with an error code is reported with the
    // service's own msg.
    QTest::newRow("list not JSON") << "get_mergelist" << QJsonObject {{"malformed", "<html/>"}} << "Get_MergeList";
    QTest::newRow("list without code") << "get_mergelist" << QJsonObject {{"reply", QJsonObject {{"data", QJsonArray()}}}}
                                       << "Get_MergeList";
    QTest::newRow("mains not JSON") << "get_mergeto" << QJsonObject {{"malformed", "oops"}} << "Get_Mergeto";
    QTest::newRow("mains refused") << "get_mergeto" << QJsonObject {{"reply", QJsonObject {{"code", 9}, {"msg", "忙"}}}}
                                   << "忙";
    // There is a msg but no code, so the reply counts as unreadable and the msg is not taken as
    // the reason.
    QTest::newRow("save without code") << "save_merge_check" << QJsonObject {{"reply", QJsonObject {{"msg", "?"}}}}
                                       << "Get_List";
    QTest::newRow("save refused") << "save_merge_check"
                                  << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "渠道不能合并"}}}}
                                  << "渠道不能合并";
}

void tst_combin_channel::unreadableReplies()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);

    QVERIFY(m_service->setFault("mergeunion.php:" + action, fault));
    // Queued before the branches, since getMergeList() itself opens the error box, before any
    // dialog exists.
    ModalAnswerer answers(QMessageBox::Ok);
    if (action == QLatin1String("get_mergelist")) {
        QVERIFY(combin_channel::getMergeList(kChid).isEmpty());
    } else {
        // Starting from an empty list avoids a get_mergelist request; the faulted action is the
        // one under test.
        combin_channel dialog(QJsonArray(), kChid);
        dialog.prepare();
        if (action == QLatin1String("get_mergeto")) {
            dialog.slot_button1();      // no pick opens: the answerer sees only the error box
        } else {
            // Both names are ones the service offers. Others would be refused before the save is
            // sent, and the fault would never be reached.
            dialog.kit()->lineEdit1->setText("sgby_huawei");
            dialog.kit()->lineEdit2->setText("sgby_yyb");
            dialog.kit()->pushButton3->click();
            // After a failed save the button and the typed members stay as they were, so the user
            // can try again, and nothing has been stored.
            QVERIFY(dialog.kit()->pushButton3->isEnabled());
            QCOMPARE(dialog.kit()->lineEdit2->text(), QStringLiteral("sgby_yyb"));
            QCOMPARE(merges().size(), 2);
        }
    }
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), QStringLiteral("错误"));
    QVERIFY2(answers.text().contains(message), qPrintable(answers.text()));
}

void tst_combin_channel::typedNames_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::addColumn<QString>("sent");      // "cpmeta" as saved

    // The text is split at '+', each part is trimmed and empty parts are dropped, so the spaces
    // and the trailing '+' do not reach the service.
    QTest::newRow("typed and offered") << "sgby_huawei" << " sgby_yyb + sgby_taptap+" << "提示" << "" << "sgby_yyb+sgby_taptap";
    QTest::newRow("unknown main") << "nosuch_main" << "sgby_yyb" << "提示" << "主渠道 nosuch_main 不在可选的渠道中" << "";
    QTest::newRow("member of another merge") << "sgby_huawei" << "sgby_yyb+xqzj_yyb" << "提示"
                                             << "渠道 xqzj_yyb 不能合并到主渠道 sgby_huawei" << "";
    // A comma does not separate names: the whole text counts as one name, which is not on offer.
    QTest::newRow("other separator") << "sgby_huawei" << "sgby_yyb,sgby_taptap" << "提示" << "不能合并到主渠道" << "";
    QTest::newRow("no main") << "" << "sgby_yyb" << "提示" << "主渠道不能为空" << "";
    // Only blanks around a '+': every part is dropped, which is the same as an empty field.
    QTest::newRow("no members") << "sgby_huawei" << " + " << "提示" << "合并渠道不能为空" << "";
}

void tst_combin_channel::typedNames()
{
    QFETCH(QString, main);
    QFETCH(QString, members);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, sent);

    combin_channel dialog(QJsonArray(), kChid);
    dialog.prepare();
    dialog.kit()->lineEdit1->setText(main);
    dialog.kit()->lineEdit2->setText(members);
    ModalAnswerer answers(QMessageBox::Ok);
    dialog.kit()->pushButton3->click();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), title);
    if (message.isEmpty()) {
        QCOMPARE(answers.text(), QStringLiteral("保存成功"));
        const QJsonObject map = requests("save_merge_check").last().value("map").toObject();
        QCOMPARE(map.value("cpmeta").toString(), sent);
        // The main was typed, not picked, yet its package is sent: the dialog has to look it up
        // among the offered mains.
        QCOMPARE(map.value("pkg").toString(), QStringLiteral("com.movane.sgby.huawei"));
        return;
    }
    QVERIFY2(answers.text().contains(message), qPrintable(answers.text()));
    // The refusal comes from the dialog itself, before any save request goes out.
    QVERIFY(requests("save_merge_check").isEmpty());
    QCOMPARE(merges().size(), 2);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_combin_channel)
#include "tst_combin_channel.moc"
