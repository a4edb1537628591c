#pragma once

#include <QItemDelegate>

// The delete column of the batch update page: a slate frame holding the
// delete picture and the word "删除".
class deletedelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit deletedelegate(QObject* parent = nullptr);

    static QString buttonText() { return QStringLiteral("删除"); }
    static QString picturePath() { return QStringLiteral(":/ui_image/delete.png"); }
    // The framed area, which is also where a click counts.
    static QRect frameRect(const QRect& cell) { return cell.adjusted(5, 3, -5, -3); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, const QString& text);
};
