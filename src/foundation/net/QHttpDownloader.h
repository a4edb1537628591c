#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class FileTransfer;
class QNetworkAccessManager;

// A download that reports by signal: start, progress, and one finished per
// transfer. It gives up after a stretch without data (30000 ms), however
// long the whole transfer takes. The file at the path is replaced only by a
// complete body; a failed transfer leaves no new file there (and the old one
// untouched).
//
// `errcode` of finished(): 0 complete; QNetworkReply::TimeoutError (4) for
// the silence limit; FileTransfer::FileError when the file could not be
// written; otherwise the network layer's code (ProtocolUnknownError for an
// address that is not http or https).
//
// Lives in the thread that made it; one transfer at a time, the owner starts
// the next after finished().
class QHttpDownloader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSilenceLimitMs = 30000;

    explicit QHttpDownloader(QObject* parent = nullptr);
    ~QHttpDownloader() override;

    // Starts the transfer and returns at once. A transfer still running is
    // ended first (finished with OperationCanceledError). When the transfer
    // cannot start, finished() comes from the event loop with the reason.
    void download(const QString& url, const QString& filePath, const QString& md5);

    // Tests shorten the silence limit; a value <= 0 restores 30000 ms.
    void setSilenceLimitMs(int milliseconds);
    // What went wrong with the last transfer, for a message.
    QString errorString() const { return m_errorString; }

signals:
    void start(QString md5);
    void finished(QString md5, QString apkpath, int errcode);
    void progress(QString md5, qint64 downloadsize, qint64 totalsize);

public slots:
    void httpFinished();
    void httpReadyRead();
    void updateDownloadProgress(qint64 downloadsize, qint64 totalsize);
    void httpError(int errorcode);
    void handleTimeout();

private:
    QTimer m_timer;
    QString m_md5;
    QString m_filePath;
    QString m_errorString;
    int m_silenceLimitMs = kSilenceLimitMs;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<FileTransfer> m_transfer;
};
