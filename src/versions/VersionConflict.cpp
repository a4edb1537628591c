/*
 * Turns the loosely typed "data" object of a conflict reply into fixed values and display texts.
 * fromData reads numbers through wholeNumber and lists through arrayOf, so a missing or mistyped
 * field becomes 0 or an empty array instead of an error. The static text functions hold no state
 * and format just the array they are given.
 */
#include "versions/VersionConflict.h"

#include "foundation/Helpers.h"

#include <QRegularExpression>

namespace {

QString itemText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : jsonValueToString(value);
}

QJsonArray arrayOf(const QJsonValue& value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

} // namespace

int VersionConflict::wholeNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast because converting an out-of-range double to int is
        // undefined. A fraction is cut off, so 1.9 gives 1.
        return number >= -2147483648.0 && number <= 2147483647.0 ? int(number) : 0;
    }
    if (value.isString()) {
        // Nine digits at most keep the largest match, 999999999, within int; a ten-digit text
        // gives 0.
        static const QRegularExpression digits(QStringLiteral("^\\s*-?[0-9]{1,9}\\s*$"));
        const QString text = value.toString();
        return digits.match(text).hasMatch() ? text.trimmed().toInt() : 0;
    }
    return 0;
}

VersionConflict VersionConflict::fromData(const QJsonObject& data)
{
    VersionConflict conflict;
    conflict.m_sameVersionCode = wholeNumber(data.value(QLatin1String("samevercode")));
    conflict.m_deleted = wholeNumber(data.value(QLatin1String("delflag"))) == 1;
    conflict.m_signatureMatch = wholeNumber(data.value(QLatin1String("signmatch")));
    conflict.m_libraries = arrayOf(data.value(QLatin1String("libdiff")));
    conflict.m_permissions = arrayOf(data.value(QLatin1String("newperm")));
    // A reply without "samevercode" reads as 0 and so becomes Lacking, not Unknown.
    switch (conflict.m_sameVersionCode) {
    case 1:
        conflict.m_kind = conflict.m_deleted ? DeletedSameCode : SameCode;
        break;
    case 0:
        conflict.m_kind = Lacking;
        break;
    default:
        conflict.m_kind = Unknown;
        break;
    }
    return conflict;
}

QString VersionConflict::signatureNote()
{
    return QStringLiteral("与上一版本相比签名不同, 可能无法升级");
}

QStringList VersionConflict::lackNotes() const
{
    QString libraries;
    for (const QJsonValue& item : m_libraries)
        libraries += itemText(item) + QLatin1Char('&');
    QString permissions;
    for (const QJsonValue& item : m_permissions)
        permissions += itemText(item).toUpper() + QLatin1Char('&');
    return {m_signatureMatch == 0 ? signatureNote() : QString(), libraries, permissions};
}

QString VersionConflict::libraryText(const QJsonArray& libraries, bool upper)
{
    QString text = QStringLiteral("缺少 ");
    for (const QJsonValue& item : libraries)
        text += (upper ? itemText(item).toUpper() : itemText(item)) + QLatin1Char('\t');
    // Removes the last tab; for an empty array it removes the space after "缺少" instead.
    text.chop(1);
    return text;
}

QString VersionConflict::permissionText(const QJsonArray& permissions)
{
    QString text = QStringLiteral("缺少 ");
    for (const QJsonValue& item : permissions)
        text += itemText(item) + QStringLiteral(" ,");
    // For A and B this turns "缺少 A ,B ," into "缺少 A ,B ": the final comma goes, the space before
    // it stays.
    text.chop(1);
    return text;
}
