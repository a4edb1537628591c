#pragma once

#include <QMap>
#include <QString>

// The facts of an APK's binary manifest, read through Debian's aapt:
// "aapt dump xmltree" for the manifest's own attributes and the application's
// meta-data, "aapt dump badging" for values the manifest gives as resource
// references (a version name from @string/...).
class AaptManifest
{
public:
    QString packageName;
    QString versionCode;
    QString versionName;
    // android:name -> android:value of the <meta-data> elements of <application>.
    QMap<QString, QString> metaData;

    // False with *error set when aapt is missing, fails or times out.
    static bool read(const QString& apkPath, AaptManifest* manifest, QString* error);

    // Parsers of aapt's text output.
    static void parseXmlTree(const QString& dump, AaptManifest* manifest);
    static QMap<QString, QString> parseBadgingPackageLine(const QString& dump);
    // One attribute value as aapt prints it: "text" (Raw: ...), (type 0x10)0x2a, @0x7f...
    static QString attributeValue(const QString& printed);
};
