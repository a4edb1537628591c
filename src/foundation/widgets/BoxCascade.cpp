#include "foundation/widgets/BoxCascade.h"

#include <QtGlobal>

#include <algorithm>

QPoint BoxCascade::place(const QRect& natural, const QList<QRect>& standing, const QRect& area, int step)
{
    QRect at = natural;
    bool moved = false;
    bool wrapped = false;
    // Every step goes down by more than the title bar it clears, so a box is
    // passed at most once before the place leaves the screen, and once after.
    for (int pass = 0; pass <= 2 * standing.size() + 1; ++pass) {
        const auto covered = std::find_if(standing.begin(), standing.end(), [&at, step](const QRect& box) {
            return at.intersects(QRect(box.left(), box.top(), box.width(), step));
        });
        if (covered == standing.end())
            break;
        moved = true;
        at.moveTopLeft(QPoint(qMax(at.left(), covered->left() + step), qMax(at.top(), covered->top() + step)));
        if (area.contains(at))
            continue;
        at.moveTopLeft(area.topLeft());
        // No free place left on the screen: the corner it is.
        if (wrapped)
            break;
        wrapped = true;
    }
    if (!moved)
        return natural.topLeft();
    // Larger than the free area: its top left corner stays on the screen.
    return QPoint(qMax(area.left(), qMin(at.left(), area.right() + 1 - at.width())),
                  qMax(area.top(), qMin(at.top(), area.bottom() + 1 - at.height())));
}
