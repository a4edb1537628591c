#pragma once

#include <QString>

// A folder on a file system of a few kilobytes (a tmpfs), to show what a
// full or a read-only disk does to the real writes. It is mounted in a mount namespace of
// the test program's own, so nothing outlives the program and no other
// process sees it. That needs root and a program that has started no thread
// yet (a mount namespace belongs to each thread), so the test file enters it
// from a static initializer:
//
//     static const bool g_ownMounts = SmallDisk::enterOwnMounts();
//     ...
//     SmallDisk disk(m_work->filePath("full"), 16 * 1024);
//     if (!disk.isMounted())
//         QSKIP(qPrintable(disk.errorString()));
//
// Elsewhere (not root) the test says why it was skipped.
class SmallDisk
{
public:
    // Moves the program into a mount namespace of its own whose mounts do not
    // reach the system's; false where that is not possible.
    static bool enterOwnMounts();

    enum Mode { Writable, ReadOnly };

    // Mounts a tmpfs of `bytes` at `folder` (made when missing); a read-only
    // one shows a file system that takes no file at all.
    SmallDisk(const QString& folder, qint64 bytes, Mode mode = Writable);
    // Unmounts it, with whatever was written there.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Writes a file that takes all the room left: the next byte written fails.
    bool fillUp();

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_folder; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};
