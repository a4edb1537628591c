/*
 * Works out which resize border of a window a point touches, which cursor suits it, and what
 * rectangle a drag from there gives. The functions keep no state: the region found by regionAt is
 * what cursorFor and resized take. regionAt measures from the window's own top left corner, while
 * resized needs rectangle and pointer in one common co-ordinate system.
 */
#include "foundation/widgets/FrameGeometry.h"

namespace frame {

Region regionAt(const QPoint& pos, const QSize& size, int margin)
{
    const int x = pos.x();
    const int y = pos.y();
    const int w = size.width();
    const int h = size.height();
    // With width 100 and margin 5, left is x 0 to 4 and right is 95 to 99. A point outside the
    // window fits no band and ends as Inside.
    const bool left = x >= 0 && x < margin;
    const bool right = x >= w - margin && x < w;
    const bool top = y >= 0 && y < margin;
    const bool bottom = y >= h - margin && y < h;
    const bool midX = x >= margin && x < w - margin;
    const bool midY = y >= margin && y < h - margin;

    // In a window narrower than two margins a point can be both left and right; the order of these
    // tests lets left win, and top win over bottom.
    if (midX && top)
        return TopEdge;
    if (midX && bottom)
        return BottomEdge;
    if (left && midY)
        return LeftEdge;
    if (right && midY)
        return RightEdge;
    if (left && top)
        return TopLeftCorner;
    if (right && top)
        return TopRightCorner;
    if (left && bottom)
        return BottomLeftCorner;
    if (right && bottom)
        return BottomRightCorner;
    return Inside;
}

Qt::CursorShape cursorFor(Region region)
{
    switch (region) {
    case TopEdge:
    case BottomEdge:
        return Qt::SizeVerCursor;
    case LeftEdge:
    case RightEdge:
        return Qt::SizeHorCursor;
    case TopLeftCorner:
    case BottomRightCorner:
        return Qt::SizeFDiagCursor;
    case TopRightCorner:
    case BottomLeftCorner:
        return Qt::SizeBDiagCursor;
    case Inside:
        break;
    }
    return Qt::ArrowCursor;
}

QRect resized(const QRect& current, Region region, const QPoint& pointer, const QSize& minimum)
{
    const int x = pointer.x();
    const int y = pointer.y();
    // Inclusive edges, as QRect keeps them: right = left + width - 1.
    const int l = current.left();
    const int t = current.top();
    const int r = current.right();
    const int b = current.bottom();
    const int minW = minimum.width();
    const int minH = minimum.height();

    QRect rect(current);
    switch (region) {
    case TopEdge:
        // A pointer past the limit leaves the edge where it was instead of moving it to the
        // minimum. With b 499 and minH 200, y 298 gives height 202, and y 299 changes nothing.
        if (b - y > minH)
            rect.setTop(y);
        break;
    case BottomEdge:
        // The pointer's pixel stays just outside the new rectangle, so the height becomes y - t.
        if (y - t > minH)
            rect.setBottom(y - 1);
        break;
    case LeftEdge:
        if (r - x > minW)
            rect.setLeft(x);
        break;
    case RightEdge:
        if (x - l > minW)
            rect.setRight(x - 1);
        break;
    case TopLeftCorner:
        if (b - y > minH) {
            rect.setTop(y);
            if (r - x > minW)
                rect.setLeft(x);
            else
                rect.setRight(l + minW - 1);
        }
        break;
    case TopRightCorner:
        if (b - y > minH) {
            rect.setTop(y);
            rect.setRight(x - l > minW ? x - 1 : l + minW - 1);
        } else {
            rect.setRight(x - 1);
        }
        break;
    case BottomLeftCorner:
        if (r - x > minW) {
            rect.setLeft(x);
            rect.setBottom(y - t > minH ? y : t + minH - 1);
        } else {
            rect.setRight(l + minW - 1);
            rect.setBottom(y - 1);
        }
        break;
    case BottomRightCorner:
        if (y - t > minH) {
            rect.setBottom(y - 1);
            rect.setRight(x - l > minW ? x - 1 : l + minW - 1);
        } else {
            rect.setRight(x - 1);
            rect.setBottom(t + minH - 1);
        }
        break;
    case Inside:
        break;
    }
    // Never smaller than the minimum, whichever edge moved.
    if (rect.width() < minW) {
        // The side that moved gives way and the opposite one holds. Dragging the top right corner
        // with l 100, minW 200 and x 150 can set right to 149; left is unchanged, so right becomes
        // 299.
        if (rect.left() != l)
            rect.setLeft(rect.right() - minW + 1);
        else
            rect.setRight(rect.left() + minW - 1);
    }
    if (rect.height() < minH) {
        if (rect.top() != t)
            rect.setTop(rect.bottom() - minH + 1);
        else
            rect.setBottom(rect.top() + minH - 1);
    }
    return rect;
}

} // namespace frame
