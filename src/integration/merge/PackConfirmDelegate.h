#pragma once

#include <QItemDelegate>
#include <QPersistentModelIndex>

// The 状态 column: each row's state as a coloured cell, and for an
// unconfirmed row a button "开始集成" that checks the row, has its overlay
// configured, shows the region reminder where it applies and the summary
// (PackConfirmDialog); accepting the summary queues the row (state 1).
class PackConfirmDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit PackConfirmDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The text and fill colour of a state (the button's text for state 0).
    static QString stateText(int state);
    static QColor stateColor(int state);

    // The confirmation of one unconfirmed row (the button's action).
    static void confirmRow(QAbstractItemModel* model, int row);

private:
    QPersistentModelIndex m_pressed;
};
