#pragma once

#include <QString>

// Why a file could not be read or written, in the user's words. Qt's own
// texts come from the system in English ("Permission denied") and would stand
// in a Chinese sentence; these are the system's error numbers told in Chinese.
//
//     if (!file.open(QIODevice::ReadOnly))
//         return FileProblem::openFailedText(path);
class FileProblem
{
public:
    enum Access { Reading, Writing };

    // The reason for a system error number (EACCES, ENOSPC, ...), for a file
    // being read or written; empty for 0.
    static QString reason(int errorNumber, Access access);

    // Why `path` cannot be opened for reading now: the system is asked again,
    // so the error number of a failed call further up is not needed.
    static QString whyUnreadable(const QString& path);

    // Whether `path` is there and cannot be opened for reading now (no
    // permission, a disk error), and then why in `reason`. False for a file
    // that opens, and for one that is not there at all: that one was moved or
    // deleted, which no permission mends.
    static bool unreadableNow(const QString& path, QString* reason = nullptr);

    // Why a file could not be created or written at `path`. `errorNumber` is
    // that of the call that failed; where it names nothing this table knows
    // (0, or a number that a library's later calls left), the folder is
    // looked at: missing, not a folder, read-only, not writable, full.
    static QString whyUnwritable(const QString& path, int errorNumber);

    // A file chosen for upload that cannot be read: the path, why, and that
    // choosing it again once that is mended is all it takes.
    static QString openFailedText(const QString& path);
};
