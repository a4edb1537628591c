// The pick-list dialogs of the hot-update settings: each opens pre-checked
// from the previous choice, turns the checked boxes into one text ("全部" when
// every choice is checked), refuses an empty choice with its notice and
// leaves the opener alone when closed.

#include "support/ConsoleLook.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"
#include "versions/pickers/BlackListWidget.h"
#include "versions/pickers/ChannelMapWidget.h"
#include "versions/pickers/PhoneWidget.h"
#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"
#include "versions/pickers/RegionWidget.h"
#include "versions/pickers/ServerWidget.h"
#include "versions/pickers/check_channel.h"
#include "versions/pickers/noUpdateFileDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using StringMap = QMap<QString, QString>;
// Plays data rows against the picker dialogs: a row gives the previous choice, the boxes expected
// to open checked, a list of steps, and the notices and outcome that must follow. A Picker
// describes one dialog, which lets the shared helpers runScript(), boxTexts(), checkedTexts() and
// verifyLayout() work on all of them despite their different object names. RegionWidget,
// BlackListWidget, PhoneWidget, ServerWidget and noUpdateFileDialog take their input from g_
// globals, which a test sets before it builds the dialog and init() empties before each row.
// ChannelMapWidget and check_channel get theirs through the constructor. Except in the closing
// test the dialogs are not executed, only clicked, and their result() is read afterwards.
Q_DECLARE_METATYPE(StringMap)

namespace {

// Stands for every choice, both in a previous choice that is handed in and in an outcome that
// comes back.
const QString kAll = QStringLiteral("全部");

// The region picker's 34 boxes, in the order of its outcome.
const QStringList kRegions {"安徽", "黑龙江", "宁夏", "新疆", "澳门", "河南", "青海", "香港", "北京", "湖北", "山西", "云南",
                            "重庆", "湖南", "山东", "浙江", "福建", "海南", "四川", "广东", "吉林", "陕西", "贵州", "江苏",
                            "上海", "甘肃", "江西", "台湾", "广西", "辽宁", "天津", "河北", "内蒙古", "西藏"};

// A picker as the tests drive it: where its boxes are, its buttons by object
// name, and how to read its outcome.
struct Picker {
    QDialog* dialog = nullptr;
    // The widget that holds the boxes. For RegionWidget it is the dialog itself, which
    // verifyLayout() treats differently from content that scrolls.
    QWidget* content = nullptr;
    // Object names, not captions: clickButton() finds the buttons by them.
    const char* allButton = nullptr;
    const char* clearButton = nullptr;
    const char* okButton = nullptr;
    std::function<QString()> outcome;
};

// What a script of steps did.
struct Run {
    // Both lists grow together, by one entry for each "ok" that raised a notice; an accepted "ok"
    // adds nothing.
    QStringList noticeTitles;
    QStringList noticeTexts;
};

// `count` times `text`: the notices a run is expected to have shown.
QStringList repeated(const QString& text, int count)
{
    // A count of 0 gives an empty list, which is how a row says that no notice may appear.
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(text);
    return texts;
}

// A key such as "#0" picks by position, counted from 0 in the order of PickListFrame::boxes(). Any
// other key must equal the whole text of a box, and the first match wins. An unknown text or a
// position past the end gives null, which runScript() reports.
QAbstractButton* boxFor(const Picker& picker, const QString& key)
{
    const QList<QAbstractButton*> boxes = PickListFrame::boxes(picker.content);
    if (key.startsWith(QLatin1Char('#')))
        return boxes.value(key.mid(1).toInt());
    for (QAbstractButton* box : boxes) {
        if (box->text() == key)
            return box;
    }
    return nullptr;
}

// The button has to be enabled because click() on a disabled one silently does nothing, and the
// script would go on as if the step had worked.
void clickButton(const Picker& picker, const char* name)
{
    auto* button = picker.dialog->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    button->click();
}

// Steps: "all", "clear", "ok", "+text" / "-text" (check / uncheck the box
// with that text, or "#i" for the i-th box). Each "ok" answers the notice it
// may raise.
void runScript(const Picker& picker, const QStringList& steps, Run* run)
{
    for (const QString& step : steps) {
        if (step == QLatin1String("all")) {
            clickButton(picker, picker.allButton);
        } else if (step == QLatin1String("clear")) {
            clickButton(picker, picker.clearButton);
        } else if (step == QLatin1String("ok")) {
            // Made before the click, since a modal notice holds up click() until it is answered.
            // An accepted choice raises no notice, so answeredCount() decides whether there is
            // anything to record.
            ModalAnswerer notice(QMessageBox::Ok);
            notice.setTimeout(0);
            clickButton(picker, picker.okButton);
            if (notice.answeredCount() > 0) {
                run->noticeTitles.append(notice.title());
                run->noticeTexts.append(notice.text());
            }
        } else {
            // Only the first character is the sign, so "+s+1" means the box "s+1". Anything that
            // does not start with a plus is taken as an uncheck.
            const bool check = step.startsWith(QLatin1Char('+'));
            QAbstractButton* box = boxFor(picker, step.mid(1));
            QVERIFY2(box, qPrintable(QStringLiteral("no box for step %1").arg(step)));
            // A box already in the wanted state is left alone, because a click would flip it the
            // wrong way.
            if (box->isChecked() != check)
                box->click();
            QCOMPARE(box->isChecked(), check);
        }
        // A failed check inside clickButton() or this loop leaves only its own function. Asking Qt
        // Test here stops the script at the first bad step, so later steps do not pile up
        // follow-on failures.
        if (QTest::currentTestFailed())
            return;
    }
}

// The texts come in box order, whatever the order of the selection. The expected lists in the rows
// are therefore written in box order too.
QStringList checkedTexts(const Picker& picker)
{
    return PickListFrame::checkedTexts(picker.content);
}

// Uses the same order that "#i" steps count in, and includes empty texts.
QStringList boxTexts(const Picker& picker)
{
    QStringList texts;
    for (QAbstractButton* box : PickListFrame::boxes(picker.content))
        texts.append(box->text());
    return texts;
}

// Every box lies inside its content area, no two overlap, and each is tall
// and wide enough for its text (or shows it whole in the tool tip).
void verifyLayout(const Picker& picker)
{
    // The dialogs have not been shown when this runs, so the positions must already be set by
    // their constructors.
    const QList<QAbstractButton*> boxes = PickListFrame::boxes(picker.content);
    for (int i = 0; i < boxes.size(); ++i) {
        // geometry() is relative to the parent, so these comparisons count on the boxes being
        // direct children of the content widget.
        const QRect a = boxes.at(i)->geometry();
        QVERIFY2(a.height() >= boxes.at(i)->sizeHint().height(), qPrintable(boxes.at(i)->text()));
        // The tool tip must match for all boxes, so a text cut off for lack of width can still be
        // read. The width itself is checked only in regionWidget().
        QCOMPARE(boxes.at(i)->toolTip(), boxes.at(i)->text());
        // Starting at i + 1 compares each pair once; the 34 regions give 561 pairs.
        for (int j = i + 1; j < boxes.size(); ++j)
            QVERIFY2(!a.intersects(boxes.at(j)->geometry()),
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(boxes.at(i)->text(), boxes.at(j)->text())));
        // Reachable: inside the dialog, or inside content that scrolls that far.
        if (picker.content == picker.dialog)
            QVERIFY2(picker.dialog->rect().contains(a), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7").arg(boxes.at(i)->text()).arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height()).arg(picker.dialog->width()).arg(picker.dialog->height())));
        else
            QVERIFY(picker.content->minimumHeight() >= a.bottom());
    }
}

// Reads keys 1 to 28 from the ini file in the source tree. A missing key yields an empty name
// rather than a shorter list, so a gap in that file shows up as a mismatch with the boxes.
QStringList shippedAndroidNames()
{
    QSettings ini(testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"), QSettings::IniFormat);
    QStringList names;
    for (int i = 1; i <= 28; ++i)
        names.append(ini.value(QString::number(i)).toString());
    return names;
}

QJsonArray array(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

} // namespace

class tst_pickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pickListRules_data();
    void pickListRules();

    void regionWidget_data();
    void regionWidget();
    void blackListWidget_data();
    void blackListWidget();
    void channelMapWidget_data();
    void channelMapWidget();
    void checkChannel_data();
    void checkChannel();
    void phoneWidget_data();
    void phoneWidget();
    void serverWidget_data();
    void serverWidget();
    void closingLeavesNoOutcome_data();
    void closingLeavesNoOutcome();
    void excludedFilesAreListed_data();
    void excludedFilesAreListed();

    void screenshots();

private:
    std::unique_ptr<TempWorkDir> m_workDir;
};

// The look comes first because the tests measure boxes and labels, and their sizes depend on style
// and font.
void tst_pickers::initTestCase()
{
    applyConsoleLook();
}

// The globals outlive a test, so a selection or list from one row would otherwise reach the
// dialogs of the next. Runs before each data row, not just once per test function.
void tst_pickers::init()
{
    g_regionSelection.clear();
    g_androidVersionSelection.clear();
    g_phoneModelList = QJsonArray();
    g_phoneModelSelection.clear();
    g_serverList = QJsonArray();
    g_serverSelection.clear();
    g_excludedFileList = QJsonArray();
}

// ---- The shared rules ----

void tst_pickers::pickListRules_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("preChecked");

    QTest::newRow("parts") << "A+C" << "+" << QStringList {"A", "B", "C"} << QStringList {"A", "C"};
    // Splitting an empty text gives one empty part, which must not match the empty key.
    QTest::newRow("empty selection checks nothing") << "" << "+" << QStringList {"A", ""} << QStringList {};
    // "A++B" splits into "A", "" and "B"; the middle part must not check the empty key.
    QTest::newRow("empty part names no empty key") << "A++B" << "+" << QStringList {"A", "", "B"}
                                                   << QStringList {"A", "B"};
    // As the first part, 全部 checks all keys and the rest is ignored. In the next row it comes
    // second and is an ordinary part that matches no key.
    QTest::newRow("全部 first checks all") << "全部+X" << "+" << QStringList {"A", "B"} << QStringList {"A", "B"};
    QTest::newRow("全部 elsewhere is a part") << "A+全部" << "+" << QStringList {"A", "B"} << QStringList {"A"};
    QTest::newRow("case-sensitive") << "a" << "+" << QStringList {"A", "a"} << QStringList {"a"};
    QTest::newRow("comma separator") << "MI 9,P30" << "," << QStringList {"MI 9", "P30", "X"}
                                     << QStringList {"MI 9", "P30"};
    // Parts are compared whole, unlike in RegionWidget, where a name only has to be contained in
    // the selection.
    QTest::newRow("no substring match") << "MI 9 Pro" << "," << QStringList {"MI 9"} << QStringList {};
}

void tst_pickers::pickListRules()
{
    QFETCH(QString, selection);
    QFETCH(QString, separator);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, preChecked);

    QStringList checked;
    for (const QString& key : keys) {
        // The rule is asked key by key, so the result follows the order of the keys and not that
        // of the selection.
        if (PickList::isPreChecked(key, selection, separator))
            checked.append(key);
    }
    QCOMPARE(checked, preChecked);

    // Zero checked out of zero must stay empty, although the two counts are equal; otherwise a
    // picker without boxes would answer 全部.
    QCOMPARE(PickList::outcome({}, 0, separator), QString());
    QCOMPARE(PickList::outcome({}, 3, separator), QString());
    // Two of three are joined with the separator, while three of three below turn into 全部 whatever
    // the separator is.
    QCOMPARE(PickList::outcome({"A", "C"}, 3, separator), QStringLiteral("A") + separator + QStringLiteral("C"));
    QCOMPARE(PickList::outcome({"A", "B", "C"}, 3, separator), kAll);
    // Text and whole numbers are taken over; 1.5, null and true become empty texts. They keep
    // their places, so five values still give five texts.
    QCOMPARE(PickList::texts(QJsonArray {"x", 17, 1.5, QJsonValue(), true}), (QStringList {"x", "17", "", "", ""}));
}

// ---- RegionWidget ----

void tst_pickers::regionWidget_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("notices");

    const QStringList all = kRegions;
    // Builds one "+name" step for each of the 34 regions, for the row that checks them all by
    // hand.
    QStringList everyOne;
    for (const QString& name : all)
        everyOne.append(QLatin1Char('+') + name);

    QTest::newRow("two regions") << "北京+上海" << QStringList {"北京", "上海"} << QStringList {"ok"} << "北京+上海" << 0;
    QTest::newRow("empty: notice") << "" << QStringList {} << QStringList {"ok"} << "" << 1;
    QTest::newRow("全部 opens all") << "全部" << all << QStringList {"ok"} << kAll << 0;
    // "北京市" contains "北京", so that box opens checked, and the outcome then carries the name of the
    // box, not the text handed in.
    QTest::newRow("containment: 北京市") << "北京市" << QStringList {"北京"} << QStringList {"ok"} << "北京" << 0;
    // Only a selection that is exactly 全部 opens all boxes here. This differs from
    // PickList::isPreChecked(), where a leading 全部 is enough.
    QTest::newRow("全部+北京 is not 全部") << "全部+北京" << QStringList {"北京"} << QStringList {"ok"} << "北京" << 0;
    QTest::newRow("table order, not click order")
        << "" << QStringList {} << QStringList {"+上海", "+北京", "ok"} << "北京+上海" << 0;
    QTest::newRow("all 34 by hand") << "" << QStringList {} << (everyOne + QStringList {"ok"}) << kAll << 0;
    QTest::newRow("全部 button") << "" << QStringList {} << QStringList {"all", "ok"} << kAll << 0;
    QTest::newRow("取消 then OK: notice") << "全部" << all << QStringList {"clear", "ok"} << "" << 1;
    // The first OK finds nothing checked and raises the notice, but the dialog stays usable. The
    // second one builds its text afresh, in table order.
    QTest::newRow("rebuilt on every OK")
        << "" << QStringList {} << QStringList {"ok", "+西藏", "+安徽", "ok"} << "安徽+西藏" << 1;
    // The pattern keeps each name that is not exactly 新疆, so 33 names are joined.
    QTest::newRow("all but one") << "全部" << all << QStringList {"-新疆", "ok"}
                                 << QStringList(all).filter(QRegularExpression("^(?!新疆$)")).join("+") << 0;
}

void tst_pickers::regionWidget()
{
    QFETCH(QString, selection);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(int, notices);

    // Set before the dialog is built, because the boxes are compared right after construction.
    g_regionSelection = selection;
    RegionWidget dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("RegionWidget"));
    // The boxes sit directly on this dialog, so it serves as its own content widget.
    Picker picker {&dialog, &dialog, "pushButton_all", "pushButton_clear", "pushButton_ok",
                   [&] { return dialog.selectedText; }};
    QCOMPARE(boxTexts(picker), kRegions);
    // The numbers in the box names start at 1: 北京 is the ninth entry of kRegions, at index 8.
    QCOMPARE(dialog.findChild<QCheckBox*>("checkBox_9")->text(), QStringLiteral("北京"));
    QCOMPARE(checkedTexts(picker), preChecked);
    verifyLayout(picker);
    // Region names must fit in full here; a tool tip is not accepted as a substitute.
    for (QAbstractButton* box : PickListFrame::boxes(picker.content))
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("提示"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个!"), notices));
    // A refused OK leaves result() at its initial 0, which is QDialog::Rejected, so an empty
    // outcome and Rejected go together.
    QCOMPARE(dialog.result(), outcome.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, outcome);
    QCOMPARE(g_regionSelection, selection); // the picker only reads it
}

// ---- BlackListWidget ----

void tst_pickers::blackListWidget_data()
{
    QTest::addColumn<QString>("file"); // "shipped", "gaps" (keys 1, 2, 4 only), "none"
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("notices");

    const QStringList shipped = shippedAndroidNames();
    // The names for keys 1, 2 and 4, with nothing in place of key 3.
    const QStringList gaps {"Android 1.0", "Android 1.1", "Android 1.6"};

    QTest::newRow("empty selection checks nothing")
        << "shipped" << "" << shipped << QStringList {} << QStringList {"ok"} << "" << 1;
    QTest::newRow("全部 checks all 28") << "shipped" << "全部" << shipped << shipped << QStringList {"ok"} << kAll << 0;
    // The outcome follows the order of the file, so 5.0 comes first although the selection names
    // 6.0 first.
    QTest::newRow("two versions")
        << "shipped" << "Android 6.0+Android 5.0" << shipped << QStringList {"Android 5.0", "Android 6.0"}
        << QStringList {"ok"} << "Android 5.0+Android 6.0" << 0;
    // A version the file does not offer has no box, so it is gone from the outcome after OK.
    QTest::newRow("unknown version dropped")
        << "shipped" << "Android 99+Android 9" << shipped << QStringList {"Android 9"} << QStringList {"ok"}
        << "Android 9" << 0;
    QTest::newRow("全部 button") << "shipped" << "" << shipped << QStringList {} << QStringList {"all", "ok"} << kAll << 0;
    QTest::newRow("取消 then OK: notice")
        << "shipped" << "全部" << shipped << shipped << QStringList {"clear", "ok", "+Android 4.4", "ok"}
        << "Android 4.4" << 1;
    // A file without some keys offers only what it names; nothing empty
    // opens checked or joins the outcome.
    QTest::newRow("missing keys: only named versions")
        << "gaps" << "" << gaps << QStringList {} << QStringList {"ok"} << "" << 1;
    // 全部 is measured against the boxes offered: three of three count as everything, although the
    // file names fewer than 28 versions.
    QTest::newRow("missing keys: all named is 全部")
        << "gaps" << "" << gaps << QStringList {} << QStringList {"+Android 1.0", "+Android 1.1", "+Android 1.6", "ok"}
        << kAll << 0;
    QTest::newRow("missing keys: 全部") << "gaps" << "全部" << gaps << gaps << QStringList {"ok"} << kAll << 0;
    // "all" has no box to check, so both OKs find nothing and raise a notice each.
    QTest::newRow("missing file: no boxes, never 全部")
        << "none" << "" << QStringList {} << QStringList {} << QStringList {"ok", "all", "ok"} << "" << 2;
    QTest::newRow("missing file, selection 全部") << "none" << "全部" << QStringList {} << QStringList {}
                                                   << QStringList {"ok"} << "" << 1;
}

void tst_pickers::blackListWidget()
{
    QFETCH(QString, file);
    QFETCH(QString, selection);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(int, notices);

    // A new directory for each row, so "none" cannot pick up a file written by an earlier row. The
    // file has to be in place before the dialog is built.
    TempWorkDir work;
    const QString iniPath = QStringLiteral("data/batchupdate/andriod_ver.ini");
    if (file == QLatin1String("shipped")) {
        QFile shipped(testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY(work.writeFile(iniPath, shipped.readAll()));
    } else if (file == QLatin1String("gaps")) {
        // QSettings reads keys of the [General] section without a group prefix, so these are plain
        // "1", "2" and "4".
        QVERIFY(work.writeFile(iniPath, "[General]\n1=Android 1.0\n2=Android 1.1\n4=Android 1.6\n"));
    }

    g_androidVersionSelection = selection;
    BlackListWidget dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("请选择哪些版本不允许升级"));
    // The plain button names stand, in the order of the Picker fields, for check all, clear and
    // OK.
    Picker picker {&dialog, dialog.findChild<QWidget*>("widget"), "pushButton", "pushButton_2", "pushButton_3",
                   [&] { return dialog.selectedText; }};
    QVERIFY(picker.content);
    QCOMPARE(boxTexts(picker), choices);
    QCOMPARE(dialog.choices(), choices);
    QCOMPARE(checkedTexts(picker), preChecked);
    verifyLayout(picker);
    // Without versions the dialog says why it offers none.
    auto* missing = dialog.findChild<QLabel*>("label_missing");
    // The label has to exist exactly when there are no choices, so a dialog with versions must not
    // carry it.
    QCOMPARE(missing != nullptr, choices.isEmpty());
    if (missing)
        QVERIFY(missing->text().contains(QStringLiteral("andriod_ver.ini")));

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("注意"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个"), notices));
    QCOMPARE(dialog.result(), outcome.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, outcome);
}

// ---- ChannelMapWidget ----

void tst_pickers::channelMapWidget_data()
{
    QTest::addColumn<StringMap>("channels");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("signalled");
    QTest::addColumn<QString>("chids");
    QTest::addColumn<int>("notices");

    // QMap sorts these ids as texts: "100" comes before "7" because '1' sorts before '7', and "99"
    // comes last. A numeric order would be 7, 99, 100.
    const StringMap three {{"99", "九十九服"}, {"100", "一百服"}, {"7", "七服"}};
    const QStringList order {"一百服", "七服", "九十九服"}; // ids as texts: 100, 7, 99

    QTest::newRow("ids in text order") << three << order << QStringList {"+九十九服", "+一百服", "ok"}
                                       << QStringList {"一百服+九十九服"} << "100+99" << 0;
    // The signal and the ids differ here: the names shrink to 全部, while selectedChids still spells
    // out each id.
    QTest::newRow("all: 全部 and every id") << three << order << QStringList {"all", "ok"} << QStringList {kAll}
                                            << "100+7+99" << 0;
    // The signal is sent even for a refused choice, with an empty text, so a receiver has to
    // expect one.
    QTest::newRow("nothing: notice, then an empty signal")
        << three << order << QStringList {"ok"} << QStringList {""} << "" << 1;
    // Each OK sends its own signal: an empty one for the refused try, then the name once 七服 is
    // checked.
    QTest::newRow("notice, then a choice") << three << order << QStringList {"all", "clear", "ok", "+七服", "ok"}
                                           << QStringList {"", "七服"} << "7" << 1;
    QTest::newRow("empty map") << StringMap {} << QStringList {} << QStringList {"ok", "all", "ok"}
                               << QStringList {"", ""} << "" << 2;
}

void tst_pickers::channelMapWidget()
{
    QFETCH(StringMap, channels);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, signalled);
    QFETCH(QString, chids);
    QFETCH(int, notices);

    ChannelMapWidget dialog(channels, nullptr);
    // The spy has to be attached before the script runs, or it would miss the signals.
    QSignalSpy spy(&dialog, &ChannelMapWidget::signal_channel);
    Picker picker {&dialog, dialog.findChild<QWidget*>("widget"), "pushButton", "pushButton_2", "pushButton_3", {}};
    QCOMPARE(boxTexts(picker), boxes);
    QCOMPARE(checkedTexts(picker), QStringList {}); // never pre-checked
    // A box carries its channel id as object name, which is what links the shown name to the id in
    // selectedChids.
    for (QAbstractButton* box : PickListFrame::boxes(picker.content))
        QCOMPARE(channels.value(box->objectName()), box->text());
    verifyLayout(picker);

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("提示"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个渠道!"), notices));
    QStringList emitted;
    for (const QList<QVariant>& arguments : spy)
        emitted.append(arguments.at(0).toString());
    QCOMPARE(emitted, signalled);
    QCOMPARE(dialog.selectedChids, chids);
    // The result is judged by the ids, because the signal is sent for refused choices too.
    QCOMPARE(dialog.result(), chids.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

// ---- check_channel ----

void tst_pickers::checkChannel_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("notices");

    const QStringList abc {"渠道A", "渠道B", "渠道C"};
    const QStringList versions {"1.0.0", "1.0.1", "1.0.2", "1.1.0"};

    QTest::newRow("channel: 全部 checks all") << "channel" << abc << "全部" << "选择渠道" << abc << QStringList {"ok"}
                                              << kAll << 0;
    QTest::newRow("channel: A+C") << "channel" << abc << "渠道A+渠道C" << "选择渠道" << QStringList {"渠道A", "渠道C"}
                                  << QStringList {"ok"} << "渠道A+渠道C" << 0;
    // Adding the missing third channel turns the joined text into 全部.
    QTest::newRow("channel: A+C, then B too") << "channel" << abc << "渠道A+渠道C" << "选择渠道"
                                              << QStringList {"渠道A", "渠道C"} << QStringList {"+渠道B", "ok"} << kAll << 0;
    QTest::newRow("channel: 取消 then OK: notice")
        << "channel" << abc << "全部" << "选择渠道" << abc << QStringList {"clear", "ok", "all", "-渠道B", "ok"}
        << "渠道A+渠道C" << 1;
    // The checked item has an empty text, so the joined outcome is empty and is refused as if
    // nothing were checked. "#0" addresses that box by position.
    QTest::newRow("channel: an empty item alone") << "channel" << QStringList {"", "渠道A"} << "" << "选择渠道"
                                                  << QStringList {} << QStringList {"+#0", "ok"} << "" << 1;
    QTest::newRow("ver: current chosen") << "ver" << versions << "1.0.1" << "选择版本" << QStringList {"1.0.1"}
                                         << QStringList {"ok"} << "1.0.1" << 0;
    // Versions are radio buttons, so checking 1.1.0 releases 1.0.1 without a step of its own.
    QTest::newRow("ver: one choice at a time") << "ver" << versions << "1.0.1" << "选择版本" << QStringList {"1.0.1"}
                                               << QStringList {"+1.1.0", "ok"} << "1.1.0" << 0;
    // No button opens checked, so the first OK is refused; the dialog then still takes a choice.
    QTest::newRow("ver: current not listed") << "ver" << versions << "0.9" << "选择版本" << QStringList {}
                                             << QStringList {"ok", "+1.0.2", "ok"} << "1.0.2" << 1;
    // One of one is everything, so the outcome is 全部 and not the version number.
    QTest::newRow("ver: a single version is 全部") << "ver" << QStringList {"1.0.0"} << "" << "选择版本"
                                                   << QStringList {} << QStringList {"+1.0.0", "ok"} << kAll << 0;
    // An unknown mode offers no boxes and has an empty title, even though items and 全部 were passed
    // in.
    QTest::newRow("other mode: nothing to choose") << "other" << abc << "全部" << "" << QStringList {}
                                                   << QStringList {"ok"} << "" << 1;
}

void tst_pickers::checkChannel()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(QString, title);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(int, notices);

    check_channel dialog(mode, array(items), current, nullptr);
    Picker picker {&dialog, dialog.findChild<QWidget*>("scrollAreaWidgetContents"), "pushButton_all",
                   "pushButton_cannel", "pushButton_ok", {}};
    QVERIFY(picker.content);
    QCOMPARE(dialog.findChild<QLabel*>("whiteLabel")->text(), title);
    // In the "channel" and "ver" modes the boxes repeat the items one for one, empty texts
    // included.
    QCOMPARE(boxTexts(picker), mode == QLatin1String("other") ? QStringList {} : items);
    // Radio buttons belong to "ver" alone; the channel mode must not use them, as it allows
    // several choices.
    for (QAbstractButton* box : PickListFrame::boxes(picker.content))
        QCOMPARE(qobject_cast<QRadioButton*>(box) != nullptr, mode == QLatin1String("ver"));
    QCOMPARE(checkedTexts(picker), preChecked);
    const bool channelMode = mode == QLatin1String("channel");
    // The two buttons are disabled for "ver" only. In an unknown mode they can be pressed but
    // change nothing.
    QCOMPARE(dialog.findChild<QPushButton*>("pushButton_all")->isEnabled(), mode != QLatin1String("ver"));
    QCOMPARE(dialog.findChild<QPushButton*>("pushButton_cannel")->isEnabled(), mode != QLatin1String("ver"));
    verifyLayout(picker);
    if (!channelMode) {
        // "全部" and "取消" act only on channels, also when called directly.
        dialog.slot_check_all();
        QCOMPARE(checkedTexts(picker), preChecked);
        dialog.slot_check_cannel();
        QCOMPARE(checkedTexts(picker), preChecked);
    }

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("注意"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个"), notices));
    QCOMPARE(dialog.result(), outcome.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, outcome);
}

// ---- PhoneWidget and ServerWidget ----

void tst_pickers::phoneWidget_data()
{
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("notices");

    const QStringList three {"MI 9", "HUAWEI P30", "OPPO R17"};
    QTest::newRow("A and C") << three << "" << QStringList {} << QStringList {"+OPPO R17", "+MI 9", "ok"}
                             << "MI 9,OPPO R17" << 0;
    // Models are joined with a comma, where the region, version and server pickers use a plus.
    QTest::newRow("selection A,C") << three << "MI 9,OPPO R17" << QStringList {"MI 9", "OPPO R17"}
                                   << QStringList {"ok"} << "MI 9,OPPO R17" << 0;
    QTest::newRow("all three") << three << "MI 9" << QStringList {"MI 9"}
                               << QStringList {"+HUAWEI P30", "+OPPO R17", "ok"} << kAll << 0;
    QTest::newRow("全部 opens all") << three << "全部" << three << QStringList {"ok"} << kAll << 0;
    QTest::newRow("nothing: notice") << three << "全部" << three << QStringList {"clear", "ok"} << "" << 1;
    // The selection "X,1" is split into "X" and "1", neither of which is the name of a model, so
    // the box opens unchecked. The outcome is the box text as it stands.
    QTest::newRow("a model holding a comma") << QStringList {"X,1", "Y"} << "X,1" << QStringList {}
                                             << QStringList {"+X,1", "ok"} << "X,1" << 0;
    // 全部 has nothing to check in an empty list, and "all" adds nothing, so OK is refused.
    QTest::newRow("empty list") << QStringList {} << "全部" << QStringList {} << QStringList {"all", "ok"} << "" << 1;
}

void tst_pickers::phoneWidget()
{
    QFETCH(QStringList, models);
    QFETCH(QString, selection);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(int, notices);

    // List and selection both have to be set before the dialog is built from them.
    g_phoneModelList = array(models);
    g_phoneModelSelection = selection;
    PhoneWidget dialog(nullptr);
    Picker picker {&dialog, dialog.findChild<QWidget*>("scrollAreaWidgetContents"), "pushButton_all",
                   "pushButton_cancel", "pushButton_save", {}};
    QVERIFY(picker.content);
    QCOMPARE(boxTexts(picker), models);
    QCOMPARE(checkedTexts(picker), preChecked);
    verifyLayout(picker);

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("提示"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个"), notices));
    // Accepted is expected exactly when the script ends with an outcome; a notice earlier in the
    // script does not matter.
    QCOMPARE(dialog.result(), outcome.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, outcome);
}

void tst_pickers::serverWidget_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("preChecked");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("notices");

    const QStringList four {"s1", "s2", "双线一区", "s4"};
    QTest::newRow("list order") << four << "" << QStringList {} << QStringList {"+s4", "+s1", "ok"} << "s1+s4" << 0;
    // The outcome follows the server list, so s2 comes first although the selection names it
    // second.
    QTest::newRow("selection") << four << "双线一区+s2" << QStringList {"s2", "双线一区"} << QStringList {"ok"}
                               << "s2+双线一区" << 0;
    QTest::newRow("全部 opens all") << four << "全部" << four << QStringList {"ok"} << kAll << 0;
    QTest::newRow("全部 button") << four << "s1" << QStringList {"s1"} << QStringList {"all", "ok"} << kAll << 0;
    QTest::newRow("nothing: notice") << four << "" << QStringList {} << QStringList {"ok", "+s2", "ok"} << "s2" << 1;
    // The selection is split at its own plus into "s" and "1", so the box opens unchecked. Checked
    // by hand, its text comes out whole.
    QTest::newRow("a server holding a plus") << QStringList {"s+1", "s2"} << "s+1" << QStringList {}
                                             << QStringList {"+s+1", "ok"} << "s+1" << 0;
    QTest::newRow("empty list") << QStringList {} << "" << QStringList {} << QStringList {"ok"} << "" << 1;
}

void tst_pickers::serverWidget()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, selection);
    QFETCH(QStringList, preChecked);
    QFETCH(QStringList, steps);
    QFETCH(QString, outcome);
    QFETCH(int, notices);

    // The same order as for the phones: the globals first, then the dialog that reads them.
    g_serverList = array(servers);
    g_serverSelection = selection;
    ServerWidget dialog(nullptr);
    Picker picker {&dialog, dialog.findChild<QWidget*>("widget"), "pushButton_all", "pushButton_cancel",
                   "pushButton_save", {}};
    QVERIFY(picker.content);
    QCOMPARE(boxTexts(picker), servers);
    QCOMPARE(checkedTexts(picker), preChecked);
    verifyLayout(picker);

    Run run;
    runScript(picker, steps, &run);
    QCOMPARE(run.noticeTitles, repeated(QStringLiteral("提示"), notices));
    QCOMPARE(run.noticeTexts, repeated(QStringLiteral("请至少选择一个"), notices));
    QCOMPARE(dialog.result(), outcome.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, outcome);
}

// ---- Closing ----

void tst_pickers::closingLeavesNoOutcome_data()
{
    QTest::addColumn<QString>("picker");
    QTest::newRow("region") << "region";
    QTest::newRow("android") << "android";
    QTest::newRow("channels") << "channels";
    QTest::newRow("check_channel") << "check_channel";
    QTest::newRow("phone") << "phone";
    QTest::newRow("server") << "server";
    QTest::newRow("excluded files") << "files";
}

void tst_pickers::closingLeavesNoOutcome()
{
    QFETCH(QString, picker);

    TempWorkDir work;
    // With 全部 set, the region, phone and server pickers open with checked boxes, and so does
    // check_channel below. An outcome taken over on closing would then show up instead of staying
    // empty.
    g_regionSelection = kAll;
    g_androidVersionSelection = kAll;
    g_phoneModelList = QJsonArray {"A", "B"};
    g_phoneModelSelection = kAll;
    g_serverList = QJsonArray {"s1"};
    g_serverSelection = kAll;
    g_excludedFileList = QJsonArray {"a.so"};

    // Owns whichever picker is built. The outcome lambdas hold a plain pointer to the same object,
    // so they may only be called while this one lives.
    std::unique_ptr<QDialog> dialog;
    // The default answers with an empty text for noUpdateFileDialog, which only shows a list and
    // has no outcome to read.
    std::function<QString()> outcome = [] { return QString(); };
    if (picker == QLatin1String("region")) {
        auto* d = new RegionWidget;
        outcome = [d] { return d->selectedText; };
        dialog.reset(d);
    } else if (picker == QLatin1String("android")) {
        auto* d = new BlackListWidget;
        outcome = [d] { return d->selectedText; };
        dialog.reset(d);
    } else if (picker == QLatin1String("channels")) {
        auto* d = new ChannelMapWidget({{"1", "一"}});
        // The ids are read here, since ChannelMapWidget hands its names out by signal.
        outcome = [d] { return d->selectedChids; };
        dialog.reset(d);
    } else if (picker == QLatin1String("check_channel")) {
        auto* d = new check_channel("channel", QJsonArray {"A"}, kAll);
        outcome = [d] { return d->selectedText; };
        dialog.reset(d);
    } else if (picker == QLatin1String("phone")) {
        auto* d = new PhoneWidget;
        outcome = [d] { return d->selectedText; };
        dialog.reset(d);
    } else if (picker == QLatin1String("server")) {
        auto* d = new ServerWidget;
        outcome = [d] { return d->selectedText; };
        dialog.reset(d);
    } else {
        dialog.reset(new noUpdateFileDialog);
    }
    // Watches accepted() alone, so the final count of 0 proves that closing did not count as OK.
    QSignalSpy anySignal(dialog.get(), &QDialog::accepted);
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);

    ModalAnswerer answer;
    // Arranged before exec(), which does not return until the dialog is closed.
    answer.close();
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(outcome(), QString());
    QCOMPARE(anySignal.count(), 0);
}

// ---- noUpdateFileDialog ----

void tst_pickers::excludedFilesAreListed_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("none") << QStringList {};
    QTest::newRow("three") << QStringList {"a.so", "b.dex", "c.txt"};
    // An empty entry still takes up a place in the grid, so the names after it do not move up.
    QTest::newRow("empty entry kept") << QStringList {"a.so", "", "b.dex"};
    QTest::newRow("long names") << QStringList {"assets/bin/Data/Managed/Assembly-CSharp-firstpass.dll", "b.so",
                                               "lib/arm64-v8a/libil2cpp_with_a_very_long_name.so"};
}

void tst_pickers::excludedFilesAreListed()
{
    QFETCH(QStringList, files);

    g_excludedFileList = array(files);
    // Has to exist before the dialog is built, because the log line expected below is written
    // while the list is being filled.
    LogCapture log;
    noUpdateFileDialog dialog(nullptr);
    QCOMPARE(dialog.findChild<QLabel*>("whiteLabel")->text(), QStringLiteral("不更新文件列表"));
    auto* content = dialog.findChild<QWidget*>("scrollAreaWidgetContents");
    QVERIFY(content);
    QList<QLabel*> labels;
    // children() holds direct children in the order they were added, so labels.at(i) can be
    // compared with files.at(i). Other kinds of children are skipped.
    for (QObject* child : content->children()) {
        if (auto* label = qobject_cast<QLabel*>(child))
            labels.append(label);
    }
    QCOMPARE(labels.size(), files.size());
    for (int i = 0; i < labels.size(); ++i) {
        QLabel* label = labels.at(i);
        QCOMPARE(label->text(), files.at(i));
        QVERIFY(log.contains(QStringLiteral("file_str")));
        // Two to a row, in the list's order; a name is never cut, nor
        // covered by its neighbour.
        QCOMPARE(label->y(), 20 + (i / 2) * 40);
        // Even entries start exactly at x 20; odd ones must start elsewhere, and where depends on
        // the width of the names.
        QCOMPARE(label->x() == 20, i % 2 == 0);
        QVERIFY(label->width() >= QFontMetrics(label->font()).horizontalAdvance(label->text()));
        QVERIFY(label->height() >= QFontMetrics(label->font()).height());
        // Only the right-hand label has a neighbour to its left, which is the entry just before
        // it.
        if (i % 2 == 1)
            QVERIFY(!labels.at(i - 1)->geometry().intersects(label->geometry()));
        // The scroll area can only scroll as far as the content's minimum size, so that size has
        // to take in the last pixel of each label.
        QVERIFY(content->minimumWidth() >= label->geometry().right());
        QVERIFY(content->minimumHeight() >= label->geometry().bottom());
    }
    QCOMPARE(g_excludedFileList, array(files)); // only read
}

// ---- Pictures ----

void tst_pickers::screenshots()
{
    TempWorkDir work;
    QFile shipped(testpaths::sourceDir() + QStringLiteral("/src/versions/data/andriod_ver.ini"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    // The version file is copied in before BlackListWidget is built, so that its picture shows the
    // shipped versions.
    QVERIFY(work.writeFile(QStringLiteral("data/batchupdate/andriod_ver.ini"), shipped.readAll()));

    // The previous choices are picked so that the pictures show checked and unchecked boxes side
    // by side.
    g_regionSelection = QStringLiteral("北京+上海+黑龙江+内蒙古");
    RegionWidget region;
    QVERIFY(!grabs::grabToPng(&region, "picker_region").isEmpty());

    g_androidVersionSelection = QStringLiteral("Android 5.0+Android 6.0+Android 4.4W");
    BlackListWidget android;
    QVERIFY(!grabs::grabToPng(&android, "picker_android").isEmpty());

    // No selection is given here because this picker does not open with checked boxes.
    ChannelMapWidget channels({{"101", "官方渠道"}, {"102", "应用宝"}, {"103", "华为应用市场"}, {"104", "小米"},
                               {"105", "OPPO软件商店"}});
    QVERIFY(!grabs::grabToPng(&channels, "picker_channelmap").isEmpty());

    // check_channel is grabbed twice because its two modes look different: check boxes for
    // channels, radio buttons for versions.
    check_channel channelMode("channel", QJsonArray {"渠道A", "渠道B", "华为应用市场渠道"}, "渠道A+华为应用市场渠道");
    QVERIFY(!grabs::grabToPng(&channelMode, "picker_check_channel").isEmpty());
    check_channel verMode("ver", QJsonArray {"1.0.0", "1.0.1", "1.0.2", "1.1.0", "2.0.0(2000)"}, "1.0.2");
    QVERIFY(!grabs::grabToPng(&verMode, "picker_check_ver").isEmpty());

    // Names of very different length, one of them mixing Latin and Chinese, show how the layout
    // copes with wide boxes.
    g_phoneModelList = QJsonArray {"MI 9", "HUAWEI P30 Pro", "OPPO R17", "vivo X27", "Redmi Note 8 Pro 全网通"};
    g_phoneModelSelection = QStringLiteral("MI 9,vivo X27");
    PhoneWidget phone;
    QVERIFY(!grabs::grabToPng(&phone, "picker_phone").isEmpty());

    g_serverList = QJsonArray {"s1", "s2", "双线一区", "电信二区", "网通三区"};
    g_serverSelection = QStringLiteral("双线一区+s2");
    ServerWidget server;
    QVERIFY(!grabs::grabToPng(&server, "picker_server").isEmpty());

    // A long path between short names shows that the list keeps neighbouring labels apart.
    g_excludedFileList = QJsonArray {"a.so", "assets/bin/Data/Managed/Assembly-CSharp.dll", "b.dex", "配置.json"};
    noUpdateFileDialog files;
    QVERIFY(!grabs::grabToPng(&files, "picker_excluded_files").isEmpty());
}

// Creates the QApplication the dialogs need and runs the slots in the order they are declared. The
// moc include below has to stay, since the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(tst_pickers)
#include "tst_pickers.moc"
