/*
 * Draws the channel table and opens its one editable cell. Rows of several kinds share the same
 * columns, so paint() reads the row's kind from a hidden cell and picks the look by kind and
 * column: a button face, a framed pager control, an imitation spin box or the plain item. Double
 * work with real widgets is avoided: a real spin box exists only while a page number is being
 * edited. editorEvent() sees mouse events before editing starts and holds them back from the other
 * cells.
 */
#include "channels/ChListDelegate.h"

#include "channels/ChListModel.h"
#include "foundation/LoginValues.h"
#include "foundation/widgets/TableCellPainter.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QSpinBox>
#include <QStyleOptionSpinBox>

namespace {

using namespace chlist;

// Reads another column of the same row, hidden ones included. A column that does not exist gives
// an invalid index and so an empty text.
QString cell(const QModelIndex& index, int column)
{
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
}

int kindOf(const QModelIndex& index)
{
    return cell(index, KindColumn).toInt();
}

// The margins are given as positive numbers. QRect::adjusted() adds to the edges, hence the minus
// signs: 6, 3, 6, 3 turns a 100 x 40 cell into 88 x 34.
QRect inset(const QRect& rect, int left, int top, int right, int bottom)
{
    return rect.adjusted(left, top, -right, -bottom);
}

// Without a brush the content already painted stays visible inside the frame. The pen and brush
// remain set on the painter, which is why drawButtonCell() wraps the call in save and restore.
void drawFramePen(QPainter* painter, const QRect& rect, const QColor& color)
{
    painter->setPen(QPen(QBrush(color), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

// A row button: the slate frame, then the button face with `text`, in
// `textColor` when it is valid.
void drawButtonCell(QPainter* painter, const QRect& cellRect, const QString& text, const QColor& textColor = QColor())
{
    const QRect face = inset(cellRect, 6, 3, 6, 3);
    painter->save();
    drawFramePen(painter, face, tablecell::frameColor());
    painter->restore();
    // A copy of the application's palette, so a special text colour affects this one button only.
    QPalette palette = QApplication::palette();
    if (textColor.isValid())
        palette.setBrush(QPalette::ButtonText, textColor);
    tablecell::drawButtonFace(painter, face, text, QStyle::State_Enabled | QStyle::State_Raised, &palette);
}

} // namespace

ChListDelegate::ChListDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

// Uses the column table that ChListModel::clickCell() reads too, so the cell that is edited is the
// cell the jump takes its page from.
int ChListDelegate::pageCellColumn(int kind)
{
    return pagerColumns(kind).pageCell;
}

void ChListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    const int kind = kindOf(index);
    const int c = index.column();
    const QRect rect = option.rect;
    const QColor slate = tablecell::frameColor();
    const QColor grey(180, 180, 180);

    // The base class paints background and text first; the frame goes on top of them.
    auto pagerFrame = [&](int horizontal) {
        QItemDelegate::paint(painter, plain, index);
        drawFramePen(painter, inset(rect, horizontal, 2, horizontal, 2), slate);
    };
    auto pageCell = [&] {
        QStyleOptionSpinBox spin;
        spin.rect = rect;
        spin.state = QStyle::State_Enabled;
        spin.palette = QApplication::palette();
        spin.frame = false;
        spin.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        spin.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        // The background must come first or it would cover the control. CC_SpinBox draws the
        // arrows but no value, so the number is drawn separately afterwards.
        drawBackground(painter, plain, index);
        QApplication::style()->drawComplexControl(QStyle::CC_SpinBox, &spin, painter, nullptr);
        // The number left of the arrows, which take the cell's last 18 pixels.
        painter->save();
        painter->setPen(QApplication::palette().color(QPalette::Text));
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->drawText(rect.adjusted(2, 0, -18, 0), Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        drawFramePen(painter, inset(rect, 5, 2, 5, 2), grey);
    };

    if (kind == Channel) {
        switch (c) {
        case 8:
            drawButtonCell(painter, rect, QStringLiteral("删除渠道"));
            return;
        case 9:
            drawButtonCell(painter, rect, QStringLiteral("上传新版本"));
            return;
        case 10: {
            // The hidden cell is both the label and the state: ChListModel::fillChannelRow()
            // writes one of two texts, and the comparison must match that text exactly to colour
            // the button.
            const QString revert = cell(index, 31);
            drawButtonCell(painter, rect, revert,
                           revert == QStringLiteral("已设回退") ? QColor(Qt::darkCyan) : QColor());
            return;
        }
        case 11:
            drawButtonCell(painter, rect, QStringLiteral("更新设置"));
            return;
        case 12: {
            const QString state = cell(index, 32);
            drawButtonCell(painter, rect, state, state == QStringLiteral("上线") ? QColor(Qt::red) : QColor());
            return;
        }
        case 13: {
            // A channel that is not online leaves the switch and is painted as a plain cell.
            if (cell(index, 32) != QStringLiteral("上线"))
                break;
            const QString publishTime = cell(index, 27);
            QItemDelegate::paint(painter, plain, index);
            if (!publishTime.isEmpty()) {
                painter->save();
                painter->setFont(index.data(Qt::FontRole).value<QFont>());
                // The text starts 50 pixels in, to the right of the calendar image that is drawn
                // from pixel 10.
                painter->drawText(inset(rect, 50, 7, 7, 7), Qt::AlignLeft | Qt::AlignVCenter, publishTime);
                painter->restore();
            }
            const QPixmap calendar(publishTime.isEmpty() ? QStringLiteral(":/images/calendar2.png")
                                                         : QStringLiteral(":/images/calendar1.png"));
            QApplication::style()->drawItemPixmap(painter, inset(rect, 10, 7, 7, 7), Qt::AlignLeft | Qt::AlignVCenter,
                                                  calendar);
            return;
        }
        default:
            break;
        }
    } else if (kind == MainVersion && (c == 13 || c == 14)) {
        // This branch never reaches QItemDelegate::paint(), which would fill in the model's
        // background, so the row colour around the button is painted here.
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(tablecell::pageColor());
        painter->drawRect(rect);
        painter->restore();
        // The download cell says "下载中" while its download runs.
        const QString own = index.data(Qt::DisplayRole).toString();
        drawButtonCell(painter, rect, c == 13 ? QStringLiteral("删除") : own.isEmpty() ? QStringLiteral("下载") : own);
        return;
    } else if (kind == ChannelPager) {
        // The columns in the three pager branches repeat those of pagerColumns(); a pager control
        // moved there has to be moved here as well.
        if (c == 10 || c == 11)
            return pagerFrame(5);
        if (c == 14)
            return pageCell();
        if (c == 15)
            return pagerFrame(15);
    } else if (kind == MainPager) {
        if (c == 10 || c == 11)
            return pagerFrame(5);
        if (c == 13)
            return pageCell();
        if (c == 14)
            return pagerFrame(10);
    } else if (kind == SubPager) {
        if (c == 7 || c == 11)
            return pagerFrame(10);
        if (c == 8)
            return pagerFrame(20);
        if (c == 10)
            return pageCell();
    }
    // A row-selecting table: no focus mark on a single cell.
    QItemDelegate::paint(painter, plain, index);
}

QWidget* ChListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Kinds without a pager yield -1, which no valid index has as its column, so they get no
    // editor.
    if (!index.isValid() || index.column() != pageCellColumn(kindOf(index)))
        return nullptr;
    auto* spin = new QSpinBox(parent);
    spin->setRange(1, 10000);
    spin->setAlignment(Qt::AlignCenter);
    // Text that is not a number converts to 0, and the spin box raises that to its minimum, 1.
    spin->setValue(index.data(Qt::DisplayRole).toString().toInt());
    return spin;
}

bool ChListDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                 const QModelIndex& index)
{
    // The signal goes out on the press itself, and only for accounts whose "subpack" login value
    // is "1".
    if (event->type() == QEvent::MouseButtonPress && index.isValid() && index.column() == 13
        && kindOf(index) == MainVersion && loginValue(QStringLiteral("subpack")) == QLatin1String("1"))
        emit sgn_download(index);
    // Only the page number is edited; every other cell is a label or a button.
    return index.isValid() && index.column() != pageCellColumn(kindOf(index));
}
