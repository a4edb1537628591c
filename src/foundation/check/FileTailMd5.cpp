/*
 * Digests a file by seeking to its last kFileTailLength bytes and hashing only those.
 */
#include "foundation/check/FileTailMd5.h"

#include <QCryptographicHash>
#include <QFile>

QString getFileTailMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    if (size > kFileTailLength && !file.seek(size - kFileTailLength))
        return QString();
    const QByteArray tail = file.readAll();
    // readAll() also returns the bytes it got before a failure, so only error() shows a short
    // read.
    if (file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(tail, QCryptographicHash::Md5).toHex());
}
