/*
 * Makes, alters and checks the files used in upload tests. Stored uploads are looked up in the
 * service's uploads table but hashed from disk, so a test compares real bytes. Local files come
 * from a seeded generator and are then swapped, rewritten or re-dated with explicit modification
 * times. The journal reader and the message texts give tests something to hold against what was
 * sent and what the user is told.
 */
#include "support/UploadedFiles.h"

#include "support/DevService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace uploadedfiles {

QJsonObject record(const DevService& service, const QString& fileid)
{
    const QJsonArray rows = service.sql(QStringLiteral("SELECT * FROM uploads WHERE fileid = ?"), {fileid});
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

QString storedMd5(const DevService& service, const QString& fileid)
{
    // An unknown fileid gives an empty record and so an empty path, caught below before it could
    // name the state folder itself. The path in the row is relative to that folder.
    const QString relative = record(service, fileid).value(QLatin1String("path")).toString();
    if (relative.isEmpty())
        return QString();
    return md5Of(service.statePath() + QLatin1Char('/') + relative);
}

QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool writePatternFile(const QString& path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // xorshift32: fast, and every piece differs from every other.
    quint32 state = seed ? seed : 1;
    // May start uninitialised because the loop fills the whole block before writing from it. For a
    // size of 3000, a full 1 MiB is generated and its first 3000 bytes are written.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        auto* words = reinterpret_cast<quint32*>(block.data());
        for (int i = 0; i < block.size() / 4; ++i) {
            // The state carries over between blocks, so later blocks do not repeat the first. Zero
            // would stay zero through these shifts, hence the replacement of a zero seed by 1.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            words[i] = state;
        }
        const qint64 n = qMin<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    // Buffered data may fail only when flushed, so this result decides.
    return file.flush();
}

bool replaceWith(const QString& path, const QString& other)
{
    // Read before the original is removed, since its time cannot be had afterwards.
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        // The inner scope closes the file before it is renamed.
        QFile file(other);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
            return false;
    }
    // QFile::rename does not overwrite an existing file, so the target has to go first.
    return QFile::remove(path) && QFile::rename(other, path);
}

bool rewriteInPlace(const QString& path)
{
    QFile file(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    // The middle of the file, each byte turned over: never the bytes it had.
    const qint64 at = size / 2;
    // A 3000-byte file has bytes 1500 to 2999 changed; a 1 MiB file has 4096 bytes changed from
    // 524288 on.
    const qint64 length = qMin<qint64>(4096, size - at);
    if (!file.seek(at))
        return false;
    QByteArray bytes = file.read(length);
    for (char& c : bytes)
        c = char(~c);
    // Reading moved the position on, so it is set back to overwrite the same bytes. The flush
    // precedes the time change because a later write would move the modification time again.
    if (!file.seek(at) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return file.setFileTime(modified.addSecs(60), QFileDevice::FileModificationTime);
}

bool touch(const QString& path)
{
    QFile file(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified.addSecs(60), QFileDevice::FileModificationTime);
}

QStringList journalledDigests(const DevService& service)
{
    QStringList digests;
    for (const QJsonObject& line : service.journal(QStringLiteral("uploadfile.php"))) {
        // One request can add two digests, the map's first; a missing one reads as empty and is
        // skipped.
        for (const QJsonValue& value : {line.value(QLatin1String("map")).toObject().value(QLatin1String("md5")),
                                        line.value(QLatin1String("file")).toObject().value(QLatin1String("md5"))}) {
            if (!value.toString().isEmpty())
                digests << value.toString();
        }
    }
    return digests;
}

QString changedSinceCheckText(const QString& path)
{
    // The path is inserted exactly as passed, so callers give it in the form the message shows.
    return QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(path);
}

QString changedDuringCheckText(const QString& path)
{
    return QStringLiteral("文件 %1 在检查过程中已被改动，请重新选择文件后再检查").arg(path);
}

QString changedDuringUploadText(const QString& path)
{
    return QStringLiteral("文件在上传过程中已被改动，上传已停止，请重新选择文件后再上传：%1").arg(path);
}

} // namespace uploadedfiles
