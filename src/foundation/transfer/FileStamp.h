#pragma once

#include <QMetaType>
#include <QString>

// What tells one state of a file from another without reading it: its size,
// the times of its last modification and of its last status change (in
// nanoseconds where the platform keeps them), and the inode and device that
// hold it. A file written in place, replaced by another (renamed over,
// copied over, even with the old modification time put back) or deleted no
// longer has the stamp it had.
//
// The file check takes the stamp before it reads a package and verifies it
// afterwards; the stamp then goes with the verdict, and with the file to
// the upload (PiecesManage::setFile, UploadStart, HttpBatchUploader), which
// sends nothing of a file that no longer has it: bytes the check never
// passed are never uploaded.
//
//     const FileStamp stamp = FileStamp::of(path);
//     ... read and judge the file ...
//     if (!stamp.matches(path))
//         refuse(FileStamp::changedDuringCheckText(path));
//
// A plain value, safe to copy across threads (registered for queued signals).
class FileStamp
{
public:
    // No stamp: a file that nobody checked.
    FileStamp() = default;

    // The stamp of the file at `path` now; an invalid stamp when there is no
    // such file (or it cannot be looked at).
    static FileStamp of(const QString& path);

    bool isValid() const { return m_valid; }
    qint64 size() const { return m_size; }
    // The file at `path` still has this stamp (a valid one).
    bool matches(const QString& path) const;

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

    // What the user is told when a checked file changed after its check
    // (before or during its upload): nothing of it is sent or joined.
    static QString changedSinceCheckText(const QString& path);
    // A file that changed while the check read it: no verdict on it.
    static QString changedDuringCheckText(const QString& path);
    // A file that nobody checked changed while it went up: it is not joined.
    static QString changedDuringUploadText(const QString& path);

    // Registers the type for queued signals; idempotent, any thread.
    static void registerMetaType();

private:
    bool m_valid = false;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
    quint64 m_inode = 0;
    quint64 m_device = 0;
};

Q_DECLARE_METATYPE(FileStamp)
