/*
 * Runs the template search over job rows, skipping those that endedWithoutResult reports.
 */
#include "foundation/widgets/QueuedFiles.h"

#include "foundation/widgets/JobState.h"

int QueuedFiles::holder(const QVector<item_data>& rows, const QString& md5)
{
    return holder(rows, md5, [](const item_data& row) { return jobstate::endedWithoutResult(row.state); });
}
