#pragma once

#include "foundation/net/PostResult.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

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

    QString chid() const { return m_chid; }

    // ---- Blocking form posts (static, any thread with an event loop) ----

    // Posts `data` as a form body ("data=" + envelope) and waits for the reply
    // in a local event loop. `loggin` sends the plain form (login, macOS
    // version report); otherwise the encrypted form keyed by data["chid"].
    // When the envelope cannot be encrypted nothing is sent and the result
    // carries PostResult::EnvelopeFailed.
    static PostResult Post(const QString& url, const QMap<QString, QString>& data, const QString& Function_Flag,
                           bool loggin);
    // Posts a finished form body unchanged. A post with no traffic for
    // postTimeoutMs() fails with QNetworkReply::TimeoutError.
    static PostResult PostBytes(const QString& url, const QByteArray& body, const QString& Function_Flag);

    // ---- Request envelope (see foundation/net/HttpUtil.h); no debug lines ----

    static QByteArray split(const QByteArray& message_data, const QString& chid, int size, bool* ok = nullptr);
    static QByteArray encode_c(const char* str, const char* pubkey_path);

private:
    QString m_chid;

    // ---- Downloads: job results, SDK packages, self-update archives ----
    //
    // A download writes to a temporary file and gives it the target's name
    // only when the whole body arrived; a failed, timed-out or aborted
    // download leaves nothing at the target. Only http and https addresses
    // are fetched. Both calls wait in a local event loop of the calling
    // thread, which must own the object.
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

public slots:
    void Slot_DownProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SLOt_DownFinish();
    void Slot_Error(int code, const QString& text);

private:
    bool runDownload(const QString& url, const QString& filePath, int index, int timeoutMs, bool withProgress);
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
