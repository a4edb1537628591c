#pragma once

#include <QItemDelegate>

// Draws the pager rows of the all-versions table: the page number cell as a
// framed spin box (its editor is a real one) and the jump cells framed as
// buttons; no focus frame on them.
class AllVersionDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit AllVersionDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A spin box of 1 to 10000 on a page number cell, nothing elsewhere.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // The chosen page goes back as text, like every other cell.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    static bool isPageNumberCell(const QModelIndex& index);
    static bool isJumpCell(const QModelIndex& index);
};
