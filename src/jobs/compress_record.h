#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"

#include <QString>
#include <QVector>

// The Unity or Cocos compression records page (one class for both; the
// script tells them apart), a page at a time, with refresh and jump.
class compress_record : public RecordListPage
{
    Q_OBJECT

public:
    compress_record(QString scriptUrl, int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                    QWidget* parent = nullptr);

    // Loads that page of the records ("getList", 20 a page, on the page's script).
    void getList(int page);

    QString scriptUrl() const { return m_scriptUrl; }

private:
    QString m_scriptUrl;
    int m_mainChid;
    QVector<item_data> m_rows;
};
