/*
 * Serves table cells from a vector of records while the base class supplies the row and column
 * counts and the roles not handled here. Records and table rows are therefore counted separately,
 * and the methods that add or remove a record adjust both. Edits go into the record first and are
 * then announced, so a view that reads back at once gets the new value.
 */
#include "foundation/widgets/my_model.h"

my_model::my_model(QObject* parent)
    : QStandardItemModel(parent)
{
}

QVariant my_model::data(const QModelIndex& index, int role) const
{
    // A table row without a record yet is blank in every role, even if an item was put there.
    if (!index.isValid() || !hasRecord(index.row()))
        return QVariant();

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const item_data& record = m_rows.at(index.row());
        switch (index.column()) {
        case FilePathColumn: return record.filePath;
        case ChidColumn: return record.chid;
        case Md5Column: return record.md5;
        case ProgressColumn:
        case ProgressAgainColumn: return qulonglong(record.progress);
        case StateColumn: return record.state;
        case SizeColumn: return qulonglong(record.size);
        default: return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Fonts, colours and icons come from the items a page has set.
    return QStandardItemModel::data(index, role);
}

bool my_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !hasRecord(index.row()) || role != Qt::EditRole)
        return false;

    item_data& record = m_rows[index.row()];
    // The other column showing the same field, or -1 when there is none.
    int twin = -1;
    switch (index.column()) {
    case FilePathColumn: record.filePath = value.toString(); break;
    case ChidColumn: record.chid = value.toString(); break;
    case Md5Column: record.md5 = value.toString(); break;
    case ProgressColumn:
        record.progress = qint64(value.toULongLong());
        twin = ProgressAgainColumn;
        break;
    case ProgressAgainColumn:
        record.progress = qint64(value.toULongLong());
        twin = ProgressColumn;
        break;
    case StateColumn: record.state = value.toInt(); break;
    case SizeColumn: record.size = qint64(value.toULongLong()); break;
    default: break;
    }
    emit dataChanged(index, index);
    // Both progress columns show the same field; a view showing the other one
    // must repaint as well.
    if (twin >= 0 && twin < columnCount()) {
        const QModelIndex other = this->index(index.row(), twin);
        emit dataChanged(other, other);
    }
    return true;
}

int my_model::appendRecord(const item_data& record)
{
    const int row = m_rows.size();
    // The record goes in before the table row, so views told of the new row already find its data.
    m_rows.append(record);
    if (rowCount() > row) {
        // The page had already made room for it.
        recordChanged(row);
    } else {
        // Adds as many rows as are missing. With 3 records before the call the new index is 3: a
        // table of 3 rows gets 1 more, a table of 1 row gets 3, and a table of 5 only repaints row
        // 3.
        insertRows(rowCount(), row + 1 - rowCount());
    }
    return row;
}

bool my_model::updateRecord(int row, const item_data& record)
{
    if (!hasRecord(row))
        return false;
    m_rows[row] = record;
    recordChanged(row);
    return true;
}

bool my_model::removeRecord(int row)
{
    if (!hasRecord(row))
        return false;
    m_rows.remove(row);
    // The table may have fewer rows than there are records; then only the record goes.
    if (row < rowCount())
        removeRows(row, 1);
    return true;
}

void my_model::recordChanged(int row)
{
    // With no columns there would be no valid last cell to name in the signal.
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
