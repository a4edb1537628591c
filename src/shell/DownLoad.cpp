/*
 * Runs one download behind a progress dialog and reports through the dialog result whether the
 * user let it finish. The constructor connects the Http signals and starts a timer, whose first
 * tick begins the transfer; progress reports move the bar, and the finish signal closes the
 * dialog. m_started and m_cancelled keep a waiting, a running and an abandoned download apart.
 */
#include "shell/DownLoad.h"

#include "foundation/net/Http.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

int g_startDelayMs = DownLoad::kStartDelayMs;

} // namespace

void DownLoad::setStartDelayForTesting(int milliseconds)
{
    g_startDelayMs = milliseconds < 0 ? kStartDelayMs : milliseconds;
}

DownLoad::DownLoad(const QString& url, const QString& filePath, QWidget* parent)
    : QDialog(parent)
    , m_url(url)
    , m_filePath(filePath)
{
    setFixedSize(550, 120);
    setWindowTitle(QString());
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 10, 20, 30);
    m_label = new QLabel(QStringLiteral("工具脚本升级中, 请稍等..."), this);
    m_label->setObjectName(QStringLiteral("label_download"));
    QFont font(QStringLiteral("微软雅黑"), 11);
    font.setWeight(63);
    m_label->setFont(font);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar_download"));
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_bar);

    m_http = new Http(true, this);
    connect(m_http, &Http::Signal_Download_Bar, this, &DownLoad::Slot_Download);
    connect(m_http, &Http::Signal_Downed, this, &DownLoad::Slot_Finish);
    connect(&m_timer, &QTimer::timeout, this, &DownLoad::download);
    m_timer.start(g_startDelayMs);
}

DownLoad::~DownLoad()
{
    m_timer.stop();
    // The download object goes with the dialog; a transfer it still holds is
    // abandoned without a signal.
    delete m_http;
    m_http = nullptr;
}

// A dialog closed before the timer fired counts as failed, yet has an empty error text.
bool DownLoad::downloadFailed() const
{
    return !m_started || m_http->downloadFailed();
}

QString DownLoad::errorString() const
{
    return m_started ? m_http->downloadErrorString() : QString();
}

int DownLoad::progressValue() const
{
    return m_bar->value();
}

void DownLoad::download()
{
    // The timer repeats until the dialog ends, so later ticks must not start a second transfer.
    if (m_started)
        return;
    m_started = true;
    const QString rule(37, QLatin1Char('-'));
    qDebug().noquote() << QLatin1Char('"') + rule + QLatin1Char('"');
    qDebug().noquote() << QLatin1Char('"') + m_filePath + QLatin1Char('"');
    qDebug().noquote() << QLatin1Char('"') + rule + QLatin1Char('"');
    m_http->DownLoad(m_url, m_filePath, 0, m_timeoutMs);
}

void DownLoad::Slot_Download(int, qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown or zero total leaves the bar as it is and avoids a division by zero; 512 of 2048
    // bytes sets 25.
    if (bytesTotal > 0 && bytesReceived > 0)
        m_bar->setValue(int(bytesReceived * 100 / bytesTotal));
}

void DownLoad::Slot_Finish(int)
{
    m_timer.stop();
    if (m_cancelled)
        QDialog::reject();
    else
        accept();
}

void DownLoad::reject()
{
    // Closing the dialog gives the download up; the box that follows tells
    // the user the tools were not updated.
    m_cancelled = true;
    m_timer.stop();
    // m_cancelled is already set here, so if the abort leads to a finish signal, Slot_Finish()
    // rejects the dialog instead of accepting it.
    if (m_started)
        m_http->abortDownload();
    QDialog::reject();
}
