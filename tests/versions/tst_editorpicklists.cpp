// The hot-update settings editor's chosen rows against the local stand-in:
// each row button opens its picker pre-checked from the loaded settings, the
// row takes an accepted outcome and the next save sends it; a closed picker
// changes nothing. Also the version pop-up of row 26, the IMEI list's
// download link and the IMEI list upload.

#include "foundation/ServerUrls.h"
#include "foundation/LoginValues.h"
#include "foundation/widgets/ExternalLink.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "versions/SingleEditor.h"
#include "versions/pickers/PickListHandOver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Drives the settings editor through its real buttons and dialogs, with a local service behind it.
// A test seeds the service's database, opens and loads an editor, sets up a ModalAnswerer and only
// then clicks, because the dialog comes up during the click. It then compares the row's text and,
// in most tests, the map that the next save posted, read back from the service's journal. The
// service and the list of opened addresses are shared by the tests, so init() clears journal,
// faults and addresses before each data row, and seed() replaces the stored settings. kSubChid
// links seed() and open(): both must name the same version.
constexpr int kSubChid = 3;
// The word the editor uses for "no restriction". Rows show it and saves send it in place of a list
// once everything is chosen.
const QString kAll = QStringLiteral("全部");

// A version with every pick list in use.
QJsonObject settingsWithLists()
{
    // The stored keys differ from the keys of a save: "androidver" comes back as "andrver",
    // "modelstr" as "model", "serverstr" as "servername", and within "common" "cpstr" as
    // "subchstr" and "svstr" as "startver". The regions are stored in another order than the
    // picker shows them, which lets the tests tell a loaded value from a picked one.
    return QJsonObject {
        {"androidver", "21+23"},
        {"area", "广东+北京"},
        {"devdata", QJsonArray {"MI 9", "HUAWEI P30", "OPPO R17"}},
        {"modelstr", "MI 9"},
        {"serverdata", QJsonArray {"s1", "s2", "双线一区"}},
        {"serverstr", "s1"},
        {"verdata", QJsonArray {"1.0.1", "1.0.2", "1.0.3"}},
        {"blackverstr", "1.0.1+1.0.2"},
        {"common",
         QJsonObject {{"cpdata", QJsonArray {"渠道A", "渠道B", "渠道C"}},
                      {"svdata", QJsonArray {"1.0.0", "1.0.1"}},
                      {"cpstr", "渠道A+渠道B"},
                      {"svstr", "1.0.0"},
                      {"p_dirstr", "assets/"}}},
        {"overlay", "a.so;;b.dex"},
    };
}

// Takes the object by value, so the caller's settings stay as they were. The merge is shallow: a
// change to "common" would replace that whole nested object, not single keys in it.
QJsonObject with(QJsonObject object, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Searches the whole widget tree below the parent for both the type and the object name. qFatal
// ends the program when nothing matches, so callers use the result without checking it for null; a
// renamed widget stops the whole run, not one test.
template <class T>
T* child(QObject& parent, const char* name)
{
    T* widget = parent.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// The check boxes and radio buttons of a picker, in the order of its choices.
QList<QAbstractButton*> choiceBoxes(QWidget* dialog)
{
    // Push buttons are abstract buttons too, so only check boxes and radio buttons are taken.
    // findChildren follows the order of the object tree, which is why the expected lists in the
    // data tables are written in picker order.
    QList<QAbstractButton*> boxes;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            boxes.append(button);
    }
    return boxes;
}

// Returns the checked texts in picker order, not in the order they were checked. The stored
// "广东+北京" is therefore expected as 北京, 广东.
QStringList checkedTexts(QWidget* dialog)
{
    QStringList texts;
    for (QAbstractButton* box : choiceBoxes(dialog)) {
        if (box->isChecked())
            texts.append(box->text());
    }
    return texts;
}

// "+text" checks, "-text" unchecks the box with that text.
void toggle(QWidget* dialog, const QStringList& steps)
{
    // The sign is the wanted state, not an action: "+MI 9" on a box that is already checked does
    // nothing. click() is used instead of setChecked() so that the dialog gets the same signals as
    // from a user.
    for (const QString& step : steps) {
        QAbstractButton* target = nullptr;
        for (QAbstractButton* box : choiceBoxes(dialog)) {
            if (box->text() == step.mid(1))
                target = box;
        }
        // QVERIFY2 returns from this helper only. The failure is recorded, but the remaining steps
        // are skipped and the calling test goes on.
        QVERIFY2(target, qPrintable(step));
        if (target->isChecked() != step.startsWith(QLatin1Char('+')))
            target->click();
    }
}

// Hidden buttons are passed over, so a button of the same text that the dialog isn't showing is
// never clicked. Returns null when no visible button has the text.
QPushButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// Records what the code under test asked the desktop to open.
class Browser : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened, repeats included, so that a test can count the
    // presses that got through. init() empties it.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// Qt Test runs the private slots as tests: initTestCase() once at the start, init() and cleanup()
// around each data row. The methods below "private:" are no slots, so seed(), open() and save()
// are helpers and not run as tests. Every editor belongs to the test that opened it, while the
// service keeps its database from one test to the next.
class tst_editorpicklists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowTakesThePickersOutcome_data();
    void rowTakesThePickersOutcome();
    void closedPickerChangesNothing_data();
    void closedPickerChangesNothing();
    void reopeningStartsFrom_data();
    void reopeningStartsFrom();
    void choicesFromTheAccount();
    void excludedFilesListed();

    void versionPopup_data();
    void versionPopup();
    void versionPopupNeedsAChoice();

    void imeiDownloadLink_data();
    void imeiDownloadLink();
    void imeiUpload_data();
    void imeiUpload();
    void imeiUploadReachesTheNextLoad();
    void imeiListBelongsToItsMode_data();
    void imeiListBelongsToItsMode();

private:
    // Resets the stand-in before a test opens the editor: `settings` become
    // the version's only settings, the account's profile is emptied, then the
    // statements of `more` run, all in one transaction.
    void seed(const QJsonObject& settings, const QList<DevService::Statement>& more = {});
    std::unique_ptr<SingleEditor> open();
    // Saves and answers the service's message; the "configure" map sent.
    QJsonObject save(SingleEditor& editor);

    // Declared first and therefore destroyed last of the members, after the working directory and
    // the recorder.
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_workDir;
    // Supplies the account id that seed() writes as chid and open() gives to the editor, and the
    // key file that init() sets.
    DevService::Account m_demo;
    Browser m_browser;
};

void tst_editorpicklists::initTestCase()
{
    // Comes before any editor is built, as the pictures taken of the dialogs should show the
    // console's look.
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    // The account is asked for only once the service runs. A failure in initTestCase() makes Qt
    // Test skip all the tests, so none of them works with an unset account.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();

    m_workDir = std::make_unique<TempWorkDir>();
    // The Android row turns numbers into names with this list. The tables rely on the shipped
    // names: 21, 23 and 28 have to read "Android 5.0", "Android 6.0" and "Android 9".
    QFile shipped(testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QVERIFY(m_workDir->writeFile(QStringLiteral("data/batchupdate/andriod_ver.ini"), shipped.readAll()));

    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });
}

void tst_editorpicklists::init()
{
    // These are globals that the editor's requests depend on, so they are set again before every
    // data row and must be in place before open() loads.
    g_pubkeyPath = m_demo.publicKeyPath;
    g_urlMvota = m_service->url(QStringLiteral("mvota.php"));
    g_urlUploadFile = m_service->url(QStringLiteral("uploadfile.php"));
    clearLoginValues();
    // A test that fails half-way returns before its own clearFaults(). Clearing here keeps its
    // fault from breaking the uploads of the next row.
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    m_browser.opened.clear();
}

void tst_editorpicklists::cleanup()
{
    clearLoginValues();
}

void tst_editorpicklists::seed(const QJsonObject& settings, const QList<DevService::Statement>& more)
{
    // The reset statements come first and `more` is appended, so a statement in `more` can
    // overwrite the emptied profile. choicesFromTheAccount() depends on that order.
    const QList<DevService::Statement> reset {
        {QStringLiteral("DELETE FROM ota_settings"), {}},
        {QStringLiteral("UPDATE accounts SET profile = '{}' WHERE id = ?"), {QString::number(m_demo.id)}},
        {QStringLiteral("INSERT OR REPLACE INTO ota_settings (chid, subchid, settings) VALUES (?, ?, ?)"),
         {QString::number(m_demo.id), QString::number(kSubChid),
          QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))}},
    };
    // One result is expected per statement, so a batch that stopped early shows up here as a
    // smaller count. The check returns from seed() only; the test itself continues.
    QCOMPARE(m_service->sqlBatch(reset + more).size(), reset.size() + more.size());
}

std::unique_ptr<SingleEditor> tst_editorpicklists::open()
{
    // The identifiers are set before load(), since they choose what is loaded: mainChid and
    // subChid must equal the chid and subchid that seed() stored. Opening again without seeding
    // reads what the last save left, which imeiUploadReachesTheNextLoad() uses.
    auto editor = std::make_unique<SingleEditor>(0, nullptr);
    editor->setAccountInfo(QStringLiteral("demo"), QString(), QString::number(m_demo.id));
    editor->channelName = QStringLiteral("官方渠道");
    editor->upgradeLimit = 1;
    editor->mainChid = m_demo.id;
    editor->subChid = kSubChid;
    editor->curver = QStringLiteral("5");
    editor->load();
    return editor;
}

QJsonObject tst_editorpicklists::save(SingleEditor& editor)
{
    // Drops the records of the load and of earlier saves, so the "configure" found below can only
    // be from this click.
    m_service->clearJournal();
    ModalAnswerer answer(QMessageBox::Ok);
    child<QPushButton>(editor, "pushButton_save")->click();
    // Problems are only warned about here: the QVERIFY macros contain a plain return and can't be
    // used in a method that returns a value. The failure surfaces in the caller, which compares a
    // key of the map.
    if (!answer.done())
        qWarning() << "save:" << answer.error();
    if (answer.text() != QStringLiteral("修改成功"))
        qWarning() << "save answered:" << answer.text();
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        if (line.value("action").toString() == QLatin1String("configure"))
            return line.value("map").toObject();
    }
    // No "configure" was posted. Each key of the empty map then reads as an empty string, so a
    // test should compare at least one key whose expected value isn't empty.
    return QJsonObject();
}

// ---- Rows with a picker ----

void tst_editorpicklists::rowTakesThePickersOutcome_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("row");        // its line edit
    QTest::addColumn<QString>("title");      // the picker's title bar
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("toggles");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");        // of the save
    QTest::addColumn<QString>("sent");

    // Traced: "21+23" loads as 5.0 and 6.0; checking Android 9 and unchecking 5.0 leaves 6.0 and
    // 9, which are sent as the numbers "23+28".
    QTest::newRow("16 Android versions") << "pushButton" << "lineEdit" << "选择版本"
                                         << QStringList {"Android 5.0", "Android 6.0"} << QStringList {"+Android 9", "-Android 5.0"}
                                         << "Android 6.0+Android 9" << "andrver" << "23+28";
    QTest::newRow("16 all Android versions") << "pushButton" << "lineEdit" << "选择版本"
                                             << QStringList {"Android 5.0", "Android 6.0"} << QStringList {"ALL"}
                                             << kAll << "andrver" << kAll;
    // The outcome follows the picker's order: 北京 is kept, 广东 goes and 上海 comes, giving "北京+上海"
    // although the stored text began with 广东.
    QTest::newRow("17 regions") << "pushButton_region" << "lineEdit_region" << "选择区域"
                                << QStringList {"北京", "广东"} << QStringList {"+上海", "-广东"} << "北京+上海" << "area"
                                << "北京+上海";
    // Phone models are joined with a comma where the other lists use "+". The row and the save
    // share that form.
    QTest::newRow("21 phone models") << "pushButton_phone" << "lineEdit_phone" << "选择机型" << QStringList {"MI 9"}
                                     << QStringList {"+OPPO R17"} << "MI 9,OPPO R17" << "model" << "MI 9,OPPO R17";
    QTest::newRow("21 every phone model") << "pushButton_phone" << "lineEdit_phone" << "选择机型" << QStringList {"MI 9"}
                                          << QStringList {"ALL"} << kAll << "model" << kAll;
    QTest::newRow("24 servers") << "pushButton_server" << "lineEdit_server" << "选择服务器" << QStringList {"s1"}
                                << QStringList {"+双线一区"} << "s1+双线一区" << "servername" << "s1+双线一区";
    QTest::newRow("28 channels") << "pushButton_check_channel" << "lineEdit_up_channel" << "选择渠道"
                                 << QStringList {"渠道A", "渠道B"} << QStringList {"-渠道A", "+渠道C"} << "渠道B+渠道C"
                                 << "subchstr" << "渠道B+渠道C";
    // Needs no 全部 button: channels A and B are loaded, and checking C completes the three, so the
    // outcome turns into 全部 instead of "渠道A+渠道B+渠道C".
    QTest::newRow("28 every channel") << "pushButton_check_channel" << "lineEdit_up_channel" << "选择渠道"
                                      << QStringList {"渠道A", "渠道B"} << QStringList {"+渠道C"} << kAll << "subchstr"
                                      << kAll;
    // A single choice: checking 1.0.1 alone gives up the loaded 1.0.0, with no "-" step for it.
    QTest::newRow("29 start version") << "pushButton_check_ver" << "lineEdit_pre_ver" << "选择版本"
                                      << QStringList {"1.0.0"} << QStringList {"+1.0.1"} << "1.0.1" << "startver"
                                      << "1.0.1";
}

void tst_editorpicklists::rowTakesThePickersOutcome()
{
    QFETCH(QString, button);
    QFETCH(QString, row);
    QFETCH(QString, title);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, toggles);
    QFETCH(QString, shown);
    QFETCH(QString, key);
    QFETCH(QString, sent);

    // The order matters from here on: the seed before the load, the answerer before the click. The
    // row is compared before the save, as a successful save ends the editor.
    seed(settingsWithLists());
    auto editor = open();
    QVERIFY(editor->isLoaded());

    ModalAnswerer answer;
    // The handler runs inside the click further down, while this method waits in it, so capturing
    // the locals by reference is fine. 确定 is pressed after the handler has set the boxes.
    answer.pressText(QStringLiteral("确定"), [&](QWidget* picker) {
        // The picker is expected to be a window of its own, without the editor as its parent.
        QCOMPARE(picker->parentWidget(), nullptr);
        QCOMPARE(checkedTexts(picker), preChecked);
        // "ALL" isn't a toggle step: it stands for a press of the picker's own 全部 button, which
        // toggle() wouldn't find among the boxes.
        if (toggles == QStringList {"ALL"}) {
            QPushButton* all = buttonWithText(picker, kAll);
            QVERIFY(all);
            all->click();
        } else {
            toggle(picker, toggles);
        }
    });
    child<QPushButton>(*editor, qPrintable(button))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    QCOMPARE(child<QLineEdit>(*editor, qPrintable(row))->text(), shown);

    const QJsonObject map = save(*editor);
    QCOMPARE(map.value(key).toString(), sent);
    // A save that the service accepted closes the editor with Accepted. This catches an editor
    // that posts the right map but stays open.
    QCOMPARE(editor->result(), int(QDialog::Accepted));
}

void tst_editorpicklists::closedPickerChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sent");

    // `sent` is the loaded value as it was stored, in the service's own form. Row 17 shows it
    // best: "广东+北京" keeps its stored order, whereas an accepted picker would give 北京 first.
    QTest::newRow("16") << "pushButton" << "lineEdit" << "andrver" << "21+23";
    QTest::newRow("17") << "pushButton_region" << "lineEdit_region" << "area" << "广东+北京";
    QTest::newRow("21") << "pushButton_phone" << "lineEdit_phone" << "model" << "MI 9";
    QTest::newRow("24") << "pushButton_server" << "lineEdit_server" << "servername" << "s1";
    QTest::newRow("28") << "pushButton_check_channel" << "lineEdit_up_channel" << "subchstr" << "渠道A+渠道B";
    QTest::newRow("29") << "pushButton_check_ver" << "lineEdit_pre_ver" << "startver" << "1.0.0";
}

void tst_editorpicklists::closedPickerChangesNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, row);
    QFETCH(QString, key);
    QFETCH(QString, sent);

    seed(settingsWithLists());
    auto editor = open();
    // Taken from the editor and not from the table, because the row can show another form than the
    // one sent: names for row 16, the numbers "21+23" in the save.
    const QString before = child<QLineEdit>(*editor, qPrintable(row))->text();

    // Whatever was checked, the title bar's close button leaves the row.
    ModalAnswerer answer;
    answer.close([](QWidget* picker) {
        // Flips every check box, and with radio buttons leaves the last one chosen, so the
        // picker's state differs from the loaded one when it closes. Only then does an unchanged
        // row prove that closing discards the choice.
        for (QAbstractButton* box : choiceBoxes(picker))
            box->click();
    });
    child<QPushButton>(*editor, qPrintable(button))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(child<QLineEdit>(*editor, qPrintable(row))->text(), before);
    QCOMPARE(save(*editor).value(key).toString(), sent);
}

void tst_editorpicklists::reopeningStartsFrom_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("first");  // toggles of the first opening
    QTest::addColumn<QStringList>("second"); // checked at the second

    // The region picker starts from the loaded regions, not from the row.
    QTest::newRow("regions: loaded") << "pushButton_region" << QStringList {"+上海"} << QStringList {"北京", "广东"};
    // Phone models, servers and Android versions start from the last outcome.
    QTest::newRow("phone models: last pick") << "pushButton_phone" << QStringList {"+HUAWEI P30"}
                                             << QStringList {"MI 9", "HUAWEI P30"};
    // s1 is given up and s2 taken at the first opening, so a picker that started from the loaded
    // "s1" would be told apart from one that starts from the last outcome.
    QTest::newRow("servers: last pick") << "pushButton_server" << QStringList {"-s1", "+s2"} << QStringList {"s2"};
    QTest::newRow("Android versions: the row") << "pushButton" << QStringList {"-Android 6.0"}
                                               << QStringList {"Android 5.0"};
    // Channels and the start version start from the loaded values.
    QTest::newRow("channels: loaded") << "pushButton_check_channel" << QStringList {"+渠道C"}
                                      << QStringList {"渠道A", "渠道B"};
}

void tst_editorpicklists::reopeningStartsFrom()
{
    QFETCH(QString, button);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);

    seed(settingsWithLists());
    auto editor = open();
    ModalAnswerer answer;
    // The two steps are used up in order, one for each opening: the first accepts the toggled
    // boxes, the second only looks and closes. Two clicks must follow, or done() fails.
    answer.pressText(QStringLiteral("确定"), [&](QWidget* picker) { toggle(picker, first); })
        .close([&](QWidget* picker) { QCOMPARE(checkedTexts(picker), second); });
    child<QPushButton>(*editor, qPrintable(button))->click();
    child<QPushButton>(*editor, qPrintable(button))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
}

void tst_editorpicklists::choicesFromTheAccount()
{
    // A version without lists of its own offers the account's phone models
    // and game servers, and a common version the account's channels.
    seed(QJsonObject {{"common", QJsonObject {{"cpstr", "应用宝"}}}},
         {{QStringLiteral("UPDATE accounts SET profile = ? WHERE id = ?"),
           {QStringLiteral(R"({"devdata":["MI 9","vivo X27"],"serverdata":["一区","二区"]})"), QString::number(m_demo.id)}},
          {QStringLiteral("INSERT OR REPLACE INTO channels (chid, account_id, name) VALUES (?, ?, ?), (?, ?, ?)"),
           {QStringLiteral("80011"), QString::number(m_demo.id), QStringLiteral("应用宝"), QStringLiteral("80012"),
            QString::number(m_demo.id), QStringLiteral("小米商店")}}});
    // "devdata" and "serverdata" are absent from these settings, so the choices can only come from
    // the account's profile.
    auto editor = open();
    // A click on a disabled button does nothing, and the answerer would then wait for a picker
    // that never opens. Checking first makes the cause plain.
    QVERIFY(child<QPushButton>(*editor, "pushButton_server")->isEnabled());

    ModalAnswerer answer;
    // The three steps belong to the phone, server and channel pickers, so the clicks below must
    // keep that order. Only one of the two servers is checked, which makes the save send the name
    // "二区".
    answer.close([](QWidget* picker) { QCOMPARE(choiceBoxes(picker).size(), 2); })
        .pressText(QStringLiteral("确定"), [](QWidget* picker) { toggle(picker, {"+二区"}); })
        .close([](QWidget* picker) {
            QStringList texts;
            for (QAbstractButton* box : choiceBoxes(picker))
                texts.append(box->text());
            // The channels are looked up one by one instead of comparing the whole list, so other
            // channels of the account don't matter. The loaded "cpstr" decides which is checked.
            QVERIFY(texts.contains(QStringLiteral("应用宝")));
            QVERIFY(texts.contains(QStringLiteral("小米商店")));
            QCOMPARE(checkedTexts(picker), QStringList {"应用宝"});
        });
    child<QPushButton>(*editor, "pushButton_phone")->click();
    child<QPushButton>(*editor, "pushButton_server")->click();
    child<QPushButton>(*editor, "pushButton_check_channel")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(save(*editor).value("servername").toString(), QStringLiteral("二区"));
    // seed() resets the settings and the profile but not the channels table, so the two rows added
    // here are removed by the test itself.
    m_service->sql(QStringLiteral("DELETE FROM channels WHERE chid IN (80011, 80012)"));
}

void tst_editorpicklists::excludedFilesListed()
{
    seed(settingsWithLists());
    auto editor = open();
    ModalAnswerer answer;
    answer.close([](QWidget* list) {
        QStringList texts;
        // Limited to the contents of the scroll area, so that labels elsewhere in the window, such
        // as a heading, don't get into the list.
        for (QLabel* label : list->findChild<QWidget*>("scrollAreaWidgetContents")->findChildren<QLabel*>())
            texts.append(label->text());
        // "a.so;;b.dex" is split at each ";" and the empty middle part keeps a line of its own:
        // three labels, not two.
        QCOMPARE(texts, (QStringList {"a.so", "", "b.dex"}));
        grabs::grabToPng(list, "editor_excluded_files");
    });
    child<QPushButton>(*editor, "pushButton_no_update_file_list")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("不更新文件列表"));
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_no_update_file_list")->text(), QStringLiteral("a.so;;b.dex"));
}

// ---- Row 26: the version pop-up ----

void tst_editorpicklists::versionPopup_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QString>("press");       // "全部", "取消" or nothing, before the toggles
    QTest::addColumn<QStringList>("toggles");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("black");
    QTest::addColumn<QString>("white");

    const QStringList three {"1.0.1", "1.0.2", "1.0.3"};
    const QJsonObject lists = settingsWithLists();
    // The pop-up serves both lists, and the loaded settings decide which one the outcome goes to.
    // Here "blackverstr" is filled, so 1.0.2+1.0.3 is sent as the black list and the white list
    // goes out empty.
    QTest::newRow("black list") << lists << three << QStringList {"1.0.1", "1.0.2"} << ""
                                << QStringList {"-1.0.1", "+1.0.3"} << "1.0.2+1.0.3" << "1.0.2+1.0.3" << "";
    // 1.0.1 and 1.0.2 are loaded; checking the third by hand completes the list and gives 全部, the
    // same outcome as the button in the next row.
    QTest::newRow("every version") << lists << three << QStringList {"1.0.1", "1.0.2"} << "" << QStringList {"+1.0.3"}
                                   << kAll << kAll << "";
    QTest::newRow("全部 button") << lists << three << QStringList {"1.0.1", "1.0.2"} << "全部" << QStringList {}
                                 << kAll << kAll << "";
    QTest::newRow("取消, then one") << lists << three << QStringList {"1.0.1", "1.0.2"} << "取消"
                                    << QStringList {"+1.0.3"} << "1.0.3" << "1.0.3" << "";
    // A loaded 全部 names no versions, yet all three boxes start checked. Unchecking 1.0.2 turns it
    // into the list "1.0.1+1.0.3", sent as the white list because "white_ver" was the filled one.
    QTest::newRow("loaded 全部: all checked")
        << with(lists, {{"blackverstr", ""}, {"white_ver", "全部"}}) << three << three << "" << QStringList {"-1.0.2"}
        << "1.0.1+1.0.3" << "" << "1.0.1+1.0.3";
    // With no versions to offer, 确定 is accepted without a choice and means 全部. When there are
    // boxes, the same press is refused, as versionPopupNeedsAChoice() shows.
    QTest::newRow("no versions: 全部") << with(lists, {{"verdata", QJsonArray()}}) << QStringList {} << QStringList {}
                                       << "" << QStringList {} << kAll << kAll << "";
}

void tst_editorpicklists::versionPopup()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, preChecked);
    QFETCH(QString, press);
    QFETCH(QStringList, toggles);
    QFETCH(QString, shown);
    QFETCH(QString, black);
    QFETCH(QString, white);

    seed(settings);
    auto editor = open();
    // Starts as true so that the check below fails as well if the handler never gets as far as 确定.
    bool stillOpen = true;
    ModalAnswerer answer;
    // With leave() the handler ends the pop-up itself, which lets it look right after the press
    // whether the pop-up has closed.
    answer.leave([&](QWidget* popup) {
        QStringList texts;
        for (QAbstractButton* box : choiceBoxes(popup))
            texts.append(box->text());
        QCOMPARE(texts, boxes);
        QCOMPARE(checkedTexts(popup), preChecked);
        // The button comes before the toggles because it changes all boxes at once; "取消, then one"
        // first clears the two loaded versions and then checks 1.0.3.
        if (!press.isEmpty())
            buttonWithText(popup, press)->click();
        toggle(popup, toggles);
        if (QLatin1String(QTest::currentDataTag()) == QLatin1String("black list"))
            grabs::grabToPng(popup, "editor_version_popup");
        buttonWithText(popup, QStringLiteral("确定"))->click();
        stillOpen = popup->isVisible();
    });
    child<QPushButton>(*editor, "pushButton_blacklist")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("选择版本"));
    QVERIFY(!stillOpen);
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_blacklist")->text(), shown);

    // Both keys are compared, so an outcome written to the wrong list, or to both, is caught.
    const QJsonObject map = save(*editor);
    QCOMPARE(map.value("verlist_black").toString(), black);
    QCOMPARE(map.value("verlist_white").toString(), white);
}

void tst_editorpicklists::versionPopupNeedsAChoice()
{
    seed(settingsWithLists());
    auto editor = open();
    // One answerer per press: the first drives the pop-up and answers its
    // notice itself.
    auto answer = std::make_unique<ModalAnswerer>();
    answer->leave([&](QWidget* popup) {
              buttonWithText(popup, QStringLiteral("取消"))->click();
              QCOMPARE(checkedTexts(popup), QStringList {});
              QVERIFY(popup->isVisible()); // "取消" only clears
              // A second answerer inside the first one's handler: the notice opens during the
              // press of 确定, so it has to be set up before that click.
              ModalAnswerer notice(QMessageBox::Ok);
              buttonWithText(popup, QStringLiteral("确定"))->click();
              QVERIFY2(notice.done(), qPrintable(notice.error()));
              QCOMPARE(notice.title(), QStringLiteral("注意"));
              QCOMPARE(notice.text(), QStringLiteral("请至少选择一个"));
              QVERIFY(popup->isVisible());
              // A box is checked before closing so that there is a choice to lose. The row must
              // still read the loaded "1.0.1+1.0.2" afterwards.
              toggle(popup, {"+1.0.3"});
              popup->findChild<QPushButton*>("closeButton")->click();
          });
    child<QPushButton>(*editor, "pushButton_blacklist")->click();
    QVERIFY2(answer->done(), qPrintable(answer->error()));
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_blacklist")->text(), QStringLiteral("1.0.1+1.0.2"));

    // After a pick, a second press starts again from the loaded list, not
    // from the row.
    answer = std::make_unique<ModalAnswerer>();
    answer->leave([](QWidget* popup) {
        // Completes the three versions, so the row becomes 全部. If the second press started from
        // the row, all three boxes would be checked; the loaded list gives only 1.0.1 and 1.0.2.
        toggle(popup, {"+1.0.3"});
        buttonWithText(popup, QStringLiteral("确定"))->click();
    });
    answer->close([](QWidget* popup) { QCOMPARE(checkedTexts(popup), (QStringList {"1.0.1", "1.0.2"})); });
    child<QPushButton>(*editor, "pushButton_blacklist")->click();
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_blacklist")->text(), kAll);
    child<QPushButton>(*editor, "pushButton_blacklist")->click();
    QVERIFY2(answer->done(), qPrintable(answer->error()));
}

// ---- Row 23: the IMEI list ----

void tst_editorpicklists::imeiDownloadLink_data()
{
    QTest::addColumn<QString>("imeiurl");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened
    QTest::addColumn<bool>("refused");

    QTest::newRow("bare host gets http://") << "files.example.com/imei/17.txt"
                                            << "http://files.example.com/imei/17.txt" << false;
    QTest::newRow("https as it is") << "https://files.example.com/imei.txt" << "https://files.example.com/imei.txt"
                                    << false;
    // All three refused addresses contain the text "http" somewhere after another scheme. They
    // fail only if the scheme itself is examined; a search for "http" in the text would let them
    // through.
    QTest::newRow("not a web page: javascript") << "javascript:alert(1)//http" << "" << true;
    QTest::newRow("not a web page: file") << "file:///etc/passwd?http" << "" << true;
    QTest::newRow("not a web page: helper scheme") << "movane-tool:run?x=http" << "" << true;
}

void tst_editorpicklists::imeiDownloadLink()
{
    QFETCH(QString, imeiurl);
    QFETCH(QString, opened);
    QFETCH(bool, refused);

    // Mode "1" puts the stored list in force, which is why the row reads 已设置 before the link is
    // pressed.
    seed(with(settingsWithLists(), {{"wbmode_imei", "1"}, {"imeiurl", imeiurl}}));
    auto editor = open();
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_IMEI")->text(), QStringLiteral("已设置"));

    for (int press = 0; press < 2; ++press) {
        ModalAnswerer warning(QMessageBox::Ok);
        warning.setTimeout(refused ? 30000 : 0);
        child<QCommandLinkButton>(*editor, "commandLinkButton")->click();
        if (refused)
            QVERIFY2(warning.done(), qPrintable(warning.error()));
        else
            QCOMPARE(warning.toldCount(), 0);
    }
    // The warning alone isn't enough: nothing may have reached the browser on either press.
    if (refused) {
        QCOMPARE(m_browser.opened, QList<QUrl> {});
    } else {
        // The prefix is added once and kept for the next press.
        QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl(opened), QUrl(opened)}));
    }
}

void tst_editorpicklists::imeiUpload_data()
{
    QTest::addColumn<QString>("loadedMode");  // wbmode_imei of the stored settings
    QTest::addColumn<bool>("choose");         // false: the file dialog is cancelled
    QTest::addColumn<QJsonObject>("fault");   // of uploadfile.php's whole-file upload
    QTest::addColumn<QString>("error");       // the error box's text; empty: none
    QTest::addColumn<QString>("row");         // row 23 afterwards
    QTest::addColumn<QString>("sent");        // imeifileid of the next save ("<id>": the new file's id;
                                              // empty: the save is refused for want of a list)

    QTest::newRow("uploaded") << "0" << true << QJsonObject() << "" << "IEMI已上传" << "<id>";
    // Mode "1" comes with a stored list, mode "0" without one. The new file replaces the stored
    // list, so its id is sent and no longer 已设置.
    QTest::newRow("uploaded over a stored list") << "1" << true << QJsonObject() << "" << "IEMI已上传" << "<id>";
    QTest::newRow("cancelled: row unchanged") << "1" << false << QJsonObject() << "" << "已设置" << "已设置";
    // The service answers with a code other than 0, and its own message becomes the text of the
    // error box. No list exists for the mode, so the row stays at its default and the save is
    // refused.
    QTest::newRow("refused by the service")
        << "0" << true << QJsonObject {{"reply", QJsonObject {{"code", 7}, {"msg", "IMEI文件格式错误"}, {"data", ""}}}}
        << "IMEI文件格式错误" << "默认不限制IMEI" << "";
    // "*" accepts any text in the error box: for this failure only the title and the effect on row
    // and save are checked.
    QTest::newRow("transport failure, no list before") << "0" << true << QJsonObject {{"status", 502}}
                                                       << "*" << "默认不限制IMEI" << "";
    // The server answered: its status is named, with its message.
    QTest::newRow("answered with HTTP 500 and a message")
        << "0" << true
        << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 9}, {"msg", "IMEI列表过大"}, {"data", ""}}}}
        << "请求功能:\tUploadFile\n\n错误信息:\t服务器内部出错（HTTP 500 Internal Server Error）：IMEI列表过大"
           "\n\n错误代码:\t401（服务器返回 HTTP 500）"
        << "默认不限制IMEI" << "";
    // The list stored before for this mode stays in force.
    QTest::newRow("transport failure over a stored list") << "1" << true << QJsonObject {{"drop", true}} << "*"
                                                          << "已设置" << "已设置";
    // Code 0 alone doesn't count as success. The save has to send a file id, so an answer without
    // one is reported as an error and leaves the row without a list.
    QTest::newRow("success without a file id")
        << "0" << true << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject()}}}}
        << "IMEI文件上传失败：服务器没有返回文件编号，请重新上传" << "默认不限制IMEI" << "";
}

void tst_editorpicklists::imeiUpload()
{
    QFETCH(QString, loadedMode);
    QFETCH(bool, choose);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, error);
    QFETCH(QString, row);
    QFETCH(QString, sent);

    // The name has a space and Chinese characters on purpose of the path check below: it must come
    // back from the editor unaltered.
    const QString path = m_workDir->filePath(QStringLiteral("imei 白名单.txt"));
    QVERIFY(m_workDir->writeFile(QStringLiteral("imei 白名单.txt"), "860000000000001\n860000000000002\n"));
    // The fault is set for the whole-file upload only, so loading the editor and saving still work
    // normally.
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"), fault));
    seed(with(settingsWithLists(), {{"wbmode_imei", loadedMode}}));
    auto editor = open();
    auto* mode = child<QComboBox>(*editor, "comboBox_imei_flag");
    if (loadedMode == QLatin1String("0"))
        mode->setCurrentIndex(1); // white list: row 23 asks for a file
    // Read after the mode is set, since changing the mode can itself change the row.
    const QString before = child<QLineEdit>(*editor, "lineEdit_IMEI")->text();
    m_service->clearJournal();

    ModalAnswerer answer;
    // The first step serves the file dialog and also checks its title and filter; an empty list of
    // paths cancels it. A press of OK is queued behind it only when an error box is due, otherwise
    // done() would wait for a box that never comes.
    answer.leave(chooseFiles(choose ? QStringList {path} : QStringList(), QStringLiteral("选择文件"), {"(*.txt)"}));
    if (!error.isEmpty())
        answer.press(QMessageBox::Ok);
    child<QPushButton>(*editor, "pushButton_IMEI")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (!error.isEmpty()) {
        QCOMPARE(answer.title(), QStringLiteral("错误"));
        if (error != QLatin1String("*"))
            QCOMPARE(answer.text(), error);
    }

    const QString shown = child<QLineEdit>(*editor, "lineEdit_IMEI")->text();
    if (!choose) {
        QCOMPARE(shown, before);
        // Cancelling must not cost a request: the upload journal, emptied after the load, is still
        // empty.
        QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());
    } else {
        QCOMPARE(shown, row);
        // Holds for failed uploads as well: the editor remembers the chosen path whatever the
        // service answered.
        QCOMPARE(editor->imeiPath(), path);
        // One whole-file post, part "21", for the account's channel.
        const QList<QJsonObject> posts = m_service->journal(QStringLiteral("uploadfile.php"));
        // Exactly one post, also when the upload failed, so the editor doesn't repeat it by itself
        // after a dropped connection or a 502.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().value("map").toObject().value("part").toString(), QStringLiteral("21"));
        QCOMPARE(posts.first().value("envelope_chid").toVariant().toString(), QString::number(m_demo.id));
    }
    // Taken away before the save and the record lookups, which should meet a service that works
    // normally.
    QVERIFY(m_service->clearFaults());

    QString expected = sent;
    // The id is known only after the upload, so the table holds "<id>" and the real one is filled
    // in here. The stored MD5 is compared with the local file's, which shows that the content
    // arrived whole.
    if (sent == QLatin1String("<id>")) {
        expected = editor->imeiFileId();
        const QJsonObject record = uploadedfiles::record(*m_service, expected);
        QCOMPARE(record.value("part").toVariant().toString(), QStringLiteral("21"));
        QCOMPARE(uploadedfiles::storedMd5(*m_service, expected), uploadedfiles::md5Of(path));
    }
    if (expected.isEmpty()) {
        // No list to restrict by: the save says so and posts nothing.
        m_service->clearJournal();
        ModalAnswerer notice(QMessageBox::Ok);
        child<QPushButton>(*editor, "pushButton_save")->click();
        QVERIFY2(notice.done(), qPrintable(notice.error()));
        QCOMPARE(notice.text(), QStringLiteral("请上传IMEI文件后,再提交"));
        QVERIFY(m_service->journal(QStringLiteral("mvota.php")).isEmpty());
    } else {
        QCOMPARE(save(*editor).value("imeifileid").toString(), expected);
        QCOMPARE(editor->result(), int(QDialog::Accepted));
    }
}

void tst_editorpicklists::imeiUploadReachesTheNextLoad()
{
    // Uploaded, saved, and opened again: the stored list is offered for
    // download at the stand-in's address of the uploaded file.
    const QString path = m_workDir->filePath(QStringLiteral("imei.txt"));
    QVERIFY(m_workDir->writeFile(QStringLiteral("imei.txt"), "860000000000009\n"));
    seed(settingsWithLists());
    auto editor = open();
    // Index 2 is the black list, as index 1 is the white one. The seeded settings have no IMEI
    // mode, so a mode must be chosen before a list is asked for.
    child<QComboBox>(*editor, "comboBox_imei_flag")->setCurrentIndex(2);
    ModalAnswerer answer;
    answer.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"(*.txt)"}));
    child<QPushButton>(*editor, "pushButton_IMEI")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    const QString fileid = editor->imeiFileId();
    QVERIFY(!fileid.isEmpty());
    QCOMPARE(save(*editor).value("imeifileid").toString(), fileid);

    // Opened without seeding, so this editor sees what the save above stored.
    auto again = open();
    QCOMPARE(child<QComboBox>(*again, "comboBox_imei_flag")->currentIndex(), 2);
    QCOMPARE(child<QLineEdit>(*again, "lineEdit_IMEI")->text(), QStringLiteral("已设置"));
    QVERIFY(again->settings().hasImeiUrl);
    // The address is built from the uploaded file's record: "/" and its stored path. Host and port
    // aren't compared.
    const QUrl address(again->settings().imeiurl);
    QCOMPARE(address.scheme(), QStringLiteral("http"));
    QCOMPARE(address.path(), QStringLiteral("/") + uploadedfiles::record(*m_service, fileid).value("path").toString());
    child<QCommandLinkButton>(*again, "commandLinkButton")->click();
    QCOMPARE(m_browser.opened, QList<QUrl> {address});

    // A save that keeps the list sends "已设置"; the stand-in keeps the file.
    QCOMPARE(save(*again).value("imeifileid").toString(), QStringLiteral("已设置"));
    // The third load proves that the marker was not stored as if it were a file id: the address is
    // the same as before that save.
    auto third = open();
    QCOMPARE(third->settings().imeiurl, address.toString());
}

void tst_editorpicklists::imeiListBelongsToItsMode_data()
{
    QTest::addColumn<QString>("loadedMode");  // wbmode_imei of the stored settings
    QTest::addColumn<QStringList>("steps");   // "mode N", "upload" (taken), "fail" (upload refused)
    QTest::addColumn<QString>("row");         // row 23 afterwards
    QTest::addColumn<QString>("sent");        // imeifileid of the save; empty: refused, "<id>": the upload's

    // A list counts only for the mode it was stored or uploaded for. White is stored, black is
    // chosen: the row falls back to its default, and a failed upload brings nothing back.
    QTest::newRow("stored white list, black chosen, upload fails")
        << "1" << QStringList {"mode 2", "fail"} << "默认不限制IMEI" << "";
    QTest::newRow("stored white list, black chosen")
        << "1" << QStringList {"mode 2"} << "默认不限制IMEI" << "";
    // Switching away only hides the stored list. On return to mode 1 the row reads 已设置 again and
    // the save keeps the file.
    QTest::newRow("stored white list, black chosen and white again")
        << "1" << QStringList {"mode 2", "mode 1"} << "已设置" << "已设置";
    QTest::newRow("uploaded for white, black chosen")
        << "0" << QStringList {"mode 1", "upload", "mode 2"} << "默认不限制IMEI" << "";
    QTest::newRow("uploaded for white, black chosen, upload fails")
        << "0" << QStringList {"mode 1", "upload", "mode 2", "fail"} << "默认不限制IMEI" << "";
    // Differs from a stored list: after a failed second upload, the first upload of this session
    // no longer counts, and the save asks for a file.
    QTest::newRow("uploaded, then a second upload fails")
        << "0" << QStringList {"mode 1", "upload", "fail"} << "默认不限制IMEI" << "";
    QTest::newRow("uploaded for black") << "1" << QStringList {"mode 2", "upload"} << "IEMI已上传" << "<id>";
}

void tst_editorpicklists::imeiListBelongsToItsMode()
{
    QFETCH(QString, loadedMode);
    QFETCH(QStringList, steps);
    QFETCH(QString, row);
    QFETCH(QString, sent);

    const QString path = m_workDir->filePath(QStringLiteral("imei.txt"));
    QVERIFY(m_workDir->writeFile(QStringLiteral("imei.txt"), "860000000000001\n"));
    seed(with(settingsWithLists(), {{"wbmode_imei", loadedMode}}));
    auto editor = open();
    auto* mode = child<QComboBox>(*editor, "comboBox_imei_flag");
    QString uploaded;
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("mode "))) {
            // "mode " is five characters long, so "mode 2" gives index 2.
            mode->setCurrentIndex(step.mid(5).toInt());
            continue;
        }
        const bool fail = step == QLatin1String("fail");
        if (fail)
            QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"),
                                        QJsonObject {{"reply", QJsonObject {{"code", 7}, {"msg", "坏文件"}, {"data", ""}}}}));
        ModalAnswerer answer;
        answer.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"(*.txt)"}));
        if (fail)
            answer.press(QMessageBox::Ok);
        child<QPushButton>(*editor, "pushButton_IMEI")->click();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        // Cleared after every step, so that a "fail" affects its own upload and not a later one in
        // the same list of steps.
        QVERIFY(m_service->clearFaults());
        if (!fail)
            uploaded = editor->imeiFileId();
    }
    QCOMPARE(child<QLineEdit>(*editor, "lineEdit_IMEI")->text(), row);

    // An empty `sent` means that the editor itself refuses: a notice appears and nothing is
    // posted, so the restriction can't be saved without a list.
    if (sent.isEmpty()) {
        m_service->clearJournal();
        ModalAnswerer notice(QMessageBox::Ok);
        child<QPushButton>(*editor, "pushButton_save")->click();
        QVERIFY2(notice.done(), qPrintable(notice.error()));
        QCOMPARE(notice.text(), QStringLiteral("请上传IMEI文件后,再提交"));
        QVERIFY(m_service->journal(QStringLiteral("mvota.php")).isEmpty());
    } else {
        const QJsonObject map = save(*editor);
        QCOMPARE(map.value("imeifileid").toString(), sent == QLatin1String("<id>") ? uploaded : sent);
        // The mode goes out as the combo box's index in text form, "2" for the black list, and has
        // to match the list it is sent with.
        QCOMPARE(map.value("wbmode_imei").toString(), QString::number(mode->currentIndex()));
    }
}

// QTEST_MAIN sets up a QApplication, which the widgets need. The .moc file is included because the
// Q_OBJECT classes are declared in this source file and not in a header.
QTEST_MAIN(tst_editorpicklists)
#include "tst_editorpicklists.moc"
