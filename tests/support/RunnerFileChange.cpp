/*
 * Installs a hook that compares each file a runner takes with `path` and applies the chosen change
 * on the first match. The hook holds the state and path by value, so it touches nothing of this
 * object.
 */
#include "support/RunnerFileChange.h"

#include "foundation/transfer/UploadThread.h"
#include "support/UploadedFiles.h"

#include <QFile>

RunnerFileChange::RunnerFileChange(const QString& path, Change change)
{
    UploadThread::setBeforeReadingHookForTesting([state = m_state, path, change](const QString& taken) {
        // fetch_add returns the old count, so just one thread gets 0 and makes the change; later
        // matches are still counted.
        if (taken != path || state->count.fetch_add(1) > 0)
            return;
        // In the runner's thread: nothing here may report to QtTest.
        QFile file(path);
        switch (change) {
        case Deleted:
            state->changed = file.remove();
            break;
        case Emptied:
            // Opening with Truncate is itself the change; nothing needs writing.
            state->changed = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            break;
        case Grown:
            state->changed =
                file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(QByteArray(4096, 'g')) == 4096;
            break;
        case Rewritten:
            state->changed = uploadedfiles::rewriteInPlace(path);
            break;
        case Unreadable:
            state->changed = file.setPermissions(QFileDevice::Permissions());
            break;
        }
    });
}

RunnerFileChange::~RunnerFileChange()
{
    UploadThread::setBeforeReadingHookForTesting({});
}
