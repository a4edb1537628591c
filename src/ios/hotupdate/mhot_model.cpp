/*
 * Styles the iOS hot-update table from the kind text that each row stores in its own KindColumn,
 * so callers set that cell and not brushes or fonts. Whatever the kind doesn't decide falls
 * through to the item's stored data.
 */
#include "ios/hotupdate/mhot_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

mhot_model::mhot_model(QObject* parent)
    : QStandardItemModel(parent)
{
}

QString mhot_model::rowKind(int row) const
{
    // Asks the base class by name: the override calls rowKind() itself, so going through it would
    // recurse without end.
    return QStandardItemModel::data(index(row, KindColumn), Qt::DisplayRole).toString();
}

QVariant mhot_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QStandardItemModel::data(index, role);
    const QString kind = rowKind(index.row());
    // Columns 0 and 12 to 15 get no row colour.
    const bool inBody = index.column() >= 1 && index.column() <= 11;
    switch (role) {
    case Qt::BackgroundRole:
        if (inBody && kind == QLatin1String(kHeaderKind))
            return QBrush(QColor(111, 126, 149));
        if (inBody && kind == QLatin1String(kVersionKind))
            return QBrush(QColor(216, 222, 228));
        break;
    case Qt::FontRole:
        if (kind == QLatin1String(kChannelKind))
            return QFont(QStringLiteral("微软雅黑"), 10);
        if (inBody && kind == QLatin1String(kHeaderKind))
            return QFont(QStringLiteral("微软雅黑"), 11, QFont::Bold);
        break;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        break;
    }
    return QStandardItemModel::data(index, role);
}

bool mhot_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Were the role passed on, a write under another role would miss the text that the views show.
    Q_UNUSED(role)
    QStandardItemModel::setData(index, value, Qt::EditRole);
    return true;
}
