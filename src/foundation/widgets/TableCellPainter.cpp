/*
 * Draws buttons, frames, selection fills and text straight into table cells, where no real widgets
 * exist. A delegate can take one rectangle from buttonRect for both painting and the click test,
 * so that the two agree. The remaining functions keep no state between calls.
 */
#include "foundation/widgets/TableCellPainter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

namespace tablecell {

QRect buttonRect(const QRect& cell)
{
    // A 100 x 30 cell at (0, 0) gives an 80 x 24 button at (10, 3).
    return cell.adjusted(10, 3, -10, -3);
}

bool isSelected(const QStyleOptionViewItem& option)
{
    return option.state & QStyle::State_Selected;
}

void fillPaletteHighlight(QPainter* painter, const QStyleOptionViewItem& option)
{
    if (isSelected(option))
        painter->fillRect(option.rect, option.palette.highlight());
}

void fillSelection(QPainter* painter, const QStyleOptionViewItem& option, const QColor& color)
{
    if (isSelected(option))
        painter->fillRect(option.rect, color);
}

void drawFrame(QPainter* painter, const QRect& rect)
{
    // The painter is shared with the cells drawn next, so pen and brush are put back afterwards.
    painter->save();
    painter->setPen(QPen(QBrush(frameColor()), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

void drawButtonFace(QPainter* painter, const QRect& rect, const QString& text, QStyle::State state,
                    const QPalette* palette)
{
    QStyleOptionButton button;
    button.rect = rect;
    button.text = text;
    button.state = state;
    // No widget fills in this option, so palette and font metrics are set by hand.
    button.palette = palette ? *palette : QApplication::palette();
    button.fontMetrics = painter->fontMetrics();
    // No widget: a style sheet rule of the table must not restyle the button.
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
}

void drawCentredText(QPainter* painter, const QRect& rect, const QString& text)
{
    QApplication::style()->drawItemText(painter, rect, Qt::AlignCenter, QApplication::palette(), true,
                                        text);
}

bool isLeftReleaseIn(const QEvent* event, const QRect& rect)
{
    if (!event || event->type() != QEvent::MouseButtonRelease)
        return false;
    // The cast is valid only because the event type was checked above.
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // The position is relative to the widget that got the event; the rectangle must use the same
    // coordinates.
    return mouse->button() == Qt::LeftButton && rect.contains(mouse->pos());
}

QString percentText(double percent)
{
    // Rounded before the comparison, so that 99.996 becomes "100.00" and reads "100", while 99.994
    // stays "99.99".
    const QString text = QString::number(percent, 'f', 2);
    if (text.toDouble() >= 100.0)
        return QStringLiteral("100");
    return text;
}

} // namespace tablecell
