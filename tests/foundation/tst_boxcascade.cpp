// Where a box opens while others stand: the rule alone, as a table.

#include "foundation/widgets/BoxCascade.h"

#include <QtTest>

class tst_boxcascade : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
};

namespace {

using Rects = QList<QRect>;

// A screen of 800 x 600 whose free area leaves out a panel of 40 at the top.
const QRect kArea(0, 40, 800, 560);
// A box of 500 x 300 centred there.
const QRect kCentred(150, 170, 500, 300);

QRect boxAt(int x, int y, int width = 500, int height = 300)
{
    return QRect(x, y, width, height);
}

} // namespace

void tst_boxcascade::place_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("natural");
    QTest::addColumn<Rects>("standing");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("nothing stands") << kArea << kCentred << Rects {} << QPoint(150, 170);
    QTest::newRow("a box elsewhere") << kArea << kCentred << Rects {boxAt(0, 40)} << QPoint(150, 170);
    // The new box covers its lower part, not its title bar.
    QTest::newRow("a box above, its title bar in sight")
        << kArea << kCentred << Rects {boxAt(150, 40, 500, 200)} << QPoint(150, 170);
    QTest::newRow("one stands there") << kArea << kCentred << Rects {kCentred} << QPoint(180, 200);
    QTest::newRow("two stand there, cascading")
        << kArea << kCentred << Rects {boxAt(180, 200), kCentred} << QPoint(210, 230);
    // Boxes of another size are centred a few pixels off: still the same place.
    QTest::newRow("a box of another size nearly there")
        << kArea << kCentred << Rects {boxAt(152, 172, 495, 296)} << QPoint(182, 202);
    // The first of the cascade was answered: the new box would hide the
    // title bar of the second.
    QTest::newRow("a box lower down, its title bar under the new one")
        << kArea << kCentred << Rects {boxAt(180, 200)} << QPoint(210, 230);
    QTest::newRow("the next of the cascade stands too")
        << kArea << kCentred << Rects {kCentred, boxAt(210, 230)} << QPoint(240, 260);

    // On a screen of 1920 x 1040 the cascade of a centred box reaches the
    // bottom after thirteen boxes: the next starts at the top left corner.
    const QRect wide(0, 0, 1920, 1040);
    const QRect centred(710, 370, 500, 300);
    Rects cascade;
    for (int i = 0; i < 13; ++i)
        cascade << centred.translated(30 * i, 30 * i);
    QTest::newRow("at the screen's edge") << wide << centred << cascade << QPoint(0, 0);
    QTest::newRow("the corner taken too") << wide << centred << (cascade + Rects {boxAt(0, 0)}) << QPoint(30, 30);
    // A small screen has no place that hides no title bar: the corner.
    QTest::newRow("no free place") << kArea << kCentred
                                   << Rects {kCentred, boxAt(180, 200), boxAt(210, 230), boxAt(240, 260), boxAt(270, 290)}
                                   << QPoint(0, 40);
    QTest::newRow("larger than the screen")
        << kArea << QRect(-100, 0, 1000, 700) << Rects {QRect(-100, 0, 1000, 700)} << QPoint(0, 40);
    Rects everywhere;
    for (int i = 0; i < 40; ++i)
        everywhere << boxAt(i * 30, 40 + i * 30) << boxAt(150 + i * 30, 170 + i * 30) << boxAt(i * 20, 40);
    QTest::newRow("boxes everywhere") << kArea << kCentred << everywhere << QPoint(0, 40);
}

void tst_boxcascade::place()
{
    QFETCH(QRect, area);
    QFETCH(QRect, natural);
    QFETCH(Rects, standing);
    QFETCH(QPoint, expected);
    const QPoint at = BoxCascade::place(natural, standing, area, 30);
    QCOMPARE(at, expected);
    // Moved, it stays on the screen.
    if (at != natural.topLeft() && natural.width() <= area.width() && natural.height() <= area.height())
        QVERIFY(area.contains(QRect(at, natural.size())));
}

QTEST_APPLESS_MAIN(tst_boxcascade)
#include "tst_boxcascade.moc"
