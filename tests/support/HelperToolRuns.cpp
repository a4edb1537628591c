/*
 * Records each helper tool start as one line of text through the run hook; a mutex guards the
 * list, as the hook may run in other threads than the one that counts.
 */
#include "support/HelperToolRuns.h"

#include "foundation/check/HelperTool.h"

#include <QFileInfo>

HelperToolRuns::HelperToolRuns()
{
    setHelperToolRunHookForTesting([this](const QString& program, const QStringList& arguments) {
        QMutexLocker locker(&m_lock);
        m_runs << QFileInfo(program).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    });
}

HelperToolRuns::~HelperToolRuns()
{
    // The hook captures `this`, so it must not outlive the object.
    setHelperToolRunHookForTesting({});
}

int HelperToolRuns::count(const QString& tool) const
{
    QMutexLocker locker(&m_lock);
    int runs = 0;
    // The space ends the tool name: "zip" does not match "ziptest a.apk".
    for (const QString& run : m_runs)
        runs += run.startsWith(tool + QLatin1Char(' ')) ? 1 : 0;
    return runs;
}

QStringList HelperToolRuns::all() const
{
    QMutexLocker locker(&m_lock);
    return m_runs;
}
