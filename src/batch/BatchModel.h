#pragma once

#include "batch/batch_item_data.h"

#include <QList>
#include <QStandardItemModel>

// The table of the batch update page: row i shows record i. The standard
// items give the rows and keep the tool tip of a row's state (column 8); the
// display and edit roles come from the records.
class BatchModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        FilePath = 0,
        FileName = 1,
        Md5 = 2,
        VersionCode = 3,
        PackageName = 4,
        ClientChId = 5,
        ChannelName = 6,
        Progress = 7,
        State = 8,
        Message = 9,
        DownloadUrl = 10,
        DownloadTimes = 11,
        Permissions = 12,
        Delete = 13,
        ObbMd5 = 14,
        Details = 15,
        ColumnCount = 16,
    };

    explicit BatchModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role only, columns 0 to 12 and 14; columns 13 and 15 hold nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The 16 header texts of the page.
    void setHeaderTexts();

    const QList<batch_item_data>& records() const { return m_records; }
    batch_item_data record(int row) const { return m_records.value(row); }
    // Appends the record and its row (items for columns 0 to 14).
    void appendRecord(const batch_item_data& record);
    // Removes the record and its row together.
    void removeRecord(int row);
    // The first row that keeps `md5` queued (MD5s equal exactly; a row
    // that freed its file keeps it no longer, BatchQueue::freedItsFile);
    // -1 when none. A failed row and the new try of its file may both be in
    // the table: the new one is meant.
    int rowOfMd5(const QString& md5) const;
    // Notes that the row's package went up, with the file id the service gave it.
    void setFileId(int row, const QString& fileId);

private:
    QList<batch_item_data> m_records;
};
