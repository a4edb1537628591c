#pragma once

#include <QItemDelegate>

// The 横竖屏 column: draws the orientation as a text with its icon and edits
// it with a two-entry combo box while the row is unconfirmed.
class PackOrienDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit PackOrienDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // "竖屏" for 1, "横屏" for anything else.
    static QString orientationText(int value);
};
