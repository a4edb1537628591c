#pragma once

#include <QWidget>

class PageControls;
class QStandardItemModel;
class QTableView;

// The all-versions statistics page: update figures per channel, 20 a page.
// The version level below a channel and the figures' detail come with the
// statistics pages.
class AllVersion : public QWidget
{
    Q_OBJECT

public:
    explicit AllVersion(QWidget* parent = nullptr);

    // The account's main channel id, set by the main window after construction.
    int mainChid = 0;

    // Loads that page of the channel-level statistics (level 2, function 0).
    void loadChannels(int page);

    QStandardItemModel* model() const { return m_model; }

private:
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    PageControls* m_paging = nullptr;
};
