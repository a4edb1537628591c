/*
 * Runs a private X server for tests that need real windows and keyboard focus. The constructor
 * starts Xvfb and waits for its display number; on failure the display stays empty and m_error
 * says why, so isRunning() should be asked before anything else. environment() points a program at
 * that display, and the xdotool helpers then find its windows and send keys to them.
 */
#include "support/XvfbSession.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {
// Applies twice in turn: to the start of the process, then to the wait for its display number.
constexpr int kXvfbStartTimeoutMs = 30000;
}

XvfbSession::XvfbSession()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_error = QStringLiteral("Xvfb or xdotool is missing: run scripts/install-deps");
        return;
    }
    // The server picks a free display itself and prints its number when it
    // accepts connections.
    m_server.setProgram(QStringLiteral("Xvfb"));
    // Descriptor 1 is standard output, which the loop below reads. With -noreset the server keeps
    // its state when the last client leaves, so one program can follow another.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Server messages on standard error must not mix with the number parsed from standard output.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(kXvfbStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start Xvfb: %1").arg(m_server.errorString());
        return;
    }
    QByteArray output;
    QDeadlineTimer deadline(kXvfbStartTimeoutMs);
    // Ends early when the server exits, instead of sitting out the full time.
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        if (m_server.waitForReadyRead(200))
            output += m_server.readAllStandardOutput();
        // The number may arrive in parts; the newline shows that it is complete. An output of
        // "99\n" becomes ":99".
        if (output.contains('\n')) {
            m_display = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
            return;
        }
    }
    m_error = QStringLiteral("Xvfb gave no display: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
    m_server.kill();
    m_server.waitForFinished(5000);
}

XvfbSession::~XvfbSession()
{
    if (m_server.state() != QProcess::NotRunning) {
        // Asks first, so the server can clean up after itself, and kills it only after ten
        // seconds.
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool XvfbSession::isRunning() const
{
    // The display name outlives a server that died later, so the process state is checked as well.
    return !m_display.isEmpty() && m_server.state() == QProcess::Running;
}

QProcessEnvironment XvfbSession::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_display);
    // Makes Qt programs use X11; without WAYLAND_DISPLAY, a client is not drawn to the desktop's
    // Wayland session.
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return base;
}

QByteArray XvfbSession::xdotool(const QStringList& arguments, int timeoutMs) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    // Also true when the tool could not be started. It is killed and waited for, so that no
    // running process is left when the QProcess goes. Callers get the same empty answer as for no
    // match.
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished(5000);
        return QByteArray();
    }
    // search answers 1 when nothing matches; that is an empty answer, not a failure.
    return tool.readAllStandardOutput();
}

QStringList XvfbSession::visibleWindows(const QString& windowClass) const
{
    const QString output = QString::fromLatin1(
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), windowClass}));
    // One window id per line: "123\n456\n" gives two entries, the empty rest after the last
    // newline being dropped.
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString XvfbSession::waitForWindow(const QString& windowClass, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // The deadline is checked only between searches, so a slow search can overrun it.
    while (!deadline.hasExpired()) {
        const QStringList windows = visibleWindows(windowClass);
        if (!windows.isEmpty())
            return windows.last();
        // Sleeps without running this thread's event loop, so the window awaited should belong to
        // another process.
        QThread::msleep(200);
    }
    return QString();
}

bool XvfbSession::pressKey(const QString& windowId, const QString& key) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    // Without a window manager the focus is set directly; --sync waits for it.
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId,
                                           QStringLiteral("key"), key});
    // Unlike in xdotool(), a non-zero exit code counts as failure here.
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
