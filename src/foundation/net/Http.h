#pragma once

#include "foundation/net/PostResult.h"
#include "foundation/transfer/FileStamp.h"
#include "foundation/transfer/UploadEnd.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>

class FileTransfer;
class QNetworkAccessManager;

// The console's request object. The static blocking posts serve every page;
// an object (one per upload page) carries the channel id that keys the
// envelopes of its multipart posts.
class Http : public QObject
{
    Q_OBJECT

public:
    explicit Http(const QString& chid, QObject* parent = nullptr);
    ~Http() override;

    QString chid() const;

    // ---- Blocking form posts (static, any thread with an event loop) ----

    // Posts `data` as a form body ("data=" + envelope) and waits for the reply
    // in a local event loop. `loggin` sends the plain form (login, macOS
    // version report); otherwise the encrypted form keyed by data["chid"].
    // When the envelope cannot be encrypted nothing is sent and the result
    // carries PostResult::EnvelopeFailed. `limitMs` and `stop` as for PostBytes.
    static PostResult Post(const QString& url, const QMap<QString, QString>& data, const QString& Function_Flag,
                           bool loggin, int limitMs = 0, const std::atomic<bool>* stop = nullptr);
    // Posts a finished form body unchanged. A post with no traffic for
    // postTimeoutMs() fails with QNetworkReply::TimeoutError; so does one not
    // answered whole `limitMs` (> 0) after it was sent, whatever the traffic
    // (ReplyWaiter::limitText): for a caller that other work waits behind.
    // `stop` (set from any thread) aborts the post at once: its result then
    // fails with OperationCanceledError.
    static PostResult PostBytes(const QString& url, const QByteArray& body, const QString& Function_Flag,
                                int limitMs = 0, const std::atomic<bool>* stop = nullptr);

    // ---- Request envelope (see foundation/net/HttpUtil.h); no debug lines ----

    static QByteArray split(const QByteArray& message_data, const QString& chid, int size, bool* ok = nullptr);
    static QByteArray encode_c(const char* str, const char* pubkey_path);

    // ---- Piece upload and whole-file posts ----
    //
    // Five consumer threads of the upload runner (foundation/transfer) call
    // pieceUpload on the page's one object at once; the object itself stays
    // in the GUI thread, where its signals reach the page. Every post runs in
    // the calling thread with a network access manager of its own.

    // The channel id that keys the envelopes of the multipart posts; the
    // owner may change it between uploads.
    void setChid(const QString& chid);

    // Uploads one piece: asks the service whether it holds the piece
    // ("chunkCheck"), posts it when not, retrying refusals and transport
    // failures (pieceRetries(), growing pauses), and counts it once the
    // service holds it. The call that counts the last piece of the file sends
    // the merge ("chunksMerge"). The whole file's digest is taken once per
    // file (FileMd5Cache); `pieceMd5` may bring the piece's digest, else it
    // is taken from the piece file. False when the piece could not be
    // uploaded (the upload has then failed and was reported once through
    // Signal_uploadFailed and Signal_Finish), or the upload was cancelled.
    bool pieceUpload(const QString& url, const QString& piecePath, const QString& filePath, int index,
                     const QString& part, const QString& chid, int pieceIndex, qint64 pieceCount,
                     qint64 totalSize, int nosdk, const QString& pieceMd5 = QString());

    // Posts one multipart form: the part "file" (streamed from `filePath`)
    // unless data["status"] is "chunksMerge", then the part "data" (the
    // envelope of `data`, keyed by this object's channel id). Returns the
    // reply body. A transport failure, or a post that could not be sent
    // (nothing is sent then: a file that is gone is UploadEnd::FileRefused,
    // one that cannot be read or a request that cannot be encrypted
    // UploadEnd::LocalFailure), is handed to the page through Signal_Finish.
    // A whole file may take the service long to take in: the post fails only
    // after postTimeoutMs() without traffic, as the merge does. It is
    // independent of the piece uploads of this object: only cancelUpload()
    // made while it runs stops it.
    QByteArray PostFile(const QString& url, const QMap<QString, QString>& data, const QString& filePath, int index);
    // The same for the merge: its reply (success or failure) reaches the page
    // through Signal_Finish and Signal_fastenFinish.
    void PostMerge(const QString& url, const QMap<QString, QString>& data, const QString& filePath, int index);

    // The upload runner starts every upload with a fresh piece count and
    // ends it with endUpload(): a cancel or a failure of one upload never
    // reaches a later post of this object. `reading`: the stamp the file
    // must still have when its last piece has been counted; one that no
    // longer has it is not joined (the upload fails as UploadEnd::FileRefused,
    // with the note for a file that changed since its check when `checked`;
    // as UploadEnd::LocalFailure when it is there and cannot be read).
    void beginUpload(const FileStamp& reading = FileStamp(), bool checked = false);
    void endUpload();
    // Whether the current upload was cancelled (until endUpload()).
    bool uploadCancelled() const;
    // Stops the upload that runs through this object: posts in flight are
    // aborted, no further piece is posted and no merge is sent. A whole-file
    // post (PostFile) in flight is aborted as well. Any thread.
    void cancelUpload();
    // True after cancelUpload() or a failed piece, until the upload ends.
    bool uploadAborted() const { return m_abort.load(); }
    // The same as a flag that waits elsewhere can watch.
    const std::atomic<bool>* abortFlag() const { return &m_abort; }
    // Ends the current upload as failed: once per upload, Signal_uploadFailed
    // with `message`, then Signal_Finish and Signal_fastenFinish with a failed
    // reply that carries `message` (StoredReply::failure), `kind` and whether
    // the upload gave up on a piece that failed every attempt (`gaveUp`,
    // TransferFailed only; UploadEnd::read). True for the first report of the
    // upload. Any thread.
    bool reportUploadFailure(int index, const QString& message, UploadEnd::Kind kind, bool gaveUp = false);
    // Whether a piece that fails all its attempts also brings up an
    // information box with the failure (shown by the GUI thread, never
    // waited for): "因网络问题上传失败，请关闭工具后重新打开上传" when the
    // network failed, else how the server answered the last attempt (its
    // HTTP status and "msg", or its refusal). On by default; a page that
    // shows the failure reply of Signal_Finish itself turns it off, and so
    // does every page that tries a failed upload again (its box must not
    // tell the user to close the console while the queue waits).
    void setFailureBox(bool show) { m_failureBox = show; }
    // Tells the page that an upload it asked for was not started (another
    // one runs, the file is unreadable, it was cancelled before it began):
    // the same signals, and nothing else changes. `kind` says why
    // (UploadEnd::read); a cancel's reply fails with OperationCanceledError.
    // Any thread.
    void refuseUpload(int index, const QString& message, UploadEnd::Kind kind);
    // The text of an upload that ended because it was cancelled.
    static QString cancelledMessage();

    // The upload name: MD5 of channel id + file MD5 + "1" + total size.
    static QString uploadName(const QString& chid, const QString& fileMd5, qint64 totalSize);
    // What the service's reply to "chunkCheck" says: held only when it is a
    // JSON object whose "code" is one digit from 1 to 9, as a number or as a
    // text. Anything else (an error code such as 12 or "400", no JSON, an
    // empty body) means not held: the piece is posted again, which is
    // harmless, instead of being taken for held and missing at the merge.
    static bool chunkCheckSaysHeld(const QByteArray& body);

signals:
    // Progress of one multipart piece post (totals of that post).
    void Signal_Upload_Bar(int _Index, qint64 bytesSent, qint64 bytesTotal);
    // The merge has ended (its reply, success or failure); a direct PostFile
    // failed; or the upload failed (a reply with the reason as its error).
    void Signal_Finish(int _Index, QNetworkReply* reply);
    // Declared for the pages that connect it; never emitted.
    void Signal_totalSize(qint64 totalSize, qint64 pieceCount);
    // At the start of every piece, with the whole file's MD5.
    void Signal_fastenStart(QString filemd5);
    void Signal_fastenFinish(QNetworkReply* reply);
    void Signal_fastenUploadBar(qint64 uploadsize, qint64 totalsize);
    // A piece the service already held: (row index, piece size, piece size).
    void Signal_breakUploadBar(int _Index, qint64 bytesSent, qint64 bytesTotal);
    // Never emitted.
    void Signal_breakUploadProgress(qint64 uploadsize, qint64 totalsize);
    // A piece counted as held: (pieces held so far, row index, piece count).
    void pieceProgressSig(int pieceIndex, int index, qint64 pieceCount);
    // Declared for the pages that connect it; never emitted.
    void Signal_Down_Error(int index, int code, QString error);
    // The upload failed or was refused; no merge will come. `message` is
    // meant for the user.
    void Signal_uploadFailed(int _Index, QString message);

public slots:
    void Slot_Upload_Bar(qint64 bytesSent, qint64 bytesTotal);
    // Hands the reply of the post that raised it to the page.
    void Slot_Finish();
    void Slot_updateIndexRow();
    // Keeps `reply` as the merge reply and hands it to the page.
    void readNetreplySlot(QNetworkReply* reply);

private:
    struct Session {
        int counter = 0;       // pieces counted as held
        QSet<int> counted;     // their indexes
        bool failed = false;
        FileStamp reading;     // what the file must still be at the merge
        bool checked = false;  // `reading` is the stamp of the file's check
    };

    // One multipart post in the calling thread; emits nothing.
    struct MultipartOutcome;
    // `direct`: a piece, written on a socket of the calling thread when the
    // URL allows it (PiecePost).
    // `stop` aborts the post when it turns true; `silenceMs` is the time
    // without traffic after which it fails.
    MultipartOutcome postMultipart(const QString& url, const QMap<QString, QString>& data, const QString& filePath,
                                   int index, bool withFile, bool progress, bool direct, int silenceMs,
                                   const std::atomic<bool>* stop);
    // A form post of `data` keyed by data["chid"] (the piece check).
    QByteArray checkPiece(const QString& url, const QMap<QString, QString>& data);
    void countPiece(int pieceIndex, int index, qint64 pieceCount);
    // Hands a reply (made in any thread) to the page through Signal_Finish.
    void handOut(int index, QNetworkReply* reply, bool asMergeReply);
    // Signal_uploadFailed, then the failed reply of refuseUpload() and
    // reportUploadFailure().
    void handOutFailure(int index, const QString& message, UploadEnd::Kind kind, bool gaveUp);
    // Keeps a handed-out reply until later ones replace it (object's thread).
    void keepReply(QNetworkReply* reply, bool asMergeReply);
    void refreshAbort();

    QString m_chid;
    mutable QMutex m_uploadLock; // m_chid, the session
    Session m_session;
    bool m_cancelled = false;
    std::atomic<bool> m_abort {false};
    // Whole-file posts in flight (PostFile) and their stop flag.
    int m_filePosts = 0;
    std::atomic<bool> m_filePostAbort {false};
    std::atomic<int> m_index {0};
    std::atomic<bool> m_failureBox {true};
    // Replies handed to the page, kept until later ones replace them. Only
    // the object's thread touches them: the page may delete a reply itself.
    QList<QPointer<QNetworkReply>> m_handedReplies;
    QPointer<QNetworkReply> m_mergeReply;


    // ---- Downloads: job results, SDK packages, self-update archives ----
    //
    // A download writes to a temporary file and gives it the target's name
    // only when the whole body arrived; a failed, timed-out or aborted
    // download leaves nothing at the target. Only http and https addresses
    // are fetched. DownLoad and DownLoadFile wait in a local event loop of
    // the calling thread, which must own the object; startDownLoad does not
    // wait, for code that must go on with other work meanwhile.
    //
    //     Http http(true, this);           // emits Signal_Downed at every end
    //     if (!http.DownLoad(url, path, row, 300000)) show(http.downloadErrorString());

public:
    // An object for downloads: no channel id; `emitDowned` makes every end of
    // a download, a failed one too, emit Signal_Downed.
    explicit Http(bool emitDowned, QObject* parent = nullptr);
    // A text literal is a channel id, never the flag above.
    explicit Http(const char* chid, QObject* parent = nullptr);

    // GETs `url` into `filePath`; returns when the transfer has ended or
    // `timeoutMs` has passed, in which case it is aborted. True when the file
    // is complete at the path; otherwise the error flag is set.
    bool DownLoad(const QString& url, const QString& filePath, int index, int timeoutMs);
    // The same download without waiting: returns at once, and DownLoadEnded
    // tells the end from this object's thread's event loop (also the end of
    // a download that could not start). Deleting the object abandons a
    // download under way without any signal.
    void startDownLoad(const QString& url, const QString& filePath, int index, int timeoutMs);
    // The same without a time limit and without progress signals.
    bool DownLoadFile(const QString& url, const QString& filePath);
    // Ends the running download as failed (OperationCanceledError); its end
    // is reported as for any failure. Nothing when no download runs.
    void abortDownload();

    // The error flag: the last download failed, timed out or was aborted.
    bool downloadFailed() const { return m_downloadFailed; }
    // QNetworkReply::NetworkError (TimeoutError for the time limit), or
    // FileTransfer::FileError for a target that could not be written.
    int downloadErrorCode() const { return m_downloadErrorCode; }
    QString downloadErrorString() const { return m_downloadErrorString; }
    QString downloadPath() const { return m_downloadPath; }

signals:
    // Every progress step of DownLoad: (index, bytes received, bytes total).
    void Signal_Download_Bar(int _Index, qint64 bytesSent, qint64 bytesTotal);
    // The end of a download, failed or not; only with emitDowned.
    void Signal_Downed(int index);
    // The end of a download begun with startDownLoad: true when the file is
    // complete at its path, otherwise the error flag is set.
    void DownLoadEnded(bool ok);

public slots:
    void Slot_DownProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SLOt_DownFinish();
    void Slot_Error(int code, const QString& text);

private:
    bool runDownload(const QString& url, const QString& filePath, int index, int timeoutMs, bool withProgress);
    // Starts a transfer (ended by `timeoutMs` when > 0); null when it could
    // not start, with its failure told as for any failed download.
    FileTransfer* beginDownload(const QString& url, const QString& filePath, int index, int timeoutMs,
                                bool withProgress);
    QNetworkAccessManager* downloadManager();

    bool m_emitDowned = false;
    bool m_downloadFailed = false;
    int m_downloadIndex = 0;
    int m_downloadErrorCode = 0;
    QString m_downloadErrorString;
    QString m_downloadPath;
    QNetworkAccessManager* m_downloadManager = nullptr;
    QPointer<FileTransfer> m_transfer;
};
