#pragma once

#include <QString>

// Unpacking a zip archive (tools archives, check-rule archives) below one
// folder and nowhere else. Opens the archive for the length of the call, so
// any thread may use it.
class ZipExtractor
{
public:
    // Writes every entry below `targetDir` (made when missing), keeping the
    // entries' Unix permission bits (set-id bits dropped). The whole archive
    // is refused, before anything is written, when an entry's name is
    // absolute, carries a drive, or climbs out of the folder with "..".
    // False with the reason in *problem on any failure; entries written
    // before a later failure stay, so callers unpack into a fresh folder.
    static bool extractAll(const QString& archivePath, const QString& targetDir, QString* problem = nullptr);

    // The name below the folder ("/" as separator, "\" read as one too), or
    // an empty text when the entry must not be written.
    static QString safeRelativePath(const QString& entryName);
};
