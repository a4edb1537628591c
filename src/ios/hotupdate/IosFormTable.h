#pragma once

#include <QList>
#include <QString>
#include <qnamespace.h>

class QComboBox;
class QPushButton;
class QTableWidget;
class QWidget;

// The settings forms of the iOS dialogs: a borderless table of captions,
// fixed-size editors, hints and help icons, one setting a row.
namespace iosform {

// A table of `rows` x `columns` with the given column widths (a column
// beyond the list keeps the default), rows `rowHeight` high, no headers, no
// grid, no focus, no selection and no editing.
QTableWidget* newTable(QWidget* parent, int rows, int columns, const QList<int>& widths, int rowHeight);

// A text cell ("微软雅黑" at `pointSize`), left-aligned and vertically centred.
void setText(QTableWidget* table, int row, int column, const QString& text, int pointSize,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// Puts `editor` at its fixed size at the left of the cell, vertically centred.
void setEditor(QTableWidget* table, int row, int column, QWidget* editor);
// Widens a combo box beyond `minWidth` where its longest item needs it, so
// that no item is cut off (the forms give 100 pixels).
void fitCombo(QComboBox* box, int minWidth = 100);
// A button at the left of a hint cell, over the blanks the hint starts with.
void setButtonOverHint(QTableWidget* table, int row, int column, QPushButton* button);
// The help icon ":/White/question.png" with its explanation as tool tip.
void setHelp(QTableWidget* table, int row, int column, const QString& toolTip);

} // namespace iosform
