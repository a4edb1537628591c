#pragma once

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"
#include "jobs/smallpackage/Core_QUEUE.h"

#include <QByteArray>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

class Link_GetState;
class progressbar;

// The small-package records page (制作小包 > 制作记录): the account's
// small-package jobs, twenty a page, with per row: download the small
// package, order further jobs on the package (hardening, hot update or both,
// followed by the page's poller until the chain has ended), make it again,
// delete the record, and the resource-sync guide of the split-out resources.
class pack_history : public RecordListPage
{
    Q_OBJECT

public:
    enum Column {
        StatusColumn = 0,
        FileNameColumn = 1,
        VersionNameColumn = 2,
        VersionCodeColumn = 3,
        WarningColumn = 4,
        PackageColumn = 5,
        Md5Column = 6,
        StartColumn = 7,
        EndColumn = 8,
        SizeColumn = 9,
        DownloadColumn = 10,
        LinkColumn = 11,
        RedoColumn = 12,
        DeleteColumn = 13,
        SyncColumn = 14,
    };
    static constexpr int kPollIntervalMs = 5000;
    static const QString kMakingText;  // "小包制作中……"
    static const QString kFailedText;  // "小包制作失败"
    static const QString kSystemMadeText;

    pack_history(int chid, QStandardItemModel* model, QVector<item_data> rows, QWidget* parent = nullptr);
    // Stops the poller and its thread.
    ~pack_history() override;

    // Wires the table, the buttons and the poller, and starts the 5000 ms poll.
    void init();
    // Loads that page of the records; false when the list could not be had.
    bool getList(QString page);

    // "%1 M" of a record's "ssize" (bytes as text): "5.00M" for 5242880.
    static QString sizeText(const QString& bytes);

    QString curPage() const { return m_curPage; }
    QString totalPages() const { return m_totalPages; }
    QString downloadUrl(int row) const { return m_downloadUrls.value(row); }
    const QMap<QString, Core::QUEUE>& pendingJobs() const { return m_pendingJobs; }
    QTimer* pollTimer() { return &m_pollTimer; }
    Link_GetState* poller() { return m_poller; }
    // A tick of the poll: hands the chains still followed to the poller,
    // unless its last pass has not yet ended here.
    void pollOnce();

signals:
    void timeout(QMap<QString, Core::QUEUE> jobs);

public slots:
    void slot_view(QModelIndex index);
    void slot_jump();
    void slot_tooptip(QModelIndex index);
    void slot_get_state(QByteArray array, QString error, int error_code, QString md5, QString option);

private:
    void delTrial(int row);
    void redoTrial(int row);
    void requestResPath(int row);
    void orderChain(int row);
    void clearRows();
    QString cell(int row, int column) const;
    void setStatus(int row, const QString& text);
    QString chidText() const { return QString::number(m_chid); }

    int m_chid;
    QVector<item_data> m_rows;
    QString m_curPage;
    QString m_totalPages;
    QMap<int, QString> m_downloadUrls;
    QMap<QString, Core::QUEUE> m_pendingJobs;
    // Packages whose state query failed and was told (its box shown, or
    // counted on an open one); told again only after an answer.
    QSet<QString> m_failing;
    // The poll's failure box, which nothing waits for.
    QueueFailureBox m_failureBox;
    QTimer m_pollTimer;
    Link_GetState* m_poller = nullptr;
    QThread m_pollThread;
    // A pass was handed over and its end has not arrived: the chains it
    // asked about may have answers on their way that end them.
    bool m_passUnderWay = false;
    progressbar* m_delegate = nullptr;
};
