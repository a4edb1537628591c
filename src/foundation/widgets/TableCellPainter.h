#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyle>

class QEvent;
class QPainter;
class QPalette;
class QStyleOptionViewItem;

// Drawing pieces shared by the table delegates: a push-button face inset from
// the cell, the slate frame around it, the selection fill and centred text.
// All draw with the application style, so they look like the console's buttons.
namespace tablecell {

// Frame colour of buttons drawn in tables.
inline QColor frameColor() { return QColor(111, 126, 149); }
// Selection fill of the delegates that do not use the palette's highlight.
inline QColor selectionColor() { return QColor(21, 164, 252); }
// Page background, also the fill behind the iOS version-row buttons.
inline QColor pageColor() { return QColor(216, 222, 228); }

// The cell moved in 10 pixels left and right, 3 at the top and bottom.
QRect buttonRect(const QRect& cell);

bool isSelected(const QStyleOptionViewItem& option);

// Fills the cell with the option palette's highlight brush when it is selected.
void fillPaletteHighlight(QPainter* painter, const QStyleOptionViewItem& option);
// Fills the cell with `color` when it is selected.
void fillSelection(QPainter* painter, const QStyleOptionViewItem& option, const QColor& color);

// A 2-pixel solid slate rectangle, square cap, bevel join.
void drawFrame(QPainter* painter, const QRect& rect);

// A push-button face over `rect` with `text`. `palette` replaces the
// application palette when given.
void drawButtonFace(QPainter* painter, const QRect& rect, const QString& text,
                    QStyle::State state = QStyle::State_Enabled, const QPalette* palette = nullptr);

// `text` centred over `rect`, in the painter's current pen.
void drawCentredText(QPainter* painter, const QRect& rect, const QString& text);

// True for a release of the left mouse button inside `rect`: a click on a
// button that a delegate drew there.
bool isLeftReleaseIn(const QEvent* event, const QRect& rect);

// A percentage with two decimals ("37.50"), or "100" once it reaches 100.
QString percentText(double percent);

} // namespace tablecell
