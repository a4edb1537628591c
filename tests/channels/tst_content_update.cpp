// The update-directory dialog against the stand-in: the lists it loads are
// shown one entry a line and go back joined by ";" alone; the service's check
// decides whether they are stored, and a check or save that fails leaves the
// dialog open with what was typed.

#include "channels/AddChannelReply.h"
#include "channels/Content_Update.h"
#include "channels/DirectoryLists.h"
#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The same id goes into the sign-in as "main_chid" and stands as account_id 80001 in the SQL of
// listsRoundTrip, so the three must change together.
const QString kChid = QStringLiteral("80001");

// Finds the "adir" editor by its object name in the form. Callers use the result without a null
// check, so renaming the widget breaks them at run time, not at compile time.
QTextEdit* updateEdit(QWidget* dialog)
{
    return dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_4"));
}

// Finds the "skipdir" editor. The numbers in the object names run against the order of the lists:
// textEdit_4 is the update list, textEdit_3 the exclusions.
QTextEdit* exclusionEdit(QWidget* dialog)
{
    return dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_3"));
}

// Presses 保存 once the event loop runs (inside exec()).
void pressSaveLater(QWidget* dialog)
{
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("pushButton"));
    // The button is the timer's context object, so a click still waiting when the dialog is
    // destroyed is dropped instead of reaching a dead widget.
    QTimer::singleShot(0, save, &QPushButton::click);
}

// Asks isHidden() rather than isVisible(), which would also depend on the parent being on screen.
// A label that does not exist counts as not shown.
bool labelShown(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label && !label->isHidden();
}

} // namespace

// All tests share one signed-in service, started once. Qt Test calls init() before each test
// function and each data row, so a row starts without faults, journal lines or stored directories
// from the one before.
class tst_content_update : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listsForTheService_data();
    void listsForTheService();
    void listsRoundTrip();
    void incompleteListsStayOpen();
    void failedCheckOrSave_data();
    void failedCheckOrSave();
    void updateListReadOnly_data();
    void updateListReadOnly();
    void compactLayoutAndRequiredLists();
    void requiredListsNeedBothKeys_data();
    void requiredListsNeedBothKeys();
    void incompleteDirectoriesMap();

private:
    // Gives the posted fields of the journal lines with this action, in journal order, so last()
    // is the newest request since init().
    QList<QJsonObject> requests(const QString& action) const;
    // This is a real "dirsetting" post and leaves its own journal line, which tests counting saves
    // have to include.
    QJsonObject loadReply() const;

    // Declared before the service, so even without cleanupTestCase() the service would be
    // destroyed first and the directory after it.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_content_update::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // A failure here, or in the sign-in below, makes Qt Test skip the test functions, since none
    // of them can work without a running service and a session.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"is_dirs", "1"}}));
}

void tst_content_update::init()
{
    // Faults set by failedCheckOrSave would otherwise still answer the requests of the next row.
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    // Tests read the table without a WHERE clause or expect it to be empty, so a row left by an
    // earlier save would change their result.
    m_service->sql("DELETE FROM update_dirs");
}

void tst_content_update::cleanupTestCase()
{
    // Taken down in the reverse order of initTestCase(): the service goes while the working
    // directory still exists.
    m_service.reset();
    m_work.reset();
}

QList<QJsonObject> tst_content_update::requests(const QString& action) const
{
    QList<QJsonObject> maps;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        // Loading, checking and saving all post to mvota.php, so the action field is what tells
        // them apart.
        if (line.value("action").toString() == action)
            maps.append(line.value("map").toObject());
    }
    return maps;
}

// What the channel list's "设置指定目录" loads: "dirsetting" with only "chid".
QJsonObject tst_content_update::loadReply() const
{
    // The same action without "adir" and "skipdir" reads the lists; with them, as the dialog posts
    // it, it stores them. A refused reply becomes an empty object, so the caller's comparison
    // fails on a missing value.
    const ServiceReply reply(Http::Post(g_urlMvota, {{"action", "dirsetting"}, {"chid", kChid}}, "DirSetting", false),
                             "DirSetting");
    return reply.isSuccess() ? reply.dataObject() : QJsonObject();
}

void tst_content_update::listsForTheService_data()
{
    // One row follows a list through both directions: "typed" is normalized to "sent", and "sent"
    // is laid out again as "shown".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");   // the list as the editor shows it again

    QTest::newRow("as shown") << "assets/bin;\nassets/video" << "assets/bin;assets/video" << "assets/bin;\nassets/video";
    QTest::newRow("trailing separator") << "a;\nb;\nc;\n" << "a;b;c" << "a;\nb;\nc";
    // Between the separators stand "  a ", nothing, a blank and " b\t". Trimmed and without the
    // empty ones, "a" and "b" remain, hence "a;b".
    QTest::newRow("blanks and empty entries") << "  a ;; \n b\t;" << "a;b" << "a;\nb";
    // A line break alone also separates entries, and the carriage return of a Windows line end
    // must not stay attached to "lib/x.so".
    QTest::newRow("one entry a line") << "lib/x.so\r\nassets/bin" << "lib/x.so;assets/bin" << "lib/x.so;\nassets/bin";
    QTest::newRow("nothing") << " ;\n" << "" << "";
}

void tst_content_update::listsForTheService()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QCOMPARE(DirectoryLists::normalized(typed), sent);
    QCOMPARE(DirectoryLists::forEditor(sent), shown);
    // Showing a stored list and sending it back untouched must not change it, or opening and
    // saving the dialog would alter the directories.
    QCOMPARE(DirectoryLists::normalized(DirectoryLists::forEditor(sent)), sent);
}

void tst_content_update::listsRoundTrip()
{
    const QString adir = QStringLiteral("assets/bin;assets/video;lib/armeabi-v7a/libgame.so");
    const QString skipdir = QStringLiteral("assets/bin/video;assets/bin/cg");
    // settable is 1 so that the update list can be edited; with 0 the dialog makes it read-only.
    m_service->sql("INSERT INTO update_dirs (account_id, adir, skipdir, settable) VALUES (80001, ?, ?, 1)",
                   {adir, skipdir});
    // Loaded through the service rather than taken from the constants, so the dialog gets what the
    // channel list would give it. This is the first of the two "dirsetting" posts counted below.
    const QJsonObject loaded = loadReply();
    QCOMPARE(loaded.value("adir").toString(), adir);
    QCOMPARE(loaded.value("settable").toInt(), 1);

    // The dialog takes a map of strings only, while the service sends settable as a number, so it
    // is converted first.
    Content_Update dialog({{"chid", kChid},
                           {"adir", loaded.value("adir").toString()},
                           {"settable", jsonValueToString(loaded.value("settable"))},
                           {"skipdir", loaded.value("skipdir").toString()}});
    QCOMPARE(updateEdit(&dialog)->toPlainText(), QStringLiteral("assets/bin;\nassets/video;\nlib/armeabi-v7a/libgame.so"));
    QCOMPARE(exclusionEdit(&dialog)->toPlainText(), QStringLiteral("assets/bin/video;\nassets/bin/cg"));
    QVERIFY(!updateEdit(&dialog)->isReadOnly());

    ModalAnswerer answers;
    // The answers are queued before exec(), which blocks until the dialog closes. The first step
    // presses save and leaves the dialog open; the second confirms the message box that the save
    // brings up.
    answers
        .leave([](QWidget* d) {
            grabs::grabToPng(d, "content_update");
            pressSaveLater(d);
        })
        .press(QMessageBox::Ok);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.text(), QStringLiteral("差分目录修改成功"));

    // Checked, then stored, exactly as loaded: no line breaks go out.
    const QList<QJsonObject> checks = requests("check_dirs");
    QCOMPARE(checks.size(), 1);
    // Compares the whole object, so an extra or missing field fails too. The dialog was given
    // neither is_small nor apk_path, and both still go out, as empty strings.
    QCOMPARE(checks.first(), (QJsonObject {{"action", "check_dirs"}, {"chid", kChid}, {"adir", adir},
                                           {"skipdir", skipdir}, {"is_small", ""}, {"apk_path", ""}}));
    const QList<QJsonObject> saves = requests("dirsetting");
    // One post came from loadReply() above and one from the save, so last() is the save. The list
    // is a copy taken before the loadReply() calls below add further lines.
    QCOMPARE(saves.size(), 2);
    QCOMPARE(saves.last(), (QJsonObject {{"action", "dirsetting"}, {"chid", kChid}, {"adir", adir}, {"skipdir", skipdir}}));
    QCOMPARE(loadReply().value("adir").toString(), adir);
    QCOMPARE(loadReply().value("skipdir").toString(), skipdir);
}

void tst_content_update::incompleteListsStayOpen()
{
    // An empty update list is what the service calls incomplete.
    Content_Update dialog({{"chid", kChid}, {"adir", ""}, {"settable", "1"}, {"skipdir", ""}});
    // The steps follow the dialog: save with an empty list, confirm the box that reports it, save
    // again from inside that step, then confirm the success box.
    ModalAnswerer answers;
    answers
        .leave([](QWidget* d) { pressSaveLater(d); })
        .press(QMessageBox::Ok,
               [&](QWidget* box) {
                   // In a lambda a failed QVERIFY returns from the lambda only. The failure is
                   // recorded, but the second save would then not be queued.
                   QVERIFY(box->findChild<QLabel*>() != nullptr);
                   // Second try with a list: the check is asked again with the edit.
                   updateEdit(&dialog)->setPlainText(QStringLiteral("assets/bin;\n"));
                   pressSaveLater(&dialog);
               })
        .press(QMessageBox::Ok);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    const QList<QJsonObject> checks = requests("check_dirs");
    // Two checks against one save: the first check was answered as incomplete and stopped there,
    // so only the corrected list reached "dirsetting".
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks.at(0).value("adir").toString(), QString());
    QCOMPARE(checks.at(1).value("adir").toString(), QStringLiteral("assets/bin"));
    QCOMPARE(requests("dirsetting").size(), 1);
    QCOMPARE(m_service->sql("SELECT adir FROM update_dirs").first().toObject().value("adir").toString(),
             QStringLiteral("assets/bin"));
}

void tst_content_update::failedCheckOrSave_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    // Tells at which stage it stopped: 0 when the check failed and no save was sent, 1 when the
    // save itself arrived and then failed.
    QTest::addColumn<int>("saves");          // "dirsetting" posts that arrived
    QTest::addColumn<QString>("message");    // a part of the error box's text

    // With no usable answer there is no message from the service to show, so the box is expected
    // to name the request instead.
    QTest::newRow("check: no answer") << "mvota.php:check_dirs" << QJsonObject {{"status", 502}} << 0 << "check_dirs";
    QTest::newRow("check: not JSON") << "mvota.php:check_dirs" << QJsonObject {{"malformed", "<html>busy</html>"}} << 0
                                     << "check_dirs";
    // Valid JSON without a "code" counts as a failure, not as success, and its "msg" is not what
    // the row looks for.
    QTest::newRow("check: no code") << "mvota.php:check_dirs" << QJsonObject {{"reply", QJsonObject {{"msg", "x"}}}} << 0
                                    << "check_dirs";
    // A proper refusal carries its own text, and that text must reach the user.
    QTest::newRow("check: refused") << "mvota.php:check_dirs"
                                    << QJsonObject {{"reply", QJsonObject {{"code", "2"}, {"msg", "渠道不存在"}}}} << 0
                                    << "渠道不存在";
    QTest::newRow("save: refused") << "mvota.php:dirsetting"
                                   << QJsonObject {{"reply", QJsonObject {{"code", "3"}, {"msg", "更新目录已设置，无法修改"}}}}
                                   << 1 << "更新目录已设置，无法修改";
    // The connection is dropped after the request has been recorded, so one save is counted
    // although the dialog gets no reply.
    QTest::newRow("save: dropped") << "mvota.php:dirsetting" << QJsonObject {{"drop", true}} << 1 << "DirSetting";
}

void tst_content_update::failedCheckOrSave()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(int, saves);
    QFETCH(QString, message);

    QVERIFY(m_service->setFault(faultKey, fault));
    Content_Update dialog({{"chid", kChid}, {"adir", "assets/bin"}, {"settable", "1"}, {"skipdir", ""}});
    ModalAnswerer answers;
    // After the error box is confirmed the dialog must still be running, so the test has to close
    // it itself. The queued reject() ends exec(); a dialog that had wrongly accepted would return
    // Accepted instead.
    answers.leave([](QWidget* d) { pressSaveLater(d); })
        .press(QMessageBox::Ok, [&](QWidget*) { QTimer::singleShot(0, &dialog, &QDialog::reject); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    QCOMPARE(answers.title(), QStringLiteral("错误"));
    QVERIFY2(answers.text().contains(message), qPrintable(answers.text()));
    QCOMPARE(requests("dirsetting").size(), saves);
    // What was typed is still there for another try.
    QCOMPARE(updateEdit(&dialog)->toPlainText(), QStringLiteral("assets/bin"));
    // Holds for the rows with one save as well: a "dirsetting" post answered by a fault is
    // recorded in the journal but stores nothing.
    QVERIFY(m_service->sql("SELECT adir FROM update_dirs").isEmpty());
}

void tst_content_update::updateListReadOnly_data()
{
    QTest::addColumn<QString>("settable");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("0") << "0" << true;
    QTest::newRow("1") << "1" << false;
    // A null string marks the key as absent; the test then leaves it out of the map. A reply
    // without the flag keeps the list editable.
    QTest::newRow("missing") << QString() << false;
}

void tst_content_update::updateListReadOnly()
{
    QFETCH(QString, settable);
    QFETCH(bool, readOnly);
    QMap<QString, QString> map {{"chid", kChid}, {"adir", "a;b"}, {"skipdir", "a/c"}};
    // Tests for null, not for empty, so a row could still pass an empty value as a key that is
    // present.
    if (!settable.isNull())
        map.insert("settable", settable);
    Content_Update dialog(map);
    QCOMPARE(updateEdit(&dialog)->isReadOnly(), readOnly);
    // The flag locks only the update list; exclusions stay editable in every row.
    QVERIFY(!exclusionEdit(&dialog)->isReadOnly());
}

void tst_content_update::compactLayoutAndRequiredLists()
{
    Content_Update dialog({{"chid", kChid},
                           {"adir", "assets/bin"},
                           {"settable", "1"},
                           {"skipdir", "assets/video/cg"},
                           {"origdirs", "assets/video;assets/audio;"},
                           {"origskipdirs", "assets/video;"},
                           {"is_small", "1"},
                           {"apk_path", "files/uploads/7/game.apk"}});
    dialog.setCompact(AddChannelReply::kCompactRows);
    dialog.show();
    // The last four labels exist only because the map above holds both "origdirs" and
    // "origskipdirs".
    for (const char* shown : {"label_15", "label_16", "label_19", "label_18", "origdirsHeading", "origdirsList",
                              "origskipdirsHeading", "origskipdirsList"})
        QVERIFY2(labelShown(&dialog, shown), shown);
    for (const char* hidden : {"label_22", "label_20", "label_21", "label_17", "label_25", "label_26", "label_24",
                               "label_23", "label_14"})
        QVERIFY2(!labelShown(&dialog, hidden), hidden);
    // Each ";" gets a line break after it, including the last one, so a list ending in a separator
    // ends in an empty line.
    QCOMPARE(dialog.findChild<QLabel*>("origdirsList")->text(), QStringLiteral("assets/video;\nassets/audio;\n"));
    QCOMPARE(dialog.width(), 750);
    grabs::grabToPng(&dialog, "content_update_compact");

    // The check carries the package back (here one the service does not
    // know, so the lists are taken and stored).
    updateEdit(&dialog)->setPlainText("assets/bin;\nassets/video;\nassets/audio");
    ModalAnswerer answers;
    // One answer is enough, because the dialog is shown with show() and the check is called
    // directly. No exec() has to be ended, only the message box confirmed.
    answers.press(QMessageBox::Ok);
    dialog.check_foloders();
    QVERIFY2(answers.done(), qPrintable(answers.error()));
    const QJsonObject check = requests("check_dirs").last();
    QCOMPARE(check.value("is_small").toString(), QStringLiteral("1"));
    QCOMPARE(check.value("apk_path").toString(), QStringLiteral("files/uploads/7/game.apk"));
    // The text set above has line breaks after the separators; the request must carry ";" alone.
    QCOMPARE(check.value("adir").toString(), QStringLiteral("assets/bin;assets/video;assets/audio"));
}

void tst_content_update::requiredListsNeedBothKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("shown");
    QTest::newRow("both") << QStringList {"origdirs", "origskipdirs"} << true;
    QTest::newRow("origdirs alone") << QStringList {"origdirs"} << false;
    QTest::newRow("origskipdirs alone") << QStringList {"origskipdirs"} << false;
}

void tst_content_update::requiredListsNeedBothKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, shown);
    QMap<QString, QString> map {{"chid", kChid}, {"adir", "a"}, {"settable", "1"}, {"skipdir", ""}};
    // The value is the same for either key, so only the presence of the keys decides the outcome.
    for (const QString& key : keys)
        map.insert(key, "assets/x;");
    Content_Update dialog(map);
    // The widgets are looked up for null, not for being hidden: with one key missing they are not
    // created at all. The heading of one list and the body of the other are checked, so both parts
    // depend on both keys.
    QCOMPARE(dialog.findChild<QLabel*>("origdirsHeading") != nullptr, shown);
    QCOMPARE(dialog.findChild<QLabel*>("origskipdirsList") != nullptr, shown);
}

void tst_content_update::incompleteDirectoriesMap()
{
    // "origfiles" is an array of two arrays: the first holds the required update directories, the
    // second the required exclusions.
    const QJsonObject data = QJsonDocument::fromJson(R"({"dirs":"assets/bin","skipdirs":"assets/bin/v",
        "apk_path":"files/uploads/3/a.apk","is_small":"1","origfiles":[["a","b"],["c"]]})").object();
    const QMap<QString, QString> map = AddChannelReply::incompleteDirectoriesMap(kChid, data);
    // Every entry is followed by ";", so ["a","b"] becomes "a;b;" and ["c"] becomes "c;".
    QCOMPARE(map.value("origdirs"), QStringLiteral("a;b;"));
    QCOMPARE(map.value("origskipdirs"), QStringLiteral("c;"));
    QCOMPARE(map.value("adir"), QStringLiteral("assets/bin"));
    QCOMPARE(map.value("skipdir"), QStringLiteral("assets/bin/v"));
    // The reply has no such flag; the map sets it to "1" so that the user can complete the update
    // list.
    QCOMPARE(map.value("settable"), QStringLiteral("1"));
    QCOMPARE(map.value("apk_path"), QStringLiteral("files/uploads/3/a.apk"));
    QCOMPARE(map.value("is_small"), QStringLiteral("1"));
    QCOMPARE(map.value("chid"), kChid);
    // No "origfiles": both lists empty but present, so the red part shows.
    const QMap<QString, QString> bare = AddChannelReply::incompleteDirectoriesMap(kChid, QJsonObject());
    // value() is empty for a missing key too, so contains() is what proves the key is there, and
    // the dialog needs both keys to build its required lists.
    QVERIFY(bare.contains("origdirs") && bare.value("origdirs").isEmpty());
}

// The class with Q_OBJECT lives in this .cpp, so the generated .moc has to be included after it,
// or its meta-object code would not be linked.
QTEST_MAIN(tst_content_update)
#include "tst_content_update.moc"
