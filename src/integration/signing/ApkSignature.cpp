/*
 * Decides from the entry names alone whether an APK carries a JAR signature; no signature is
 * verified. Base names of signature files and blocks are gathered first and paired afterwards, so
 * entry order does not matter.
 */
#include "integration/signing/ApkSignature.h"

#include "foundation/check/ZipArchive.h"

#include <QSet>

bool hasApkSignature(const QString& path)
{
    bool ok = false;
    const QStringList names = ZipArchive::entryNames(path, &ok);
    if (!ok)
        return false;
    const QString folder = QStringLiteral("META-INF/");
    QSet<QString> blocks;
    QStringList signatureFiles;
    for (const QString& name : names) {
        // Only direct children of META-INF count; "META-INF/a/CERT.SF" is skipped.
        if (!name.startsWith(folder, Qt::CaseInsensitive) || name.indexOf(QLatin1Char('/'), folder.size()) >= 0)
            continue;
        const QString file = name.mid(folder.size());
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        // Drops names with no suffix or nothing before it, such as ".SF".
        if (dot <= 0)
            continue;
        const QString base = file.left(dot).toUpper();
        const QString suffix = file.mid(dot + 1).toUpper();
        if (suffix == QLatin1String("SF"))
            signatureFiles.append(base);
        else if (suffix == QLatin1String("RSA") || suffix == QLatin1String("DSA") || suffix == QLatin1String("EC"))
            blocks.insert(base);
    }
    // Upper-casing lets "CERT.SF" pair with "cert.rsa"; "OTHER.RSA" would not match.
    for (const QString& base : signatureFiles) {
        if (blocks.contains(base))
            return true;
    }
    return false;
}
