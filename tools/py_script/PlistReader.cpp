/*
 * Decodes a property list held in memory into nested Qt values. read() looks at the first eight
 * bytes and picks one of two recursive decoders: xmlValue() and xmlDict() over a stream reader, or
 * BinaryPlist, which follows numbered references through an offset table. Neither decoder returns
 * errors from the recursion. They are recorded in the stream reader or in m_failed, and the
 * outermost call checks them once and then discards the whole result. Both stop at a nesting depth
 * of 64.
 */
#include "PlistReader.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// ---- XML ----

QVariant xmlValue(QXmlStreamReader& xml, int depth);

// Expects the reader on the dict's start tag and leaves it on the end tag. The text of a key is
// held until the next value arrives; a repeated key replaces the earlier value.
QVariant xmlDict(QXmlStreamReader& xml, int depth)
{
    QVariantMap map;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else {
            map.insert(key, xmlValue(xml, depth + 1));
            key.clear();
        }
    }
    return map;
}

// Every branch has to consume its element up to the end tag, because the loops of the callers
// continue from there with readNextStartElement().
QVariant xmlValue(QXmlStreamReader& xml, int depth)
{
    // Limits the recursion. Raising an error also makes the loops further up end, as the reader
    // returns no more elements.
    if (depth > 64) {
        xml.raiseError(QStringLiteral("nested too deeply"));
        return {};
    }
    const QStringRef name = xml.name();
    if (name == QLatin1String("dict"))
        return xmlDict(xml, depth);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(xmlValue(xml, depth + 1));
        return list;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // Taken before the element is skipped, since name refers to text inside the reader that
        // changes as it moves on.
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return value;
    }
    // Text that is not a decimal number gives 0 and raises no error.
    if (name == QLatin1String("integer"))
        return xml.readElementText().trimmed().toLongLong();
    if (name == QLatin1String("real"))
        return xml.readElementText().trimmed().toDouble();
    // fromBase64 passes over characters outside its alphabet, so line breaks and indentation in
    // the text do no harm.
    if (name == QLatin1String("data"))
        return QByteArray::fromBase64(xml.readElementText().toLatin1());
    if (name == QLatin1String("date"))
        return QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
    return xml.readElementText(QXmlStreamReader::IncludeChildElements); // <string> and the unknown
}

// ---- binary ----

class BinaryPlist
{
public:
    // Only a reference to the bytes is kept, so they must outlive this object.
    explicit BinaryPlist(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    // Reads the 32-byte trailer at the end, which tells where the offset table is and how wide its
    // entries and the object references are. These fields have to be set and checked before
    // object() can be used.
    QVariant top(QString* error)
    {
        const int size = m_bytes.size();
        // Eight bytes of header and 32 of trailer are the least a file can have.
        if (size < 8 + 32) {
            *error = QStringLiteral("binary plist too short");
            return {};
        }
        const int trailer = size - 32;
        m_offsetSize = quint8(m_bytes.at(trailer + 6));
        m_refSize = quint8(m_bytes.at(trailer + 7));
        m_objectCount = uintAt(trailer + 8, 8);
        const quint64 topObject = uintAt(trailer + 16, 8);
        m_offsetTable = uintAt(trailer + 24, 8);
        // The width checks come first, so the division cannot be by zero, and dividing avoids a
        // product that might overflow. With the trailer at 100, the table at 90 and 2-byte
        // offsets, at most five objects are accepted.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || topObject >= m_objectCount
            || m_offsetTable >= quint64(trailer) || m_objectCount > (quint64(trailer) - m_offsetTable) / m_offsetSize) {
            *error = QStringLiteral("binary plist trailer is damaged");
            return {};
        }
        const QVariant value = object(topObject, 0);
        if (m_failed) {
            *error = QStringLiteral("binary plist object is damaged");
            return {};
        }
        return value;
    }

private:
    // Reads a big-endian number: the bytes 01 02 give 258. A failed check sets m_failed and
    // returns 0, so callers can go on and test the flag later.
    quint64 uintAt(quint64 pos, int width)
    {
        if (width < 1 || width > 8 || pos + quint64(width) > quint64(m_bytes.size())) {
            m_failed = true;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | quint8(m_bytes.at(int(pos) + i));
        return value;
    }

    // The count of a container or string: the marker's low nibble, or an integer object after it.
    quint64 count(quint8 marker, quint64* pos)
    {
        // Values 0 to 14 are the count itself; 15 says that an integer object follows. Marker 0x5F
        // with 10 14 after it means 20 characters, and *pos moves on by two, to the first of them.
        const quint64 low = marker & 0x0F;
        if (low != 0x0F)
            return low;
        const quint8 intMarker = quint8(uintAt(*pos, 1));
        if ((intMarker & 0xF0) != 0x10) {
            m_failed = true;
            return 0;
        }
        // Widths above 8 are refused by uintAt().
        const int width = 1 << (intMarker & 0x0F);
        const quint64 value = uintAt(*pos + 1, width);
        *pos += 1 + quint64(width);
        return value;
    }

    // Turns one object, given by its number in the offset table, into a value and calls itself for
    // the members of containers.
    QVariant object(quint64 ref, int depth)
    {
        // m_open holds the containers being read right now, so a container that includes itself,
        // directly or through others, fails here instead of recursing.
        if (m_failed || depth > 64 || ref >= m_objectCount || m_open.contains(ref)) {
            m_failed = true;
            return {};
        }
        quint64 pos = uintAt(m_offsetTable + ref * m_offsetSize, m_offsetSize);
        const quint8 marker = quint8(uintAt(pos, 1));
        ++pos;
        if (m_failed)
            return {};
        const quint8 kind = marker >> 4;
        switch (kind) {
        case 0x0:
            // Other markers of this kind, null among them, give an invalid QVariant without
            // failing the document.
            return marker == 0x09 ? QVariant(true) : marker == 0x08 ? QVariant(false) : QVariant();
        case 0x1: {
            // 1, 2 and 4 bytes are unsigned, 8 signed; 16 holds a 64-bit value in its low half.
            const int width = 1 << (marker & 0x0F);
            if (width > 16) {
                m_failed = true;
                return {};
            }
            const quint64 raw = width == 16 ? uintAt(pos + 8, 8) : uintAt(pos, width);
            return qint64(raw);
        }
        case 0x2: {
            const int width = 1 << (marker & 0x0F);
            const quint64 raw = uintAt(pos, width);
            if (width == 4) {
                // A 4-byte real must be narrowed to 32 bits before its bits are copied: 3F 80 00
                // 00 gives 1.0.
                const quint32 bits = quint32(raw);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                return double(value);
            }
            double value;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        case 0x3: {
            const quint64 raw = uintAt(pos, 8);
            double seconds;
            std::memcpy(&seconds, &raw, sizeof seconds);
            // Dates are seconds counted from the start of 2001 in UTC, so 86400 is 2 January 2001.
            // Anything below a millisecond is cut off.
            const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
            return epoch.addMSecs(qint64(seconds * 1000));
        }
        case 0x4: {
            const quint64 n = count(marker, &pos);
            if (!inBounds(pos, n))
                return {};
            return m_bytes.mid(int(pos), int(n));
        }
        case 0x5: {
            const quint64 n = count(marker, &pos);
            if (!inBounds(pos, n))
                return {};
            return QString::fromLatin1(m_bytes.constData() + pos, int(n));
        }
        case 0x6: {
            const quint64 n = count(marker, &pos);
            // n counts UTF-16 units, not bytes. A character outside the basic plane takes two
            // units, which are appended one after the other.
            if (!inBounds(pos, n * 2))
                return {};
            QString text;
            text.reserve(int(n));
            for (quint64 i = 0; i < n; ++i)
                text += QChar(ushort(uintAt(pos + 2 * i, 2)));
            return text;
        }
        case 0xA:
        case 0xD: {
            const quint64 n = count(marker, &pos);
            // A dict stores all its key references first and then all its values: for n = 2 the
            // order is k0 k1 v0 v1, so value i is found at n + i.
            const quint64 refs = kind == 0xD ? n * 2 : n;
            if (!inBounds(pos, refs * m_refSize))
                return {};
            m_open.insert(ref);
            QVariant result;
            if (kind == 0xA) {
                QVariantList list;
                for (quint64 i = 0; i < n && !m_failed; ++i)
                    list.append(object(uintAt(pos + i * m_refSize, m_refSize), depth + 1));
                result = list;
            } else {
                QVariantMap map;
                for (quint64 i = 0; i < n && !m_failed; ++i) {
                    const QString key = object(uintAt(pos + i * m_refSize, m_refSize), depth + 1).toString();
                    map.insert(key, object(uintAt(pos + (n + i) * m_refSize, m_refSize), depth + 1));
                }
                result = map;
            }
            // Released again so that two siblings may refer to the same object; only nesting in
            // itself is refused.
            m_open.remove(ref);
            return result;
        }
        default:
            return {}; // uids and sets are not needed here
        }
    }

    bool inBounds(quint64 pos, quint64 length)
    {
        // Compares with the bytes that remain instead of adding pos and length, a sum that could
        // wrap around.
        if (pos > quint64(m_bytes.size()) || length > quint64(m_bytes.size()) - pos) {
            m_failed = true;
            return false;
        }
        return true;
    }

    const QByteArray& m_bytes;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_offsetTable = 0;
    // Never reset once set, so an instance serves for a single document.
    bool m_failed = false;
    QSet<quint64> m_open;
};

} // namespace

QVariant PlistReader::read(const QByteArray& bytes, QString* error)
{
    if (bytes.startsWith("bplist00"))
        return readBinary(bytes, error);
    return readXml(bytes, error);
}

QVariant PlistReader::readXml(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")) {
        *error = QStringLiteral("not a property list");
        return {};
    }
    // Steps from the plist element to its first child, the only value that is read.
    if (!xml.readNextStartElement()) {
        *error = QStringLiteral("empty property list");
        return {};
    }
    const QVariant value = xmlValue(xml, 0);
    // Errors raised deep in the recursion surface here. Without this check a list cut short would
    // pass for a complete one.
    if (xml.hasError()) {
        *error = xml.errorString();
        return {};
    }
    return value;
}

QVariant PlistReader::readBinary(const QByteArray& bytes, QString* error)
{
    BinaryPlist plist(bytes);
    return plist.top(error);
}
