#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class Http;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The small dialog that downloads the self-update's tools archive: a line of
// text and a progress bar. Two seconds after it opens it starts the download
// (Http::DownLoad, 300000 ms); the end of the transfer accepts it, a failed
// one too (downloadFailed() tells). Closing it while the download runs
// aborts the transfer and rejects it.
//
//     DownLoad dialog(url, archivePath, nullptr);
//     if (dialog.exec() != QDialog::Accepted) ...    // closed by the user
//     else if (dialog.downloadFailed()) ...           // dialog.errorString()
class DownLoad : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kTimeoutMs = 300000;

    DownLoad(const QString& url, const QString& filePath, QWidget* parent = nullptr);
    ~DownLoad() override;

    // Tests shorten the download's time limit.
    void setTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }
    // Tests shorten the wait before the download starts, for the dialogs
    // built afterwards; a negative value restores kStartDelayMs.
    static void setStartDelayForTesting(int milliseconds);
    // The wait this dialog's timer was started with.
    int startDelayMs() const { return m_timer.interval(); }

    bool started() const { return m_started; }
    bool downloadFailed() const;
    QString errorString() const;
    int progressValue() const;

public slots:
    void Slot_Download(int index, qint64 bytesReceived, qint64 bytesTotal);
    void Slot_Finish(int index);
    void download();

    void reject() override;

private:
    QString m_url;
    QString m_filePath;
    QTimer m_timer;
    bool m_started = false;
    bool m_cancelled = false;
    int m_timeoutMs = kTimeoutMs;
    Http* m_http = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
