#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A private X server (Xvfb) for tests that run the real console binary and
// answer its windows as a user would, with xdotool (scripts/install-deps
// installs both). Stopped when the object goes.
//
//     XvfbSession x;
//     QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
//     console.setProcessEnvironment(x.environment());
//     const QString box = x.waitForWindow("movane-console", 60000);
//     QVERIFY(x.pressKey(box, "Escape"));
class XvfbSession
{
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }
    // ":N"
    QString display() const { return m_display; }

    // `base` with DISPLAY set to this server and QT_QPA_PLATFORM=xcb.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs xdotool on this server; its standard output, empty on failure.
    QByteArray xdotool(const QStringList& arguments, int timeoutMs = 20000) const;
    // Ids of the visible windows whose WM_CLASS matches `windowClass`.
    QStringList visibleWindows(const QString& windowClass) const;
    // Waits until a window of the class is visible; its id, or empty after the time.
    QString waitForWindow(const QString& windowClass, int timeoutMs) const;
    // Gives the window the keyboard and presses the key (xdotool names:
    // "Return", "Escape", "Tab").
    bool pressKey(const QString& windowId, const QString& key) const;

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
};
