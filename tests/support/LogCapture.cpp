/*
 * While a capture lives, its Qt message handler appends debug messages to a list under a mutex and
 * passes the other types to the handler installed before. The static handler finds the object
 * through g_active, which has room for one, so captures must not overlap.
 */
#include "support/LogCapture.h"

#include <QAtomicPointer>
#include <QMutexLocker>

namespace {

QAtomicPointer<LogCapture> g_active;

} // namespace

LogCapture::LogCapture()
{
    // Stored before the handler is installed, so that the first message already finds its capture.
    g_active.storeRelease(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active.storeRelease(nullptr);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = g_active.loadAcquire();
    if (!capture)
        return;
    if (type != QtDebugMsg) {
        // Warnings still reach the test's output.
        if (capture->m_previous)
            capture->m_previous(type, context, message);
        return;
    }
    QMutexLocker locker(&capture->m_lock);
    capture->m_messages.append(message);
}

QStringList LogCapture::messages() const
{
    QMutexLocker locker(&m_lock);
    return m_messages;
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker locker(&m_lock);
    for (const QString& message : m_messages) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_lock);
    m_messages.clear();
}
