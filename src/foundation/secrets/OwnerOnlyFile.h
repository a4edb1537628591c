#pragma once

#include <QByteArray>
#include <QString>

// The one way a secret file is written (a keystore, sign.ini, the remembered
// users): readable and writable by the user running the console alone (0600)
// from its first byte on, whatever the umask, and also when an older file of
// that name had a wider mode. The file at `path` is the old one or the whole
// new one, never a part. False, with the reason in *error, when it cannot be
// written; the old file then stays as it was.
bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for a copy of the file `source` (read a block at a time), e.g. a
// keystore the user chose. False as well when `source` is no readable file.
bool copyToOwnerOnlyFile(const QString& source, const QString& path, QString* error = nullptr);
