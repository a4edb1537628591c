/*
 * Holds the batch table's data as records in m_records, next to a row of QStandardItem objects for
 * each record. The items supply the row count and the roles other than display, edit and
 * alignment, while the cell values come from the records through data() and setData(). Row n of
 * the model and entry n of m_records must therefore describe the same file, which is why rows are
 * added and removed through appendRecord() and removeRecord().
 */
#include "batch/BatchModel.h"

#include "batch/BatchQueue.h"

#include <QStandardItem>

namespace BatchState {

// A number outside the listed states gives "未知". data() returns the state as its raw number, so
// this text has to be asked for separately.
QString text(int state)
{
    switch (state) {
    case Waiting:
        return QStringLiteral("等待中");
    case Preparing:
        return QStringLiteral("准备中");
    case Uploading:
        return QStringLiteral("上传中");
    case Done:
        return QStringLiteral("热更完成");
    case Failed:
        return QStringLiteral("热更失败");
    case Downloaded:
        return QStringLiteral("下载成功");
    case DownloadFailed:
        return QStringLiteral("下载失败");
    case Downloading:
        return QStringLiteral("下载中");
    default:
        return QStringLiteral("未知");
    }
}

} // namespace BatchState

BatchModel::BatchModel(QObject* parent)
    : QStandardItemModel(0, ColumnCount, parent)
{
}

void BatchModel::setHeaderTexts()
{
    // Labels are assigned by position, so this list must follow the order of the columns; an empty
    // string leaves a column without a title.
    setHorizontalHeaderLabels({QString(), QStringLiteral("文件名"), QString(), QString(), QStringLiteral("包名"),
                               QStringLiteral("ClientChId"), QStringLiteral("渠道名称"), QStringLiteral("进度"),
                               QStringLiteral("状态"), QString(), QStringLiteral("DownloadUrl"),
                               QStringLiteral("DownLoadTimes"), QStringLiteral("权限"), QStringLiteral("删除"),
                               QStringLiteral("obb_md5"), QStringLiteral("详情")});
}

QVariant BatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    // Other roles, such as colours or fonts, are not part of the record and come from the items.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QStandardItemModel::data(index, role);
    // During removeRecord() the model briefly has one row more than m_records. Removing row 1 of
    // three leaves two records while row 2 can still be asked for, and it then reads as empty.
    if (index.row() >= m_records.size())
        return QString();
    const batch_item_data& r = m_records.at(index.row());
    switch (index.column()) {
    case FilePath:
        return r.filePath;
    case FileName:
        return r.fileName;
    case Md5:
        return r.md5;
    case VersionCode:
        return r.versionCode;
    case PackageName:
        return r.packageName;
    case ClientChId:
        return r.clientChId;
    case ChannelName:
        return r.channelName;
    case Progress:
        return r.progress;
    case State:
        return r.state;
    case Message:
        return r.message;
    case DownloadUrl:
        return r.downloadUrl;
    case DownloadTimes:
        return r.downloadTimes;
    case Permissions:
        return r.permissions;
    case ObbMd5:
        return r.obbMd5;
    // Columns with no field in the record show empty text.
    default:
        return QString();
    }
}

bool BatchModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the edit role is stored; a write with another role is refused and does not reach the
    // items.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_records.size())
        return false;
    // The change is made on a copy and stored after the switch, so a column without a field
    // returns false with the record untouched and no signal sent.
    batch_item_data r = m_records.at(index.row());
    switch (index.column()) {
    case FilePath:
        r.filePath = value.toString();
        break;
    case FileName:
        r.fileName = value.toString();
        break;
    case Md5:
        r.md5 = value.toString();
        break;
    case VersionCode:
        r.versionCode = value.toInt();
        break;
    case PackageName:
        r.packageName = value.toString();
        break;
    case ClientChId:
        r.clientChId = value.toString();
        break;
    case ChannelName:
        r.channelName = value.toString();
        break;
    case Progress:
        r.progress = value.toString();
        break;
    case State:
        r.state = value.toInt();
        break;
    case Message:
        r.message = value.toString();
        break;
    case DownloadUrl:
        r.downloadUrl = value.toString();
        break;
    case DownloadTimes:
        r.downloadTimes = value.toInt();
        break;
    case Permissions:
        r.permissions = value.toString();
        break;
    case ObbMd5:
        r.obbMd5 = value.toString();
        break;
    default:
        return false;
    }
    m_records[index.row()] = r;
    // The base class is not called, so the signal must be sent here for views to repaint the cell.
    emit dataChanged(index, index);
    return true;
}

void BatchModel::appendRecord(const batch_item_data& record)
{
    // The record goes in before the row, because views may ask for the new row's data as soon as
    // appendRow() announces it.
    m_records.append(record);
    QList<QStandardItem*> items;
    // The items stay empty, as the values live in the record. Columns from Details on get none,
    // and the model takes ownership of those passed to appendRow().
    for (int column = 0; column < Details; ++column)
        items << new QStandardItem;
    appendRow(items);
}

void BatchModel::removeRecord(int row)
{
    if (row < 0 || row >= m_records.size())
        return;
    // The record goes first: the view asks for the rows that remain while
    // the row is removed.
    m_records.removeAt(row);
    removeRow(row);
}

int BatchModel::rowOfMd5(const QString& md5) const
{
    for (int row = 0; row < m_records.size(); ++row) {
        // Records that BatchQueue reports as having freed their file are passed over, so the same
        // md5 can be present in the table and still give -1. Otherwise the first match from the
        // top wins.
        if (m_records.at(row).md5 == md5 && !BatchQueue::freedItsFile(m_records.at(row)))
            return row;
    }
    return -1;
}

// The file id has no column in data(), so no dataChanged is sent; a row out of range is ignored.
void BatchModel::setFileId(int row, const QString& fileId)
{
    if (row >= 0 && row < m_records.size())
        m_records[row].fileId = fileId;
}
