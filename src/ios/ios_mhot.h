#pragma once

#include "foundation/widgets/RecordListPage.h"

#include <QString>

class mhot_model;

// The iOS hot-update page: the account's iOS channels, a page at a time,
// filtered by a text. The channel and version actions come with the iOS pages.
class ios_mhot : public RecordListPage
{
    Q_OBJECT

public:
    ios_mhot(int mainChid, mhot_model* model, QWidget* parent = nullptr);

    // Loads that page of the channels whose names match `filter` (empty: all).
    void getList(int page, QString filter);

private:
    int m_mainChid;
    QString m_filter;
};
