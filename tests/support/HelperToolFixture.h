#pragma once

#include <QByteArray>
#include <QString>

// Puts helper tools where the console runs them: below a test's working
// directory (a TempWorkDir), at the paths of foundation/WorkingPaths.h.
class HelperToolFixture
{
public:
    // The built stand-in (ziptest, py_script) in the build's run folder.
    static QString standInPath(const QString& name);
    // Links both stand-ins into <workDir>/data/CheckApk/; false when they are not built.
    static bool installStandIns(const QString& workDir);
    // Links the built program at <build run folder><program> (a stand-in installed
    // by console_workdir_program, e.g. g_signToolPath) to <workDir><program>;
    // false when it is not built.
    static bool installBuilt(const QString& workDir, const QString& program);
    // Writes an executable /bin/sh script at <workDir><program> (program as in
    // WorkingPaths.h, e.g. g_zipTestPath), replacing what is there.
    static bool installScript(const QString& workDir, const QString& program, const QByteArray& body);
    // A script that records its process id in `pidFile` and then sleeps for ten minutes.
    static QByteArray hangingScript(const QString& pidFile);
    // Kills every process listed in `pidFile` that still runs: the rescue
    // (support/Rescue.h) of a test whose console should have ended them.
    static void killListed(const QString& pidFile);
    // True while the process runs (a zombie counts as ended).
    static bool processRunning(qint64 pid);

    // Puts both stand-ins back below `workDir` when it goes, however the test
    // function ends: a case that put a script in a tool's place leaves the
    // next case the stand-ins.
    class StandInsBack
    {
    public:
        explicit StandInsBack(const QString& workDir) : m_workDir(workDir) {}
        ~StandInsBack() { installStandIns(m_workDir); }
        StandInsBack(const StandInsBack&) = delete;
        StandInsBack& operator=(const StandInsBack&) = delete;

    private:
        QString m_workDir;
    };
};
