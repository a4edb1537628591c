#pragma once

#include <QItemDelegate>

// The "查看" button of the batch update page, column 15. Any other column of a
// table that uses it stays blank, so the page sets it on column 15 alone.
class deletage_button : public QItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonColumn = 15;

    explicit deletage_button(QObject* parent = nullptr);

    static QString buttonText() { return QStringLiteral("查看"); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, const QString& text);
};
