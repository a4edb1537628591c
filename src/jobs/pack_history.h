#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"

#include <QString>
#include <QTimer>
#include <QVector>

// The small-package records page: the account's small-package jobs, a page
// at a time, with refresh and jump. Its pending-job poller and the row
// actions come with the server-side jobs.
class pack_history : public RecordListPage
{
    Q_OBJECT

public:
    pack_history(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows, QWidget* parent = nullptr);

    // Wires the refresh and jump buttons and the page's 5000 ms timer; sends nothing.
    void init();
    // Loads that page of the records ("getList" on the small-package script).
    void getList(QString page);

    static constexpr int kPollIntervalMs = 5000;

private:
    int m_mainChid;
    QVector<item_data> m_rows;
    QTimer m_pollTimer;
};
