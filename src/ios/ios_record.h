#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"

#include <QVector>

// The iOS subpackage records page, a page at a time, with refresh and jump.
class ios_record : public RecordListPage
{
    Q_OBJECT

public:
    ios_record(int lvl, int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
               QWidget* parent = nullptr);

    // Wires the refresh and jump buttons; sends nothing.
    void init();
    // Loads that page of the records ("getList" on the iOS subpackage script).
    void getList(int page);

private:
    int m_lvl;
    int m_mainChid;
    QVector<item_data> m_rows;
};
