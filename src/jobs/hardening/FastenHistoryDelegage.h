#pragma once

#include <QItemDelegate>

// The buttons of the hardening records table: 下载, 设置, 删除 and 重新制作 in
// columns 5 to 8, drawn over their cells; every other cell as usual.
class FastenHistoryDelegage : public QItemDelegate
{
    Q_OBJECT

public:
    explicit FastenHistoryDelegage(QObject* parent = nullptr);

    // The button text of `column`, empty for the cells drawn as usual.
    static QString buttonText(int column);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
