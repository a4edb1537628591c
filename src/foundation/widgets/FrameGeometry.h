#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// Where a press on a frameless, resizable window lands and what dragging from
// there does to the window's geometry. No widget needed, so the rules are
// tested on their own.
namespace frame {

// The nine parts of a window, in this order.
enum Region {
    TopEdge = 0,
    BottomEdge = 1,
    LeftEdge = 2,
    RightEdge = 3,
    TopLeftCorner = 4,
    BottomLeftCorner = 5,
    TopRightCorner = 6,
    BottomRightCorner = 7,
    Inside = 8,
};

// Region of a point in window co-ordinates of a window of `size`, with resize
// borders `margin` pixels wide.
Region regionAt(const QPoint& pos, const QSize& size, int margin);

Qt::CursorShape cursorFor(Region region);

// The geometry after dragging `region` of `current` (global co-ordinates) to the
// global point `pointer`, never below `minimum`. Inside gives `current`: the
// window is moved, not resized.
QRect resized(const QRect& current, Region region, const QPoint& pointer, const QSize& minimum);

} // namespace frame
