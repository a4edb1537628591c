/*
 * Builds the tables that serve as settings forms: newTable makes a bare grid, and the other
 * functions fill its cells. Texts and help icons are table items, while editors and buttons are
 * cell widgets, so one cell can hold both, with the widget on top. The table takes ownership of
 * whatever is put into it.
 */
#include "ios/hotupdate/IosFormTable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace iosform {

QTableWidget* newTable(QWidget* parent, int rows, int columns, const QList<int>& widths, int rowHeight)
{
    auto* table = new QTableWidget(rows, columns, parent);
    table->setObjectName(QStringLiteral("tableWidget"));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
    // The table shows the dialog's colour, not a white sheet.
    table->setStyleSheet(QStringLiteral("QTableWidget { background-color: transparent; }"));
    table->viewport()->setAutoFillBackground(false);
    // Stops at the shorter of the list and the table, so a list of four widths for five columns
    // leaves the fifth at its default.
    for (int column = 0; column < widths.size() && column < columns; ++column)
        table->setColumnWidth(column, widths.at(column));
    for (int row = 0; row < rows; ++row)
        table->setRowHeight(row, rowHeight);
    return table;
}

void setText(QTableWidget* table, int row, int column, const QString& text, int pointSize,
             Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("微软雅黑"), pointSize));
    item->setTextAlignment(int(alignment));
    // Enabled alone keeps the text in its normal colour without making the cell selectable or
    // editable.
    item->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, column, item);
}

void setEditor(QTableWidget* table, int row, int column, QWidget* editor)
{
    // A cell widget is stretched to fill its cell, so the editor sits inside a plain wrapper whose
    // layout leaves it at its own size. The layout also reparents the editor, which is why callers
    // may create it without a parent.
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch();
    table->setCellWidget(row, column, cell);
}

void fitCombo(QComboBox* box, int minWidth)
{
    // Needs the height the caller has already fixed, and keeps it. With a minimum of 100, a size
    // hint of 80 gives 94 and so a width of 100, while a hint of 130 gives 144.
    const int height = box->height();
    box->setMinimumSize(0, 0);
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The style sheet's padding is not in the size hint.
    box->setFixedSize(qMax(minWidth, box->sizeHint().width() + 14), height);
}

void setButtonOverHint(QTableWidget* table, int row, int column, QPushButton* button)
{
    // Without a background of its own the cell lets the hint show beside the button.
    setEditor(table, row, column, button);
}

void setHelp(QTableWidget* table, int row, int column, const QString& toolTip)
{
    auto* item = new QTableWidgetItem(QIcon(QStringLiteral(":/White/question.png")), QString());
    item->setToolTip(toolTip);
    item->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, column, item);
}

} // namespace iosform
