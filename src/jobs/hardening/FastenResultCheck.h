#pragma once

#include <QJsonObject>
#include <QString>

// The check of a downloaded hardened package before anything signs it: it
// must be a sound archive (every entry read, every CRC right) and, when the
// state reply announced an MD5, have that MD5 (hexadecimal, either case).
// Safe from any thread.
class FastenResultCheck
{
public:
    // The MD5 a state reply announces for its result: data.smd5, else
    // data.md5; empty when it names none.
    static QString announcedMd5(const QJsonObject& data);

    // Empty when `path` passes; otherwise why it does not, for the user,
    // naming `shownPath` (the result's own name; `path` by default).
    static QString problem(const QString& path, const QString& expectedMd5, const QString& shownPath = QString());
};
