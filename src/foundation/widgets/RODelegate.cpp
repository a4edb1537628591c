/*
 * Refuses an editor for every index; painting stays that of QItemDelegate.
 */
#include "foundation/widgets/RODelegate.h"

RODelegate::RODelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QWidget* RODelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}
