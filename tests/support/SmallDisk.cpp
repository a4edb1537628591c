/*
 * Mounts a tmpfs of a given size for a test and takes it away again. A process-wide flag set by
 * enterOwnMounts() gates the constructor: without it nothing is mounted and the object only
 * carries an error text. fillUp() and the destructor in turn act only on a mount that succeeded.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_ownMounts {false};

} // namespace

bool SmallDisk::enterOwnMounts()
{
    if (g_ownMounts)
        return true;
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    // Mounts made from now on stay in this namespace, also where the
    // system's mounts are shared.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    g_ownMounts = true;
    return true;
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes, Mode mode)
    : m_folder(folder)
{
    if (!g_ownMounts) {
        m_error = QStringLiteral("a small disk needs root and a mount namespace of the program's own "
                                 "(SmallDisk::enterOwnMounts() from a static initializer)");
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    const unsigned long flags = MS_NOSUID | MS_NODEV | (mode == ReadOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags, options.constData()) != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs at %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open, where a
    // plain unmount fails as busy.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fillUp()
{
    if (!m_mounted)
        return false;
    QFile filler(m_folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    // Unbuffered, so each block reaches the file system at once and the loop ends at the first
    // short or failed write.
    while (filler.write(block) == block.size()) {
    }
    // Qt reports a full disk as ResourceError; a write that failed for another reason gives false.
    return filler.error() == QFileDevice::ResourceError;
}
