/*
 * Decides from a row's kind and column which cells of the pager rows look and act like controls.
 * The same two tests serve painting and editing, so the cell drawn as a spin box is the one that
 * opens a real one. An edit only writes the number into the model; loading the page is left to a
 * click on the jump cell, which AllVersion handles.
 */
#include "reports/AllVersionDelegate.h"

#include "reports/AllVersionModel.h"

#include <QApplication>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace {

// The kind is stored in column 0, so any cell of a row can be classified through its sibling
// there.
int kindOf(const QModelIndex& index)
{
    return index.sibling(index.row(), 0).data(Qt::DisplayRole).toString().toInt();
}

} // namespace

AllVersionDelegate::AllVersionDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

bool AllVersionDelegate::isPageNumberCell(const QModelIndex& index)
{
    const int kind = kindOf(index);
    return (kind == AllVersionModel::ChannelPager && index.column() == 8)
        || (kind == AllVersionModel::VersionPager && index.column() == 7);
}

bool AllVersionDelegate::isJumpCell(const QModelIndex& index)
{
    const int kind = kindOf(index);
    return (kind == AllVersionModel::ChannelPager && index.column() == 9)
        || (kind == AllVersionModel::VersionPager && index.column() == 8);
}

void AllVersionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool pageNumber = isPageNumberCell(index);
    const bool jump = isJumpCell(index);
    // All cells of a version pager go on, to lose the focus frame; of a channel pager only the
    // number and jump cells do.
    if (!pageNumber && !jump && kindOf(index) != AllVersionModel::VersionPager) {
        QItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    if (pageNumber) {
        // The spin box's frame and arrows first, the number over them.
        QStyleOptionSpinBox spin;
        spin.rect = option.rect.adjusted(50, 2, -2, -2);
        spin.palette = option.palette;
        spin.state = QStyle::State_Enabled;
        spin.frame = true;
        spin.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        spin.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        QStyle* style = QApplication::style();
        painter->save();
        // The base class paint is skipped for this cell, so its background has to be filled here
        // first.
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
        style->drawComplexControl(QStyle::CC_SpinBox, &spin, painter);
        // The number in the box, left of its arrows (styles differ in where
        // they place the edit field, so it is not asked of them).
        const QRect field = spin.rect.adjusted(2, 0, -spin.rect.height() / 2 - 8, 0);
        // The text area follows the box height: a box 98 wide and 26 high loses 2 on the left and
        // 26 / 2 + 8 = 21 on the right, leaving 75 for the number.
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(field, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->setPen(QPen(QColor(180, 180, 180), 2));
        painter->drawRect(spin.rect);
        painter->restore();
        return;
    }

    QItemDelegate::paint(painter, plain, index);
    if (jump) {
        const int inset = kindOf(index) == AllVersionModel::ChannelPager ? 15 : 30;
        painter->save();
        painter->setPen(QPen(QColor(111, 126, 149), 2));
        painter->drawRect(option.rect.adjusted(inset, 2, -inset, -2));
        painter->restore();
    }
}

QWidget* AllVersionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    Q_UNUSED(option)
    if (!isPageNumberCell(index))
        return nullptr;
    auto* box = new QSpinBox(parent);
    // The range must come before the value: a spin box stops at 99 by default, so page 250 would
    // be cut to 99. Text that is not a number reads as 0 and becomes 1.
    box->setRange(1, 10000);
    box->setAlignment(Qt::AlignCenter);
    box->setValue(index.data(Qt::DisplayRole).toString().toInt());
    return box;
}

void AllVersionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QSpinBox*>(editor);
    if (!box) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Takes in digits that were typed but not yet turned into the box's value.
    box->interpretText();
    // Only the text changes; the loaded page that AllVersion keeps under its own role survives, so
    // a failed jump can be undone.
    model->setData(index, QString::number(box->value()), Qt::EditRole);
}
