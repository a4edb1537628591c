/*
 * Checks the arithmetic behind a frameless window's border without opening a window: which region
 * a point falls in, which cursor a region shows, and which rectangle results when a region is
 * pulled to a pointer position. The hit test and the resizing are table-driven: QTest runs the
 * _data method first, then the test of the same name once per row. The rows are worked out for the
 * window, border and minimum size written into the test bodies, so those figures must change
 * together.
 */
#include "foundation/widgets/FrameGeometry.h"

#include <QtTest>

// QTest stores table values by their meta type, so the enum has to be declared before addColumn
// and QFETCH can carry it.
Q_DECLARE_METATYPE(frame::Region)

class tst_framegeometry : public QObject
{
    Q_OBJECT

private slots:
    void regionAt_data();
    void regionAt();
    void cursorFor();
    void resized_data();
    void resized();
};

void tst_framegeometry::regionAt_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<frame::Region>("region");
    // A 500 x 300 window with a 5-pixel border.
    QTest::newRow("top edge, first") << QPoint(5, 0) << frame::TopEdge;
    // Pixels count from 0, so the right border is x 495..499 and the bottom one y 295..299; 494 is
    // the last column of the top edge before the corner begins.
    QTest::newRow("top edge, last") << QPoint(494, 4) << frame::TopEdge;
    QTest::newRow("bottom edge") << QPoint(250, 299) << frame::BottomEdge;
    QTest::newRow("bottom edge, first row") << QPoint(5, 295) << frame::BottomEdge;
    QTest::newRow("left edge") << QPoint(0, 5) << frame::LeftEdge;
    QTest::newRow("left edge, inner column") << QPoint(4, 294) << frame::LeftEdge;
    QTest::newRow("right edge") << QPoint(495, 150) << frame::RightEdge;
    // A corner needs both coordinates within the border: (4, 4) is its innermost pixel, and (5, 5)
    // is already inside.
    QTest::newRow("top-left") << QPoint(4, 4) << frame::TopLeftCorner;
    QTest::newRow("top-right") << QPoint(495, 0) << frame::TopRightCorner;
    QTest::newRow("bottom-left") << QPoint(0, 299) << frame::BottomLeftCorner;
    QTest::newRow("bottom-right") << QPoint(499, 295) << frame::BottomRightCorner;
    QTest::newRow("inside, next to the corner") << QPoint(5, 5) << frame::Inside;
    QTest::newRow("inside, far corner") << QPoint(494, 294) << frame::Inside;
    // A point off the window counts as Inside as well; (500, 300) is one past the last pixel,
    // (499, 299).
    QTest::newRow("outside") << QPoint(-1, 150) << frame::Inside;
    QTest::newRow("outside, beyond") << QPoint(500, 300) << frame::Inside;
}

void tst_framegeometry::regionAt()
{
    QFETCH(QPoint, pos);
    QFETCH(frame::Region, region);
    QCOMPARE(frame::regionAt(pos, QSize(500, 300), 5), region);
}

void tst_framegeometry::cursorFor()
{
    QCOMPARE(frame::cursorFor(frame::TopEdge), Qt::SizeVerCursor);
    QCOMPARE(frame::cursorFor(frame::BottomEdge), Qt::SizeVerCursor);
    QCOMPARE(frame::cursorFor(frame::LeftEdge), Qt::SizeHorCursor);
    QCOMPARE(frame::cursorFor(frame::RightEdge), Qt::SizeHorCursor);
    QCOMPARE(frame::cursorFor(frame::TopLeftCorner), Qt::SizeFDiagCursor);
    QCOMPARE(frame::cursorFor(frame::BottomRightCorner), Qt::SizeFDiagCursor);
    QCOMPARE(frame::cursorFor(frame::TopRightCorner), Qt::SizeBDiagCursor);
    QCOMPARE(frame::cursorFor(frame::BottomLeftCorner), Qt::SizeBDiagCursor);
    QCOMPARE(frame::cursorFor(frame::Inside), Qt::ArrowCursor);
}

void tst_framegeometry::resized_data()
{
    // The window spans x 100..599 and y 100..399; its minimum is 400 x 200.
    QTest::addColumn<frame::Region>("region");
    // The pointer is in the same coordinates as the window's rectangle, not relative to its
    // corner.
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const QRect start(100, 100, 500, 300);
    QTest::newRow("top up") << frame::TopEdge << QPoint(300, 50) << QRect(100, 50, 500, 350);
    // The bottom row 399 stays put, so a top at 250 would leave 150 rows, under the 200 allowed. A
    // single edge does not stop at the minimum then: the rectangle stays as it was.
    QTest::newRow("top past minimum") << frame::TopEdge << QPoint(300, 250) << start;
    QTest::newRow("bottom down") << frame::BottomEdge << QPoint(300, 500) << QRect(100, 100, 500, 400);
    QTest::newRow("bottom past minimum") << frame::BottomEdge << QPoint(300, 250) << start;
    QTest::newRow("left out") << frame::LeftEdge << QPoint(50, 200) << QRect(50, 100, 550, 300);
    QTest::newRow("left past minimum") << frame::LeftEdge << QPoint(300, 200) << start;
    QTest::newRow("right out") << frame::RightEdge << QPoint(700, 200) << QRect(100, 100, 600, 300);
    QTest::newRow("right past minimum") << frame::RightEdge << QPoint(450, 200) << start;
    QTest::newRow("top-left out") << frame::TopLeftCorner << QPoint(50, 50) << QRect(50, 50, 550, 350);
    // 599 - 300 + 1 = 300 columns are too few, so the width becomes 400 with x still at 100, while
    // the top follows the pointer.
    QTest::newRow("top-left, too narrow") << frame::TopLeftCorner << QPoint(300, 50) << QRect(100, 50, 400, 350);
    // Too little height cancels the sideways pull too, unlike the top-right corner below, which
    // still widens to 700 - 100 = 600.
    QTest::newRow("top-left, too low") << frame::TopLeftCorner << QPoint(50, 300) << start;
    QTest::newRow("top-right out") << frame::TopRightCorner << QPoint(700, 50) << QRect(100, 50, 600, 350);
    QTest::newRow("top-right, too narrow") << frame::TopRightCorner << QPoint(450, 50) << QRect(100, 50, 400, 350);
    QTest::newRow("top-right, too low") << frame::TopRightCorner << QPoint(700, 300) << QRect(100, 100, 600, 300);
    // This corner counts the pointer's own row, 500 - 100 + 1 = 401; the bottom edge gives 400 for
    // the same pointer height.
    QTest::newRow("bottom-left out") << frame::BottomLeftCorner << QPoint(50, 500) << QRect(50, 100, 550, 401);
    QTest::newRow("bottom-left, too high") << frame::BottomLeftCorner << QPoint(50, 250)
                                           << QRect(50, 100, 550, 200);
    QTest::newRow("bottom-left, too narrow") << frame::BottomLeftCorner << QPoint(300, 500)
                                             << QRect(100, 100, 400, 400);
    QTest::newRow("bottom-right out") << frame::BottomRightCorner << QPoint(700, 500) << QRect(100, 100, 600, 400);
    QTest::newRow("bottom-right, too narrow") << frame::BottomRightCorner << QPoint(450, 500)
                                              << QRect(100, 100, 400, 400);
    // Below the minimum height the box keeps it and follows the pointer sideways.
    QTest::newRow("bottom-right, too high") << frame::BottomRightCorner << QPoint(700, 250)
                                            << QRect(100, 100, 600, 200);
    QTest::newRow("bottom-right, too small") << frame::BottomRightCorner << QPoint(300, 250)
                                             << QRect(100, 100, 400, 200);
    QTest::newRow("inside") << frame::Inside << QPoint(0, 0) << start;
}

void tst_framegeometry::resized()
{
    QFETCH(frame::Region, region);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    const QRect result = frame::resized(QRect(100, 100, 500, 300), region, pointer, QSize(400, 200));
    QCOMPARE(result, expected);
    // Holds for each row, so a mistyped expectation below the minimum cannot pass.
    QVERIFY(result.width() >= 400 && result.height() >= 200);
}

// No application object is needed, as only points, rectangles and enum values are handled.
QTEST_APPLESS_MAIN(tst_framegeometry)
#include "tst_framegeometry.moc"
