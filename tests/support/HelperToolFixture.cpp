/*
 * Fills the tool paths below a test's working directory with links to built programs or with shell
 * scripts, and ends processes such scripts leave behind. Each installer removes the old entry
 * before it makes the new one. A hanging script and killListed() share a pid file, one process id
 * per line.
 */
#include "support/HelperToolFixture.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

QString HelperToolFixture::standInPath(const QString& name)
{
    return testpaths::workDir() + QStringLiteral("/data/CheckApk/") + name;
}

bool HelperToolFixture::installStandIns(const QString& workDir)
{
    const QString folder = workDir + QStringLiteral("/data/CheckApk");
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& name : {QStringLiteral("ziptest"), QStringLiteral("py_script")}) {
        const QString target = folder + QLatin1Char('/') + name;
        // QFile::link() fails when the target name exists, so an earlier link or script has to go
        // first.
        QFile::remove(target);
        if (!QFileInfo(standInPath(name)).isExecutable() || !QFile::link(standInPath(name), target))
            return false;
    }
    return true;
}

bool HelperToolFixture::installBuilt(const QString& workDir, const QString& program)
{
    const QString source = testpaths::workDir() + program;
    const QString target = workDir + program;
    if (!QFileInfo(source).isExecutable() || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile::remove(target);
    return QFile::link(source, target);
}

bool HelperToolFixture::installScript(const QString& workDir, const QString& program, const QByteArray& body)
{
    const QString path = workDir + program;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray HelperToolFixture::hangingScript(const QString& pidFile)
{
    // exec: the process the console kills is the sleeping one itself.
    return "echo $$ >> '" + pidFile.toUtf8() + "'\nexec sleep 600\n";
}

void HelperToolFixture::killListed(const QString& pidFile)
{
    QFile pids(pidFile);
    if (!pids.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : pids.readAll().split('\n')) {
        // The piece after the last newline is empty and gives 0, which processRunning() rejects;
        // kill() with 0 would signal the test's own process group.
        const qint64 pid = line.trimmed().toLongLong();
        if (processRunning(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

bool HelperToolFixture::processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not reaped it yet.
    const QByteArray line = stat.readAll();
    // The state letter follows the name in parentheses, which may itself hold a ')': in "42 (a) b)
    // Z 1" the last one is at 8 and Z at 10.
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}
