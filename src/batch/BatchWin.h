#pragma once

#include "foundation/transfer/FileStamp.h"
#include "foundation/widgets/QueueFailureBox.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <functional>

class BatchDelegate;
class BatchModel;
class Http;
class HttpBatchUploader;
class HttpClient;
class LineTextDelegate;
class LogicalProcessThread;
class QModelIndex;
class QNetworkReply;
class QPushButton;
class QTableView;
class QTimer;
class UploadThread;
struct UploadEnd;

// The batch update page ("批量更新"): a queue of Android packages, each known
// by its ClientChId, released one at a time through the tool script.
//
// Chosen APK and OBB files pass the batch check of the file-check coordinator
// and become rows. A timer (15 s) takes the waiting package with the smallest
// SDK version code and asks the service ("batchmeta") how it wants it: code
// "0" as one multipart post (HttpBatchUploader), code "10" in resumable pieces
// (the upload runner). When the upload has ended, the file is registered
// ("batchUpload") and the row shows "热更完成" or "热更失败". A package that names
// an OBB file is only sent when that OBB file is in the table. One row is on
// its way at a time; every way ends by freeing the queue for the next row.
class BatchWin : public QWidget
{
    Q_OBJECT

public:
    explicit BatchWin(QWidget* parent = nullptr);
    // Stops the timer, cancels a running upload and stops the worker threads.
    ~BatchWin() override;

    // Stores the main channel id and builds the page; sends nothing.
    void init(int mainChid, int lvl);

    static constexpr int kColumnCount = 16;
    static constexpr int kTickMs = 15000;

    // Role 0 refuses; role 2 needs the rights to add a channel and to upload a
    // version; true when files may be chosen.
    bool mayStartUpload() const;

    BatchModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QTimer* batchTimer() const { return m_batchTimer; }
    bool isRequestInFlight() const { return m_requestInFlight; }
    bool isCheckBusy() const { return m_checkBusy; }

    // Tests run the queue faster (0 restores 15000 ms); pages built later use it.
    static void setTickIntervalForTesting(int milliseconds);

signals:
    void startCheckFileSig(QStringList files, QString chid);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);

public slots:
    void on_batchuploadbtn_clicked();
    void on_batchtimerstartbtn_clicked();
    // `stamp`: the file as the check read it; the row sends only that file.
    void checkMd5Slot(const QString& fileName, const QJsonObject& object, const QString& apkmd5,
                      const FileStamp& stamp = FileStamp());
    void updateQMessageBoxSlot(const QString& msg);
    void on_batchtimer_expires();
    void on_request_finished(QNetworkReply* reply);
    void on_upload_start(const QString& filemd5);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);
    void on_upload_finished(QNetworkReply* reply);
    void on_table_click(const QModelIndex& index);

private:
    void buildForm();
    void makeConnections();
    void addBatchRow(const QString& file, const QString& md5, const QString& package, const QString& meta,
                     int versionCode, const QString& obbMd5, const QString& sdkVersionCode, const FileStamp& stamp);
    // The package's permission listing through aapt; empty when aapt is
    // missing, fails or takes longer than 40 s.
    static QString readPermissions(const QString& file);
    void answerArrived();

    // Sets `state` (unless negative) and `text` (unless empty) on the row of
    // `md5` (the in-flight row when empty). False when the row is gone.
    bool setRowStateByMd5(const QString& md5, const QString& text, int state);
    void setRowProgress(const QString& md5, const QString& text);
    // The end of the in-flight row's way: the queue may take the next row.
    void finishRow();
    // The "error" box of the failed upload of `path`, unless the page's box
    // is open: the row failed, and choosing the file again sends it again.
    void showTransferFailure(const QString& path, const QString& reason);

    void sendWhole(const QString& pmsg);
    void sendPieces();
    // The OBB file the row of `md5` needs: true with `obbPath` (empty when it
    // needs none); false, with the row failed, when its OBB row is missing.
    bool pairObb(const QString& md5, QString* obbPath);
    void onWholeUploadStart(const QString& md5);
    void onWholeUploadProgress(const QString& md5, qint64 sent, qint64 total);
    void onWholeUploadFinished(QNetworkReply* reply, const QString& md5, int type);
    // How the upload of the row of `md5` ended, on either road, as
    // UploadEnd::read tells it: a refused file fails the row with the reason,
    // a failed transfer is shown and logged, a reply is settled.
    void uploadEnded(const QString& md5, QNetworkReply* reply, const QString& uploadedMd5);
    // The row of `md5` did not go up (UploadEnd::FileRefused or
    // LocalFailure, on either road or from the piece cutter): it fails with
    // the reason, and this machine's failure is told at once.
    void failRowForItsFile(const QString& md5, const UploadEnd& end);
    // A failed upload of the row of `md5`: state 4 "网络错误", `logged` (the
    // reply's error string) in the error log and `reason` in a box.
    void uploadFailedInTransport(const QString& md5, const QString& reason, const QString& logged);
    // Reads the final reply of the upload of the row of `md5` and registers
    // the file ("batchUpload") under the MD5 that the upload reported.
    void settleUpload(const QString& md5, const QByteArray& body, const QString& uploadedMd5);

    int m_mainChid = 0;
    int m_lvl = 0;

    BatchModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    BatchDelegate* m_stateDelegate = nullptr;
    LineTextDelegate* m_nameDelegate = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QTimer* m_batchTimer = nullptr;

    QStringList m_chosenFiles;
    int m_answeredCount = 0;
    bool m_checkBusy = false;
    bool m_requestInFlight = false;
    QString m_inFlightMd5;
    // The row whose piece upload runs, and the MD5 the upload reported for
    // the whole file (sent with "batchUpload").
    QString m_pieceRowMd5;
    QString m_uploadMd5;
    int m_tickCount = 0;
    QueueFailureBox m_failureBox;

    HttpClient* m_client = nullptr;
    HttpBatchUploader* m_batchUploader = nullptr;
    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    LogicalProcessThread* m_check = nullptr;
    QThread m_uploadThread;
    QThread m_checkThread;
};
