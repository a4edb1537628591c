#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a message box opens while others stand. A box opens where Qt puts it
// (centred over its parent or the screen), so a later box would hide an
// earlier one. Where the new box would cover the title bar of a box that
// stands, it opens down and right of that box by `step` (the title bar's
// height) instead, past each such box in turn, so that every earlier box
// keeps its title bar in sight. A box that would leave the screen's free
// area starts again at its top left corner. No widget needed: the rule is
// tested on its own.
class BoxCascade
{
public:
    static constexpr int kStep = 30;

    // The top left corner for a box whose own place is `natural`, with the
    // boxes `standing` (their frames) on a screen whose free area is `area`:
    // `natural`'s own when it covers no title bar of theirs.
    static QPoint place(const QRect& natural, const QList<QRect>& standing, const QRect& area, int step = kStep);
};
