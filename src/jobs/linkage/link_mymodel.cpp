/*
 * Serves the views from a vector of records while a parallel table of standard items supplies the
 * rows and the remaining roles, so both must gain and lose rows together. Display and edit values
 * are read from the records, and the failed-download roles are worked out for the state column.
 * setData and setDownloadFailed change a record and then emit dataChanged. appendRecord and
 * removeRecord touch the vector before the table, and rowOfId turns a lasting id into the current
 * row, which removals shift.
 */
#include "jobs/linkage/link_mymodel.h"

#include "foundation/widgets/Linedeletega.h"
#include "jobs/linkage/LinkageSteps.h"

#include <QStandardItem>

void registerLinkageMetaTypes()
{
    qRegisterMetaType<lingk_item_data>("lingk_item_data");
    qRegisterMetaType<QVector<lingk_item_data>>("QVector<lingk_item_data>");
}

link_mymodel::link_mymodel(QObject* parent)
    : QStandardItemModel(parent)
{
}

QVariant link_mymodel::data(const QModelIndex& index, int role) const
{
    // An index of another model, such as a proxy over this one, is refused because its row number
    // need not match a place in m_rows.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Linedeletega::kDownloadFailedRole && index.column() == StateColumn)
        return hasRecord(index.row()) && m_rows.at(index.row()).downloadFailed != 0;
    if (role == Linedeletega::kDownloadFailedTextRole && index.column() == StateColumn) {
        if (!hasRecord(index.row()) || m_rows.at(index.row()).downloadFailed == 0)
            return QVariant();
        const lingk_item_data& record = m_rows.at(index.row());
        return LinkageSteps::downloadFailedText(record.state, record.failedResult);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QStandardItemModel::data(index, role);
    // A table row without a record reads as empty; the text of its item is not used instead.
    if (!hasRecord(index.row()))
        return QVariant();
    const lingk_item_data& record = m_rows.at(index.row());
    switch (index.column()) {
    case FilePathColumn: return record.filePath;
    case ChidColumn: return record.chid;
    case Md5Column: return record.md5;
    case StateColumn: return record.state;
    case SubpackColumn: return record.boxSubpack;
    case DoneColumn: return record.done;
    case FastenColumn: return record.boxFasten;
    case MhotColumn: return record.boxMhot;
    case PiecesDoneColumn: return record.upload;
    case PieceCountColumn: return record.total;
    // Columns without a field, such as the button columns 10, 11 and 14, have no value of their
    // own.
    default: return QVariant();
    }
}

bool link_mymodel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this || !hasRecord(index.row()))
        return false;
    lingk_item_data& record = m_rows[index.row()];
    switch (index.column()) {
    case FilePathColumn: record.filePath = value.toString(); break;
    case ChidColumn: record.chid = value.toString(); break;
    case Md5Column: record.md5 = value.toString(); break;
    case StateColumn: record.state = value.toInt(); break;
    case SubpackColumn: record.boxSubpack = value.toInt(); break;
    case DoneColumn: record.done = value.toInt(); break;
    case FastenColumn: record.boxFasten = value.toInt(); break;
    case MhotColumn: record.boxMhot = value.toInt(); break;
    case PiecesDoneColumn: record.upload = value.toLongLong(); break;
    case PieceCountColumn: record.total = value.toLongLong(); break;
    // A column without a field leaves the record as it is, yet the call still emits dataChanged
    // and returns true.
    default: break;
    }
    emit dataChanged(index, index);
    return true;
}

int link_mymodel::rowOfId(int rowId) const
{
    // Records start with id 0, so without this guard a search for 0 would find the first record
    // that was never given an id.
    if (rowId <= 0)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).rowId == rowId)
            return row;
    }
    return -1;
}

int link_mymodel::appendRecord(const lingk_item_data& record)
{
    const int row = m_rows.size();
    // The record first: whoever watches the new row reads it through data().
    m_rows.append(record);
    QList<QStandardItem*> cells;
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QStandardItem;
        item->setTextAlignment(Qt::AlignCenter);
        switch (column) {
        // The item keeps the short file name, while data() answers this column with the full path.
        case FilePathColumn: item->setText(record.fileName); break;
        case ChidColumn: item->setText(record.chid); break;
        case Md5Column: item->setText(record.md5); break;
        case StateColumn:
            item->setText(record.state == 1 ? QStringLiteral("禁止上传") : QStringLiteral("等待上传"));
            break;
        default: break;
        }
        cells.append(item);
    }
    // The table may already hold a row at this index that has no record. With 2 records and 3
    // table rows the new record gets index 2 and fills the existing third row; with 2 table rows a
    // new one is inserted.
    if (rowCount() > row) {
        for (int column = 0; column < cells.size(); ++column)
            setItem(row, column, cells.at(column));
    } else {
        insertRow(rowCount(), cells);
    }
    return row;
}

bool link_mymodel::removeRecord(int row)
{
    if (!hasRecord(row))
        return false;
    // With the record gone first, a view that reacts to the finished row removal finds the later
    // records already at their new indexes.
    m_rows.remove(row);
    if (row < rowCount())
        removeRows(row, 1);
    return true;
}

bool link_mymodel::setCell(int row, int column, const QVariant& value)
{
    if (!hasRecord(row))
        return false;
    return setData(index(row, column), value, Qt::EditRole);
}

bool link_mymodel::setDownloadFailed(int row, bool failed, const QString& step)
{
    if (!hasRecord(row))
        return false;
    lingk_item_data& record = m_rows[row];
    // Clearing the mark drops the step too, so a row without a failure names no result.
    const QString result = failed ? step : QString();
    // A repeat of the same mark changes nothing and emits nothing. After a failure of "分包", a
    // second one for "分包" returns false here, while one for "加固" goes on and returns true.
    if ((record.downloadFailed != 0) == failed && record.failedResult == result)
        return false;
    record.downloadFailed = failed ? 1 : 0;
    record.failedResult = result;
    const QModelIndex state = index(row, StateColumn);
    emit dataChanged(state, state);
    return failed;
}
