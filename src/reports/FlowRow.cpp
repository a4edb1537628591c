/*
 * Places items from left to right and starts a new line when the next one would cross the right
 * edge. One routine, arrange, serves both questions Qt asks: heightForWidth runs it as a dry run,
 * setGeometry runs it to move the items, so measured and real heights follow the same wrapping.
 */
#include "reports/FlowRow.h"

#include <QWidget>

FlowRow::FlowRow(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontal(horizontalSpacing)
    , m_vertical(verticalSpacing)
{
}

FlowRow::~FlowRow()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowRow::count() const
{
    return m_items.size();
}

QLayoutItem* FlowRow::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* FlowRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowRow::expandingDirections() const
{
    return {};
}

bool FlowRow::hasHeightForWidth() const
{
    return true;
}

int FlowRow::heightForWidth(int width) const
{
    // The height of 0 does no harm, as wrapping depends on the width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowRow::minimumSize() const
{
    // Wide enough for the widest single item, so the row can shrink until each item has its own
    // line.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowRow::sizeHint() const
{
    // All on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_horizontal : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    QList<QLayoutItem*> line;

    // Items of a line share its height and are centred in it.
    const auto finishLine = [&] {
        if (place) {
            for (QLayoutItem* item : line) {
                QRect geometry = item->geometry();
                geometry.moveTop(y + (lineHeight - geometry.height()) / 2);
                item->setGeometry(geometry);
            }
        }
        line.clear();
    };

    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        // right() is x + width - 1, hence the + 1. In a width of 200, items of 100 and 80 with
        // spacing 20 end exactly at 200 and share a line. An item wider than the area stays on an
        // empty line instead of leaving a blank one above it.
        if (!line.isEmpty() && x + size.width() > area.right() + 1) {
            finishLine();
            x = area.x();
            y += lineHeight + m_vertical;
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        line.append(item);
        x += size.width() + m_horizontal;
        lineHeight = qMax(lineHeight, size.height());
    }
    // The last line has no following item to finish it.
    finishLine();
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
