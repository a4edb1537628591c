#pragma once

#include <QString>
#include <QVariantMap>

// Builds IPA-shaped zips for tests: Payload/<app>.app/Info.plist (XML or
// binary) beside a stub executable. Plist values may be strings, integers or
// booleans.
//
//   IpaFixtureBuilder::movaneIpa(1234, "sec-abc").setBinaryPlist(true).build(path);
class IpaFixtureBuilder
{
public:
    IpaFixtureBuilder();
    // MOVANE_APPID, MOVANE_VERCODE 12, Movane_secid, CFBundleShortVersionString
    // "1.0.1" and CFBundleIdentifier "com.movane.fixture".
    static IpaFixtureBuilder movaneIpa(qint64 appId, const QString& secid);

    IpaFixtureBuilder& setAppName(const QString& name);
    IpaFixtureBuilder& setValue(const QString& key, const QVariant& value);
    IpaFixtureBuilder& removeValue(const QString& key);
    IpaFixtureBuilder& setBinaryPlist(bool binary);

    QByteArray plistBytes() const;
    bool build(const QString& outPath, QString* error = nullptr) const;

    static QByteArray xmlPlist(const QVariantMap& values);
    static QByteArray binaryPlist(const QVariantMap& values);

private:
    QString m_appName = QStringLiteral("Fixture");
    QVariantMap m_values;
    bool m_binary = false;
};
