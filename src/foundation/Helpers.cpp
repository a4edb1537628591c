/*
 * Stateless helpers that move data between files, ini settings, JSON and text. Problems are told
 * through the return value (false, an empty text or a fallback number), and no message is shown
 * here. Each ini function works on its own local QSettings, which writes pending changes when it
 * is destroyed on return. The JSON readers check type, wholeness and range before casting a double
 * to an integer.
 */
#include "foundation/Helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <climits>
#include <cmath>

QString getFileMd5(const QString& path, quint32& blockSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    // A block size of 0 would never make progress; fall back to the usual one.
    const qint64 block = blockSize == 0 ? kFileMd5BlockSize : blockSize;
    // The digest is built up block by block, so the block size affects memory use and speed but
    // not the result.
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer;
    for (;;) {
        // read() returns an empty array at the end of the file and also on an error; the check
        // after the loop tells them apart.
        buffer = file.read(block);
        if (buffer.isEmpty())
            break;
        hash.addData(buffer);
    }
    // Without this, a read that broke off would return the digest of only the part read so far.
    if (file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString getBytesMd5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString getStringMd5(const QString& text)
{
    return getBytesMd5(text.toLatin1());
}

QMap<QString, QString> readIniToMap(const QString& path)
{
    QMap<QString, QString> result;
    if (!QFile::exists(path)) {
        // isEmpty() on the result is therefore false for a missing file, but true for an existing
        // file without keys.
        result.insert(QString(), QString());
        return result;
    }
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        result.insert(key, settings.value(key).toString());
    return result;
}

QMap<QString, QString> readIniValues(const QString& path, const QStringList& keys)
{
    QMap<QString, QString> result;
    // Asked once before the loop, so that all keys are treated alike even if the settings create
    // the file meanwhile. In an existing file an absent key gives an empty text, not "0".
    const bool exists = QFile::exists(path);
    QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : keys) {
        if (exists) {
            result.insert(key, settings.value(key).toString());
        } else {
            settings.setValue(key, QStringLiteral("0"));
            result.insert(key, QStringLiteral("0"));
        }
    }
    return result;
}

QStringList readIniList(const QString& path, int count)
{
    QStringList result;
    QSettings settings(path, QSettings::IniFormat);
    // The codec has to be set before the first value is read, as QSettings decodes the file when
    // it loads it.
    settings.setIniCodec("utf-8");
    for (int i = 1; i <= count; ++i)
        result.append(settings.value(QString::number(i)).toString());
    return result;
}

void writeIniValues(const QString& path, const QMap<QString, QString>& values)
{
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value().isEmpty() ? QStringLiteral("0") : it.value());
}

bool writeMapToIni(const QString& path, const QMap<QString, QString>& values)
{
    const QDir dir = QFileInfo(path).absoluteDir();
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    return true;
}

// Copies recursively and stops at the first failure, leaving what was copied so far in place.
// mkdir makes a single level, so the parent of `target` must exist.
bool copyDirectory(const QString& source, const QString& target, bool cover)
{
    const QDir sourceDir(source);
    QDir targetDir(target);
    if (!targetDir.exists() && !targetDir.mkdir(targetDir.absolutePath()))
        return false;

    const QFileInfoList entries = sourceDir.entryInfoList();
    for (const QFileInfo& entry : entries) {
        // The default listing includes these two entries; following "." would recurse into the
        // same folder without end.
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        const QString targetPath = targetDir.filePath(entry.fileName());
        if (entry.isDir()) {
            if (!copyDirectory(entry.filePath(), targetPath, cover))
                return false;
        } else {
            // QFile::copy refuses an existing target, so covering means removing first. Without
            // `cover`, a file already there makes the whole copy return false.
            if (cover && targetDir.exists(entry.fileName()))
                targetDir.remove(entry.fileName());
            if (!QFile::copy(entry.filePath(), targetPath))
                return false;
        }
    }
    return true;
}

bool copyFileToPath(const QString& source, const QString& target, bool cover)
{
    if (!QFile::exists(source))
        return false;
    QString to = target;
    to.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Has to come before the removal below: with `cover` set, a file copied onto itself would be
    // deleted first.
    if (source == to)
        return true;
    if (cover && QFile::exists(to))
        QFile::remove(to);
    return QFile::copy(source, to);
}

bool ensureDirExists(const QString& path)
{
    const QDir dir(path);
    // mkpath also makes missing parent folders, unlike the mkdir in copyDirectory.
    return dir.exists() || QDir().mkpath(path);
}

namespace {

// The integer reading of a JSON value: a whole number is itself, anything else 0.
qint64 wholeNumberOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 2^63 is the first double outside qint64.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9223372036854775808.0)
        return 0;
    // The checks above make this cast defined, since converting a double outside the target's
    // range is not.
    return static_cast<qint64>(number);
}

} // namespace

bool jsonWholeNumber(const QJsonValue& value, qint64* number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // -2^63 is the lowest qint64, 2^63 the first double above the highest.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return false;
    *number = static_cast<qint64>(d);
    return true;
}

bool jsonIntNumber(const QJsonValue& value, int* number)
{
    qint64 whole = 0;
    // The range is tested on the 64-bit value before narrowing: 3000000000 passes jsonWholeNumber
    // but is refused here.
    if (!jsonWholeNumber(value, &whole) || whole < INT_MIN || whole > INT_MAX)
        return false;
    *number = static_cast<int>(whole);
    return true;
}

QString jsonValueToString(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // 12.0 gives "12", while 2.5, true and null give "0", so the result cannot tell a real 0 from
    // an unsuitable value.
    return QString::number(wholeNumberOf(value));
}

QMap<QString, int> parseReplyCode(const QJsonObject& reply)
{
    // Stays in force unless all three keys are present. Only their presence counts, so a "data" of
    // null is enough.
    int code = kMissingReplyCode;
    if (reply.contains(QLatin1String("code")) && reply.contains(QLatin1String("data"))
        && reply.contains(QLatin1String("msg"))) {
        const QJsonValue value = reply.value(QLatin1String("code"));
        // The code may come as text or as a number: "200" and 200 both give 200, while "abc" gives
        // 0.
        if (value.isString()) {
            bool ok = false;
            code = value.toString().toInt(&ok, 10);
            if (!ok)
                code = 0;
        } else {
            const qint64 whole = wholeNumberOf(value);
            // A number too large for int, such as 3000000000, becomes 0 instead of being cut down
            // to some other code.
            code = (whole > INT_MAX || whole < INT_MIN) ? 0 : static_cast<int>(whole);
        }
    }
    QMap<QString, int> result;
    result.insert(QStringLiteral("code"), code);
    return result;
}

QByteArray jsonToBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray jsonToUrlBase64(const QJsonObject& object)
{
    // In form-encoded data a bare "+" is read as a space, which would corrupt the Base64 text.
    return jsonToBytes(object).toBase64().replace("+", "%2B");
}
