#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemModel;

// A framed button with a fixed text (the linkage page's "上传", "详情" and "删除"
// columns, one delegate per text). No editor.
//
// The linkage page's name rule (LinkageUploadRule) belongs to the model the
// buttons sit on: watchModel installs it. A delegate that paints for a model
// without the rule installs it too (after the paint), so the rule holds even
// when the page forgot.
class deletega : public QStyledItemDelegate
{
    Q_OBJECT
public:
    deletega(const QString& text, QObject* parent = nullptr);

    QString text() const { return m_text; }

    // Installs the name rule on `model` (once per model).
    void watchModel(QAbstractItemModel* model);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, const QString& text);

private:
    QString m_text;
    // The model whose rule this delegate last asked for, so a repaint does not ask again.
    mutable QPointer<QAbstractItemModel> m_ruleRequested;
};
