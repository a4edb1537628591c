#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QAbstractItemDelegate;
class QHBoxLayout;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

// Base of the list pages: builds their button row, table and paging bar in one
// style and gives cell access to the page's model. The pages call the builders
// from their constructors and lay out what they return.
class common_widget : public QWidget
{
    Q_OBJECT
public:
    // `model` is not owned: the main window keeps it for the life of the program.
    explicit common_widget(QStandardItemModel* model, QWidget* parent = nullptr);

    QTableView* tableView() const { return m_table; }
    QWidget* pageBar() const { return m_pageBar; }
    QStandardItemModel* model() const { return m_model; }

    // The action buttons in a row, then a stretch.
    QHBoxLayout* createButtonLayout(const QList<QPushButton*>& buttons);
    // The button row, a spacer, then `widgets`; spacing 50 for exactly three
    // widgets, otherwise 10.
    QHBoxLayout* createToolLayout(const QList<QPushButton*>& buttons, const QList<QWidget*>& widgets);
    // The table over the model with one column per header. A column whose
    // header has no width (or 0) in `widths` is hidden.
    QTableView* createTableView(const QMap<QString, int>& widths, const QStringList& headers);
    // Page label, page-number spin box and jump button, in that order.
    QWidget* createPageBar(const QList<QWidget*>& widgets);

    void setColumnDelegate(int column, QAbstractItemDelegate* delegate);
    // Sets `delegate` on the column of every role 0 to 17 that `roles` maps.
    void setProgressDelegate(const QMap<int, int>& roles, QAbstractItemDelegate* delegate);

    QVariant getCellData(int row, int column) const;
    // Puts `item` into the model (which takes it, replacing any item there),
    // centred, in the table font.
    void setCellItem(int row, int column, QStandardItem* item);
    int getRowCount() const;

protected:
    QTableView* m_table = nullptr;
    QWidget* m_pageBar = nullptr;
    QStandardItemModel* m_model = nullptr;
};
