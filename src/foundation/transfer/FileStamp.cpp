/*
 * Builds a file's stamp from the metadata the platform gives and compares stamps field by field,
 * without reading the file. of() leaves the stamp invalid when the path is empty or names no
 * regular file; matches() takes a fresh stamp and compares. The text methods put the path into the
 * messages for the user.
 */
#include "foundation/transfer/FileStamp.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QDateTime>
#endif

namespace {

#ifdef Q_OS_UNIX
qint64 stampNanoseconds(const struct timespec& time)
{
    // 2 s and 5 ns give 2,000,000,005.
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}
#endif

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    if (path.isEmpty())
        return stamp;
#ifdef Q_OS_UNIX
    struct stat status {};
    // stat follows symbolic links, so the stamp is that of the target; a folder or device gives
    // none.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return stamp;
    stamp.m_size = qint64(status.st_size);
#ifdef Q_OS_DARWIN
    stamp.m_modifiedNs = stampNanoseconds(status.st_mtimespec);
    stamp.m_changedNs = stampNanoseconds(status.st_ctimespec);
#else
    stamp.m_modifiedNs = stampNanoseconds(status.st_mtim);
    stamp.m_changedNs = stampNanoseconds(status.st_ctim);
#endif
    stamp.m_inode = quint64(status.st_ino);
    stamp.m_device = quint64(status.st_dev);
#else
    // Milliseconds and no file identity: what the platform's file times give.
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.m_size = info.size();
    // Scaled to the unit of the field: 1,500 ms become 1,500,000,000 ns.
    stamp.m_modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.m_changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    stamp.m_valid = true;
    return stamp;
}

bool FileStamp::matches(const QString& path) const
{
    // m_valid is tested first because two invalid stamps compare equal, and a missing file would
    // otherwise match a default stamp.
    return m_valid && *this == of(path);
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return m_valid == other.m_valid && m_size == other.m_size && m_modifiedNs == other.m_modifiedNs
        && m_changedNs == other.m_changedNs && m_inode == other.m_inode && m_device == other.m_device;
}

QString FileStamp::changedSinceCheckText(const QString& path)
{
    return QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(path);
}

QString FileStamp::changedDuringCheckText(const QString& path)
{
    return QStringLiteral("文件 %1 在检查过程中已被改动，请重新选择文件后再检查").arg(path);
}

QString FileStamp::changedDuringUploadText(const QString& path)
{
    return QStringLiteral("文件在上传过程中已被改动，上传已停止，请重新选择文件后再上传：%1").arg(path);
}

void FileStamp::registerMetaType()
{
    static const int id = qRegisterMetaType<FileStamp>("FileStamp");
    Q_UNUSED(id)
}
