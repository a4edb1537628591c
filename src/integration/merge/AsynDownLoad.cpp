/*
 * Fetches a package into a folder on a global pool thread, with retries. The object only carries
 * the values; start() hands copies of them to a free function, which does the work without
 * touching the object again. Each round first tries to accept a file already in place and fetches
 * only if that fails. The outcome goes to the log alone, as the future carries no value.
 */
#include "integration/merge/AsynDownLoad.h"

#include "integration/merge/SdkPackageStore.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

std::atomic<int> g_pauseMs {AsynDownLoad::kPauseMs};

void downloadTask(const QString& url, const QString& file, const QString& md5)
{
    // The store is the folder of "file", taken as it was when the task was
    // queued: the current directory may change meanwhile.
    const SdkPackageStore store = SdkPackageStore::inFolder(QFileInfo(file).absolutePath());
    for (int attempt = 0; attempt < AsynDownLoad::kAttempts; ++attempt) {
        if (store.acceptExisting(md5)) {
            qDebug().noquote() << "SDK package in place, attempt" << attempt;
            return;
        }
        qDebug().noquote() << "SDK package fetch, attempt" << attempt;
        const SdkPackageStore::Outcome outcome = store.fetch(url, md5);
        if (outcome.installed()) {
            qDebug().noquote() << "SDK package installed, attempt" << attempt;
            return;
        }
        // No pause follows the last attempt: four attempts make three pauses, 24 seconds at the
        // default. The pool thread stays occupied meanwhile.
        if (attempt + 1 < AsynDownLoad::kAttempts)
            QThread::msleep(static_cast<unsigned long>(g_pauseMs.load()));
    }
    qWarning().noquote() << "SDK package download gave up after" << AsynDownLoad::kAttempts << "attempts";
}

} // namespace

AsynDownLoad::AsynDownLoad(const QMap<QString, QString>& values, QObject* parent)
    : QObject(parent)
    , m_values(values)
{
}

void AsynDownLoad::setPauseForTesting(int ms)
{
    // Zero is kept and means no pause.
    g_pauseMs = ms < 0 ? kPauseMs : ms;
}

QFuture<void> AsynDownLoad::start()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), downloadTask, m_values.value(QStringLiteral("url")),
                             m_values.value(QStringLiteral("file")), m_values.value(QStringLiteral("md5")));
}
