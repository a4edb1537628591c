#pragma once

#include <QItemDelegate>
#include <QString>

// The Overlay column: a button "资源配置" in every row. A click on an
// unconfirmed row prepares its overlay folder, opens the overlay dialog on
// it, and then leads the row through the region reminder and the summary,
// so that a row can be configured and confirmed from this one cell.
class PackOverlayDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit PackOverlayDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The click's action on one row.
    void configureRow(QAbstractItemModel* model, int row);

public slots:
    void slot_mv_version(QString version);

private:
    QString m_version;
};
