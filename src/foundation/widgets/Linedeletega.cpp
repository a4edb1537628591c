/*
 * Paints a row's state as centred text and adds a notice when its result could not be downloaded.
 * paint takes its words from textFor, which reads the state cell and two cells of the same row and
 * hands their numbers to stateText. The failure flag and its wording come from extra roles of the
 * state cell.
 */
#include "foundation/widgets/Linedeletega.h"

#include "foundation/widgets/TableCellPainter.h"

#include <QPainter>

Linedeletega::Linedeletega(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString Linedeletega::stateText(int state, qint64 sent, qint64 total)
{
    // These codes are not those of jobstate: 4 is a failed upload here and Made there.
    switch (state) {
    case 0: return QStringLiteral("等待上传");
    case 1: return QStringLiteral("禁止上传");
    case 2: {
        QString suffix;
        // Guards the division when no total is known. In floating point 3 of 8 gives 37.5, where
        // integers would cut it to 37.
        if (total > 0)
            suffix = QLatin1Char(' ') + tablecell::percentText(double(sent) * 100.0 / double(total))
                     + QLatin1Char('%');
        return QStringLiteral("上传中") + suffix;
    }
    case 3: return QStringLiteral("上传完成");
    case 4: return QStringLiteral("上传失败");
    case 5: return QStringLiteral("加固中");
    case 6: return QStringLiteral("加固完成");
    case 7: return QStringLiteral("加固失败");
    case 8: return QStringLiteral("分包中");
    case 9: return QStringLiteral("分包完成");
    case 10: return QStringLiteral("分包失败");
    case 11: return QStringLiteral("热更完成");
    case 12: return QStringLiteral("热更失败");
    case 13: return QStringLiteral("热更中");
    case 15: return QStringLiteral("联动失败");
    case 16: return QStringLiteral("合并完成");
    default: return QString();
    }
}

QString Linedeletega::textFor(const QModelIndex& index)
{
    const QString state = stateText(index.data().toInt(), index.sibling(index.row(), kSentColumn).data().toLongLong(),
                                    index.sibling(index.row(), kTotalColumn).data().toLongLong());
    // The step ended, but what stands under the result's name is not its result.
    if (!index.data(kDownloadFailedRole).toBool())
        return state;
    QString failed = index.data(kDownloadFailedTextRole).toString();
    if (failed.isEmpty())
        failed = QStringLiteral("下载失败");
    // State 9 with the role text 分包下载失败 reads 分包完成，分包下载失败.
    return state.isEmpty() ? failed : state + QStringLiteral("，") + failed;
}

void Linedeletega::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    // The view uses one painter for many cells, so the red pen must not outlast this one.
    painter->save();
    tablecell::fillSelection(painter, option, tablecell::selectionColor());
    // Red would hardly show on the selection's blue; the words say it there.
    if (index.data(kDownloadFailedRole).toBool() && !tablecell::isSelected(option))
        painter->setPen(QColor(Qt::red));
    tablecell::drawCentredText(painter, option.rect, textFor(index));
    painter->restore();
}

QWidget* Linedeletega::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}
