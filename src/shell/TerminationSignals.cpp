#include "shell/TerminationSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_writeEnd = -1;
volatile sig_atomic_t g_received = 0; // GUI thread after the pipe told it

const char* endingSignalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

void onEndingSignal(int sig)
{
    const int savedErrno = errno;
    const char byte = char(sig);
    // A full pipe already holds a request to end.
    (void)!write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(int readEnd)
    : QObject(QCoreApplication::instance())
    , m_notifier(new QSocketNotifier(readEnd, QSocketNotifier::Read, this))
    , m_readEnd(readEnd)
{
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
}

void TerminationSignals::install()
{
    if (g_writeEnd >= 0 || !QCoreApplication::instance())
        return;
    int ends[2];
    // Close-on-exec: the helper tools do not inherit it.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "no pipe for the termination signals:" << strerror(errno);
        return;
    }
    g_writeEnd = ends[1];
    new TerminationSignals(ends[0]);

    for (int sig : kEndingSignals) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (now.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        // The handler goes once it has run: the same signal again takes its default.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}

int TerminationSignals::received()
{
    return g_received;
}

void TerminationSignals::endByReceivedSignal()
{
    const int sig = g_received;
    if (sig == 0)
        return;
    qDebug() << QStringLiteral("the console has stopped its work and ends by %1").arg(QLatin1String(endingSignalName(sig)));
    signal(sig, SIG_DFL);
    raise(sig);
}

void TerminationSignals::readSignals()
{
    char byte = 0;
    bool any = false;
    while (read(m_readEnd, &byte, 1) == 1) {
        const int sig = int(byte);
        qDebug() << QStringLiteral("%1 received: the console ends as when its window is closed")
                        .arg(QLatin1String(endingSignalName(sig)));
        if (g_received == 0)
            g_received = sig;
        any = true;
    }
    if (!any)
        return;
    // Every loop of the GUI thread, nested ones too (a dialog, a wait for a
    // tool), returns; one started later returns at once.
    QCoreApplication::quit();
}
