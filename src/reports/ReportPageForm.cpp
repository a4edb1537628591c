/*
 * Builds the widgets that a report page is made of and arranges them on it. The maker functions
 * return widgets for the page to fill and connect; fillQueryRow puts labels, fields and buttons
 * into one wrapping row, and layOut stacks the location line, that row, the table and the paging
 * bar. No state is kept here: it lives in the widgets, and Qt's parent links own them. Several are
 * created without a parent and belong to nobody until a layout takes them in.
 */
#include "reports/ReportPageForm.h"

#include "foundation/widgets/LocationHeader.h"
#include "reports/FlowRow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace reportform {

PageBar makePageBar(QWidget* page, const QString& barName, const QString& labelName, const QString& boxName,
                    const QString& buttonName)
{
    PageBar parts;
    parts.bar = new QWidget(page);
    parts.bar->setObjectName(barName);
    parts.bar->setAutoFillBackground(true);
    QPalette white = parts.bar->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    parts.bar->setPalette(white);

    parts.label = new QLabel;
    parts.label->setObjectName(labelName);
    parts.label->setFixedWidth(70);
    parts.pageBox = new QSpinBox;
    parts.pageBox->setObjectName(boxName);
    // QSpinBox would stop at 99 by default. This range is fixed and does not follow the length of
    // a report, so a number read from the box can lie past the last page.
    parts.pageBox->setRange(1, 10000);
    parts.pageBox->setFixedSize(90, 30);
    parts.jumpButton = new QPushButton(QStringLiteral("跳转"));
    parts.jumpButton->setObjectName(buttonName);
    parts.jumpButton->setFixedSize(70, 30);

    // The label, box and button were made without a parent; this layout hands them to the bar.
    auto* row = new QHBoxLayout(parts.bar);
    row->addWidget(parts.label);
    row->addSpacing(350);
    row->addWidget(parts.pageBox);
    row->addSpacing(40);
    row->addWidget(parts.jumpButton);
    row->addStretch();
    return parts;
}

QLabel* boldLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    QFont font(QStringLiteral("微软雅黑"), 14);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

QDateEdit* dateEdit(const QString& objectName, int minWidth)
{
    // The date is taken once, here: a page left open past midnight keeps the old one.
    auto* edit = new QDateEdit(QDate::currentDate());
    edit->setObjectName(objectName);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    // Wide enough for the whole date in the console's font, whatever the form's minimum.
    const int dateWidth = edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40;
    // 150 caps the minimum too, so that it cannot exceed the maximum set next. With a date 118
    // wide, a minWidth of 100 gives 118, 130 gives 130 and 200 gives 150.
    edit->setMinimumWidth(qMin(150, qMax(minWidth, dateWidth)));
    edit->setMaximumWidth(150);
    edit->setFixedHeight(35);
    return edit;
}

QComboBox* filterBox(const QString& objectName, const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->addItems(items);
    box->setFixedHeight(35);
    // Long crash points would make the row wider than the page: the box
    // keeps a modest width and its list opens as wide as its longest entry.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(5);
    fitPopup(box);
    return box;
}

// Measures the entries the list holds now, so a box that is refilled needs another call. Only the
// popup's view is widened; the closed box stays as narrow as filterBox made it.
void fitPopup(QComboBox* box)
{
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 30);
}

QPushButton* queryButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFont(QFont(QStringLiteral("微软雅黑"), 12));
    button->setFixedSize(120, 40);
    return button;
}

void fillQueryRow(QWidget* row, const QList<QPair<QWidget*, QWidget*>>& pairs, const QList<QWidget*>& buttons,
                  int gapBeforeButtons)
{
    // Each label stays beside its field; the pairs wrap as a whole when the
    // page is narrow, the buttons after them.
    auto* flow = new FlowRow(row, 20, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < pairs.size(); ++i) {
        auto* pair = new QWidget;
        auto* together = new QHBoxLayout(pair);
        // The flow already leaves 20 pixels after the last pair, so its right margin adds just the
        // rest: a gapBeforeButtons of 50 becomes 30 + 20, the default 20 adds nothing. This 20 has
        // to match the one given to FlowRow above.
        together->setContentsMargins(0, 0, i + 1 < pairs.size() ? 0 : gapBeforeButtons - 20, 0);
        together->addWidget(pairs.at(i).first);
        together->addWidget(pairs.at(i).second);
        flow->addWidget(pair);
    }
    if (buttons.isEmpty())
        return;
    auto* group = new QWidget;
    auto* side = new QHBoxLayout(group);
    side->setContentsMargins(0, 0, 0, 0);
    for (QWidget* button : buttons)
        side->addWidget(button);
    flow->addWidget(group);
}

QTableView* makeTable(QWidget* page)
{
    auto* table = new QTableView(page);
    table->setObjectName(QStringLiteral("tableView"));
    // setModel and setItemDelegate do not take ownership, so both objects get the table as their
    // parent and are deleted with it.
    table->setModel(new QStandardItemModel(table));
    table->setItemDelegate(new QItemDelegate(table));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    return table;
}

void layOut(QWidget* page, const QString& location, QWidget* queryRow, QTableView* table, QWidget* pageBar)
{
    QPalette background = page->palette();
    background.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    page->setPalette(background);
    page->setAutoFillBackground(true);

    auto* upper = new QVBoxLayout;
    upper->addLayout(addLocationHeader(location));
    upper->addWidget(queryRow);
    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addWidget(table);
    lower->addWidget(pageBar);

    // A widget holds one top-level layout, so this function runs once for a page.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(upper, 0, 0);
    grid->addLayout(lower, 1, 0);
}

} // namespace reportform
