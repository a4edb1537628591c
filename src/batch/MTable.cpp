/*
 * Builds the result dialog of a batch request in code and fills its table. The constructor lays
 * out the title bar, heading, table and buttons and sizes the table for the expected count;
 * setResults then sets the row count from the list it gets and writes the heading row and the
 * result rows. Until setResults has run, the table shows only empty rows.
 */
#include "batch/MTable.h"

#include "foundation/widgets/TitleBar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDemiBold = 63;

// The item has no owner yet; the table takes it over through setItem.
QTableWidgetItem* cell(const QString& text, const QFont& font)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(font);
    // A result longer than its column is read in full from the tip.
    item->setToolTip(text);
    return item;
}

} // namespace

MTable::MTable(int& count, QWidget* parent)
    : QDialog(parent)
    , m_count(qMax(0, count))
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Dialog"));
    resize(643, 385);
    // Overrides the width of 643 just set, so only the height of 385 remains from resize.
    setFixedWidth(450);

    ui.label = new QLabel(QStringLiteral("批量编辑处理结果"));
    ui.label->setObjectName(QStringLiteral("label"));
    ui.label->setFont(QFont(QStringLiteral("微软雅黑"), 12, QFont::Bold));
    auto* heading = new QHBoxLayout;
    heading->addStretch();
    heading->addWidget(ui.label);
    heading->addStretch();

    // One row more than the results, for the headings in row 0. A negative count was raised to 0,
    // which leaves the heading row alone.
    ui.tableWidget = new QTableWidget(m_count + 1, 2);
    ui.tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui.tableWidget->setHorizontalHeaderLabels({QStringLiteral("ClientChid"), QStringLiteral("结果")});
    // The built-in header stays hidden; setResults writes the visible headings as ordinary cells.
    ui.tableWidget->horizontalHeader()->hide();
    ui.tableWidget->verticalHeader()->hide();
    ui.tableWidget->setColumnWidth(0, 150);
    ui.tableWidget->setColumnWidth(1, 220);
    // The result column takes the width that the first column leaves, so its 220 above is only a
    // starting value.
    ui.tableWidget->horizontalHeader()->setStretchLastSection(true);
    ui.tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.tableWidget->setFocusPolicy(Qt::NoFocus);
    ui.tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);

    const QFont buttonFont(QStringLiteral("微软雅黑"), 10);
    ui.pushButton = new QPushButton(QStringLiteral("取消"));
    ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    ui.pushButton->setFont(buttonFont);
    // Hidden, so the dialog offers only the confirm button, though this one is still connected to
    // reject.
    ui.pushButton->hide();
    ui.pushButton_2 = new QPushButton(QStringLiteral("确定"));
    ui.pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    ui.pushButton_2->setFont(buttonFont);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.pushButton);
    buttons->addStretch();
    buttons->addWidget(ui.pushButton_2);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(10, 0, 10, 0);
    content->setSpacing(20);
    content->setSizeConstraint(QLayout::SetMinimumSize);
    content->addLayout(heading);
    content->addWidget(ui.tableWidget);
    content->addLayout(buttons);
    content->addSpacing(10);

    // Installing the layout on the dialog makes it the parent of the widgets created above without
    // one.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("批量编辑"), true, 30, 30));
    outer->addLayout(content);

    connect(ui.pushButton_2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.pushButton, &QPushButton::clicked, this, &QDialog::reject);
}

void MTable::setResults(const QList<BatchResult>& results)
{
    const QFont headingFont(QStringLiteral("微软雅黑"), 12, kDemiBold);
    const QFont lineFont(QStringLiteral("微软雅黑"), 9);
    // The list decides the number of rows, not the count given to the constructor. A second call
    // with fewer results drops the surplus rows together with their items.
    ui.tableWidget->setRowCount(results.size() + 1);
    ui.tableWidget->setItem(0, 0, cell(QStringLiteral("ClientChid"), headingFont));
    ui.tableWidget->setItem(0, 1, cell(QStringLiteral("结果"), headingFont));
    for (int i = 0; i < results.size(); ++i) {
        // Shifted by one for the heading: results.at(0) lands in row 1. setItem deletes an item
        // that already sat in the cell.
        ui.tableWidget->setItem(i + 1, 0, cell(results.at(i).first, lineFont));
        ui.tableWidget->setItem(i + 1, 1, cell(results.at(i).second, lineFont));
    }
}
