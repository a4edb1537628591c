#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;

// The frame that the update statistics page and the two crash pages share:
// a query row over a table with a white paging bar under it, below the
// location line, on the pages' grey background.
namespace reportform {

// The paging bar: the label "%1/%2页" (70 wide), 350 pixels, the page box
// (1 to 10000, 90 x 30), 40 pixels, the jump button "跳转" (70 x 30).
struct PageBar {
    QWidget* bar = nullptr;
    QLabel* label = nullptr;
    QSpinBox* pageBox = nullptr;
    QPushButton* jumpButton = nullptr;
};
PageBar makePageBar(QWidget* page, const QString& barName, const QString& labelName, const QString& boxName,
                    const QString& buttonName);

// "微软雅黑" 14 pt, bold.
QLabel* boldLabel(const QString& text, const QString& objectName);
// Today, shown as yyyy-MM-dd with a calendar, 35 high and `minWidth` to 150 wide.
QDateEdit* dateEdit(const QString& objectName, int minWidth);
// A filter list holding `items`, 35 high.
QComboBox* filterBox(const QString& objectName, const QStringList& items);
// Lets the open list of a filter box show its longest entry whole.
void fitPopup(QComboBox* box);
// A query button, 120 x 40, "微软雅黑" 12 pt.
QPushButton* queryButton(const QString& text, const QString& objectName);

// The query row: each label beside its field, 20 pixels between the pairs
// (`gapBeforeButtons` before the buttons), then the buttons side by side,
// left-aligned; what does not fit the page's width goes on a further line.
void fillQueryRow(QWidget* row, const QList<QPair<QWidget*, QWidget*>>& pairs, const QList<QWidget*>& buttons,
                  int gapBeforeButtons = 20);

// The report table: its own QStandardItemModel and a plain QItemDelegate,
// vertical header hidden, read-only, whole rows, no grid, alternating rows.
QTableView* makeTable(QWidget* page);

// The page's background and layout: the location line and the query row
// above, the table and its paging bar (no gap between them) below.
void layOut(QWidget* page, const QString& location, QWidget* queryRow, QTableView* table, QWidget* pageBar);

} // namespace reportform
