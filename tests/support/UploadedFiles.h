#pragma once

#include <QJsonObject>
#include <QString>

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

} // namespace uploadedfiles
