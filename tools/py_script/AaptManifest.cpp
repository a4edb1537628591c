/*
 * Collects the package name, version and application meta-data of an APK by running the external
 * aapt tool and parsing its text output. read() dumps the manifest tree first and hands it to
 * parseXmlTree(), which follows the indentation to know which element an attribute belongs to and
 * decodes each value with attributeValue(). Only when the package name is missing, or a version is
 * missing or a resource reference, does a second run fetch the badging dump to fill those gaps.
 * Results go straight into the caller's object, so a false return can leave it partly filled.
 */
#include "AaptManifest.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QVector>

#include <cstring>

namespace {

// The console waits a minute for the whole probe.
constexpr int kAaptTimeoutMs = 45000;

// Runs aapt once and blocks until it ends. *output is written only on success and *error only on
// failure.
bool runAapt(const QString& aapt, const QStringList& arguments, QString* output, QString* error)
{
    QProcess process;
    // With the null device as input, the child can never sit waiting for something to be typed.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(aapt, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        *error = QStringLiteral("aapt did not start: %1").arg(process.errorString());
        return false;
    }
    if (!process.waitForFinished(kAaptTimeoutMs)) {
        process.kill();
        // Gives the killed process up to five seconds to be reaped before QProcess is destroyed.
        process.waitForFinished(5000);
        *error = QStringLiteral("aapt timed out");
        return false;
    }
    // A crash and a non-zero exit code both count as failure. arguments.value(1) is the dump kind,
    // such as xmltree, and would be empty rather than out of range if absent.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("aapt %1 failed: %2")
                     .arg(arguments.value(1), QString::fromUtf8(process.readAllStandardError()).trimmed());
        return false;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

// A string between double quotes with aapt's backslash escapes; `pos` is just
// after the opening quote.
QString unquote(const QString& text, int pos)
{
    // Stops at the first unescaped quote, so whatever aapt prints after it is dropped: "1.0" (Raw:
    // "1.0") gives 1.0.
    QString value;
    for (int i = pos; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            break;
        // An escaped quote is taken as text and does not end the value. A backslash that is the
        // very last character has nothing to escape and is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            value += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                : next == QLatin1Char('t')    ? QChar(QLatin1Char('\t'))
                                              : next;
            continue;
        }
        value += c;
    }
    return value;
}

} // namespace

QString AaptManifest::attributeValue(const QString& printed)
{
    if (printed.startsWith(QLatin1Char('"')))
        return unquote(printed, 1);

    // Captures the type and the data, both in hexadecimal: (type 0x10)0x2a gives type 16 and data
    // 42.
    static const QRegularExpression typed(QStringLiteral("^\\(type 0x([0-9a-fA-F]+)\\)0x([0-9a-fA-F]+)"));
    const QRegularExpressionMatch match = typed.match(printed);
    if (!match.hasMatch())
        return printed.trimmed(); // a reference such as @0x7f040001
    const uint type = match.captured(1).toUInt(nullptr, 16);
    const quint32 data = match.captured(2).toUInt(nullptr, 16);
    switch (type) {
    case 0x10: // decimal integer
    case 0x11: // hexadecimal integer
        // The cast restores the sign: data 0xffffffff becomes -1, not 4294967295.
        return QString::number(qint32(data));
    case 0x12: // boolean
        return data ? QStringLiteral("true") : QStringLiteral("false");
    case 0x04: { // float
        float value = 0;
        // The data holds the bits of a float, not a number to convert: 0x3f800000 gives 1. Copying
        // the bytes avoids reading an integer through a float pointer.
        std::memcpy(&value, &data, sizeof value);
        return QString::number(double(value));
    }
    default:
        return QString::number(data);
    }
}

void AaptManifest::parseXmlTree(const QString& dump, AaptManifest* manifest)
{
    // The resource id in parentheses is optional, since attributes such as package have none.
    // Group 1 is the name without the id, group 2 the printed value for attributeValue().
    static const QRegularExpression attribute(QStringLiteral("^A: ([^(=]+)(?:\\(0x[0-9a-fA-F]+\\))?=(.*)$"));

    struct Element {
        int indent;
        QString name;
    };
    // The chain of open elements from the root down to the current one, rebuilt from indentation
    // because the dump has no closing lines.
    QVector<Element> path;
    QString metaName;
    QString metaValue;
    bool inMeta = false;
    // A meta-data element is stored only once it is over, because its name and value arrive on
    // separate lines. One without a name is dropped, and a repeated name replaces the earlier
    // entry.
    auto closeMeta = [&]() {
        if (inMeta && !metaName.isEmpty())
            manifest->metaData.insert(metaName, metaValue);
        inMeta = false;
        metaName.clear();
        metaValue.clear();
    };

    const QStringList lines = dump.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        int indent = 0;
        while (indent < raw.size() && raw.at(indent) == QLatin1Char(' '))
            ++indent;
        const QString line = raw.mid(indent).trimmed();
        if (line.startsWith(QLatin1String("E: "))) {
            closeMeta();
            // An element at the same or a smaller indent ends the ones before it. With manifest,
            // application and meta-data at 2, 4 and 6, another element at 6 removes only the old
            // meta-data.
            while (!path.isEmpty() && path.last().indent >= indent)
                path.removeLast();
            const QString name = line.mid(3).section(QLatin1Char(' '), 0, 0);
            path.append({indent, name});
            // Depth three under manifest and application is required, so the meta-data of an
            // activity or service is left out.
            inMeta = name == QLatin1String("meta-data") && path.size() == 3
                && path.at(0).name == QLatin1String("manifest") && path.at(1).name == QLatin1String("application");
            continue;
        }
        // An attribute must be indented deeper than the element it is assigned to.
        if (!line.startsWith(QLatin1String("A: ")) || path.isEmpty() || indent <= path.last().indent)
            continue;
        const QRegularExpressionMatch match = attribute.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString value = attributeValue(match.captured(2));
        const QString& element = path.last().name;
        if (element == QLatin1String("manifest") && path.size() == 1) {
            if (name == QLatin1String("package"))
                manifest->packageName = value;
            else if (name == QLatin1String("android:versionCode"))
                manifest->versionCode = value;
            else if (name == QLatin1String("android:versionName"))
                manifest->versionName = value;
        } else if (inMeta) {
            if (name == QLatin1String("android:name"))
                metaName = value;
            else if (name == QLatin1String("android:value") || name == QLatin1String("android:resource"))
                metaValue = value;
        }
    }
    // No further element follows the last meta-data, so it has to be stored here.
    closeMeta();
}

QMap<QString, QString> AaptManifest::parseBadgingPackageLine(const QString& dump)
{
    // package: name='com.x' versionCode='42' versionName='1.0' ...; aapt does
    // not escape a single quote inside a value, so a value ends only where the
    // next key begins.
    static const QRegularExpression pair(QStringLiteral("(\\w+)='(.*?)'(?= \\w+='|\\s*$)"));
    QMap<QString, QString> values;
    for (const QString& line : dump.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("package: ")))
            continue;
        // The nine characters of the prefix are cut off first. In versionName='it's 1' the quote
        // after "it" is not followed by a key, so the match runs on and the value is it's 1.
        auto it = pair.globalMatch(line.mid(9).trimmed());
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            values.insert(match.captured(1), match.captured(2).replace(QLatin1String("\\\""), QLatin1String("\"")));
        }
        break;
    }
    return values;
}

bool AaptManifest::read(const QString& apkPath, AaptManifest* manifest, QString* error)
{
    const QString aapt = QStandardPaths::findExecutable(QStringLiteral("aapt"));
    if (aapt.isEmpty()) {
        *error = QStringLiteral("aapt is not installed");
        return false;
    }
    QString tree;
    if (!runAapt(aapt, {QStringLiteral("dump"), QStringLiteral("xmltree"), apkPath, QStringLiteral("AndroidManifest.xml")},
                 &tree, error))
        return false;
    parseXmlTree(tree, manifest);

    // Resource references are resolved only by badging.
    auto unresolved = [](const QString& value) { return value.isEmpty() || value.startsWith(QLatin1Char('@')); };
    // The second run is made only if something is still open; values already resolved are not
    // overwritten below.
    if (unresolved(manifest->versionName) || unresolved(manifest->versionCode) || manifest->packageName.isEmpty()) {
        QString badging;
        QString ignored;
        // A failed badging run is not an error: the values from the tree stay, even if a version
        // is still a reference.
        if (runAapt(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), apkPath}, &badging, &ignored)) {
            const QMap<QString, QString> package = parseBadgingPackageLine(badging);
            if (unresolved(manifest->versionName))
                manifest->versionName = package.value(QStringLiteral("versionName"));
            if (unresolved(manifest->versionCode))
                manifest->versionCode = package.value(QStringLiteral("versionCode"));
            if (manifest->packageName.isEmpty())
                manifest->packageName = package.value(QStringLiteral("name"));
        }
    }
    // Only the package name is mandatory; the versions may be empty in a successful result.
    if (manifest->packageName.isEmpty()) {
        *error = QStringLiteral("the manifest names no package");
        return false;
    }
    return true;
}
