/*
 * Keeps the remembered users in a file, as a JSON array that is reordered, turned into base64,
 * reordered again and written as one QDataStream byte array. read() undoes these steps in reverse
 * and returns entries with readable passwords, while write() first has ProtectedData protect each
 * password that is not empty. The helpers that pull names and passwords out of an array keep its
 * positions, which lets read() pair them by index.
 */
#include "shell/RememberedUsers.h"

#include "foundation/Helpers.h"
#include "foundation/secrets/OwnerOnlyFile.h"
#include "foundation/secrets/ProtectedData.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QVector>

namespace {

const QString kUser = QStringLiteral("user");
const QString kPwd = QStringLiteral("pwd");
constexpr int kStreamVersion = 16;

// A missing or non-string member, or an entry that is no object, gives an empty string rather than
// an error.
QString textMember(const QJsonValue& entry, const QString& key)
{
    const QJsonValue value = entry.toObject().value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

// Puts the characters at even positions first, then the odd ones: "abcde" becomes "acebd". Working
// on whole code points keeps multi-byte characters intact.
QByteArray splitEvenOdd(const QByteArray& bytes)
{
    const QVector<uint> characters = QString::fromUtf8(bytes).toUcs4();
    QVector<uint> out;
    out.reserve(characters.size());
    for (int i = 0; i < characters.size(); i += 2)
        out.append(characters.at(i));
    for (int i = 1; i < characters.size(); i += 2)
        out.append(characters.at(i));
    return QString::fromUcs4(out.constData(), out.size()).toUtf8();
}

// Undoes splitEvenOdd(). For "acebd" n is 5 and firstHalf is 3, so the loop pairs a with b and c
// with d, then adds e alone, as 3 + 2 is not below 5.
QByteArray joinEvenOdd(const QByteArray& bytes)
{
    const QVector<uint> characters = QString::fromUtf8(bytes).toUcs4();
    const int n = characters.size();
    const int firstHalf = (n + 1) / 2;
    QVector<uint> out;
    out.reserve(n);
    for (int i = 0; i < firstHalf; ++i) {
        out.append(characters.at(i));
        if (firstHalf + i < n)
            out.append(characters.at(firstHalf + i));
    }
    return QString::fromUcs4(out.constData(), out.size()).toUtf8();
}

QJsonArray jsonArrayFromByteArray(const QByteArray& base64Text)
{
    if (base64Text.isEmpty())
        return QJsonArray();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(joinEvenOdd(QByteArray::fromBase64(base64Text)), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return QJsonArray();
    return document.array();
}

QStringList stringListFromJsonArrayUsername(const QJsonArray& entries)
{
    QStringList users;
    for (const QJsonValue& entry : entries)
        users.append(textMember(entry, kUser));
    return users;
}

QStringList stringListFromJsonArray(const QJsonArray& entries)
{
    QStringList passwords;
    for (const QJsonValue& entry : entries)
        passwords.append(ProtectedData::readText(textMember(entry, kPwd)));
    return passwords;
}

QString RememberedUsers::filePathFor(const QString& workingDirectory)
{
    return workingDirectory + g_usersDir + getStringMd5(workingDirectory) + QStringLiteral("_mv_pc.dat");
}

// A missing file, a truncated stream and unreadable JSON each give an empty array, so the caller
// cannot tell them from an empty list.
QJsonArray RememberedUsers::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    QDataStream stream(&file);
    // Fixed, and the same in write(), so that the byte format does not depend on the Qt version in
    // use.
    stream.setVersion(kStreamVersion);
    QByteArray outer;
    stream >> outer;
    if (stream.status() != QDataStream::Ok)
        return QJsonArray();
    const QJsonArray stored = jsonArrayFromByteArray(joinEvenOdd(outer));
    const QStringList users = stringListFromJsonArrayUsername(stored);
    const QStringList passwords = stringListFromJsonArray(stored);
    QJsonArray entries;
    for (int i = 0; i < users.size(); ++i)
        entries.append(QJsonObject {{kUser, users.at(i)}, {kPwd, passwords.at(i)}});
    return entries;
}

QByteArray RememberedUsers::encode(const QJsonArray& entries)
{
    const QByteArray json = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    return splitEvenOdd(splitEvenOdd(json).toBase64());
}

bool RememberedUsers::write(const QString& path, const QStringList& users, const QStringList& passwords)
{
    QJsonArray entries;
    for (int i = 0; i < users.size(); ++i) {
        const QString& user = users.at(i);
        // Goes backwards because removeAt() shifts the later entries. The last duplicate wins and
        // takes the later place: A, B, A is written as B, A.
        for (int j = entries.size() - 1; j >= 0; --j) {
            if (textMember(entries.at(j), kUser) == user)
                entries.removeAt(j);
        }
        // value() gives an empty string when the password list is shorter than the user list.
        const QString password = passwords.value(i);
        // Without the key the password is forgotten, never kept in the clear.
        entries.append(QJsonObject {
            {kUser, user}, {kPwd, password.isEmpty() ? QString() : ProtectedData::protectText(password)}});
    }

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << encode(entries);
    if (stream.status() != QDataStream::Ok)
        return false;
    return writeOwnerOnlyFile(path, bytes);
}

// An empty `user` also matches an object that has no user name.
QJsonObject RememberedUsers::entryFor(const QJsonArray& entries, const QString& user)
{
    for (const QJsonValue& entry : entries) {
        if (entry.isObject() && textMember(entry, kUser) == user)
            return entry.toObject();
    }
    return QJsonObject();
}
