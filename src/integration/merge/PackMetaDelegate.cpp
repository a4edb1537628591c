/*
 * Guards and edits a text cell of the integration table. The view asks createEditor() first, which
 * consults rowEditable(); only then do text and geometry pass through the other overrides.
 * rowEditable() is static because other delegates of the table, such as PackOrienDelegate, apply
 * the same lock.
 */
#include "integration/merge/PackMetaDelegate.h"

#include "foundation/widgets/MsgDialog.h"
#include "integration/merge/PackRow.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRegExpValidator>

PackMetaDelegate::PackMetaDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QString PackMetaDelegate::clientChidPattern()
{
    return QStringLiteral("^[A-Za-z0-9_]+$");
}

bool PackMetaDelegate::rowEditable(const QModelIndex& index)
{
    // The state comes from the row's State column by the display role, the only role for which
    // PackModel returns cell values.
    const qint8 state = static_cast<qint8>(index.sibling(index.row(), PackColumn::State).data().toInt());
    if (state < 1)
        return true;
    show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("配置已确认无法修改"), QMessageBox::Ok);
    return false;
}

QWidget* PackMetaDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Without an editor the view leaves the cell as it is; the message has already been shown.
    if (!rowEditable(index))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    // The editor is the validator's parent, so both go together.
    editor->setValidator(
        new QRegExpValidator(QRegExp(clientChidPattern(), Qt::CaseSensitive), editor));
    editor->setAlignment(Qt::AlignCenter);
    return editor;
}

void PackMetaDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void PackMetaDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void PackMetaDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
