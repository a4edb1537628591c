#pragma once

#include "foundation/widgets/item_data.h"

#include <QString>
#include <QVector>

// Which rows of an upload page keep a file's content queued. A chosen file
// whose MD5 such a row has is refused ("队列中已包含相同的MD5"). A row that
// ended without its result keeps nothing (its upload or job failed, its
// result could not be downloaded, its job's state could not be learnt):
// choosing the same file again is a new try, in a row of its own beside the
// ended one and its note. Otherwise such a file could not go up again until
// the console restarts.
class QueuedFiles
{
public:
    // The first row of `rows` that keeps `md5` queued (MD5s compared without
    // case), or -1. `failed(row)` tells the rows that ended without their
    // result; a row needs a member `md5`.
    template <typename Rows, typename Failed>
    static int holder(const Rows& rows, const QString& md5, Failed failed)
    {
        if (md5.isEmpty())
            return -1;
        for (int row = 0; row < rows.size(); ++row) {
            if (!failed(rows.at(row)) && rows.at(row).md5.compare(md5, Qt::CaseInsensitive) == 0)
                return row;
        }
        return -1;
    }

    // The same for the rows of the job pages, whose states are job-state
    // codes (JobState.h: endedWithoutResult).
    static int holder(const QVector<item_data>& rows, const QString& md5);
};
