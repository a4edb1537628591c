#pragma once

#include <QItemDelegate>

// Keeps a column read-only: creates no editor, so double clicks and edit keys
// open nothing there.
class ReadOnlyDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ReadOnlyDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
