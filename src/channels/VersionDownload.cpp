/*
 * Decides where a channel version is stored, which address it is fetched from, and whether a file
 * on disk is that version. Name parts are stripped by safePart and joined by fileName; targetPath
 * then checks on its own that the result lies directly in the folder. Where a name or address is
 * refused, the result is an empty string and the reason goes out through an error pointer that may
 * be null.
 */
#include "channels/VersionDownload.h"

#include "foundation/Helpers.h"
#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/FileTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

QString VersionDownload::folder()
{
    return folder(consoleSettingsPath());
}

QString VersionDownload::folder(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    QString chosen = settings.value(QStringLiteral("paths/download_folder")).toString().trimmed();
    if (chosen.isEmpty()) {
        if (platform::kernelType() == QLatin1String("winnt")) {
            chosen = QStringLiteral("C:/downloadFiles");
        } else {
            QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            if (downloads.isEmpty())
                downloads = QDir::homePath() + QStringLiteral("/Downloads");
            chosen = downloads + QStringLiteral("/movane-versions");
        }
    }
    // A relative setting is resolved against the current working directory.
    return QDir::cleanPath(QDir(chosen).absolutePath());
}

QString VersionDownload::safePart(const QString& part)
{
    QString safe;
    safe.reserve(part.size());
    for (const QChar ch : part) {
        // Format characters include invisible ones such as direction overrides, which can make a
        // name look different from what it is.
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            continue;
        if (QStringLiteral("/\\:*?\"<>|").contains(ch))
            continue;
        safe.append(ch);
    }
    // Repeated because one pass can leave a new pair: "...." becomes "..", then ".".
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("."));
    // Leading dots hide a file; trailing dots and blanks vanish on Windows.
    while (!safe.isEmpty() && (safe.front() == QLatin1Char('.') || safe.front().isSpace()))
        safe.remove(0, 1);
    while (!safe.isEmpty() && (safe.back() == QLatin1Char('.') || safe.back().isSpace()))
        safe.chop(1);
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString VersionDownload::fileName(const Version& version)
{
    return safePart(version.mainChid) + QLatin1Char('_') + safePart(version.subchid) + QLatin1Char('_')
        + safePart(version.gamever) + QStringLiteral(".1_") + safePart(version.packageName) + QStringLiteral(".apk");
}

QString VersionDownload::targetPath(const QString& folderPath, const QString& name, QString* error)
{
    const QString base = QDir::cleanPath(QDir(folderPath).absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // The parent must equal base exactly, so a name of ".." or "." is refused although it contains
    // no separator.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || QFileInfo(path).absolutePath() != base) {
        if (error)
            *error = QStringLiteral("版本的文件名无效: %1").arg(name);
        return QString();
    }
    return path;
}

QString VersionDownload::address(const QString& raw, QString* error)
{
    QString url = raw.trimmed();
    if (url.isEmpty()) {
        if (error)
            *error = QStringLiteral("该版本没有下载地址");
        return QString();
    }
    if (!url.contains(QLatin1String("://")))
        url.prepend(QStringLiteral("http://"));
    if (!FileTransfer::isWebAddress(url)) {
        if (error)
            *error = QStringLiteral("版本的下载地址无效: %1").arg(raw.trimmed());
        return QString();
    }
    return url;
}

bool VersionDownload::isDigest(const QString& md5)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return digest.match(md5).hasMatch();
}

bool VersionDownload::holdsVersion(const QString& path, const QString& md5)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (!isDigest(md5))
        return true;
    quint32 block = kFileMd5BlockSize;
    // isDigest accepts both letter cases, so the comparison must ignore case.
    return getFileMd5(path, block).compare(md5, Qt::CaseInsensitive) == 0;
}
