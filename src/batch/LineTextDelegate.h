#pragma once

#include <QItemDelegate>

// The editor of the channel-name column (6) of the batch update page. A row
// that the queue has taken (state 1 or later) keeps the name it was sent with:
// the editor is refused with "配置已确认无法修改".
class LineTextDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit LineTextDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Whether the row's channel name may still change (its state is waiting).
    static bool mayEdit(const QModelIndex& index);
};
