/*
 * Paints two columns of a table as buttons and reports clicks on them by signal. The column number
 * alone decides the text, and painting and hit testing use the same rectangle, so the clickable
 * area matches the drawn face.
 */
#include "foundation/widgets/my_delegate.h"

#include "foundation/widgets/TableCellPainter.h"

#include <QPainter>

my_delegate::my_delegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString my_delegate::buttonText(int column)
{
    if (column == kEditColumn)
        return QStringLiteral("编辑");
    if (column == kDeleteColumn)
        return QStringLiteral("删除");
    return QString();
}

void my_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    const QString text = buttonText(index.column());
    // An empty text means a column without a button, which keeps the standard painting.
    if (text.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    tablecell::fillPaletteHighlight(painter, option);
    tablecell::drawButtonFace(painter, tablecell::buttonRect(option.rect), text);
    painter->restore();
}

QWidget* my_delegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A null editor keeps the view from opening one, in the ordinary columns too.
    return nullptr;
}

bool my_delegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                              const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QString text = buttonText(index.column());
    // Acts on release of the left button inside the face, not on press.
    if (!text.isEmpty() && tablecell::isLeftReleaseIn(event, tablecell::buttonRect(option.rect)))
        emit buttonClicked(index, text);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
