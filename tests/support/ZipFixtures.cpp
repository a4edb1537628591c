/*
 * Builds zip archives on disk for tests and derives spoiled copies from them. Both writers run the
 * same loop and differ only in the mode that opens the archive. The copy makers read the source
 * into memory, change or shorten the bytes, and write the result to the target path. Failure is
 * reported as false, and the writers can also give a text; a failed call may leave a partial file
 * behind.
 */
#include "support/ZipFixtures.h"

#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace {

bool writeEntries(const QString& path, QuaZip::Mode mode, const QList<ZipFixtureEntry>& entries, QString* error)
{
    // Returns false so that a failing step can report and leave in one statement; a null `error`
    // just drops the text.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QuaZip zip(path);
    zip.setUtf8Enabled(true);
    if (!zip.open(mode))
        return fail(QStringLiteral("cannot open %1 for writing (%2)").arg(path).arg(zip.getZipError()));
    for (const ZipFixtureEntry& entry : entries) {
        QuaZipFile file(&zip);
        const QuaZipNewInfo info(entry.name);
        // Method 0 stores the bytes uncompressed, which is what lets damagedCopy find a marker in
        // the file.
        const int method = entry.stored ? 0 : Z_DEFLATED;
        const int level = entry.stored ? 0 : Z_DEFAULT_COMPRESSION;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level))
            return fail(QStringLiteral("cannot add %1 (%2)").arg(entry.name).arg(file.getZipError()));
        if (file.write(entry.bytes) != entry.bytes.size())
            return fail(QStringLiteral("cannot write %1").arg(entry.name));
        // Closing completes the entry, so its status is read afterwards; a successful write()
        // alone does not prove the entry is good.
        file.close();
        if (file.getZipError() != UNZ_OK)
            return fail(QStringLiteral("cannot close %1 (%2)").arg(entry.name).arg(file.getZipError()));
    }
    // The central directory is written here, so errors can still appear after the last entry.
    zip.close();
    if (zip.getZipError() != UNZ_OK)
        return fail(QStringLiteral("cannot finish %1 (%2)").arg(path).arg(zip.getZipError()));
    return true;
}

} // namespace

bool ZipFixtures::writeZip(const QString& path, const QList<ZipFixtureEntry>& entries, QString* error)
{
    QFile::remove(path);
    return writeEntries(path, QuaZip::mdCreate, entries, error);
}

bool ZipFixtures::appendToZip(const QString& path, const QList<ZipFixtureEntry>& entries, QString* error)
{
    return writeEntries(path, QuaZip::mdAdd, entries, error);
}

bool ZipFixtures::damagedCopy(const QString& source, const QString& target, const QByteArray& marker)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    const int at = bytes.indexOf(marker);
    // indexOf() finds an empty marker at 0, so it needs its own check.
    if (at < 0 || marker.isEmpty())
        return false;
    // Flips the middle byte: a 64-byte marker found at 100 changes byte 132.
    bytes[at + marker.size() / 2] = char(bytes.at(at + marker.size() / 2) ^ 0xFF);
    QFile out(target);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

bool ZipFixtures::spoiledHeaderCopy(const QString& source, const QString& target, const QString& name, Header header)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    // The name follows its header's fixed part: 30 bytes in a local header,
    // 46 in the central directory, each opened by its own signature.
    const bool local = header == Header::Local;
    const QByteArray signature = local ? QByteArray("PK\x03\x04", 4) : QByteArray("PK\x01\x02", 4);
    const int fixed = local ? 30 : 46;
    const QByteArray wanted = name.toUtf8();
    // The name may occur in both headers and in entry data. A hit counts only if the signature
    // stands `fixed` bytes before it: a local name at 30 gives start 0.
    for (int at = bytes.indexOf(wanted); at >= 0; at = bytes.indexOf(wanted, at + 1)) {
        const int start = at - fixed;
        if (start >= 0 && bytes.mid(start, 4) == signature) {
            // Four bytes replace four, so the offsets stay valid.
            bytes.replace(start, 4, QByteArray("XXXX"));
            QFile out(target);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        }
    }
    return false;
}

bool ZipFixtures::truncatedCopy(const QString& source, const QString& target, qint64 keep)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // A `keep` beyond the end copies the whole file.
    const QByteArray bytes = in.read(keep);
    QFile out(target);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

QByteArray ZipFixtures::markerBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Xorshift never leaves zero, so seed 0 gets a fixed start; equal seeds give equal bytes.
    quint32 state = seed ? seed : 0x9E3779B9u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xFF);
    }
    return bytes;
}
