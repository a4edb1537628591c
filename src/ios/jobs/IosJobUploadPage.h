#pragma once

#include "foundation/transfer/UploadFailureTally.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/common_widget.h"
#include "foundation/widgets/item_data.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class Http;
class LogicalProcessThread;
class QNetworkReply;
class QPushButton;
class QThread;
class QTimer;
class UploadThread;
class check_state;
class my_model;
class progressbar;

// What sets the iOS subpackaging and compression pages apart.
struct IosJobPageConfig {
    QString location;       // the location line's rich text
    QString scriptUrl;      // the job script: saves and state queries
    int polledState = 0;    // the row state of a running job
    QString part;           // upload part code
    QString saveAction;     // "saveTrial", "saveComIos"
    QString saveTag;        // "SaveTrial", "SaveComIos"
    int finishedState = 0;  // a job reported done
    int failedState = 0;    // a job reported failed
    QString noteTitle;      // title of the box that shows a failed row's note
    QMap<int, int> roles;   // progress delegate: role -> column
};

// An iOS job page: IPAs chosen by the user are checked, queued as rows
// (refused while a row keeps their content queued, QueuedFiles), uploaded one at a time
// from a timer in resumable pieces, and registered as a job with the job
// script. The rows end "上传完成" (the records pages follow the jobs) or
// "上传失败" with the service's note behind "查看"; a failed file may be
// chosen again. The page owns an upload runner and a file-check coordinator
// on threads of their own, and a job-state poller on a third.
class IosJobUploadPage : public common_widget
{
    Q_OBJECT

public:
    static constexpr int kUploadIntervalMs = 8000;
    static constexpr int kDetailColumn = 5;

    IosJobUploadPage(const IosJobPageConfig& config, int mainChid, my_model* model, QVector<item_data>* rows,
                     QWidget* parent = nullptr);
    ~IosJobUploadPage() override;

    // Wires the workers and makes the timers; sends nothing.
    void init();

    // The upload timer's interval (tests shorten it).
    void setUploadInterval(int ms);
    bool isUploadTimerActive() const;
    QTimer* uploadTimer() const { return m_uploadTimer; }
    bool isPollTimerActive() const;
    // Ticks of the upload timer so far: tests count them instead of waiting.
    int uploadTicks() const { return m_uploadTicks; }
    bool isBusy() const { return m_busy; }
    // The server's last message about a row (empty when none).
    QString note(int row) const { return m_notes.value(row); }
    QPushButton* selectButton() const { return m_selectButton; }
    const QVector<item_data>& rowRecords() const { return *m_rows; }
    check_state* poller() const { return m_poller; }

signals:
    void signal_timeout(QVector<item_data> model_data);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QStringList filesList, QString chid, bool checkFlag);

public slots:
    void slot_check_file();
    // `stamp`: the file as the check read it; the row uploads only that file.
    void checkMd5Slot(const QString& fileName, const QJsonObject& object, const FileStamp& stamp = FileStamp());
    void updateQMessageBoxSlot(const QString& msg);
    void slot_view_index(const QModelIndex& index);
    void slot_upload_bar(int index, qint64 bytesSent, qint64 bytesTotal);
    void slot_finish(int index, QNetworkReply* reply);
    void slot_timeout();
    void slot_get_state(int index, int state, QString msg);
    void slot_single_upload();

protected:
    // Posts the waiting rows whole (part code only, no pieces), one at a
    // time: the first only, or all of them.
    void uploadWhole(bool allRows);
    QPushButton* m_batchButton = nullptr;

private:
    void answerOne();
    void digestNext();
    void digestDone();
    void addRow(const QString& path, const QString& md5, const FileStamp& stamp);
    void setState(int row, int state);
    // The row goes up again at a later tick, its bar empty.
    void backToWaiting(int row);
    // The row failed: its note, and its file may be chosen again.
    void failRow(int row, const QString& note);
    void startUpload(int row);

    IosJobPageConfig m_config;
    Http* m_http = nullptr;
    QPushButton* m_selectButton = nullptr;
    progressbar* m_delegate = nullptr;
    my_model* m_rowModel = nullptr;
    QVector<item_data>* m_rows = nullptr;
    QMap<int, QString> m_notes;
    QString m_chid;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_uploadTimer = nullptr;
    int m_uploadInterval = kUploadIntervalMs;
    int m_uploadTicks = 0;
    check_state* m_poller = nullptr;
    QThread* m_pollThread = nullptr;
    int m_stateReports = 0;
    qint64 m_progressBase = 0;
    bool m_busy = false;
    UploadFailureTally m_failures;
    QueueFailureBox m_failureBox;
    QStringList m_selectedFiles;
    int m_answered = 0;
    UploadThread* m_runner = nullptr;
    QThread* m_uploadThread = nullptr;
    LogicalProcessThread* m_coordinator = nullptr;
    QThread* m_checkThread = nullptr;

    // Files that passed the check, waiting for their digest (taken off the
    // GUI thread, one at a time, so that rows keep the order of the answers).
    QStringList m_digestQueue;
    QList<FileStamp> m_digestStamps; // the check's stamp of each file of m_digestQueue
    QFutureWatcher<QString> m_digest;
    std::atomic<bool> m_stopping {false};
};
