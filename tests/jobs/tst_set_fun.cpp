// The function picker: the boxes each mode shows, the linkage option that
// 确定 makes of the ticked boxes, the notice when nothing is ticked (the
// dialog stays), and 取消.

#include "jobs/Set_Fun.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Drives the picker as a user would: sets its check boxes, clicks its buttons by object name, then
// reads the dialog's result, visibility and chosenOption. The table test builds a fresh picker for
// each row and covers accepted and refused presses, while the other tests cover a second try after
// a refusal and a dismissed dialog. A ModalAnswerer has to be in place before the press or exec()
// that it answers, since control comes back only once that modal wait is over.
class tst_set_fun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyConsoleLook(); }

    void okTurnsTheTicksIntoAnOption_data();
    void okTurnsTheTicksIntoAnOption();
    void refusedPressLeavesNothingBehind();
    void cancelChoosesNothing();

private:
    static void press(Set_Fun& picker, const char* name) { picker.findChild<QPushButton*>(name)->click(); }
};

void tst_set_fun::okTurnsTheTicksIntoAnOption_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("option"); // empty: refused with the notice

    const QStringList both {"加固", "热更"};
    QTest::newRow("both ticked") << 4 << both << both << "1+2";
    QTest::newRow("only hot update") << 4 << both << QStringList {"热更"} << "2";
    QTest::newRow("only hardening") << 4 << both << QStringList {"加固"} << "1";
    QTest::newRow("nothing ticked") << 4 << both << QStringList {} << "";
    QTest::newRow("hot update mode") << 2 << QStringList {"热更"} << QStringList {"热更"} << "2";
    QTest::newRow("hardening mode") << 1 << QStringList {"加固"} << QStringList {"加固"} << "1";
    // This mode has no box to tick, so OK is refused just as when both boxes stand empty.
    QTest::newRow("unknown mode") << 3 << QStringList {} << QStringList {} << "";
}

void tst_set_fun::okTurnsTheTicksIntoAnOption()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, ticked);
    QFETCH(QString, option);

    Set_Fun picker(500, 300, mode);
    picker.show();
    QStringList boxes;
    for (QCheckBox* box : picker.findChildren<QCheckBox*>()) {
        boxes << box->text();
        // Sets the box either way, so its starting state cannot colour the row: "only hot update"
        // clears 加固, ticks 热更 and expects "2".
        box->setChecked(ticked.contains(box->text()));
    }
    QCOMPARE(boxes, shown);
    if (mode == 4)
        grabs::grabToPng(&picker, "set_fun");

    // Declared outside the if so that it lives through the press and can be asked afterwards.
    std::unique_ptr<ModalAnswerer> notice;
    if (option.isEmpty())
        notice = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
    press(picker, "OK");
    if (option.isEmpty()) {
        QVERIFY2(notice->done(), qPrintable(notice->error()));
        QCOMPARE(notice->text(), QStringLiteral("请选择制作的功能"));
        QVERIFY(picker.isVisible());
        QVERIFY(picker.chosenOption.isEmpty());
    } else {
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.chosenOption, option);
    }
}

void tst_set_fun::refusedPressLeavesNothingBehind()
{
    Set_Fun picker(400, 250, 4);
    picker.show();
    {
        // The block ends this answerer before the second press, which must be accepted with no
        // notice to answer.
        ModalAnswerer notice(QMessageBox::Ok);
        press(picker, "OK");
        QVERIFY(notice.done());
    }
    picker.hotBox()->setChecked(true);
    press(picker, "OK");
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.chosenOption, QStringLiteral("2"));
}

void tst_set_fun::cancelChoosesNothing()
{
    Set_Fun picker(400, 250, 2);
    ModalAnswerer cancel;
    // Runs while exec() below is waiting; a failed QVERIFY in here leaves only the lambda, not the
    // test.
    cancel.leave([](QWidget* dialog) {
        auto* shown = qobject_cast<Set_Fun*>(dialog);
        QVERIFY(shown);
        grabs::grabToPng(shown, "set_fun_mode2");
        // Ticked first, so that an empty chosenOption afterwards proves the tick was dropped; OK
        // would have made it "2".
        shown->hotBox()->setChecked(true);
        shown->findChild<QPushButton*>("QUIT")->click();
    });
    QVERIFY(picker.exec() != QDialog::Accepted);
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QVERIFY(picker.chosenOption.isEmpty());
}

QTEST_MAIN(tst_set_fun)
#include "tst_set_fun.moc"
