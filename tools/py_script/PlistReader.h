#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reads a property list, XML or binary ("bplist00"), into Qt values: a dict
// becomes a QVariantMap, an array a QVariantList, integers qint64, reals
// double, booleans bool, strings QString, data QByteArray, dates QDateTime.
class PlistReader
{
public:
    // The top object; an invalid QVariant with *error set when the bytes are not a plist.
    static QVariant read(const QByteArray& bytes, QString* error);

private:
    static QVariant readXml(const QByteArray& bytes, QString* error);
    static QVariant readBinary(const QByteArray& bytes, QString* error);
};
