#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The daily debug log: SystemLog/network_log/<yyyy_MM_dd>_log.txt below the
// working directory.

// Qt message handler: writes a debug message, without the quotes QDebug puts
// around a text (withoutQuotes), as UTF-8 plus CR LF.
// Warnings, criticals and fatal messages are kept too: in the log behind the
// mark "[warning] ", "[critical] " or "[fatal] " (quotes dropped the same
// way), and on stderr; addresses lose their queries and form bodies
// their "data=" value on the way (withoutSecrets). Info messages are dropped.
void debugLogHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// `message` without its first and last character when these are the quotes
// around it; unchanged otherwise.
QString withoutQuotes(const QString& message);

// `text` with the query of every address and every "data=" form value cut.
QString withoutSecrets(const QString& text);

// Deletes the "*.txt" files of `folder` created more than `days` days before
// `now` (midnights passed); sub-folders and other files stay.
void removeOldLogs(const QString& folder, int days);
void removeOldLogs(const QString& folder, int days, const QDateTime& now);

// The log folder below the current working directory.
QString logFolder();

// Tests pin the date the handler names its file by; nullptr restores the clock.
using LogClock = QDateTime (*)();
void setLogClockForTesting(LogClock clock);
