/*
 * Collects plist values through chained setters and writes them into a zip laid out like an IPA.
 * build() asks plistBytes() for the Info.plist, which xmlPlist() or binaryPlist() encodes from the
 * same map. The map is sorted by key, so the order of the set calls does not show in the output.
 * The binary writer lays out header, objects, offset table and trailer in that order, since the
 * later parts refer to positions in the earlier ones.
 */
#include "support/IpaFixtureBuilder.h"

#include "support/ZipFixtures.h"

#include <QtEndian>

IpaFixtureBuilder::IpaFixtureBuilder() = default;

IpaFixtureBuilder IpaFixtureBuilder::movaneIpa(qint64 appId, const QString& secid)
{
    IpaFixtureBuilder builder;
    builder.setValue(QStringLiteral("MOVANE_APPID"), appId)
        .setValue(QStringLiteral("MOVANE_VERCODE"), 12)
        .setValue(QStringLiteral("Movane_secid"), secid)
        .setValue(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.1"))
        .setValue(QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.movane.fixture"));
    return builder;
}

IpaFixtureBuilder& IpaFixtureBuilder::setAppName(const QString& name)
{
    m_appName = name;
    return *this;
}

// A second call with the same key replaces the value, so a preset from movaneIpa() can be
// overridden.
IpaFixtureBuilder& IpaFixtureBuilder::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
    return *this;
}

IpaFixtureBuilder& IpaFixtureBuilder::removeValue(const QString& key)
{
    m_values.remove(key);
    return *this;
}

IpaFixtureBuilder& IpaFixtureBuilder::setBinaryPlist(bool binary)
{
    m_binary = binary;
    return *this;
}

QByteArray IpaFixtureBuilder::plistBytes() const
{
    return m_binary ? binaryPlist(m_values) : xmlPlist(m_values);
}

bool IpaFixtureBuilder::build(const QString& outPath, QString* error) const
{
    const QString app = QStringLiteral("Payload/%1.app/").arg(m_appName);
    return ZipFixtures::writeZip(outPath,
                                 {{app + QStringLiteral("Info.plist"), plistBytes()},
                                  {app + m_appName, QByteArray("\xcf\xfa\xed\xfe fixture executable")}},
                                 error);
}

QByteArray IpaFixtureBuilder::xmlPlist(const QVariantMap& values)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n<dict>\n");
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Escaping keeps a '&' or '<' in a key or string from breaking the XML.
        xml += QStringLiteral("\t<key>%1</key>\n").arg(it.key().toHtmlEscaped());
        const QVariant& value = it.value();
        if (value.userType() == QMetaType::Bool)
            xml += value.toBool() ? QStringLiteral("\t<true/>\n") : QStringLiteral("\t<false/>\n");
        else if (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong)
            xml += QStringLiteral("\t<integer>%1</integer>\n").arg(value.toLongLong());
        else
            xml += QStringLiteral("\t<string>%1</string>\n").arg(value.toString().toHtmlEscaped());
    }
    xml += QStringLiteral("</dict>\n</plist>\n");
    return xml.toUtf8();
}

namespace {

void appendBigEndian(QByteArray& out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Writes an object's first byte: the kind in the high half, the count in the low half. Counts up
// to 14 fit there; 15 announces an integer that follows. Kind 5 with count 5 gives 0x55, with
// count 20 it gives 5F 12 00 00 00 14.
void appendMarker(QByteArray& out, quint8 kind, int count)
{
    if (count < 15) {
        out.append(char((kind << 4) | count));
    } else {
        out.append(char((kind << 4) | 0x0F));
        out.append(char(0x12)); // a 4-byte integer holds the count
        appendBigEndian(out, quint64(count), 4);
    }
}

QByteArray binaryObject(const QVariant& value)
{
    QByteArray out;
    if (value.userType() == QMetaType::Bool) {
        out.append(char(value.toBool() ? 0x09 : 0x08));
    } else if (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong) {
        // The low half is a power of two: 3 means 8 bytes. Negative values go out in two's
        // complement.
        out.append(char(0x13));
        appendBigEndian(out, quint64(value.toLongLong()), 8);
    } else {
        const QString text = value.toString();
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            appendMarker(out, 0x5, text.size());
            out.append(text.toLatin1());
        } else {
            // The count is in UTF-16 units, not bytes: one 'é' gives 61 00 E9.
            appendMarker(out, 0x6, text.size());
            for (const QChar c : text)
                appendBigEndian(out, c.unicode(), 2);
        }
    }
    return out;
}

} // namespace

QByteArray IpaFixtureBuilder::binaryPlist(const QVariantMap& values)
{
    // Objects: 0 the dict, then every key, then every value; one-byte references.
    QList<QByteArray> objects;
    const int n = values.size();
    QByteArray dict;
    appendMarker(dict, 0xD, n);
    // Key references come first, then value references: five pairs give 1 to 5 and 6 to 10. The
    // highest is 2n, so one byte holds them up to 127 pairs.
    for (int i = 0; i < n; ++i)
        dict.append(char(1 + i));
    for (int i = 0; i < n; ++i)
        dict.append(char(1 + n + i));
    objects.append(dict);
    // Both loops walk the map in the same order, which pairs the key at 1 + i with the value at 1
    // + n + i.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        objects.append(binaryObject(it.key()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        objects.append(binaryObject(it.value()));

    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        // Offsets count from the start of the file, so the dict, after the 8-byte header, is at 8.
        offsets.append(quint64(out.size()));
        out.append(object);
    }
    const quint64 tableOffset = quint64(out.size());
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, 4);
    // The trailer is 32 bytes, 6 + 1 + 1 + 3 * 8, and readers find it from the file's end.
    out.append(QByteArray(6, '\0'));
    out.append(char(4)); // offset size
    out.append(char(1)); // reference size
    appendBigEndian(out, quint64(objects.size()), 8);
    // The root object's index: the dict has to stay first in `objects`.
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}
