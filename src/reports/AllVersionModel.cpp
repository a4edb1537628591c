/*
 * Computes font, alignment and background from the row kind each time the view asks, so rows need
 * no styling when they are built and a look set on an item for these roles has no effect. Other
 * roles come from the stored items, apart from the white header text.
 */
#include "reports/AllVersionModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

const QColor kBlue(21, 164, 252);
const QColor kSlate(111, 126, 149);
const QColor kPale(216, 222, 228);

} // namespace

AllVersionModel::AllVersionModel(QObject* parent)
    : QStandardItemModel(parent)
{
}

int AllVersionModel::rowKind(int row) const
{
    // Calls the base class directly: the overridden data() asks for the row kind first, so going
    // through it would recurse without end.
    return QStandardItemModel::data(index(row, 0), Qt::DisplayRole).toString().toInt();
}

QVariant AllVersionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QStandardItemModel::data(index, role);
    const int kind = rowKind(index.row());
    const int column = index.column();
    // The white margin cells of the version level set it off from the channels.
    const bool margin = column == 2 || column == 9;
    switch (role) {
    case Qt::FontRole:
        return QFont(QStringLiteral("微软雅黑"), kind == ChannelHeader || kind == VersionHeader ? 14 : 10);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        switch (kind) {
        case ChannelHeader:
            return QBrush(kBlue);
        case VersionHeader:
            return QBrush(margin ? QColor(Qt::white) : kSlate);
        case Channel:
            // The shade follows the table row, so a block of 5 rows opened above flips it, while
            // one of 12 does not.
            return QBrush(index.row() % 2 == 0 ? kPale : QColor(Qt::white));
        case Version:
        case VersionPager:
            return QBrush(margin ? QColor(Qt::white) : kPale);
        default:
            return QBrush(Qt::white);
        }
    case Qt::ForegroundRole:
        if (kind == ChannelHeader || kind == VersionHeader)
            return QBrush(Qt::white);
        return QStandardItemModel::data(index, role);
    default:
        return QStandardItemModel::data(index, role);
    }
}
