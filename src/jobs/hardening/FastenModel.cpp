/*
 * Keeps the hardening rows in a list of FastenItem and answers the views from it, with the base
 * model supplying only row and column counts. Row numbers index both, so appendItem must grow them
 * together. Edits go through setData, which writes the item and announces the cell; setNote
 * announces on its own because no column holds the note.
 */
#include "jobs/hardening/FastenModel.h"

#include "foundation/widgets/QueuedFiles.h"

#include <QStandardItem>

FastenModel::FastenModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setColumnCount(ColumnCount);
}

QVariant FastenModel::data(const QModelIndex& index, int role) const
{
    // An index of another model could carry a row number that fits here, so it is turned away too.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // The base model may have a row with no item behind it; it reads as empty text.
    if (!hasItem(index.row()))
        return QString();
    const FastenItem& item = m_items.at(index.row());
    switch (index.column()) {
    case FileColumn:
        return item.filePath;
    case Md5Column:
        return item.md5;
    case ClientChidColumn:
        return item.clientChid;
    case VersionCodeColumn:
        return item.versionCode;
    case VersionNameColumn:
        return item.versionName;
    case ProgressColumn:
        return item.piecesDone;
    case StateColumn:
        return int(item.state);
    case DownloadColumn:
        return item.downloadUrl;
    case TotalColumn:
        return item.total;
    default:
        return QString();
    }
}

bool FastenModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this || !hasItem(index.row()))
        return false;
    // Works on a copy, so a column without a field leaves the stored item untouched and sends no
    // signal.
    FastenItem item = m_items.at(index.row());
    switch (index.column()) {
    case FileColumn:
        item.filePath = value.toString();
        break;
    case Md5Column:
        item.md5 = value.toString();
        break;
    case ClientChidColumn:
        item.clientChid = value.toString();
        break;
    case VersionCodeColumn:
        item.versionCode = value.toString();
        break;
    case VersionNameColumn:
        item.versionName = value.toString();
        break;
    case ProgressColumn:
        item.piecesDone = value.toLongLong();
        break;
    case StateColumn:
        // Narrowed to eight bits without a range check, so values outside the State enum, such as
        // -1, are stored as they come.
        item.state = qint8(value.toInt());
        break;
    case DownloadColumn:
        item.downloadUrl = value.toString();
        break;
    case TotalColumn:
        item.total = value.toLongLong();
        break;
    default:
        return false;
    }
    m_items[index.row()] = item;
    emit dataChanged(index, index);
    return true;
}

int FastenModel::appendItem(const FastenItem& item)
{
    // The item goes in before the row: setItem signals the views, which may call data() for it at
    // once. With three items present, the new one lands at index 3 and so does its row.
    m_items.append(item);
    const int row = m_items.size() - 1;
    // The standard item makes the row exist; its text is never shown.
    setItem(row, FileColumn, new QStandardItem(item.filePath));
    return row;
}

int FastenModel::rowOfMd5(const QString& md5) const
{
    return QueuedFiles::holder(m_items, md5, [](const FastenItem& item) { return item.failed(); });
}

void FastenModel::setState(int row, int state)
{
    // A row out of range gives an invalid index, which setData refuses, so nothing changes.
    setData(index(row, StateColumn), state, Qt::EditRole);
}

void FastenModel::setNote(int row, const QString& note)
{
    if (!hasItem(row))
        return;
    m_items[row].note = note;
    const QModelIndex cell = index(row, DetailColumn);
    emit dataChanged(cell, cell);
}
