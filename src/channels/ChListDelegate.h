#pragma once

#include <QItemDelegate>
#include <QModelIndex>

// Draws the cells of the channel table that act as buttons (delete, upload,
// revert, settings, online/offline of a channel row; delete and download of
// a main-version row), the scheduled-release cell of a channel row and the
// controls of the three pager rows, and edits a pager's page number in a
// spin box. It keeps no state: everything comes from the row's cells. The
// page handles the clicks.
class ChListDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ChListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A spin box (1 to 10000) for the page-number cell of a pager row; no
    // editor for any other cell.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The account level the model hands over on every channel load.
    void setLevel(int level) { m_level = level; }
    int level() const { return m_level; }

    // The page-number cell of a pager row kind (7, 8, 9), -1 for others.
    static int pageCellColumn(int kind);

signals:
    void sgn_download(QModelIndex index);
    void sgn_sync(QModelIndex index);

private:
    int m_level = 0;
};
