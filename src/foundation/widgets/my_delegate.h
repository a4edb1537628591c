#pragma once

#include <QStyledItemDelegate>

// Edit and delete buttons of the channel-merge dialog's table: "编辑" in
// column 3, "删除" in column 4; other columns paint as usual. No editor.
class my_delegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kEditColumn = 3;
    static constexpr int kDeleteColumn = 4;

    explicit my_delegate(QObject* parent = nullptr);

    // The button drawn in `column`, empty for none.
    static QString buttonText(int column);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, const QString& text);
};
