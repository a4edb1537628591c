// The multi-select picker and the date-time picker of the iOS dialogs: which
// boxes start ticked, what "确定" hands back, what "全选" and "取消" do, and
// the moment the date-time picker gives.

#include "ios/hotupdate/datatime.h"
#include "ios/hotupdate/edit_check_button.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// Follows the order of checkBoxes(), so comparing the result with a list checks the order as well
// as which boxes are ticked.
QStringList tickedTexts(const edit_check_button& picker)
{
    QStringList texts;
    for (QCheckBox* box : picker.checkBoxes()) {
        if (box->isChecked())
            texts.append(box->text());
    }
    return texts;
}

// The name must be the button's object name in the dialog: findChild gives null for an unknown
// one, and callers use the pointer unchecked.
QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

// Qt Test runs initTestCase first and feeds each test the rows of its _data slot. Every test
// builds its own pickers, so no choice carries over between rows.
class tst_iospickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initialTicks_data();
    void initialTicks();
    void okHandsBackTheChoice_data();
    void okHandsBackTheChoice();
    void allAndCancelButtons();
    void boxesStayReachableForLongLists();
    void closingThePickerRejects();
    void dateTimeResult_data();
    void dateTimeResult();
    void dateTimeCancelLeavesNoResult();
    void looks();
};

void tst_iospickers::initTestCase()
{
    applyConsoleLook();
}

void tst_iospickers::initialTicks_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("ticked");

    const QStringList areas {"北京", "上海", "广东", "Hong Kong"};
    QTest::newRow("全部 ticks all") << areas << "全部" << areas;
    QTest::newRow("empty ticks all") << areas << "" << areas;
    QTest::newRow("two parts") << areas << "上海+广东" << QStringList {"上海", "广东"};
    QTest::newRow("case-sensitive") << areas << "hong kong+北京" << QStringList {"北京"};
    QTest::newRow("unknown part ignored") << areas << "天津+上海" << QStringList {"上海"};
    // The outer pluses leave empty parts that tick nothing; only a wholly empty text means all.
    QTest::newRow("empty parts kept") << areas << "+上海+" << QStringList {"上海"};
    // Cut at each plus, the text gives "iPhone 6", "" and "iPad", so no part can equal "iPhone
    // 6+".
    QTest::newRow("item with a plus never found") << QStringList {"iPhone 6+", "iPad"} << "iPhone 6++iPad"
                                                  << QStringList {"iPad"};
    QTest::newRow("every item listed") << areas << "北京+上海+广东+Hong Kong" << areas;
}

void tst_iospickers::initialTicks()
{
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(QStringList, ticked);
    edit_check_button picker(QStringLiteral("请选择更新区域"), items, current);
    QCOMPARE(picker.checkBoxes().size(), items.size());
    QCOMPARE(tickedTexts(picker), ticked);
}

// The toggle column holds indexes of boxes to flip after the picker has ticked its starting set
// from current.
void tst_iospickers::okHandsBackTheChoice_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QList<int>>("toggle");
    QTest::addColumn<QString>("result");

    const QStringList codes {"100", "101", "102"};
    QTest::newRow("untouched all") << codes << "" << QList<int> {} << "全部";
    QTest::newRow("all listed comes back as 全部") << codes << "100+101+102" << QList<int> {} << "全部";
    QTest::newRow("one unticked") << codes << "全部" << QList<int> {1} << "100+102";
    // The result follows the items, not the text passed in: "102+100" comes back as "100+102".
    QTest::newRow("in item order") << codes << "102+100" << QList<int> {} << "100+102";
    // An empty result means nothing ticked, whereas an empty text passed in ticks everything, so
    // the two directions differ.
    QTest::newRow("none ticked") << codes << "101" << QList<int> {1} << "";
    // With no boxes none is unticked, so this counts as all rather than as an empty choice.
    QTest::newRow("no items") << QStringList {} << "" << QList<int> {} << "全部";
}

void tst_iospickers::okHandsBackTheChoice()
{
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(QList<int>, toggle);
    QFETCH(QString, result);
    edit_check_button picker(QStringLiteral("请选择更新版本"), items, current);
    for (int i : toggle)
        picker.checkBoxes().at(i)->toggle();
    // The answer has to be set up before exec(), which blocks until the picker closes. The zero
    // timer queues the click, so the callback has returned before the picker starts to close.
    ModalAnswerer answer;
    answer.leave([](QWidget* dialog) { QTimer::singleShot(0, button(dialog, "pushButton_ok"), &QPushButton::click); });
    QCOMPARE(picker.exec(), int(QDialog::Accepted));
    QCOMPARE(picker.selectedText, result);
}

void tst_iospickers::allAndCancelButtons()
{
    edit_check_button picker(QStringLiteral("请选择更新机型"), {"iPhone 8", "iPhone X", "iPad"}, "iPad");
    // Shown with show() instead of exec(), so the test keeps control and can look at the picker
    // between clicks.
    picker.show();
    button(&picker, "pushButton_cannel")->click();
    QVERIFY(tickedTexts(picker).isEmpty());
    QVERIFY2(picker.isVisible(), "取消 clears the boxes and keeps the picker open");
    button(&picker, "pushButton_all")->click();
    QCOMPARE(tickedTexts(picker).size(), 3);
    QVERIFY(picker.isVisible());
    // Ticking alone leaves selectedText empty; it is filled on "确定".
    QVERIFY(picker.selectedText.isEmpty());
    button(&picker, "pushButton_ok")->click();
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.selectedText, QStringLiteral("全部"));
}

void tst_iospickers::boxesStayReachableForLongLists()
{
    QStringList items;
    for (int i = 0; i < 90; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    edit_check_button picker(QStringLiteral("长列表"), items, QString());
    auto* content = picker.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    QVERIFY(content);
    // This fits rows of three: index 4 is one row down and one column across, so 220 by 40 steps
    // from (30, 15) give (250, 55).
    QCOMPARE(picker.checkBoxes().at(4)->geometry().topLeft(), QPoint(30 + 220, 15 + 40));
    // In that grid the last of 90 boxes is in row 29, at 15 + 29 * 40 = 1175, so the content must
    // be at least 1215 high, beyond the 1000 a short list gets.
    QVERIFY(content->minimumHeight() >= picker.checkBoxes().last()->geometry().top() + 40);

    edit_check_button shortList(QStringLiteral("短列表"), {"a", "b"}, QString());
    QCOMPARE(shortList.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"))->minimumHeight(), 1000);
}

void tst_iospickers::closingThePickerRejects()
{
    edit_check_button picker(QStringLiteral("请选择更新区域"), {"北京"}, QString());
    ModalAnswerer answer;
    answer.close();
    QCOMPARE(picker.exec(), int(QDialog::Rejected));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // The one box started ticked, as the text passed in was empty, yet closing hands nothing back.
    QVERIFY(picker.selectedText.isEmpty());
}

// An invalid day or time stands for a step the test leaves out.
void tst_iospickers::dateTimeResult_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("result");

    QTest::newRow("untouched") << QDate() << QTime() << "2000-01-01 00:00:00";
    QTest::newRow("day picked, time kept") << QDate(2031, 7, 9) << QTime() << "2031-07-09 00:00:00";
    QTest::newRow("day and time") << QDate(2030, 12, 31) << QTime(23, 5, 7) << "2030-12-31 23:05:07";
}

void tst_iospickers::dateTimeResult()
{
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(QString, result);
    datatime picker;
    // The calendar opens on today while an untouched editor gives 2000-01-01, so the calendar's
    // initial selection must not reach the result.
    QCOMPARE(picker.calendar()->selectedDate(), QDate::currentDate());
    // Calls the slot directly with the day; it must replace the date and leave the time at
    // 00:00:00.
    if (day.isValid())
        picker.slot_cala(day);
    if (time.isValid())
        picker.editor()->setTime(time);
    ModalAnswerer answer;
    answer.leave([](QWidget* dialog) { QTimer::singleShot(0, button(dialog, "pushButton_ok"), &QPushButton::click); });
    QCOMPARE(picker.exec(), int(QDialog::Accepted));
    QCOMPARE(picker.dateTimeText, result);
}

void tst_iospickers::dateTimeCancelLeavesNoResult()
{
    datatime picker;
    ModalAnswerer answer;
    answer.leave([](QWidget* dialog) { QTimer::singleShot(0, button(dialog, "pushButton_2"), &QPushButton::click); });
    QCOMPARE(picker.exec(), int(QDialog::Rejected));
    QVERIFY(picker.dateTimeText.isEmpty());

    // Closing the window is a separate way out from the button, so it gets a fresh picker.
    datatime closed;
    ModalAnswerer close;
    close.close();
    QCOMPARE(closed.exec(), int(QDialog::Rejected));
    QVERIFY(closed.dateTimeText.isEmpty());
}

void tst_iospickers::looks()
{
    QStringList areas;
    for (int i = 1; i <= 34; ++i)
        areas.append(QStringLiteral("地区%1").arg(i));
    edit_check_button picker(QStringLiteral("请选择更新区域"), areas, QStringLiteral("地区1+地区5"));
    // Read before the picker is shown, so the size comes from its construction alone.
    QCOMPARE(picker.size(), QSize(713, 454));
    QVERIFY(!grabs::grabToPng(&picker, QStringLiteral("ios_edit_check_button")).isEmpty());
    datatime time;
    QCOMPARE(time.size(), QSize(357, 351));
    QVERIFY(!grabs::grabToPng(&time, QStringLiteral("ios_datatime")).isEmpty());
}

// The pickers are widgets and need the application object this main creates. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_iospickers)
#include "tst_iospickers.moc"
