#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// One HTTP GET into a file, the engine of every download of the console.
//
// The bytes go to a temporary file beside the target; the target takes its
// name only when the whole body arrived (no network error, no HTTP error
// status, no body shorter than its Content-Length). A failed or abandoned
// transfer leaves nothing at the target and the file that was there before
// stays as it was. Only http and https addresses are fetched. A new file gets
// the mode of any file the user makes (0666 less the umask), never an
// execute bit.
//
// Lives in the thread that owns `manager`; every signal comes from there.
//
//     FileTransfer transfer(&manager);
//     connect(&transfer, &FileTransfer::finished, ...);
//     if (!transfer.start(url, path)) show(transfer.errorString());
class FileTransfer : public QObject
{
    Q_OBJECT

public:
    // Error codes besides QNetworkReply::NetworkError.
    // The target (its temporary file) could not be created or written (no
    // permission, a full disk, no folder): trying again will not mend it.
    // errorString() says why in Chinese, from the system's error number.
    static constexpr int FileError = -2;

    explicit FileTransfer(QNetworkAccessManager* manager, QObject* parent = nullptr);

    // http or https with a host: the only addresses the console downloads
    // from or opens in a browser.
    static bool isWebAddress(const QString& url);
    // A transfer still running is abandoned: the request is aborted and the
    // temporary file removed, without any signal.
    ~FileTransfer() override;

    // Starts the transfer. False when it could not start (an address that is
    // not http or https, a target that cannot be written): errorCode() and
    // errorString() tell why, and no signal follows.
    bool start(const QString& url, const QString& targetPath);

    // Ends a running transfer as failed with this code and text: emits
    // failed() and finished(false) before it returns. Nothing when idle.
    void abort(int code, const QString& text);

    bool isRunning() const { return m_running; }
    // The last transfer completed and its file is at the target.
    bool succeeded() const { return m_succeeded; }
    int errorCode() const { return m_errorCode; }
    QString errorString() const { return m_errorString; }
    QString targetPath() const { return m_targetPath; }
    qint64 bytesWritten() const { return m_bytesWritten; }

signals:
    // Bytes arrived and were written; `total` counts all written so far.
    void dataWritten(qint64 total);
    // The network layer's progress; `total` is -1 or 0 while unknown.
    void progress(qint64 received, qint64 total);
    // The transfer failed; always followed by finished(false).
    void failed(int code, const QString& text);
    // Once per started transfer, after the file was put in place or discarded.
    void finished(bool ok);

private slots:
    void onReadyRead();
    void onFinished();

private:
    void release();
    bool writeAvailable();
    void finish(bool ok, int code, const QString& text);

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_targetPath;
    QString m_url;
    qint64 m_bytesWritten = 0;
    bool m_running = false;
    bool m_succeeded = false;
    int m_errorCode = 0;
    QString m_errorString;
};
