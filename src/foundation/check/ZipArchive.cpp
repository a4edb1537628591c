/*
 * Lists, tests and reads archive entries, with one local QuaZip object per call. testEntries and
 * readEntry share drainEntry, which pulls an entry through in chunks of up to 1 MiB and either
 * discards the bytes or collects them under a limit. Early returns need no clean-up of their own,
 * since the QuaZip objects close themselves when they go out of scope.
 */
#include "foundation/check/ZipArchive.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/unzip.h>

namespace {

constexpr qint64 kReadChunk = 1024 * 1024;

// Reads the open entry to its end; QuaZip checks the CRC when the entry is
// closed after a complete read.
bool drainEntry(QuaZipFile& entry, QByteArray* sink, qint64 maxSize, int* error)
{
    QByteArray chunk;
    for (;;) {
        chunk.resize(int(kReadChunk));
        const qint64 got = entry.read(chunk.data(), kReadChunk);
        // The code is taken before close(), which sets its own. If QuaZip reports no error for the
        // failed read, UNZ_BADZIPFILE stands in, so a failure does not carry the code for success.
        if (got < 0) {
            *error = entry.getZipError() != UNZ_OK ? entry.getZipError() : UNZ_BADZIPFILE;
            entry.close();
            return false;
        }
        if (got == 0)
            break;
        if (sink) {
            // Counts the bytes really unpacked, whatever size the entry declares. With 2 MiB held,
            // 1 MiB just read and a limit of 2.5 MiB, the entry is refused before the chunk is
            // added.
            if (sink->size() + got > maxSize) {
                *error = UNZ_PARAMERROR;
                entry.close();
                return false;
            }
            sink->append(chunk.constData(), int(got));
        }
    }
    entry.close();
    *error = entry.getZipError();
    return *error == UNZ_OK;
}

} // namespace

QStringList ZipArchive::entryNames(const QString& archivePath, bool* ok)
{
    if (ok)
        *ok = false;
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    QStringList names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
        names.append(zip.getCurrentFileName());
    // The walk ends with false both after the last entry and on an error, so only the error code
    // tells a full list from a broken one. It is read before close() can replace it.
    const bool sound = zip.getZipError() == UNZ_OK;
    zip.close();
    if (!sound)
        return {};
    if (ok)
        *ok = true;
    return names;
}

bool ZipArchive::testEntries(const QString& archivePath, QString* problem)
{
    auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return false;
    };

    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(QStringLiteral("cannot open the archive (error %1)").arg(zip.getZipError()));
    const int declared = zip.getEntriesCount();
    int tested = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot open entry %1 (error %2)")
                            .arg(name, QString::number(entry.getZipError())));
        int error = UNZ_OK;
        if (!drainEntry(entry, nullptr, 0, &error))
            return fail(QStringLiteral("entry %1 is damaged (error %2)").arg(name, QString::number(error)));
        ++tested;
    }
    if (zip.getZipError() != UNZ_OK)
        return fail(QStringLiteral("cannot walk the central directory (error %1)").arg(zip.getZipError()));
    // Sound entries are not enough: an archive that declares 5 entries but yields 4 fails here.
    if (tested != declared)
        return fail(QStringLiteral("the archive declares %1 entries, %2 were found").arg(declared).arg(tested));
    return true;
}

bool ZipArchive::readEntry(const QString& archivePath, const QString& entryName, QByteArray* bytes, qint64 maxSize)
{
    bytes->clear();
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    if (!zip.setCurrentFile(entryName, QuaZip::csSensitive))
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // Refuses by the declared size before unpacking anything; an entry of exactly maxSize bytes is
    // still accepted.
    if (entry.usize() > maxSize)
        return false;
    int error = UNZ_OK;
    if (!drainEntry(entry, bytes, maxSize, &error)) {
        // Drops a partly read entry, so a false return leaves *bytes empty.
        bytes->clear();
        return false;
    }
    return true;
}
