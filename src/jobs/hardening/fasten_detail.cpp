/*
 * Draws the special columns of the hardening table. paint() asks cellFor() what a cell shows, and
 * cellFor() reads the model and leaves the wording and numbers to stateText() and progressCell().
 * The ProgressCell carries that decision back, and paint() only picks the drawing for its kind.
 * The three deciding methods are static and need no painter, so they can be called without a view.
 */
#include "jobs/hardening/fasten_detail.h"

#include "foundation/widgets/TableCellPainter.h"
#include "jobs/hardening/FastenModel.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include <exception>

namespace {

// Large totals are scaled down before they become floats.
constexpr qint64 kScale = 65536;

} // namespace

fasten_detail::fasten_detail(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString fasten_detail::stateText(int state)
{
    switch (state) {
    case FastenItem::Waiting: return tr("等待上传");
    case FastenItem::Uploading: return tr("上传中");
    // Queued and Hardening share one text, so the user sees no difference between waiting for the
    // service and being worked on.
    case FastenItem::Queued:
    case FastenItem::Hardening: return tr("加固中");
    case FastenItem::Hardened: return tr("加固成功");
    case FastenItem::Failed: return tr("加固失败");
    case FastenItem::Downloading: return tr("下载中");
    case FastenItem::DownloadFailed: return tr("下载失败");
    case FastenItem::Downloaded: return tr("下载完成");
    case FastenItem::Signing: return tr("签名中");
    case FastenItem::Signed: return tr("签名成功");
    case FastenItem::SignFailed: return tr("签名失败");
    case FastenItem::UploadFailed: return tr("上传失败");
    default: return tr("未知状态");
    }
}

ProgressCell fasten_detail::progressCell(qint64 done, qint64 total)
{
    ProgressCell cell;
    // A total of 0 would divide by zero: nothing is known yet.
    if (done <= 0 || total <= 0) {
        cell.kind = ProgressCell::Blank;
        return cell;
    }
    qint64 scaledDone = done;
    qint64 scaledTotal = total;
    // Both numbers are divided by the same factor, which keeps the ratio apart from rounding:
    // 327680000 of 655360000 becomes 5000 of 10000, so 50 percent. Smaller totals are used as they
    // are.
    if (total >= kScale) {
        scaledDone /= kScale;
        scaledTotal /= kScale;
    }
    const float percent = float(scaledDone) * 100.0f / float(scaledTotal);
    cell.kind = ProgressCell::ProgressBar;
    // The cast cuts off the fraction and the bound keeps the bar within its 0 to 100 range: 3 of 8
    // is 37.5 percent and sets 37. The text is made from the uncut percent.
    cell.value = qBound(0, int(percent), 100);
    cell.text = tablecell::percentText(double(percent)) + QLatin1Char('%');
    return cell;
}

ProgressCell fasten_detail::cellFor(const QModelIndex& index)
{
    ProgressCell cell;
    switch (index.column()) {
    case FastenModel::ProgressColumn:
        // The total comes from another column of the same row. Data that does not convert to a
        // number reads as 0, which gives a Blank cell.
        return progressCell(index.data().toLongLong(),
                            index.sibling(index.row(), FastenModel::TotalColumn).data().toLongLong());
    case FastenModel::StateColumn:
        cell.kind = ProgressCell::StateText;
        cell.text = stateText(index.data().toInt());
        return cell;
    case FastenModel::DetailColumn:
        cell.kind = ProgressCell::Button;
        cell.text = tr("查看");
        return cell;
    default:
        // The kind keeps its initial value, which must not be one of the four that paint() handles
        // itself, or the column would lose its usual drawing.
        return cell;
    }
}

void fasten_detail::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Qt does not support exceptions that leave its event handling, so a throw while drawing ends
    // here with a warning and the cell stays as far as it got.
    try {
        const ProgressCell cell = cellFor(index);
        switch (cell.kind) {
        case ProgressCell::Blank:
            // Returns before the highlight is filled, so a blank cell gets nothing from this
            // delegate even in a selected row.
            return;
        case ProgressCell::ProgressBar: {
            QStyleOptionProgressBar bar;
            // The margins make the bar smaller than its cell: a cell of 100 by 30 holds a bar of
            // 92 by 14.
            bar.rect = option.rect.adjusted(4, 8, -4, -8);
            bar.minimum = 0;
            bar.maximum = 100;
            bar.progress = cell.value;
            bar.text = cell.text;
            bar.textVisible = true;
            bar.textAlignment = Qt::AlignRight;
            bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
            bar.palette = QApplication::palette();
            bar.fontMetrics = option.fontMetrics;
            // The highlight has to come first, since it would paint over a bar drawn earlier.
            tablecell::fillPaletteHighlight(painter, option);
            QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
            return;
        }
        case ProgressCell::StateText:
            tablecell::fillPaletteHighlight(painter, option);
            tablecell::drawCentredText(painter, option.rect, cell.text);
            return;
        case ProgressCell::Button: {
            const QRect rect = tablecell::buttonRect(option.rect);
            tablecell::fillPaletteHighlight(painter, option);
            tablecell::drawFrame(painter, rect);
            tablecell::drawButtonFace(painter, rect, cell.text);
            return;
        }
        default:
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
    } catch (const std::exception& e) {
        qWarning() << "fasten_detail::paint:" << e.what();
    } catch (...) {
        qWarning() << "fasten_detail::paint: unknown exception";
    }
}

QWidget* fasten_detail::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Without an editor the view cannot open an input field over a cell, whatever the item flags
    // say.
    return nullptr;
}
