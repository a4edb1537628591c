/*
 * Holds the text and grid arithmetic behind the pickers, with no state beyond one constant. A
 * selection is split to pre-check boxes, and outcome later joins the checked texts into the same
 * form, so the two must use the same separator.
 */
#include "versions/pickers/PickList.h"

#include <cmath>

const QString PickList::kAll = QStringLiteral("全部");

QStringList PickList::parts(const QString& selection, const QString& separator)
{
    return selection.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool PickList::isPreChecked(const QString& key, const QString& selection, const QString& separator)
{
    // An empty part (an empty selection) names nothing, also not a choice
    // whose text is empty.
    const QStringList split = parts(selection, separator);
    // Whole parts are compared: "AB+C" checks AB but not A.
    return (!key.isEmpty() && split.contains(key, Qt::CaseSensitive)) || split.value(0) == kAll;
}

QString PickList::outcome(const QStringList& checkedTexts, int choiceCount, const QString& separator)
{
    // Must come before the count test, where 0 checked of 0 choices would match.
    if (checkedTexts.isEmpty())
        return QString();
    if (checkedTexts.size() == choiceCount)
        return kAll;
    return checkedTexts.join(separator);
}

QStringList PickList::texts(const QJsonArray& array)
{
    QStringList result;
    result.reserve(array.size());
    // Every element yields one entry, so positions and the count match the array. 12 becomes "12",
    // 12.5 and true become empty; below 1e15 a double holds whole numbers exactly and the cast
    // fits.
    for (const QJsonValue& value : array) {
        if (value.isString()) {
            result.append(value.toString());
        } else if (value.isDouble() && std::isfinite(value.toDouble())
                   && value.toDouble() == std::floor(value.toDouble()) && std::fabs(value.toDouble()) < 1e15) {
            result.append(QString::number(static_cast<qint64>(value.toDouble())));
        } else {
            result.append(QString());
        }
    }
    return result;
}

QPoint PickList::position(int index, const Grid& grid)
{
    const int perRow = qMax(1, grid.perRow);
    // Index 4 with three per row and a column step of 160 gives (20 + 160, 20 + 40) = (180, 60).
    return QPoint(grid.x + (index % perRow) * grid.columnStep, grid.y + (index / perRow) * grid.rowStep);
}

int PickList::rowCount(int count, const Grid& grid)
{
    const int perRow = qMax(1, grid.perRow);
    // Rounds up: 7 boxes at three per row need 3 rows, and 0 boxes need none.
    return (count + perRow - 1) / perRow;
}
