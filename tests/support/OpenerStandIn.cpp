/*
 * Puts a shell script named xdg-open into a temporary directory, makes that directory the whole
 * PATH, and talks to the script through small files in it. A run writes "argument" and "pid", then
 * polls for "go" and reads "ending" to choose its exit. waitForStart() must come before pid(),
 * argument() or isRunning() can tell of a run, as it alone fills m_pid and m_argument.
 */
#include "support/OpenerStandIn.h"

#include "support/HelperToolFixture.h"
#include "support/Patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the event loop until `done` holds or the patience is spent.
template <typename Condition>
bool waitFor(Condition done)
{
    // The condition is tested before the clock, so one that already holds returns without running
    // the event loop.
    const QDeadlineTimer deadline(kPatienceMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

OpenerStandIn::OpenerStandIn()
    : m_path(qgetenv("PATH"))
{
    if (!m_dir.isValid())
        return;
    // The run's files are written whole and then renamed, so a reader never
    // sees half of one. Left behind by a test that died, it gives up waiting
    // on its own, by the clock, once any test's patience is long over.
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // The script renames "argument" into place before "pid", so a reader that sees "pid" finds the
    // argument complete. Its limit is 2 * 60000 / 1000 = 120 seconds after its start.
    m_valid = writeFile(file("ending"), "0")
        && writeScript("#!/bin/sh\n"
                       "PATH=/usr/bin:/bin\n"
                       "d='" + dir + "'\n"
                       "printf '%s' \"$1\" > \"$d/argument.part\" && mv \"$d/argument.part\" \"$d/argument\"\n"
                       "echo $$ > \"$d/pid.part\" && mv \"$d/pid.part\" \"$d/pid\"\n"
                       "limit=$(($(date +%s) + " + QByteArray::number(2 * kPatienceMs / 1000) + "))\n"
                       "while [ ! -e \"$d/go\" ] && [ \"$(date +%s)\" -lt \"$limit\" ]; do sleep 0.01; done\n"
                       "rm -f \"$d/go\"\n"
                       "ending=$(cat \"$d/ending\")\n"
                       "[ \"$ending\" = crash ] && kill -SEGV $$\n"
                       "exit \"$ending\"\n");
    qputenv("PATH", dir);
}

OpenerStandIn::~OpenerStandIn()
{
    // Members are destroyed after this body, so the directory still exists and the script can see
    // "go". It gets 5 s to end before SIGKILL.
    if (m_pid > 0 && HelperToolFixture::processRunning(m_pid)) {
        release();
        QDeadlineTimer deadline(5000);
        while (HelperToolFixture::processRunning(m_pid) && !deadline.hasExpired())
            QThread::msleep(10);
        if (HelperToolFixture::processRunning(m_pid))
            ::kill(pid_t(m_pid), SIGKILL);
    }
    qputenv("PATH", m_path);
}

QString OpenerStandIn::file(const char* name) const
{
    return m_dir.filePath(QLatin1String(name));
}

bool OpenerStandIn::writeScript(const QByteArray& body)
{
    const QString script = file("xdg-open");
    // Opening the old file for writing would truncate it under a shell still reading it; removing
    // it first leaves a running script its own copy.
    QFile::remove(script);
    return writeFile(script, body)
        && QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void OpenerStandIn::setEnding(const QByteArray& ending)
{
    // The script reads this only after it has seen "go", so a value set while a run waits applies
    // to that run too.
    writeFile(file("ending"), ending);
}

void OpenerStandIn::makeUnstartable()
{
    writeScript("#!/no/such/interpreter\n");
}

void OpenerStandIn::remove()
{
    QFile::remove(file("xdg-open"));
}

bool OpenerStandIn::waitForStart()
{
    if (!waitFor([this] { return QFile::exists(file("pid")); }))
        return false;
    m_pid = readFile(file("pid")).trimmed().toLongLong();
    m_argument = QString::fromLocal8Bit(readFile(file("argument")));
    // With both files gone, the next waitForStart() can only be satisfied by a new run.
    QFile::remove(file("pid"));
    QFile::remove(file("argument"));
    return m_pid > 0;
}

QString OpenerStandIn::argument() const
{
    return m_argument;
}

qint64 OpenerStandIn::pid() const
{
    return m_pid;
}

bool OpenerStandIn::isRunning() const
{
    return m_pid > 0 && HelperToolFixture::processRunning(m_pid);
}

void OpenerStandIn::release()
{
    // The run deletes this file as it goes on. Written while none waits, it stays and lets the
    // next run straight through.
    writeFile(file("go"), "go");
}

bool OpenerStandIn::waitForEnd()
{
    // With m_pid still 0 this returns true at once.
    return waitFor([this] { return !isRunning(); });
}
