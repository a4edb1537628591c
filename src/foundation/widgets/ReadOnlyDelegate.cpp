/*
 * Refuses in-place editors only: a checkable item still toggles through the inherited editorEvent.
 */
#include "foundation/widgets/ReadOnlyDelegate.h"

ReadOnlyDelegate::ReadOnlyDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QWidget* ReadOnlyDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}
