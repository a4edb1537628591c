#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

class AllVersionDelegate;
class AllVersionModel;
class QTableView;

// The all-versions statistics page: the account's client channels with
// yesterday's visits and their users, 20 a page, and under each channel that
// the user opens its versions, 10 a page. Both levels share one table; each
// has its pager row with a page number cell (a spin box when edited) and a
// jump cell.
class AllVersion : public QWidget
{
    Q_OBJECT

public:
    explicit AllVersion(QWidget* parent = nullptr);
    ~AllVersion() override;

    // The account's main channel id, written by the main window after
    // construction; every request sends it as "chid".
    int mainChid = 0;

    // Loads that page of channels and rebuilds the table (every channel
    // closed). False when refused because another action of the page is
    // waiting for its reply.
    bool loadChannels(int page);
    // Loads that page of versions of the channel in `row` (its ClientChId
    // `cpmeta`) and shows them under it.
    bool loadVersions(int page, int row, const QString& cpmeta);
    // Removes the rows shown under the channel in `row`.
    bool collapseChannel(int row);

    // The row of the channel whose version rows include `row` (the nearest
    // channel row above it), -1 when there is none.
    int channelRowOf(int row) const;

    int channelPageCount() const { return m_channelPageCount; }
    bool isBusy() const { return m_busy || m_posting; }
    AllVersionModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

public slots:
    void on_table_clicked(const QModelIndex& index);

private:
    struct Page {
        QJsonArray list;
        int pageCount = 0;
        bool failed = false; // the transfer failed: the table stays as it is
    };
    // One statistics request; `level` 1 reads the channel page count, 2 the
    // version page count.
    Page request(const QJsonObject& fields, int level);

    QString cell(int row, int column) const;
    void putRow(int row, const QStringList& cells);
    // Keeps the channel row index that each version pager carries in column 1
    // true after rows above it came or went.
    void renumberVersionPagers();
    // The page number cell of the pager in `pagerRow` shows the page its rows
    // are of again (a jump typed into it failed); other rows are left alone.
    void showShownPage(int pagerRow);
    void setColumnLayout();

    QTableView* m_table = nullptr;
    AllVersionModel* m_model = nullptr;
    AllVersionDelegate* m_delegate = nullptr;
    // A click is being handled.
    bool m_busy = false;
    // A request is waiting for its reply.
    bool m_posting = false;
    int m_channelPageCount = 0;
};
