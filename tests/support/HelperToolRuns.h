#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// Counts the helper tools the console starts while it lives (any thread),
// through the run hook of foundation/check/HelperTool.h: a test shows that a
// file was probed once, not again for its upload.
//
//     HelperToolRuns runs;
//     ... choose and upload the package ...
//     QCOMPARE(runs.count(QStringLiteral("py_script")), 1);
//
// One at a time: it takes the hook while it lives and removes it at its end.
class HelperToolRuns
{
public:
    HelperToolRuns();
    ~HelperToolRuns();
    HelperToolRuns(const HelperToolRuns&) = delete;
    HelperToolRuns& operator=(const HelperToolRuns&) = delete;

    // Starts of the tool whose file name is `tool` (e.g. "py_script").
    int count(const QString& tool) const;
    // Every start, in order: "<file name> <arguments>".
    QStringList all() const;

private:
    mutable QMutex m_lock;
    QStringList m_runs;
};
