#pragma once

#include <QItemDelegate>

// Editor of the ClientChID column: letters, digits and "_" only, and only
// while the row is unconfirmed; a confirmed row answers "配置已确认无法修改".
class PackMetaDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit PackMetaDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The characters a ClientChID may hold.
    static QString clientChidPattern();
    // True while the row of `index` may still be edited (state 0); otherwise
    // shows the refusal.
    static bool rowEditable(const QModelIndex& index);
};
