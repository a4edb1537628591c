/*
 * Judges a downloaded package in two steps, returning at the first failure. The archive test runs
 * even without an announced MD5; the digest is computed only when there is one to compare with. An
 * empty string means passed.
 */
#include "jobs/hardening/FastenResultCheck.h"

#include "foundation/check/ZipArchive.h"
#include "jobs/JobDownload.h"

#include <QDebug>
#include <QFileInfo>

QString FastenResultCheck::announcedMd5(const QJsonObject& data)
{
    // Order is preference: smd5 wins when both are present. A blank or non-string value counts as
    // absent, so md5 is tried next.
    for (const char* key : {"smd5", "md5"}) {
        const QString value = data.value(QLatin1String(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString FastenResultCheck::problem(const QString& path, const QString& expectedMd5, const QString& shownPath)
{
    const QString name = QFileInfo(shownPath.isEmpty() ? path : shownPath).fileName();
    QString why;
    if (!ZipArchive::testEntries(path, &why)) {
        qDebug().noquote() << QStringLiteral("downloaded package is damaged:") << path << why;
        return QStringLiteral("下载的文件 %1 已损坏，请到加固记录重新下载").arg(name);
    }
    if (expectedMd5.isEmpty())
        return QString();
    const QString digest = JobDownload::fileMd5(path);
    // An empty digest counts as a mismatch.
    const bool match = !digest.isEmpty() && digest.compare(expectedMd5, Qt::CaseInsensitive) == 0;
    qDebug().noquote() << " 下载 下载" << digest << expectedMd5 << match;
    if (!match)
        return QStringLiteral("下载的文件 %1 与服务端的MD5不一致，请到加固记录重新下载").arg(name);
    return QString();
}
