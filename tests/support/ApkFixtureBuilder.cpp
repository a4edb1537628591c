#include "support/ApkFixtureBuilder.h"

#include "foundation/check/ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

const QString ApkFixtureBuilder::kFrameworkRes =
    QStringLiteral("/usr/share/android-framework-res/framework-res.apk");

namespace {

const QStringList& signatureNames()
{
    static const QStringList names {QStringLiteral("META-INF/MANIFEST.MF"), QStringLiteral("META-INF/CERT.SF"),
                                    QStringLiteral("META-INF/CERT.RSA")};
    return names;
}

// What aapt made of each manifest, for the program's life: tests build the
// same manifest again and again (a package per data row), and aapt reads the
// whole framework for each, seconds on a busy machine.
class CompiledManifests
{
public:
    // Writes the package of `manifestXml` to outPath: aapt's work copied when
    // it was done before, else done now (once, while the lock is held).
    bool write(const QString& aapt, const QByteArray& manifestXml, const QString& outPath, QString* error)
    {
        QMutexLocker locker(&m_lock);
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QByteArray key = QCryptographicHash::hash(manifestXml, QCryptographicHash::Sha1).toHex();
        const QString compiled = m_dir.filePath(QString::fromLatin1(key) + QStringLiteral(".apk"));
        if (!m_made.contains(key)) {
            // aapt takes the manifest only under its own name.
            const QString folder = m_dir.filePath(QString::fromLatin1(key));
            const QString manifestPath = folder + QStringLiteral("/AndroidManifest.xml");
            QFile manifest(manifestPath);
            if (!QDir().mkpath(folder) || !manifest.open(QIODevice::WriteOnly)
                || manifest.write(manifestXml) != manifestXml.size()) {
                *error = QStringLiteral("cannot write the manifest");
                return false;
            }
            manifest.close();
            QProcess process;
            process.start(aapt, {QStringLiteral("package"), QStringLiteral("-f"), QStringLiteral("-M"), manifestPath,
                                 QStringLiteral("-I"), ApkFixtureBuilder::kFrameworkRes, QStringLiteral("-F"), compiled});
            if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
                || process.exitCode() != 0) {
                *error = QStringLiteral("aapt package failed: %1").arg(QString::fromUtf8(process.readAllStandardError()));
                QFile::remove(compiled);
                return false;
            }
            m_made.insert(key);
        }
        QFile::remove(outPath);
        if (!QFile::copy(compiled, outPath)) {
            *error = QStringLiteral("cannot write %1").arg(outPath);
            return false;
        }
        return true;
    }

private:
    QMutex m_lock;
    QTemporaryDir m_dir;
    QSet<QByteArray> m_made;
};

CompiledManifests& compiledManifests()
{
    static CompiledManifests manifests;
    return manifests;
}

} // namespace

ApkFixtureBuilder::ApkFixtureBuilder() = default;

ApkFixtureBuilder ApkFixtureBuilder::movaneApk(const QString& mainChid, const QString& clientChid,
                                               const QString& secid)
{
    ApkFixtureBuilder builder;
    builder.setMetaData(QStringLiteral("MainChId"), mainChid)
        .setMetaData(QStringLiteral("ClientChId"), clientChid)
        .setMetaData(QStringLiteral("movane_secid"), secid)
        .setMetaData(QStringLiteral("movane_app"), QStringLiteral("com.movane.sdk.MovaneApp"))
        .setMetaData(QStringLiteral("movane_vercode"), QStringLiteral("1"))
        .addSignatureFiles();
    return builder;
}

ApkFixtureBuilder& ApkFixtureBuilder::setPackage(const QString& name)
{
    m_package = name;
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::setVersion(int code, const QString& name)
{
    m_versionCode = code;
    m_versionName = name;
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::setMetaData(const QString& name, const QString& value)
{
    m_metaData.insert(name, value);
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::removeMetaData(const QString& name)
{
    m_metaData.remove(name);
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::addSignatureFiles()
{
    removeSignatureFiles();
    m_entries.append({signatureNames().at(0), "Manifest-Version: 1.0\r\nCreated-By: fixture\r\n\r\n"});
    m_entries.append({signatureNames().at(1), "Signature-Version: 1.0\r\nCreated-By: fixture\r\n\r\n"});
    m_entries.append({signatureNames().at(2), QByteArray(256, '\x30')});
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::removeSignatureFiles()
{
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (signatureNames().contains(m_entries.at(i).name))
            m_entries.removeAt(i);
    }
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::addEntry(const QString& path, const QByteArray& bytes, bool stored)
{
    m_entries.append({path, bytes, stored});
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::addPermission(const QString& name)
{
    m_permissions.append(name);
    return *this;
}

QString ApkFixtureBuilder::manifestXml() const
{
    QString xml = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
                      "    package=\"%1\" android:versionCode=\"%2\" android:versionName=\"%3\">\n")
                      .arg(m_package.toHtmlEscaped())
                      .arg(m_versionCode)
                      .arg(m_versionName.toHtmlEscaped());
    for (const QString& permission : m_permissions)
        xml += QStringLiteral("  <uses-permission android:name=\"%1\"/>\n").arg(permission.toHtmlEscaped());
    xml += QStringLiteral("  <application android:label=\"Fixture\">\n");
    for (auto it = m_metaData.cbegin(); it != m_metaData.cend(); ++it) {
        xml += QStringLiteral("    <meta-data android:name=\"%1\" android:value=\"%2\"/>\n")
                   .arg(it.key().toHtmlEscaped(), it.value().toHtmlEscaped());
    }
    xml += QStringLiteral("  </application>\n</manifest>\n");
    return xml;
}

bool ApkFixtureBuilder::build(const QString& outPath, QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString aapt = QStandardPaths::findExecutable(QStringLiteral("aapt"));
    if (aapt.isEmpty() || !QFileInfo::exists(kFrameworkRes))
        return fail(QStringLiteral("aapt or android-framework-res is not installed (scripts/install-deps)"));

    QString failure;
    if (!compiledManifests().write(aapt, manifestXml().toUtf8(), outPath, &failure))
        return fail(failure);

    if (m_entries.isEmpty())
        return true;
    return ZipFixtures::appendToZip(outPath, m_entries, error);
}

bool ApkFixtureBuilder::buildAab(const QString& outPath, QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString aapt2 = QStandardPaths::findExecutable(QStringLiteral("aapt2"));
    if (aapt2.isEmpty() || !QFileInfo::exists(kFrameworkRes))
        return fail(QStringLiteral("aapt2 or android-framework-res is not installed (scripts/install-deps)"));

    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString manifestPath = work.filePath(QStringLiteral("AndroidManifest.xml"));
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(manifestXml().toUtf8()) < 0)
        return fail(QStringLiteral("cannot write the manifest"));
    manifest.close();

    const QString linked = work.filePath(QStringLiteral("linked.zip"));
    QProcess process;
    process.start(aapt2, {QStringLiteral("link"), QStringLiteral("--proto-format"), QStringLiteral("-I"), kFrameworkRes,
                          QStringLiteral("--manifest"), manifestPath, QStringLiteral("-o"), linked});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("aapt2 link failed: %1").arg(QString::fromUtf8(process.readAllStandardError())));

    QByteArray protoManifest;
    QByteArray resources;
    if (!ZipArchive::readEntry(linked, QStringLiteral("AndroidManifest.xml"), &protoManifest)
        || !ZipArchive::readEntry(linked, QStringLiteral("resources.pb"), &resources))
        return fail(QStringLiteral("aapt2 wrote no manifest or resource table"));
    QList<ZipFixtureEntry> entries {
        {QStringLiteral("base/manifest/AndroidManifest.xml"), protoManifest},
        {QStringLiteral("base/resources.pb"), resources},
        {QStringLiteral("BundleConfig.pb"), QByteArray()},
    };
    entries += m_entries;
    QFile::remove(outPath);
    return ZipFixtures::writeZip(outPath, entries, error);
}

bool ApkFixtureBuilder::toolsAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("aapt")).isEmpty() && QFileInfo::exists(kFrameworkRes);
}
