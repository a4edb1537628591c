#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

// Small stateless helpers used all over the console. Safe from any thread, as
// long as two threads do not work on the same file at once.

// ---- Digests: 32 lower-case hexadecimal digits ----

// Block size that every caller of getFileMd5 passes.
constexpr quint32 kFileMd5BlockSize = 16 * 1024 * 1024;

// Digest of the whole file, read `blockSize` bytes at a time. A file that
// cannot be opened or read gives an empty text, never a digest.
QString getFileMd5(const QString& path, quint32& blockSize);
QString getBytesMd5(const QByteArray& bytes);
// Digest of the text's Latin-1 bytes (characters outside Latin-1 count as "?").
QString getStringMd5(const QString& text);

// ---- Ini files (QSettings, INI format; "a/b" is key b of section a) ----

// Every key with its value; a missing file gives one entry with empty key and value.
QMap<QString, QString> readIniToMap(const QString& path);
// Exactly the given keys. A missing file is created with "0" for each of them.
QMap<QString, QString> readIniValues(const QString& path, const QStringList& keys);
// Values of the keys "1" … "count" (read as UTF-8), empty where a key is absent.
QStringList readIniList(const QString& path, int count);
// Writes every entry; an empty value is written as "0".
void writeIniValues(const QString& path, const QMap<QString, QString>& values);
// Writes every entry unchanged after making the file's folder; false when the
// folder cannot be made (nothing is written then).
bool writeMapToIni(const QString& path, const QMap<QString, QString>& values);

// ---- Files and folders ----

bool copyDirectory(const QString& source, const QString& target, bool cover);
bool copyFileToPath(const QString& source, const QString& target, bool cover);
bool ensureDirExists(const QString& path);

// ---- JSON ----

// A string as it is; a whole number as its digits; anything else "0".
QString jsonValueToString(const QJsonValue& value);
// A JSON number that is whole and fits the type: true and the value in
// `number`. Fractions, numbers out of range (a cast of those is undefined)
// and other types: false, `number` untouched.
bool jsonWholeNumber(const QJsonValue& value, qint64* number);
bool jsonIntNumber(const QJsonValue& value, int* number);
// {"code": n}: the reply's code as an integer, 111 when "code", "data" or "msg" is missing.
QMap<QString, int> parseReplyCode(const QJsonObject& reply);
constexpr int kMissingReplyCode = 111;
QByteArray jsonToBytes(const QJsonObject& object);
// Base64 of the compact JSON with every "+" written as "%2B".
QByteArray jsonToUrlBase64(const QJsonObject& object);
