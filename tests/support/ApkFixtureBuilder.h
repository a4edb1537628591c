#pragma once

#include "support/ZipFixtures.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Builds real APKs for tests: a manifest compiled by Debian's aapt against the
// framework resources of android-framework-res, then extra entries added with
// QuaZip. Meta-data values are written as a developer would write them, so
// aapt stores a value of digits as an integer, as in a real build.
//
//   ApkFixtureBuilder::movaneApk("1234", "store01", "sec-abc")
//       .addEntry("lib/armeabi/libmegjb.so", "x")
//       .build(dir.filePath("carrier.apk"), &error);
class ApkFixtureBuilder
{
public:
    static const QString kFrameworkRes; // /usr/share/android-framework-res/framework-res.apk

    ApkFixtureBuilder();
    // An APK that carries the SDK for the channel and account: MainChId,
    // ClientChId, movane_secid, movane_app (com.movane.sdk.MovaneApp) and
    // movane_vercode 1 in its meta-data, and the three signature files.
    static ApkFixtureBuilder movaneApk(const QString& mainChid, const QString& clientChid, const QString& secid);

    ApkFixtureBuilder& setPackage(const QString& name);
    ApkFixtureBuilder& setVersion(int code, const QString& name);
    ApkFixtureBuilder& setMetaData(const QString& name, const QString& value);
    ApkFixtureBuilder& removeMetaData(const QString& name);
    // A <uses-permission> of the manifest ("android.permission.CAMERA").
    ApkFixtureBuilder& addPermission(const QString& name);
    // META-INF/MANIFEST.MF, META-INF/CERT.SF and META-INF/CERT.RSA.
    ApkFixtureBuilder& addSignatureFiles();
    ApkFixtureBuilder& removeSignatureFiles();
    ApkFixtureBuilder& addEntry(const QString& path, const QByteArray& bytes, bool stored = false);

    // The manifest text that build() compiles.
    QString manifestXml() const;
    // Writes the APK; false with *error set when aapt or the zip step fails.
    // aapt runs once per manifest text (and aapt and framework): its package
    // is kept for the user, and later builds, in any program, copy it (the
    // entries are added each time).
    bool build(const QString& outPath, QString* error = nullptr) const;
    // Writes an App Bundle instead: the manifest compiled by aapt2 in its
    // protocol-buffer form at base/manifest/AndroidManifest.xml, base/resources.pb,
    // BundleConfig.pb and the added entries under the names given (e.g.
    // "base/dex/classes.dex").
    bool buildAab(const QString& outPath, QString* error = nullptr) const;

    // aapt and the framework resources are installed.
    static bool toolsAvailable();

private:
    QString m_package = QStringLiteral("com.movane.fixture");
    int m_versionCode = 1;
    QString m_versionName = QStringLiteral("1.0");
    QMap<QString, QString> m_metaData;
    QStringList m_permissions;
    QList<ZipFixtureEntry> m_entries;
};
