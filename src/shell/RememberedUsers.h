#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The users remembered by the login dialog of one working directory:
// data/users/<MD5 of the working directory>_mv_pc.dat.
//
// Layers, outermost first: a QDataStream (version 16) holding one byte array,
// which is splitEvenOdd of the base64 text of splitEvenOdd of the compact JSON
// [{"user": ..., "pwd": ...}, ...], most recently used user last. "pwd" holds
// the password protected (ProtectedData::protectText) or empty; a password
// held in the clear (older files) is still read.

inline const QString g_usersDir = QStringLiteral("/data/users/");

// The characters at even positions, then those at odd positions (UTF-8 in and
// out; characters, not bytes): abcdefg -> acegbdf.
QByteArray splitEvenOdd(const QByteArray& bytes);
// The inverse: acegbdf -> abcdefg.
QByteArray joinEvenOdd(const QByteArray& bytes);

// The entries from the stream's byte array after the outer join (the base64
// text): empty when it is empty, when its JSON does not parse or is no array.
QJsonArray jsonArrayFromByteArray(const QByteArray& base64Text);
// "user" of each entry, in order (a member that is no text gives "").
QStringList stringListFromJsonArrayUsername(const QJsonArray& entries);
// "pwd" of each entry, in order and opened (a member that is no text gives "").
QStringList stringListFromJsonArray(const QJsonArray& entries);

class RememberedUsers
{
public:
    // The file of `workingDirectory` (a path with "/" separators).
    static QString filePathFor(const QString& workingDirectory);

    // The entries of the file with their passwords opened; empty when the file
    // is missing, unreadable or damaged.
    static QJsonArray read(const QString& path);

    // Writes users[i] with passwords[i] (protected) for each i; a user that
    // occurs again keeps only its last occurrence, at that place. The file is
    // replaced whole, owner-only; false, with the old file kept, when that fails.
    static bool write(const QString& path, const QStringList& users, const QStringList& passwords);

    // The first entry whose "user" equals `user` exactly, or an empty object.
    static QJsonObject entryFor(const QJsonArray& entries, const QString& user);

    // The byte array that write() puts into the stream for these entries
    // (their "pwd" members as they are).
    static QByteArray encode(const QJsonArray& entries);
};
