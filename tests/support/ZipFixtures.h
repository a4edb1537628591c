#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a fixture archive. Stored entries keep their bytes verbatim in
// the file, so a test can find and damage them (see damagedCopy).
struct ZipFixtureEntry {
    QString name;
    QByteArray bytes;
    bool stored = false;
};

// Writing and spoiling zip archives for tests (QuaZip; names are written as UTF-8).
class ZipFixtures
{
public:
    // A new archive with the entries, in order.
    static bool writeZip(const QString& path, const QList<ZipFixtureEntry>& entries, QString* error = nullptr);
    // Appends the entries to an existing archive.
    static bool appendToZip(const QString& path, const QList<ZipFixtureEntry>& entries, QString* error = nullptr);
    // A copy of `source` with one byte flipped inside the first occurrence of
    // `marker` (the bytes of a stored entry): the archive still opens and lists
    // its entries, but that entry fails its CRC.
    static bool damagedCopy(const QString& source, const QString& target, const QByteArray& marker);
    // A copy whose header of the entry `name` no longer reads as one: its
    // local header (the central directory still lists the entry, which then
    // cannot be opened), or its header in the central directory (the archive
    // opens, its list of entries cannot be read).
    enum class Header { Local, Central };
    static bool spoiledHeaderCopy(const QString& source, const QString& target, const QString& name, Header header);
    // A copy holding only the first `keep` bytes: no central directory left.
    static bool truncatedCopy(const QString& source, const QString& target, qint64 keep);
    // Bytes that compress badly and are unlikely to occur by chance elsewhere.
    static QByteArray markerBytes(int size, quint32 seed);
};
