#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Read-only access to zip archives (APK, AAB, IPA, OBB) through QuaZip: the
// one place the console and its helper-tool stand-ins read archives. Every
// function opens the archive for the length of the call only, so any thread
// may use it.
class ZipArchive
{
public:
    // Entry paths in the archive's own order. An archive that cannot be read
    // gives an empty list and *ok false.
    static QStringList entryNames(const QString& archivePath, bool* ok = nullptr);

    // Reads every entry to its end and checks its CRC. True only for a
    // readable archive whose every entry is sound; otherwise *problem tells
    // what failed (entry name and QuaZip's error code).
    static bool testEntries(const QString& archivePath, QString* problem = nullptr);

    // The uncompressed bytes of one entry (exact, case-sensitive name). False
    // when the archive or entry cannot be read, when its CRC is wrong, or when
    // it is larger than maxSize bytes.
    static bool readEntry(const QString& archivePath, const QString& entryName, QByteArray* bytes,
                          qint64 maxSize = 64 * 1024 * 1024);
};
