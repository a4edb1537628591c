#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A stand-in for the desktop's opener, xdg-open, alone on PATH while the object
// lives (PATH is restored afterwards). Each run records its argument and
// process id, waits until the test lets it go (release()), then ends as set:
// an exit code ("0", "3") or "crash" (killed by SIGSEGV). A test sees the
// console go on while the opener still runs, and the box that comes when it
// ends. The destructor lets a waiting run go and kills one that is still
// there, so no process outlives the test.
//
//     OpenerStandIn opener;
//     opener.setEnding("3");
//     openLocalFile(path);                 // returns while the opener waits
//     QVERIFY(opener.waitForStart());
//     opener.release();
class OpenerStandIn
{
public:
    OpenerStandIn();
    ~OpenerStandIn();
    OpenerStandIn(const OpenerStandIn&) = delete;
    OpenerStandIn& operator=(const OpenerStandIn&) = delete;

    bool isValid() const { return m_valid; }
    // How the runs started from now on end.
    void setEnding(const QByteArray& ending);
    // xdg-open is there but cannot be run (its interpreter is missing).
    void makeUnstartable();
    // No xdg-open on PATH at all.
    void remove();

    // Waits (running the event loop) until a run has started; forgets what
    // the run before it recorded.
    bool waitForStart();
    QString argument() const;
    qint64 pid() const;
    bool isRunning() const;
    // Lets the waiting run end.
    void release();
    // Waits (running the event loop) until the run has ended and is gone.
    bool waitForEnd();

private:
    QString file(const char* name) const;
    bool writeScript(const QByteArray& body);

    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_valid = false;
    qint64 m_pid = 0;
    QString m_argument;
};
