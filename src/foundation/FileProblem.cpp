/*
 * Turns system error numbers into short Chinese reasons, and finds a reason when the caller has no
 * useful number. The table in reason() serves the other functions. The reading side opens the path
 * once more to get a fresh error, while the writing side trusts a number it knows and otherwise
 * examines the folder. On Unix this goes through system calls; elsewhere QFile and QFileInfo are
 * asked, and a failed open gives Qt's own text.
 */
#include "foundation/FileProblem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

QString FileProblem::reason(int errorNumber, Access access)
{
    const bool reading = access == Reading;
    switch (errorNumber) {
    case 0:
        return QString();
    case EACCES:
    case EPERM:
        return reading ? QStringLiteral("没有读取权限") : QStringLiteral("没有写入权限");
    // Writing can create the file, so ENOENT then means that the folder is missing, not the file.
    case ENOENT:
        return reading ? QStringLiteral("文件不存在") : QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一级不是文件夹");
    case EISDIR:
        return reading ? QStringLiteral("这是一个文件夹，不是文件") : QStringLiteral("已有同名的文件夹");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
#endif
    case EFBIG:
        return QStringLiteral("文件超过了系统允许的大小");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENAMETOOLONG:
        return QStringLiteral("路径过长");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用");
    case ELOOP:
        return QStringLiteral("路径中的符号链接过多");
    // known() recognises this branch by the start of its text, so the two must change together.
    default:
        return QStringLiteral("系统错误 %1").arg(errorNumber);
    }
}

QString FileProblem::whyUnreadable(const QString& path)
{
#ifdef Q_OS_UNIX
    // Asked again at once: what failed further up went through Qt, whose
    // later calls may have changed errno.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reason(errno, Reading);
    struct stat status {};
    // Unix lets a folder be opened read-only, so a successful open is not enough and the
    // descriptor's type is asked as well.
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    if (folder)
        return reason(EISDIR, Reading);
    return QStringLiteral("文件现在可以打开，可能刚被改动过");
#else
    QFile file(path);
    if (!QFileInfo::exists(path))
        return reason(ENOENT, Reading);
    if (QFileInfo(path).isDir())
        return reason(EISDIR, Reading);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QStringLiteral("文件现在可以打开，可能刚被改动过");
#endif
}

bool FileProblem::unreadableNow(const QString& path, QString* reason)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // Copied at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return false;
    if (reason)
        *reason = FileProblem::reason(error, Reading);
    return true;
#else
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return false;
    if (reason)
        *reason = file.errorString();
    return true;
#endif
}

namespace {

// Zero is excluded separately: its reason is empty and would otherwise pass the prefix test as a
// listed number.
bool known(int errorNumber)
{
    return errorNumber != 0 && !FileProblem::reason(errorNumber, FileProblem::Writing).startsWith(QStringLiteral("系统错误"));
}

} // namespace

QString FileProblem::whyUnwritable(const QString& path, int errorNumber)
{
    if (known(errorNumber))
        return reason(errorNumber, Writing);
    // Reached for 0 or an unlisted number. The checks on the containing folder run from missing to
    // not writable, and the first that applies gives the reason.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return reason(ENOENT, Writing);
    if (!folder.isDir())
        return reason(ENOTDIR, Writing);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(folder.absoluteFilePath());
    struct statvfs disk {};
    if (::statvfs(name.constData(), &disk) == 0) {
        if (disk.f_flag & ST_RDONLY)
            return reason(EROFS, Writing);
        // f_bavail counts the blocks open to ordinary users, so it can be 0 while the system still
        // holds a reserve.
        if (disk.f_bavail == 0)
            return reason(ENOSPC, Writing);
    }
    if (::access(name.constData(), W_OK) != 0)
        return reason(errno, Writing);
#endif
    // The folder showed no cause: an unlisted number is at least named in the text, and 0 leaves
    // nothing to report.
    return errorNumber != 0 ? reason(errorNumber, Writing) : QStringLiteral("原因不明");
}

QString FileProblem::openFailedText(const QString& path)
{
    // One arg() call fills both places together, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("文件打开失败：%1（%2）。修正后重新选择该文件即可。").arg(path, whyUnreadable(path));
}
