#pragma once

#include <QStyledItemDelegate>

// A check box (mode "0") or radio button (any other mode) picture for the
// cell's boolean. The pages toggle the value themselves on click; no editor.
class Check_box_deletega : public QStyledItemDelegate
{
    Q_OBJECT
public:
    Check_box_deletega(const QString& mode, QObject* parent = nullptr);

    QString mode() const { return m_mode; }
    bool drawsCheckBoxes() const { return m_mode == QLatin1String("0"); }
    // The resource of the picture for `checked`.
    QString picturePath(bool checked) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    // A left click released on the cell; `checked` is the value it showed.
    void checkClicked(const QModelIndex& index, bool checked);

private:
    QString m_mode;
};
