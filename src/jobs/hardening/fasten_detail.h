#pragma once

#include "foundation/widgets/ProgressCell.h"

#include <QStyledItemDelegate>

// The hardening table's delegate: the upload progress (column 5 against the
// total in column 9), the row state's text (column 6) and the 查看 button
// (column 7); every other column is drawn as usual. It creates no editor;
// the page hears clicks through the table's `clicked`.
class fasten_detail : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit fasten_detail(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // What paint draws for `index`, decided from the model alone.
    static ProgressCell cellFor(const QModelIndex& index);
    // The progress of `done` pieces out of `total`: Blank while nothing is
    // done (or nothing is known of the total), else the bar and its text.
    static ProgressCell progressCell(qint64 done, qint64 total);
    // The text of a row state; "未知状态" for a code without one.
    static QString stateText(int state);
};
