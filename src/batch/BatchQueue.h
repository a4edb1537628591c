#pragma once

#include "batch/batch_item_data.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The rules of the batch update page's queue, without widgets: which row goes
// next, how the service's replies are read, what the permission text is.
class BatchQueue
{
public:
    // The waiting package (not an OBB file, state 0) with the smallest key,
    // its SDK's version code or, when that is 0, its own version code; the
    // earlier row on equal keys. -1 when none waits.
    static int nextRow(const QList<batch_item_data>& rows);

    static bool isObb(const QString& path);

    // The row failed without anything standing on its package at the service
    // (refused, unreadable, lost on the way, its registration refused): it
    // keeps the file's content queued no longer, so the same file chosen
    // again is a new row. A row whose registration's reply was lost keeps it:
    // the service may have registered it.
    static bool freedItsFile(const batch_item_data& row);

    // aapt's listing as one text: every line end becomes ";".
    static QString permissionText(const QByteArray& aaptOutput);

    // The "batchmeta" reply.
    struct MetaReply {
        enum Road {
            Unreadable, // not JSON, or "code", "msg" or "data" missing: `message` says why
            Refused,    // any other code: `message` is the service's "msg"
            Whole,      // code "0": one multipart post of the package
            Pieces,     // code "10": resumable pieces, then "batchUpload"
        };
        Road road = Unreadable;
        QString message;
        // Code "0": what the service says about the package (a tool tip).
        QString pmsg;
    };
    static MetaReply readMetaReply(const QByteArray& body);

    // The final reply of an upload (the merge, or the multipart post): the
    // file id on success, which is a "code" of 0 or "0" with a file id.
    struct UploadReply {
        bool ok = false;
        QString fileid;
        QString message;
    };
    static UploadReply readUploadReply(const QByteArray& body);
};
