#pragma once

#include "integration/merge/PackRow.h"

#include <QList>
#include <QStandardItemModel>

// The integration table: one PackRow per table row, in table order, shown
// as 14 columns (PackColumn). The base model holds one item per cell for
// the row count and the item flags; the values shown come from the rows.
// GUI thread only.
class PackModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit PackModel(QObject* parent = nullptr);

    // Display role: the column's value (integers for the channel id, the
    // orientation, the overlay flag and the state, a bool for the Chinese
    // names flag, texts otherwise, an empty text for 详情). Alignment role:
    // centred. Every other role, the edit role included, is invalid: the
    // editors read the display role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role only: replaces the column's field and signals the cell.
    // 详情 holds nothing and refuses.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Only the option columns that have an editor of their own (ClientChID,
    // 闪退日志上报, 发布地区, 类型, 横竖屏) are editable: a state, a path or
    // a flag typed into a cell would move a row past its checks.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends the row with its items, so that no shown row lacks its record.
    // Returns the row number.
    int appendPackRow(const PackRow& row);

    // The rows in table order. The page and the other-config dialog change
    // fields that have no column (the type code) or that change for every
    // row at once without a signal (version and show mode) here.
    QList<PackRow>& rows() { return m_rows; }
    const QList<PackRow>& rows() const { return m_rows; }
    int packRowCount() const { return m_rows.size(); }

    // The 14 header texts (empty for the hidden columns).
    static QStringList headerTexts();

private:
    QList<PackRow> m_rows;
};
