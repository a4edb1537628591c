#pragma once

#include <QString>

// The batch update page's record of failed uploads: one line per failure,
// "<file name>||<error>", appended to the file that data/console.ini names in
// [batch] error_log (relative to the working directory; default
// SystemLog/batch_error.log).
class BatchErrorLog
{
public:
    static QString path();
    // Appends the line; nothing when the file cannot be opened.
    static void append(const QString& fileName, const QString& error);
};
