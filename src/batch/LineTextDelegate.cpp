/*
 * Gives an item view a centred one-line text editor and lets the row's state decide whether it may
 * open. createEditor asks mayEdit first; an editor that does open is filled from the display role
 * and written back to the model under the edit role.
 */
#include "batch/LineTextDelegate.h"

#include "batch/BatchModel.h"
#include "foundation/widgets/MsgDialog.h"

#include <QLineEdit>
#include <QMessageBox>

LineTextDelegate::LineTextDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

bool LineTextDelegate::mayEdit(const QModelIndex& index)
{
    // Locked by the row's state: once the queue has taken the row, the name
    // went to the service with it.
    const int state = index.model()->index(index.row(), BatchModel::State).data(Qt::EditRole).toInt();
    return state < BatchState::Preparing;
}

QWidget* LineTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!mayEdit(index)) {
        show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("配置已确认无法修改"), QMessageBox::Ok);
        // Without an editor the view leaves the cell as it is.
        return nullptr;
    }
    auto* editor = new QLineEdit(parent);
    editor->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return editor;
}

void LineTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void LineTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void LineTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
