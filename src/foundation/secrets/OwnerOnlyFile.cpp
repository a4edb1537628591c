#include "foundation/secrets/OwnerOnlyFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The temporary file takes an older file's mode when it is opened: it is
// narrowed before anything is written to it, and replaces the old file whole.
bool openOwnerOnly(QSaveFile& file)
{
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (openOwnerOnly(file) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool copyToOwnerOnlyFile(const QString& source, const QString& path, QString* error)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QSaveFile out(path);
    if (!openOwnerOnly(out)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size())
            break;
    }
    // A short write or read leaves the old file in place.
    if (!in.atEnd() || in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (out.commit())
        return true;
    if (error)
        *error = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
    return false;
}
