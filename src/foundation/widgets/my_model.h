#pragma once

#include "foundation/widgets/item_data.h"

#include <QStandardItemModel>
#include <QVector>

// Table model of an upload page over its vector of item_data; the vector's
// index is the table row. Display and edit values come from the records, never
// from the QStandardItem cells, so a page may still put items in for fonts,
// colours or icons.
//
// The main window creates one per upload page and hands the page the model and
// rows(). A page that changes records in place keeps the row count in step
// itself; appendRecord, updateRecord, removeRecord and recordChanged do that
// bookkeeping for it. GUI thread only.
class my_model : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Column {
        FilePathColumn = 0,
        ChidColumn = 1,
        Md5Column = 2,
        ProgressColumn = 3,
        StateColumn = 4,
        ProgressAgainColumn = 7,   // the same bytes sent as column 3
        SizeColumn = 8,            // total read by the progress delegate
    };

    explicit my_model(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The model's own records, for the page that shows them.
    QVector<item_data>* rows() { return &m_rows; }
    const QVector<item_data>& rows() const { return m_rows; }

    // Appends a record and a table row for it; the new row's index.
    int appendRecord(const item_data& record);
    // Replaces the record of `row`; false when there is none.
    bool updateRecord(int row, const item_data& record);
    // Removes the record and its table row; false when there is none.
    bool removeRecord(int row);
    // Tells the views that the record of `row` was changed through rows().
    void recordChanged(int row);

private:
    bool hasRecord(int row) const { return row >= 0 && row < m_rows.size(); }

    QVector<item_data> m_rows;
};
