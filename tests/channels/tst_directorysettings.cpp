// The update directories as the channel list's toolbar handles them: the
// question "get_dir_patchv3", the directory dialog loaded by "dirsetting",
// and the loop before a new channel that opens the dialog six times at most
// and stops when a question fails or a dialog is closed unsaved.

#include "channels/DirectorySettings.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

using State = DirectorySettings::State;
// The test table stores its cells as QVariant, so a QList<State> column needs a registered type.
// The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(QList<State>)

namespace {

const QString kChid = QStringLiteral("80001");

// exec() blocks its caller, so the click is queued and runs in the dialog's own event loop. If the
// button is gone by then, the click is dropped.
void pressSaveLater(QWidget* dialog)
{
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("pushButton"));
    QTimer::singleShot(0, save, &QPushButton::click);
}

} // namespace

// init() resets faults and the journal but not the database, so what a test or row writes there is
// still present for those that run after it.
class tst_directorysettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loop_data();
    void loop();
    void loopAgainstTheService();
    void ask_data();
    void ask();
    void edit();
    void editLoadFails();

private:
    // Loading and saving share the action "dirsetting". With withLists only posts that carry
    // "adir" are counted, which are the saves.
    int count(const QString& action, bool withLists = false) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_directorysettings::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"is_dirs", "1"}}));
}

void tst_directorysettings::init()
{
    QVERIFY(m_service->clearFaults());
    // The counts below are exact and edit() reads the first line, so the journal must hold only
    // the requests of the current test.
    m_service->clearJournal();
}

void tst_directorysettings::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

int tst_directorysettings::count(const QString& action, bool withLists) const
{
    int n = 0;
    for (const QJsonObject& line : m_service->journal("mvota.php")) {
        if (line.value("action").toString() == action
            && (!withLists || line.value("map").toObject().contains("adir")))
            ++n;
    }
    return n;
}

void tst_directorysettings::loop_data()
{
    // State::Unknown stands for a question that failed, State::NotSet for one that was answered
    // with no.
    QTest::addColumn<QList<State>>("answers");   // the last one repeats
    QTest::addColumn<QList<bool>>("saved");      // per dialog; the last one repeats
    QTest::addColumn<bool>("form");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("questions");

    QTest::newRow("set at once") << QList<State> {State::Set} << QList<bool> {true} << true << 0 << 1;
    // Question, dialog, question, dialog, question: the third answer is Set, which makes two
    // dialogs and three questions.
    QTest::newRow("set after two dialogs") << QList<State> {State::NotSet, State::NotSet, State::Set}
                                           << QList<bool> {true} << true << 2 << 3;
    // After the sixth dialog there is no seventh question, and the form opens anyway: the limit
    // ends the asking, not the new channel.
    QTest::newRow("never set: six dialogs") << QList<State> {State::NotSet} << QList<bool> {true} << true << 6 << 6;
    QTest::newRow("question fails") << QList<State> {State::Unknown} << QList<bool> {true} << false << 0 << 1;
    QTest::newRow("fails after a dialog") << QList<State> {State::NotSet, State::Unknown} << QList<bool> {true}
                                          << false << 1 << 2;
    // The first dialog is saved and leads to a second question; the second dialog is closed
    // unsaved and ends the loop with false, after two of each.
    QTest::newRow("dialog closed unsaved") << QList<State> {State::NotSet} << QList<bool> {true, false} << false << 2
                                           << 2;
}

void tst_directorysettings::loop()
{
    QFETCH(QList<State>, answers);
    QFETCH(QList<bool>, saved);
    QFETCH(bool, form);
    QFETCH(int, dialogs);
    QFETCH(int, questions);

    int asked = 0;
    int opened = 0;
    // Starts at -1, which no row expects, so prepareNewChannel() must write the count even when it
    // opens no dialog.
    int shown = -1;
    // The two lambdas take the place of the service question and the dialog. Each counts its
    // calls, and value() falls back to the last entry when the loop asks more often than the row
    // has answers.
    const bool result = DirectorySettings::prepareNewChannel(
        [&] { return answers.value(asked++, answers.last()); },
        [&] { return saved.value(opened++, saved.last()); }, &shown);
    QCOMPARE(result, form);
    QCOMPARE(shown, dialogs);
    // Compares the calls really made with the count reported through the pointer, so a wrong
    // report cannot hide.
    QCOMPARE(opened, dialogs);
    QCOMPARE(asked, questions);
}

void tst_directorysettings::loopAgainstTheService()
{
    // The fault answers every question with both flags false, whatever the dialogs store, so the
    // loop has to run up to its limit.
    QVERIFY(m_service->setFault("mvota.php:get_dir_patchv3",
                                {{"reply", QJsonObject {{"code", "0"}, {"msg", "success"},
                                                        {"data", QJsonObject {{"is_dir", false}, {"is_patch_v3", false}}}}}}));
    ModalAnswerer answers;
    // Each dialog needs two steps: press save, then confirm the message box that follows. done()
    // fails if fewer dialogs come up than were prepared for.
    for (int i = 0; i < DirectorySettings::kMaxDialogs; ++i)
        answers.leave([](QWidget* d) { pressSaveLater(d); }).press(QMessageBox::Ok);
    int shown = 0;
    QVERIFY(DirectorySettings::prepareNewChannel(kChid, &shown));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(shown, 6);
    QCOMPARE(count("get_dir_patchv3"), 6);
    QCOMPARE(count("check_dirs"), 6);
    QCOMPARE(count("dirsetting", true), 6);
    // Each of the six dialogs posts "dirsetting" twice, once to load and once to save: 6 + 6 = 12.
    QCOMPARE(count("dirsetting"), 12);
}

void tst_directorysettings::ask_data()
{
    QTest::addColumn<QString>("setup");       // SQL run first, or empty
    QTest::addColumn<QJsonObject>("fault");   // of "get_dir_patchv3"
    // Kept as int and cast on both sides, since only the list of states is declared as a metatype.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("box");

    QTest::newRow("directories set") << "" << QJsonObject() << int(State::Set) << false;
    // Either flag is enough: with the directories deleted, the PATCH_V3 mark on the channel still
    // gives Set.
    QTest::newRow("PATCH_V3 without directories") << "DELETE FROM update_dirs" << QJsonObject() << int(State::Set)
                                                  << false;
    // Relies on the row before it: this one only removes the PATCH_V3 mark, and the directories
    // are already gone from the DELETE above. Keep the two in this order.
    QTest::newRow("neither") << "UPDATE channels SET cpmeta = 'not_patch' WHERE cpmeta = 'PATCH_V3'" << QJsonObject()
                             << int(State::NotSet) << false;
    // A successful reply without flags reads as both being false, so it means NotSet and not a
    // failed question.
    QTest::newRow("flags missing") << "" << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"data", QJsonObject()}}}}
                                   << int(State::NotSet) << false;
    // Only a JSON true counts. The text "1" is not converted, so it leaves the flag unset.
    QTest::newRow("flags as text") << "" << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"data", QJsonObject {{"is_dir", "1"}}}}}}
                                   << int(State::NotSet) << false;
    // A reply that cannot be read must not pass for NotSet, or the loop would open a dialog on a
    // failed question.
    QTest::newRow("not JSON") << "" << QJsonObject {{"malformed", "<html/>"}} << int(State::Unknown) << true;
    QTest::newRow("no answer") << "" << QJsonObject {{"status", 500}} << int(State::Unknown) << true;
}

void tst_directorysettings::ask()
{
    QFETCH(QString, setup);
    QFETCH(QJsonObject, fault);
    QFETCH(int, state);
    QFETCH(bool, box);

    if (!setup.isEmpty())
        m_service->sql(setup);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("mvota.php:get_dir_patchv3", fault));
    ModalAnswerer answers;
    // An answer is prepared only where a box is expected, since done() also requires that prepared
    // answers were used.
    if (box)
        answers.press(QMessageBox::Ok);
    QCOMPARE(int(DirectorySettings::ask(kChid)), state);
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    if (box)
        QVERIFY(answers.text().contains("GetDirAndPatchv3"));
}

void tst_directorysettings::edit()
{
    // Replaces rather than inserts, because earlier tests may have left a row for this account.
    // settable 0 is what makes the update list read-only below.
    m_service->sql("INSERT OR REPLACE INTO update_dirs (account_id, adir, skipdir, settable) VALUES (80001, 'a;b', 'a/c', 0)");
    ModalAnswerer answers;
    // The checks run while the dialog is open, and it is then closed without a save. A failed
    // check returns from the lambda only but is still recorded.
    answers.close([](QWidget* dialog) {
        auto* update = dialog->findChild<QTextEdit*>("textEdit_4");
        QCOMPARE(update->toPlainText(), QStringLiteral("a;\nb"));
        QVERIFY(update->isReadOnly());
        QCOMPARE(dialog->findChild<QTextEdit*>("textEdit_3")->toPlainText(), QStringLiteral("a/c"));
    });
    QVERIFY(!DirectorySettings::edit(kChid));   // closed without saving
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    // The first request is the load, and it must carry no lists: with "adir" in it the service
    // would take it for a save.
    QCOMPARE(m_service->journal("mvota.php").first().value("map").toObject(),
             (QJsonObject {{"action", "dirsetting"}, {"chid", kChid}}));
}

void tst_directorysettings::editLoadFails()
{
    QVERIFY(m_service->setFault("mvota.php:dirsetting", {{"reply", QJsonObject {{"code", "7"}, {"msg", "未开通目录设置"}}}}));
    // Prepared for a single box. If the directory dialog opened despite the failed load, there
    // would be a second window without an answer.
    ModalAnswerer answers(QMessageBox::Ok);
    QVERIFY(!DirectorySettings::edit(kChid));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), QStringLiteral("错误"));
    // The service's own message is shown unchanged, with nothing added around it.
    QCOMPARE(answers.text(), QStringLiteral("未开通目录设置"));
}

QTEST_MAIN(tst_directorysettings)
#include "tst_directorysettings.moc"
