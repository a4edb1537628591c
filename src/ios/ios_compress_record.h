#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"

#include <QVector>

// The iOS compression records page, a page at a time, with refresh and jump.
class ios_compress_record : public RecordListPage
{
    Q_OBJECT

public:
    ios_compress_record(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                        QWidget* parent = nullptr);

    // Wires the refresh and jump buttons; sends nothing.
    void init();
    // Loads that page of the records ("getList" on the iOS compression script, 20 a page).
    void getList(int page);

private:
    int m_mainChid;
    QVector<item_data> m_rows;
};
