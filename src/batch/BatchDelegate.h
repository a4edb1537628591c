#pragma once

#include <QItemDelegate>

// Draws the state column (8) of the batch update page: the state's text, or
// "obb文件" for an OBB row, and the error picture when the state item has a
// tool tip. Creates no editor.
class BatchDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit BatchDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // What paint() writes for a row: its state's text, "obb文件" for an OBB file.
    static QString shownText(int state, const QString& fileName);
};
