#pragma once

#include "foundation/transfer/UploadFailureTally.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/UploadListPage.h"
#include "foundation/widgets/item_data.h"
#include "jobs/JobRequest.h"

#include <QJsonObject>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

class Http;
class LogicalProcessThread;

class QNetworkReply;
class QPushButton;
class UploadThread;
class get_state;
struct UploadEnd;
class my_model;

// The pages that upload packages for a server-side job and follow it: the
// small-package page and the Unity and Cocos compression pages. The user
// picks packages; each passes the file checks and joins the page's queue
// (a package whose MD5 a row keeps queued is refused, QueuedFiles); the upload tick
// uploads the first waiting row in pieces, its reply registers the job with
// the page's job script, and the poll tick hands a copy of the rows to the
// job-state poller, which reports the rows' new states and downloads the
// results. One row uploads at a time.
//
// Table: 0 file path, 1 channel id, 2 MD5, 3 progress, 4 state, 5 "查看";
// 6 to 8 hidden (8 the size the progress bar divides by). Rows are never
// removed, so a row's index stays its place in the table.
class JobUploadPage : public UploadListPage
{
    Q_OBJECT

public:
    static constexpr int kUploadIntervalMs = 5000;
    static constexpr int kViewColumn = 5;

    // `rows` is the model's own row vector.
    JobUploadPage(int chid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);
    // Stops the upload, the checks and the poller and waits for their threads.
    ~JobUploadPage() override;

    QPushButton* fileButton() const { return m_fileButton; }
    QTimer* uploadTimer() { return &m_uploadTimer; }
    QTimer* pollTimer() { return &m_pollTimer; }
    get_state* poller() const { return m_poller; }
    // The text kept for a row (a refusal, a failure note), shown by 查看.
    QString rowMessage(int row) const { return m_rowMessages.value(row); }
    // The row failed because its file could not go up as the check saw it
    // (changed, missing, empty), or this machine could not send it (the
    // piece folder, the account's key): its note says so, and choosing the
    // file again (once that is mended) is the remedy, not the log.
    bool fileRefused(int row) const { return m_fileRefusedRows.contains(row); }

signals:
    void signal_timout(QVector<item_data> Item_list);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QStringList filesList, QString chid);

public slots:
    void slot_view();
    // `stamp`: the file as the check read it; the row uploads only that file.
    void checkMd5Slot(QString fileName, QJsonObject object, FileStamp stamp = FileStamp());
    void updateQMessageBoxSlot(QString msg);
    void slot_finish(int index, QNetworkReply* reply);
    void slot_upload_size(int index, qint64 size, qint64 sieze1);
    void slot_click_view(QModelIndex index);
    void slot_timeout();
    void slot_timeout_upload();
    void slot_download_finish(int index, int state, QString msg);

protected:
    // Builds the form with this location line.
    void buildPage(const QString& location);
    // Wires the workers and the poller (with the page's state map, its job
    // script and its records page) and starts the upload timer; the poll
    // timer too when `pollNow`.
    void startWork(const QMap<QString, int>& stateMap, const QString& scriptUrl, const QString& recordsPage,
                   int pollIntervalMs, bool pollNow);

    // What the kinds of page do their own way.
    virtual QString uploadPart() const = 0;
    // The save request of an uploaded package and where it goes.
    virtual JobRequest saveRequest(const QString& fid) const = 0;
    virtual QString saveUrl() const = 0;
    // The state of a row whose job was registered (the poller asks for it).
    virtual int savedState() const = 0;
    // The service refused the upload or the save with `msg` (kept for 查看).
    virtual void refused(int row, const QString& msg) = 0;
    // A check answer arrived (a queued file or a duplicate).
    virtual void checkAnswered() {}
    // A report of the poller, after the row took its state.
    virtual void reported(int row, int state, const QString& msg) = 0;
    // The "查看" button of a row.
    virtual void viewRow(int row) = 0;

    // The poller's report that a row ended without its result (21, or 13):
    // the page's box says what its note says. A box already open leaves it
    // to the note (QueueFailureBox::show).
    void tellEndedRow(int state, const QString& note);

    void setRowState(int row, int state);
    int rowState(int row) const;
    void keepRowMessage(int row, const QString& msg) { m_rowMessages.insert(row, msg); }
    QString chidText() const { return QString::number(m_chid); }
    const QVector<item_data>& rows() const { return *m_rows; }
    // The page's boxes that nobody's click opened (QueueFailureBox).
    QueueFailureBox& failureBox() { return m_failureBox; }

private:
    void finishUpload(int row, int state);
    // The row's file did not go up (UploadEnd::FileRefused or LocalFailure):
    // the row fails with the reason, and the file may be chosen again.
    void failRowForItsFile(int row, const UploadEnd& end);

    int m_chid;
    my_model* m_rowModel;
    QVector<item_data>* m_rows;
    bool m_busy = false;
    QSet<int> m_fileRefusedRows;
    UploadFailureTally m_transportFailures;
    QueueFailureBox m_failureBox;
    qint64 m_progressBase = 0;
    QMap<int, QString> m_rowMessages;

    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    QThread m_uploadThread;
    LogicalProcessThread* m_check = nullptr;
    QThread m_checkThread;
    get_state* m_poller = nullptr;
    QThread m_pollThread;
    QTimer m_pollTimer;
    QTimer m_uploadTimer;
    QPushButton* m_fileButton = nullptr;
};
