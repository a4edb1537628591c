#pragma once

#include <QString>
#include <QStringList>

// The update directories of a channel are lists of entries separated by ";"
// (assets/bin;assets/video). The directory dialog shows each entry on a line
// of its own; what it sends is the list again, without the line breaks and
// blanks that the editing brings in.
class DirectoryLists
{
public:
    // The text an editor shows: every ";" followed by a line break.
    static QString forEditor(const QString& list);
    // The entries of an edited text: split on ";" (line breaks count as
    // separators too), each trimmed, empty ones dropped.
    static QStringList entries(const QString& text);
    // The entries joined by ";" alone: what goes to the service.
    static QString normalized(const QString& text);
};
