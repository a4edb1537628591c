/*
 * Drives real dialogs with synthetic mouse events and checks what becomes of their region, cursor
 * and geometry. Most tests place a dialog at the same known spot, send a hover or a drag, and
 * compare the resulting rectangle with one worked out by hand. Grips are given in the coordinates
 * of the widget that gets the event, drag targets in global ones. The title bar tests send their
 * events to the child bar instead, to show that bar and dialog together react once. The last test
 * runs a dialog modally under a parent.
 */
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/Widget.h"
#include "foundation/widgets/msg_box_widget.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Dragging and resizing the frameless dialog base with the mouse.
class tst_framelessdialog : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void hoverSetsTheCursorOfTheRegion_data();
    void hoverSetsTheCursorOfTheRegion();
    void resizeByRegion_data();
    void resizeByRegion();
    void resizeContinuesOffTheEdge();
    void dragInsideMoves();
    void otherButtonsDoNothing();
    void titleBarDragMovesOnce();
    void topEdgeOverTitleBarResizes();
    void withParentItIsStillAWindow();
};

namespace {

// A dialog at x 100..599, y 100..399 with the minimum 400 x 200.
void place(Widget& w)
{
    // Without a window frame, pos() and geometry() agree, so local (0, 0) is global (100, 100) and
    // the expected rectangles can be read directly.
    w.setGeometry(100, 100, 500, 300);
    w.show();
}

} // namespace

void tst_framelessdialog::construction()
{
    Widget w(400, 200);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    // Without tracking, Qt delivers moves only while a button is held, and hovering could not
    // change the cursor.
    QVERIFY(w.hasMouseTracking());
    QCOMPARE(w.minimumSize(), QSize(400, 200));
    // Compared character by character, including the two spaces before the second colour.
    QCOMPARE(w.styleSheet(), QStringLiteral("QDialog{background-color: #F5F5F5; border: 2px solid  #CCCCCC}"));
    QCOMPARE(w.region(), frame::Inside);
}

void tst_framelessdialog::hoverSetsTheCursorOfTheRegion_data()
{
    QTest::addColumn<QPoint>("pos");
    // Region and cursor travel as int, which QTest can store without a meta type declaration for
    // the enums.
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");
    QTest::newRow("top") << QPoint(250, 2) << int(frame::TopEdge) << int(Qt::SizeVerCursor);
    QTest::newRow("left") << QPoint(1, 150) << int(frame::LeftEdge) << int(Qt::SizeHorCursor);
    QTest::newRow("top-right") << QPoint(497, 3) << int(frame::TopRightCorner) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right") << QPoint(499, 299) << int(frame::BottomRightCorner) << int(Qt::SizeFDiagCursor);
    QTest::newRow("inside") << QPoint(250, 150) << int(frame::Inside) << int(Qt::ArrowCursor);
}

void tst_framelessdialog::hoverSetsTheCursorOfTheRegion()
{
    QFETCH(QPoint, pos);
    QFETCH(int, region);
    QFETCH(int, cursor);
    Widget w(400, 200);
    place(w);
    mouse::hover(&w, pos);
    QCOMPARE(int(w.region()), region);
    QCOMPARE(int(w.cursor().shape()), cursor);
}

void tst_framelessdialog::resizeByRegion_data()
{
    QTest::addColumn<QPoint>("grip");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    // The edge lands on the pointer itself, whatever the grip's offset: pressed at local y 2 and
    // released at global y 50, the top becomes 50, not 48.
    QTest::newRow("top") << QPoint(250, 2) << QPoint(350, 50) << QRect(100, 50, 500, 350);
    QTest::newRow("bottom") << QPoint(250, 298) << QPoint(350, 500) << QRect(100, 100, 500, 400);
    // The pointer also goes up from global y 250 to 20, which a side edge has to ignore.
    QTest::newRow("left") << QPoint(2, 150) << QPoint(50, 20) << QRect(50, 100, 550, 300);
    QTest::newRow("right") << QPoint(497, 150) << QPoint(700, 20) << QRect(100, 100, 600, 300);
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(50, 50) << QRect(50, 50, 550, 350);
    QTest::newRow("top-right") << QPoint(497, 2) << QPoint(700, 50) << QRect(100, 50, 600, 350);
    QTest::newRow("bottom-left") << QPoint(2, 297) << QPoint(50, 500) << QRect(50, 100, 550, 401);
    QTest::newRow("bottom-right") << QPoint(497, 297) << QPoint(700, 500) << QRect(100, 100, 600, 400);
    // The width follows to 650 - 100 = 550, but 200 - 100 = 100 is below the minimum height, which
    // therefore stays at 200.
    QTest::newRow("bottom-right below the minimum height")
        << QPoint(497, 297) << QPoint(650, 200) << QRect(100, 100, 550, 200);
}

void tst_framelessdialog::resizeByRegion()
{
    QFETCH(QPoint, grip);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    Widget w(400, 200);
    place(w);
    mouse::drag(&w, grip, to);
    QCOMPARE(w.geometry(), expected);
}

void tst_framelessdialog::resizeContinuesOffTheEdge()
{
    // The region is fixed at the press: once the pointer is inside the dialog
    // the drag still resizes at the right edge instead of moving the dialog.
    Widget w(400, 200);
    place(w);
    // Hovering first makes the right edge the current region before the button goes down.
    mouse::hover(&w, QPoint(497, 150));
    mouse::send(&w, QEvent::MouseButtonPress, QPoint(497, 150), Qt::LeftButton, Qt::LeftButton);
    // A move names no button as its cause, only the left one as held. Global x 560 is local 460,
    // well inside the 500-pixel dialog, and gives the width 560 - 100 = 460.
    mouse::send(&w, QEvent::MouseMove, w.mapFromGlobal(QPoint(560, 250)), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.geometry(), QRect(100, 100, 460, 300));
    // The local position is mapped afresh for each event, since the dialog's geometry may have
    // changed with the one before.
    mouse::send(&w, QEvent::MouseMove, w.mapFromGlobal(QPoint(620, 250)), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.geometry(), QRect(100, 100, 520, 300));
    // Past the minimum width the edge stays where it was.
    mouse::send(&w, QEvent::MouseMove, w.mapFromGlobal(QPoint(450, 250)), Qt::NoButton, Qt::LeftButton);
    // 450 - 100 = 350 is under 400, so the last accepted width of 520 stays; it is not cut to the
    // minimum.
    QCOMPARE(w.geometry(), QRect(100, 100, 520, 300));
    mouse::send(&w, QEvent::MouseButtonRelease, w.mapFromGlobal(QPoint(620, 250)), Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(100, 100));
}

void tst_framelessdialog::dragInsideMoves()
{
    Widget w(400, 200);
    place(w);
    // Taken before the drag, because the mapping shifts as soon as the dialog moves.
    const QPoint grip = w.mapToGlobal(QPoint(250, 150));
    mouse::drag(&w, QPoint(250, 150), grip + QPoint(40, -30));
    QCOMPARE(w.geometry(), QRect(140, 70, 500, 300));
}

void tst_framelessdialog::otherButtonsDoNothing()
{
    Widget w(400, 200);
    place(w);
    // One drag starts inside and one on the bottom-right corner, so neither moving nor resizing
    // may answer to these buttons.
    mouse::drag(&w, QPoint(250, 150), QPoint(10, 10), Qt::RightButton);
    mouse::drag(&w, QPoint(497, 297), QPoint(900, 900), Qt::MiddleButton);
    QCOMPARE(w.geometry(), QRect(100, 100, 500, 300));
}

void tst_framelessdialog::titleBarDragMovesOnce()
{
    // The bar moves the window and passes the events on to the dialog, which
    // must not move it a second time.
    msg_box_widget box(QStringLiteral("提示"), QStringLiteral("拖动标题栏"), QMessageBox::Ok, 500, 300);
    // Shown here to be dragged, not answered.
    ModalAnswerer shown;
    // Has to be arranged before the box is shown by place().
    shown.leave();
    place(box);
    auto* bar = box.findChild<TitleBar*>();
    const QPoint start = box.pos();
    const QPoint grip = bar->mapToGlobal(QPoint(120, 15));
    mouse::drag(bar, QPoint(120, 15), grip + QPoint(60, 35));
    // A second move by the dialog would double the offset to (120, 70).
    QCOMPARE(box.pos(), start + QPoint(60, 35));
    QCOMPARE(box.size(), QSize(500, 300));
}

void tst_framelessdialog::topEdgeOverTitleBarResizes()
{
    // The top border lies on the title bar; pulling it resizes the box and
    // does not drag it along.
    msg_box_widget box(QStringLiteral("提示"), QStringLiteral("拉伸上边框"), QMessageBox::Ok, 500, 300);
    // Shown here to be dragged, not answered.
    ModalAnswerer shown;
    shown.leave();
    place(box);
    auto* bar = box.findChild<TitleBar*>();
    // The grip is at global x 300 already, so only the height can change: the bottom row 399 stays
    // and 399 - 40 + 1 = 360. A plain drag would have kept 300.
    mouse::drag(bar, QPoint(200, 2), QPoint(300, 40));
    QCOMPARE(box.geometry(), QRect(100, 40, 500, 360));
}

void tst_framelessdialog::withParentItIsStillAWindow()
{
    QWidget page;
    page.setGeometry(50, 50, 800, 600);
    page.show();
    // The page owns the dialog and deletes it when the test returns.
    auto* dialog = new Widget(300, 150, &page);
    // A widget with a parent is embedded in it unless its flags keep a window type; setting the
    // frameless hint alone would lose that.
    QVERIFY(dialog->isWindow());
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(dialog);
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Must exist before exec(), which blocks until the dialog is closed; the click on OK reaches
    // accept() through the connection above.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* shown) { QCOMPARE(shown, dialog); });
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
}

QTEST_MAIN(tst_framelessdialog)
#include "tst_framelessdialog.moc"
