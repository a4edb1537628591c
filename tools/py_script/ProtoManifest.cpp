/*
 * Reads the manifest of an app bundle, which is stored as protocol-buffer messages, without a
 * generated parser. readFields() splits a message into fields, readElement() picks out the ones
 * that describe an XML element, and parse() walks from manifest through application to meta-data.
 * Children stay as raw bytes until parse() decodes them, so deeper levels of the tree are never
 * unpacked. The results go into the same AaptManifest type that is filled for APKs.
 */
#include "ProtoManifest.h"

#include "foundation/check/ZipArchive.h"

#include <QList>

const char* const ProtoManifest::kEntry = "base/manifest/AndroidManifest.xml";

namespace {

// One field of a protocol-buffer message: its number and, for the
// length-delimited wire type, its bytes (varints are read and dropped).
struct Field {
    quint32 number = 0;
    int wireType = 0;
    QByteArray bytes;
};

// Each byte carries seven bits, lowest group first, and its top bit says whether another follows:
// AC 02 gives 44 + (2 << 7) = 300. False means the data ended early or ten bytes passed without a
// last one.
bool readVarint(const QByteArray& data, int* pos, quint64* value)
{
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*pos >= data.size())
            return false;
        const quint8 byte = quint8(data.at((*pos)++));
        *value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Appends the fields in the order they are stored. On false, the list may already hold those read
// before the damage.
bool readFields(const QByteArray& data, QList<Field>* fields)
{
    int pos = 0;
    while (pos < data.size()) {
        quint64 key = 0;
        if (!readVarint(data, &pos, &key))
            return false;
        Field field;
        // The key packs both parts: 0x1A is field 3 with wire type 2.
        field.number = quint32(key >> 3);
        field.wireType = int(key & 7);
        quint64 skip = 0;
        switch (field.wireType) {
        case 0:
            if (!readVarint(data, &pos, &skip))
                return false;
            break;
        case 1:
            pos += 8;
            break;
        case 2: {
            quint64 length = 0;
            // The length is compared with the bytes that remain before it is narrowed to int, so a
            // huge value is refused, not truncated.
            if (!readVarint(data, &pos, &length) || length > quint64(data.size() - pos))
                return false;
            field.bytes = data.mid(pos, int(length));
            pos += int(length);
            break;
        }
        case 5:
            pos += 4;
            break;
        default:
            return false;
        }
        // Catches a fixed-width field of 8 or 4 bytes that was skipped beyond the end.
        if (pos > data.size())
            return false;
        fields->append(field);
    }
    return true;
}

// XmlElement: 3 name, 4 attribute (XmlAttribute: 2 name, 3 value), 5 child (XmlNode: 1 element).
struct Element {
    QString name;
    QList<QPair<QString, QString>> attributes;
    QList<QByteArray> children;
};

// Fields with other numbers or wire types are ignored, but a damaged attribute or child makes the
// whole element fail.
bool readElement(const QByteArray& bytes, Element* element)
{
    QList<Field> fields;
    if (!readFields(bytes, &fields))
        return false;
    for (const Field& field : fields) {
        if (field.wireType != 2)
            continue;
        if (field.number == 3) {
            element->name = QString::fromUtf8(field.bytes);
        } else if (field.number == 4) {
            QList<Field> attribute;
            if (!readFields(field.bytes, &attribute))
                return false;
            QString name;
            QString value;
            for (const Field& part : attribute) {
                if (part.wireType == 2 && part.number == 2)
                    name = QString::fromUtf8(part.bytes);
                else if (part.wireType == 2 && part.number == 3)
                    value = QString::fromUtf8(part.bytes);
            }
            // A part that is absent from the message leaves an empty string here.
            element->attributes.append({name, value});
        } else if (field.number == 5) {
            QList<Field> node;
            if (!readFields(field.bytes, &node))
                return false;
            for (const Field& part : node) {
                // A node without an element, such as plain text, adds no child.
                if (part.wireType == 2 && part.number == 1)
                    element->children.append(part.bytes);
            }
        }
    }
    return true;
}

// Returns the first match. An attribute that is missing and one that is empty look the same to the
// caller.
QString attribute(const Element& element, const QString& name)
{
    for (const auto& pair : element.attributes) {
        if (pair.first == name)
            return pair.second;
    }
    return QString();
}

} // namespace

// Looks only for the entry's name; whether its content can be read shows in read().
bool ProtoManifest::isBundle(const QString& path)
{
    return ZipArchive::entryNames(path).contains(QLatin1String(kEntry));
}

bool ProtoManifest::read(const QString& path, AaptManifest* manifest, QString* error)
{
    QByteArray bytes;
    if (!ZipArchive::readEntry(path, QLatin1String(kEntry), &bytes)) {
        *error = QStringLiteral("cannot read %1 in %2").arg(QLatin1String(kEntry), path);
        return false;
    }
    return parse(bytes, manifest, error);
}

bool ProtoManifest::parse(const QByteArray& bytes, AaptManifest* manifest, QString* error)
{
    QList<Field> node;
    QByteArray rootBytes;
    // A failure here is not reported at once: rootBytes stays empty and the check below turns that
    // into the error.
    if (readFields(bytes, &node)) {
        for (const Field& field : node) {
            if (field.wireType == 2 && field.number == 1)
                rootBytes = field.bytes;
        }
    }
    Element root;
    if (rootBytes.isEmpty() || !readElement(rootBytes, &root) || root.name != QLatin1String("manifest")) {
        *error = QStringLiteral("the bundle's manifest is not a readable XmlNode");
        return false;
    }
    // Names are compared without a namespace prefix, unlike android:versionCode in aapt's output,
    // because readElement() keeps only the plain name.
    manifest->packageName = attribute(root, QStringLiteral("package"));
    manifest->versionCode = attribute(root, QStringLiteral("versionCode"));
    manifest->versionName = attribute(root, QStringLiteral("versionName"));
    for (const QByteArray& childBytes : root.children) {
        Element application;
        // A child that cannot be decoded is passed over like any other element, so it does not
        // spoil the rest of the manifest.
        if (!readElement(childBytes, &application) || application.name != QLatin1String("application"))
            continue;
        for (const QByteArray& grandChild : application.children) {
            Element meta;
            if (!readElement(grandChild, &meta) || meta.name != QLatin1String("meta-data"))
                continue;
            const QString name = attribute(meta, QStringLiteral("name"));
            // A meta-data without a value attribute is still stored, with an empty value; a
            // repeated name keeps the last one.
            if (!name.isEmpty())
                manifest->metaData.insert(name, attribute(meta, QStringLiteral("value")));
        }
    }
    // By now the other fields are already filled, so callers must go by the return value.
    if (manifest->packageName.isEmpty()) {
        *error = QStringLiteral("the manifest names no package");
        return false;
    }
    return true;
}
