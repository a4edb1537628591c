#pragma once

#include "jobs/hardening/FastenItem.h"

#include <QList>
#include <QStandardItemModel>

// The hardening table: one FastenItem per row, shown in ten columns (8 and 9
// hidden). Display values come from the items; the standard items only make
// the rows exist. Rows are appended and never removed. GUI thread only.
class FastenModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        FileColumn = 0,
        Md5Column = 1,
        ClientChidColumn = 2,
        VersionCodeColumn = 3,
        VersionNameColumn = 4,
        ProgressColumn = 5,   // pieces done
        StateColumn = 6,
        DetailColumn = 7,     // the 查看 button
        DownloadColumn = 8,   // hidden: the result's address
        TotalColumn = 9,      // hidden: what the progress bar divides by
        ColumnCount = 10,
    };

    explicit FastenModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only Qt::EditRole, only the columns that hold a field (not 7).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Appends `item` and a row for it; the new row.
    int appendItem(const FastenItem& item);
    const QList<FastenItem>& items() const { return m_items; }
    FastenItem item(int row) const { return m_items.value(row); }
    // The row that keeps this MD5 queued (case-insensitive; a failed row
    // keeps it no longer: QueuedFiles), -1 when none. A failed row and the
    // new try of its file may both be in the table; the new one is meant.
    int rowOfMd5(const QString& md5) const;

    // Field changes through setData, so that the views hear of them.
    void setState(int row, int state);
    // The note is in no column: the 详情 cell is reported as changed.
    void setNote(int row, const QString& note);

    // True for a row of the list.
    bool hasItem(int row) const { return row >= 0 && row < m_items.size(); }

private:
    QList<FastenItem> m_items;
};
