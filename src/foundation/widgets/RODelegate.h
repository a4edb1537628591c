#pragma once

#include <QItemDelegate>

// The same as ReadOnlyDelegate, kept under its own name for the pages that use it.
class RODelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit RODelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
