#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class DevService;

// Files that the stand-in's uploadfile.php has taken (joined piece uploads
// and whole-file uploads), read from its state folder.
namespace uploadedfiles {

// The row of the table uploads (fileid, name, md5, size, part, chid, nosdk,
// filename, path, ...); empty when there is none.
QJsonObject record(const DevService& service, const QString& fileid);
// MD5 of the stored file itself (not what the table says); empty when missing.
QString storedMd5(const DevService& service, const QString& fileid);
// MD5 of any local file; empty when it cannot be read.
QString md5Of(const QString& path);
// Writes `size` bytes of a repeatable pseudo-random pattern (seeded by `seed`).
bool writePatternFile(const QString& path, qint64 size, quint32 seed = 1);

// What a user does to a chosen file before it goes up. Both set the
// modification time explicitly, so that nothing depends on the clock's
// granularity.
// `other` takes the place of `path` (renamed over it, with the modification
// time `path` had): another file under the same name.
bool replaceWith(const QString& path, const QString& other);
// Other bytes in place, same size, the modification time a minute later.
bool rewriteInPlace(const QString& path);
// The same bytes, the modification time a minute later (saved again as it was).
bool touch(const QString& path);

// What reached the stand-in's uploadfile.php since its journal was cleared,
// in order: the whole-file MD5 that each request names ("md5" of its map)
// and the MD5 of each file part posted (a piece, or a whole file).
QStringList journalledDigests(const DevService& service);

// What the console tells of a chosen file that is no longer the one it read,
// written out here as the user reads it:
// changed between its check and its upload (nothing of it was sent or joined),
QString changedSinceCheckText(const QString& path);
// changed while its check read it (no verdict on it),
QString changedDuringCheckText(const QString& path);
// and, unchecked, changed while it went up (not joined).
QString changedDuringUploadText(const QString& path);

} // namespace uploadedfiles
