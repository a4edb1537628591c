#pragma once

#include "jobs/linkage/lingk_item_data.h"

#include <QStandardItemModel>
#include <QVector>

// The table model of the linkage page over its vector of lingk_item_data; the
// vector's index is the table row. Display and edit values come from the
// records (columns below); the cells' own items only carry what the records
// do not. The main window creates it and hands the page the model and rows().
// GUI thread only.
class link_mymodel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        FilePathColumn = 0,
        ChidColumn = 1,
        Md5Column = 2,
        StateColumn = 3,
        SubpackColumn = 4,   // 分包
        DoneColumn = 5,
        FastenColumn = 6,    // 加固
        MhotColumn = 8,      // 热更
        UploadColumn = 10,   // 上传 button
        DetailColumn = 11,   // 详情 button
        PiecesDoneColumn = 12,
        PieceCountColumn = 13,
        DeleteColumn = 14,   // 删除 button
        ColumnCount = 15,
    };

    explicit link_mymodel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QVector<lingk_item_data>* rows() { return &m_rows; }
    const QVector<lingk_item_data>& rows() const { return m_rows; }

    // The row of the record with this id; -1 when there is none (any more).
    int rowOfId(int rowId) const;
    // Appends the record and a table row of centred cells for it (path,
    // channel, MD5, state text); the new row's index.
    int appendRecord(const lingk_item_data& record);
    // Removes the record and its table row; false when there is none.
    bool removeRecord(int row);
    // Writes `value` into the field of `column` of `row` through setData, so
    // that the views and the model's rules see the change.
    bool setCell(int row, int column, const QVariant& value);
    // Marks whether the last result download of `row` failed, the result of
    // `step` ("分包", "加固"; empty when not known); the state cell shows it
    // (Linedeletega::kDownloadFailedRole, kDownloadFailedTextRole). True when
    // a failure marks the row anew: it was not marked, or for another result.
    bool setDownloadFailed(int row, bool failed, const QString& step = QString());

private:
    bool hasRecord(int row) const { return row >= 0 && row < m_rows.size(); }

    QVector<lingk_item_data> m_rows;
};
