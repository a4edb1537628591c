/*
 * Unpacks an archive in two passes: the first only puts each name through safeRelativePath and
 * gives up on a bad one, the second makes folders and writes files chunk by chunk. The second pass
 * builds its paths with the same function, so the rule that admits a name also shapes the path
 * written. Each file is read to its end, closed to learn its checksum result and given its
 * permissions before the walk moves on. The first failure ends the call.
 */
#include "foundation/check/ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

namespace {

constexpr qint64 kChunk = 1024 * 1024;

bool fail(QString* problem, const QString& text)
{
    if (problem)
        *problem = text;
    return false;
}

} // namespace

// Separators are unified first so that the later tests see one form: "a\..\b" becomes "a/../b" and
// is refused for its ".." part. Only a whole part counts, so "a..b/c" is kept, and doubled
// separators collapse, "a//b" giving "a/b".
QString ZipExtractor::safeRelativePath(const QString& entryName)
{
    QString name = entryName;
    // Archives made on Windows may separate with "\".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The leading slash must be caught before the split, which drops empty parts and would turn
    // "/etc/x" into "etc/x". A null character would cut the path short in system calls that take C
    // strings.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return QString();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // A name such as "C:tool.exe" has no leading slash and would pass the test above.
    if (drive.match(name).hasMatch())
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return QString();
    }
    QString relative = parts.join(QLatin1Char('/'));
    // The split loses a trailing slash. It is put back because extractAll knows a folder entry by
    // it: "bin/" must not become an empty file called "bin".
    if (name.endsWith(QLatin1Char('/')))
        relative += QLatin1Char('/');
    return relative;
}

bool ZipExtractor::extractAll(const QString& archivePath, const QString& targetDir, QString* problem)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(problem, QStringLiteral("无法打开压缩包 %1（错误 %2）").arg(archivePath, QString::number(zip.getZipError())));

    // Every name is checked before the first byte is written.
    const QStringList names = zip.getFileNameList();
    if (zip.getZipError() != UNZ_OK)
        return fail(problem, QStringLiteral("无法读取压缩包 %1 的目录（错误 %2）")
                                 .arg(archivePath, QString::number(zip.getZipError())));
    for (const QString& name : names) {
        if (safeRelativePath(name).isEmpty())
            return fail(problem, QStringLiteral("压缩包中的条目 \"%1\" 会写到目标文件夹之外，已拒绝整个压缩包。").arg(name));
    }

    const QDir root(targetDir);
    if (!root.exists() && !QDir().mkpath(targetDir))
        return fail(problem, QStringLiteral("无法创建文件夹 %1").arg(targetDir));
    // Resolved only once the folder exists, since canonicalPath() is empty for a missing one.
    // Links in the target path are resolved here, so the comparison with each entry's canonical
    // folder below still holds.
    const QString rootPath = QDir(root.absolutePath()).canonicalPath();

    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return fail(problem, QStringLiteral("无法读取压缩包条目信息（错误 %1）").arg(zip.getZipError()));
        const QString relative = safeRelativePath(info.name);
        if (relative.isEmpty())
            continue;
        const QString path = rootPath + QLatin1Char('/') + relative;

        if (relative.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return fail(problem, QStringLiteral("无法创建文件夹 %1").arg(path));
            continue;
        }
        // An archive may list "bin/tool" without an entry for "bin/", so the parent folder is made
        // here too.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(problem, QStringLiteral("无法创建文件夹 %1").arg(folder));
        // A folder made by an earlier entry could be a link only if the
        // archive could make links, which this function never does; the
        // check keeps it that way should that change.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps siblings apart: for the root "/t/out", the folder "/t/outer"
        // shares the prefix but is refused. Entries at the top level match the root itself.
        if (canonicalFolder != rootPath && !canonicalFolder.startsWith(rootPath + QLatin1Char('/')))
            return fail(problem, QStringLiteral("压缩包中的条目 \"%1\" 会写到目标文件夹之外。").arg(info.name));

        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return fail(problem, QStringLiteral("无法打开条目 %1（错误 %2）")
                                     .arg(info.name, QString::number(entry.getZipError())));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            entry.close();
            return fail(problem, QStringLiteral("无法写入文件 %1：%2").arg(path, out.errorString()));
        }
        QByteArray chunk;
        for (;;) {
            chunk.resize(int(kChunk));
            const qint64 got = entry.read(chunk.data(), kChunk);
            if (got < 0) {
                entry.close();
                return fail(problem, QStringLiteral("无法解压条目 %1（错误 %2）")
                                         .arg(info.name, QString::number(entry.getZipError())));
            }
            if (got == 0)
                break;
            if (out.write(chunk.constData(), got) != got) {
                entry.close();
                return fail(problem, QStringLiteral("无法写入文件 %1：%2").arg(path, out.errorString()));
            }
        }
        entry.close();
        // A checksum mismatch shows only after close(), when the entry's bytes have already been
        // written to the output file.
        if (entry.getZipError() != UNZ_OK)
            return fail(problem, QStringLiteral("条目 %1 已损坏（错误 %2）")
                                     .arg(info.name, QString::number(entry.getZipError())));
        out.close();

        // The Unix bits when the archive carries them; a tool must stay runnable.
        QFile::Permissions permissions = info.getPermissions();
        if (permissions == QFile::Permissions())
            permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                | QFile::ReadOther;
        // The owner can read and write whatever the archive says: a stored mode of 0555 becomes
        // 0755. Set-id bits cannot come through, as QFile::Permissions has no flags for them.
        permissions |= QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QFile::setPermissions(path, permissions);
    }
    // The loop also ends when moving to the next entry fails, so the error code decides whether
    // the archive was walked to its end.
    if (zip.getZipError() != UNZ_OK)
        return fail(problem, QStringLiteral("压缩包 %1 读取出错（错误 %2）").arg(archivePath, QString::number(zip.getZipError())));
    return true;
}
