#pragma once

#include "foundation/transfer/FileStamp.h"
#include "foundation/transfer/UploadFailureTally.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/UploadListPage.h"
#include "jobs/StateQueryAside.h"
#include "jobs/StateQueryTurns.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>

class FastenModel;
class Http;
class HttpClient;
class JobDownload;
class LogicalProcessThread;
class QLabel;
class QNetworkReply;
class QPushButton;
class ResultPart;
class SignWorker;
class SimplifyWorker;
class UploadThread;
class fasten_detail;
struct UploadEnd;

// The hardening page (加固管理 > 加固功能): the user picks APKs in normal mode
// (uploaded as they are) or fast mode (the simplifier makes a smaller copy
// first, and runs again on the result). Each file passes the hardening check
// and becomes a row (a package whose MD5 a row keeps queued is refused:
// QueuedFiles; a failed row keeps it no longer).
// Three timers then carry the rows along, one step per tick:
// - upload: the first waiting row goes up in pieces (part "2"); the final
//   reply's file id registers the job ("saveFasten");
// - poll: one row whose job runs is asked about ("getState", chid a JSON
//   number); a finished job's package is downloaded next to the file as
//   "fastened_" + its name (under a name of the download's own until it is
//   checked: archive test, the announced MD5; it replaces the earlier result
//   in one step only then) and, for a fast-mode row, run through the simplifier
//   again. A row whose result did not come says why in its note and a box,
//   and frees its file: choosing it again is a new try. The download, its
//   retries and the pauses between them do not hold the page: later ticks
//   ask about the other rows meanwhile;
// - sign: the first downloaded row is re-signed (SignWorker) into
//   "signed_fastened_" + its name.
// No poll starts while a query or the check of a result runs. Closing the
// page abandons the downloads under way at once. Rows live in memory only;
// the records page lists the service's view of the jobs.
class FastenWin : public UploadListPage
{
    Q_OBJECT

public:
    static constexpr int kUploadIntervalMs = 15000;
    static constexpr int kStateIntervalMs = 30000;
    // The tick of the state queries: kStateIntervalMs, unless a test set
    // another for the pages made after (a value <= 0 restores it).
    static int stateIntervalMs();
    static void setStateIntervalForTesting(int ms);
    static constexpr int kSignIntervalMs = 15000;
    static constexpr int kProbeTimeoutMs = 60000;

    explicit FastenWin(QWidget* parent = nullptr);
    // Stops the upload, the checks and the signing and waits for their threads.
    ~FastenWin() override;

    // Stores the main channel id and builds the page, its workers and its
    // timers; sends nothing.
    void initWinData(int chid);
    // Starts each of the three timers that is not running yet.
    void startTimers();

    bool timersActive() const
    {
        return m_uploadTimer.isActive() && m_stateTimer.isActive() && m_signTimer.isActive();
    }

    FastenModel* fastenModel() const { return m_fastenModel; }
    QPushButton* modeButton() const { return m_modeButton; }
    QTimer* uploadTimer() { return &m_uploadTimer; }
    QTimer* stateTimer() { return &m_stateTimer; }
    QTimer* signTimer() { return &m_signTimer; }
    HttpClient* stateClient() const { return m_client; }
    // How long a state query of a row waits: a few of the page's ticks.
    int stateQueryLimitMs() const { return m_turns.limitMs(); }
    // State queries sent aside whose answers have not been taken yet.
    int stateQueriesAside() const { return m_aside.pending(); }
    SimplifyWorker* simplifier() const { return m_simplifier; }
    SignWorker* signWorker() const { return m_signWorker; }
    // The mode of the most recent choice (true: 极速模式).
    bool fastMode() const { return m_fastMode; }

    // dir + "/fastened_" + name, and dir + "/signed_fastened_" + name, of a row's file.
    static QString fastenedPath(const QString& filePath);
    static QString signedPath(const QString& filePath);

signals:
    void sign(QString inapk, QString outapk, int rownum, int chid);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QString file, QString chid);

public slots:
    void on_modelbtn_clicked();
    void on_fastenuploadbtn_clicked(bool isZoomModel);
    // `stamp`: the file as the check read it; the row uploads only that file.
    void checkMd5Slot(QString fileName, int nosdk, FileStamp stamp = FileStamp());
    void updateQMessageBoxSlot(QString msg);
    void on_timer_expires();
    void on_upload_start(QString filemd5);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);
    void on_upload_finished(QNetworkReply* reply);
    void on_fastentimer_expires();
    void on_request_finished(QNetworkReply* reply);
    void on_signtimer_expires();
    void handleResults(int rownum, int state);
    void on_table_clicked(QModelIndex index);

private:
    void buildPage();
    // Queues a checked package with what the probe read of it ("check_apk_info").
    void addRow(const QString& path, const QString& md5, int nosdk, const QJsonObject& info, const FileStamp& stamp);
    void takeCheckAnswer(const QString& fileName, int nosdk, const FileStamp& stamp);
    // The upload of the current row ended in `state`, with `note` for 详情.
    void finishUpload(int row, int state, const QString& note);
    // The row's package did not go up (UploadEnd::FileRefused or
    // LocalFailure): the row fails with the reason.
    void failRowForItsFile(int row, const UploadEnd& end);
    // Starts the download of the result of `row`.
    void fetchResult(int row, const QString& url, const QString& expectedMd5);
    // The download of the result of the row with `md5` into `part` ended:
    // checks it, gives it the result's name and (fast mode) rewrites it;
    // `failure` tells a failed download.
    void resultArrived(const QString& md5, bool ok, const QString& expectedMd5, const QString& failure,
                       const std::shared_ptr<ResultPart>& part);
    // The simplifier could not restore the fast-mode result `target`: the
    // row fails, the file is set aside under a name that says so.
    void restoreFailed(int row, const QString& target, const QString& reason);
    // The row's result did not come: 下载失败 with `note`, in its box too.
    void downloadFailed(int row, const QString& note);
    // The next row whose job runs, after the one asked about last; a row
    // whose query is asked aside is none.
    int nextRowToPoll() const;
    // Sends the state query of a held row aside (StateQueryTurns).
    void askAside(const QString& md5);
    // What the state reply `body` to the query of `md5` makes of its row.
    void takeStateReply(const QString& md5, const QByteArray& body);

    int m_mainChid = 0;
    bool m_fastMode = false;
    bool m_uploadBusy = false;
    bool m_signBusy = false;
    // A state query or the check of a result is under way (they wait in
    // local event loops).
    bool m_polling = false;
    // The results on their way, by the row's MD5.
    QHash<QString, JobDownload*> m_downloads;
    QString m_currentUploadMd5;
    QString m_polledMd5;
    int m_lastPolledRow = -1;
    // Which row a tick may ask about, which aside, and how long a query waits.
    StateQueryTurns m_turns {stateIntervalMs()};
    // How long the state query of this tick has taken.
    QElapsedTimer m_pollClock;
    QString m_lastServerMessage;
    UploadFailureTally m_uploadFailures;
    QueueFailureBox m_failureBox;
    // Check answers wait here while an earlier one is being taken.
    struct CheckAnswer {
        QString fileName;
        int nosdk = 0;
        FileStamp stamp;
    };
    QList<CheckAnswer> m_pendingAnswers;
    bool m_takingAnswer = false;

    FastenModel* m_fastenModel = nullptr;
    fasten_detail* m_delegate = nullptr;
    QPushButton* m_modeButton = nullptr;
    QTimer m_uploadTimer;
    QTimer m_stateTimer;
    QTimer m_signTimer;
    HttpClient* m_client = nullptr;
    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    QThread m_uploadThread;
    LogicalProcessThread* m_check = nullptr;
    QThread m_checkThread;
    SignWorker* m_signWorker = nullptr;
    QThread m_signThread;
    SimplifyWorker* m_simplifier = nullptr;
    // The queries of held rows. Declared last: it goes first, and with it
    // every answer still to come.
    StateQueryAside m_aside {[this] { return m_polling; }, this};
};
