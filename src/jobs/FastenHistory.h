#pragma once

#include <QWidget>

class PageControls;
class QStandardItemModel;
class QTableView;

// The hardening records page: the account's hardening jobs, a page at a time.
class FastenHistory : public QWidget
{
    Q_OBJECT

public:
    explicit FastenHistory(QWidget* parent = nullptr);

    void setMainChid(int mainChid);
    // Loads that page of the records ("getList" on the hardening script).
    void getList(int page, int pageSize);

    QStandardItemModel* model() const { return m_model; }

private:
    int m_mainChid = 0;
    int m_pageSize = 25;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    PageControls* m_paging = nullptr;
};
