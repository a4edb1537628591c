/*
 * Supplies the shared look and the model access of list pages. The builders hand back a layout,
 * table or page bar that has no place on the page yet, so the caller has to insert it.
 * createTableView() and createPageBar() also record their result in a member; the delegate setters
 * work on m_table and do nothing until it exists. Cell access goes straight to the model and copes
 * with a null one.
 */
#include "foundation/widgets/common_widget.h"

#include <QAbstractItemDelegate>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Highest role that setProgressDelegate() looks at; a map entry under a larger key is ignored.
constexpr int kLastProgressRole = 17;

QFont consoleFont(int pointSize)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize);
}

} // namespace

common_widget::common_widget(QStandardItemModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    setPalette(background);
}

QHBoxLayout* common_widget::createButtonLayout(const QList<QPushButton*>& buttons)
{
    auto* layout = new QHBoxLayout;
    const QIcon icon(QStringLiteral(":/ui_image/openfile.png"));
    for (QPushButton* button : buttons) {
        if (!button)
            continue;
        button->setFont(consoleFont(12));
        button->setFixedSize(120, 40);
        button->setIcon(icon);
        layout->addWidget(button);
    }
    layout->addStretch();
    return layout;
}

QHBoxLayout* common_widget::createToolLayout(const QList<QPushButton*>& buttons,
                                             const QList<QWidget*>& widgets)
{
    auto* layout = new QHBoxLayout;
    layout->addLayout(createButtonLayout(buttons));
    layout->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (int i = 0; i < widgets.size(); ++i) {
        if (widgets.at(i))
            layout->addWidget(widgets.at(i));
        // Spacing applies to the whole layout, so the last pass decides: three widgets end at i =
        // 2 and give 50, four end at i = 3 and give 10. Null entries count too.
        layout->setSpacing(i == 2 ? 50 : 10);
    }
    layout->setContentsMargins(0, 0, 20, 0);
    return layout;
}

QTableView* common_widget::createTableView(const QMap<QString, int>& widths, const QStringList& headers)
{
    m_table = new QTableView;
    m_table->setMouseTracking(true);
    if (m_model) {
        // The model outlives the page, and this changes it for its other users as well: a header
        // list shorter than the present column count drops the surplus columns with their data.
        m_model->setColumnCount(headers.size());
        m_model->setHorizontalHeaderLabels(headers);
        // Has to come before the width loop, since a view without a model has no columns to size
        // or hide.
        m_table->setModel(m_model);
    }
    for (int column = 0; column < headers.size(); ++column) {
        const int width = widths.value(headers.at(column), 0);
        if (width != 0) {
            m_table->setColumnWidth(column, width);
        } else {
            m_table->setColumnHidden(column, true);
            m_table->setColumnWidth(column, 0);
        }
    }
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return m_table;
}

QWidget* common_widget::createPageBar(const QList<QWidget*>& widgets)
{
    // A wrong count is only reported: value() yields null for an absent position, which is then
    // skipped, and entries past the third are not used.
    if (widgets.size() != 3)
        qWarning() << "common_widget::createPageBar: expected 3 widgets, got" << widgets.size();
    m_pageBar = new QWidget;
    auto* layout = new QHBoxLayout(m_pageBar);
    layout->setSpacing(40);
    auto addFixed = [layout](QWidget* widget) {
        if (!widget)
            return;
        widget->setFixedWidth(75);
        layout->addWidget(widget);
    };
    if (QWidget* label = widgets.value(0))
        layout->addWidget(label);
    // This spacer and its twin below share the spare width, which keeps the two fixed-width
    // widgets together between them.
    layout->addSpacerItem(new QSpacerItem(10, 30, QSizePolicy::Expanding, QSizePolicy::Maximum));
    addFixed(widgets.value(1));
    addFixed(widgets.value(2));
    layout->addSpacerItem(new QSpacerItem(10, 30, QSizePolicy::Expanding, QSizePolicy::Maximum));
    return m_pageBar;
}

void common_widget::setColumnDelegate(int column, QAbstractItemDelegate* delegate)
{
    if (m_table)
        m_table->setItemDelegateForColumn(column, delegate);
}

void common_widget::setProgressDelegate(const QMap<int, int>& roles, QAbstractItemDelegate* delegate)
{
    for (int role = 0; role <= kLastProgressRole; ++role) {
        if (roles.contains(role))
            setColumnDelegate(roles.value(role), delegate);
    }
}

QVariant common_widget::getCellData(int row, int column) const
{
    if (!m_model)
        return QVariant();
    return m_model->data(m_model->index(row, column), Qt::DisplayRole);
}

// Takes over `item` in every case: the model gets it or it is deleted here, so the caller must not
// delete it, nor use it after passing a negative row or column.
void common_widget::setCellItem(int row, int column, QStandardItem* item)
{
    if (!item)
        return;
    if (!m_model || row < 0 || column < 0) {
        delete item;
        return;
    }
    // A row or column past the end makes the model grow to hold the item.
    m_model->setItem(row, column, item);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(consoleFont(9));
}

int common_widget::getRowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}
