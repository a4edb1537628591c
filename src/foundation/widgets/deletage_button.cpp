/*
 * Draws a fixed button in one table column and emits buttonClicked() when the left mouse button is
 * released on it. Painting and hit test use the same tablecell::buttonRect(), so the clickable
 * area matches the drawn one.
 */
#include "foundation/widgets/deletage_button.h"

#include "foundation/widgets/TableCellPainter.h"

#include <QPainter>

deletage_button::deletage_button(QObject* parent)
    : QItemDelegate(parent)
{
}

void deletage_button::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    if (index.column() != kButtonColumn)
        return;
    const QRect rect = tablecell::buttonRect(option.rect);
    painter->save();
    tablecell::drawFrame(painter, rect);
    tablecell::drawButtonFace(painter, rect, buttonText());
    painter->restore();
}

bool deletage_button::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.column() == kButtonColumn
        && tablecell::isLeftReleaseIn(event, tablecell::buttonRect(option.rect)))
        emit buttonClicked(index, buttonText());
    // The base class gets the event in either case, after the click has been announced.
    return QItemDelegate::editorEvent(event, model, option, index);
}
