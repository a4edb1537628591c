/*
 * Turns settings gathered by chained setters into an APK or App Bundle on disk. Both forms start
 * from the text of manifestXml(). build() hands it to one program-wide store, which runs aapt or
 * reuses an earlier result, and then appends the added entries to the copy at outPath. buildAab()
 * runs aapt2 on each call and writes a new zip around the two parts it takes from the result. The
 * kept packages hold no added entries, so builds that differ only in entries share one.
 */
#include "support/ApkFixtureBuilder.h"

#include "foundation/check/ZipArchive.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <unistd.h>

const QString ApkFixtureBuilder::kFrameworkRes =
    QStringLiteral("/usr/share/android-framework-res/framework-res.apk");

namespace {

const QStringList& signatureNames()
{
    // The order matters: addSignatureFiles() takes the names by index and pairs each with its own
    // bytes.
    static const QStringList names {QStringLiteral("META-INF/MANIFEST.MF"), QStringLiteral("META-INF/CERT.SF"),
                                    QStringLiteral("META-INF/CERT.RSA")};
    return names;
}

// What aapt made of each manifest, kept in a folder of the user's for later
// builds and later programs: tests build the same manifests again and again
// (a package per data row, the same fixtures in several programs), and aapt
// reads the whole framework for each, seconds on a busy machine. The key
// holds what aapt's output depends on: the manifest, aapt and the framework.
class CompiledManifests
{
public:
    // Writes the package of `manifestXml` to outPath: a copy of aapt's work,
    // done now unless it was done before.
    bool write(const QString& aapt, const QByteArray& manifestXml, const QString& outPath, QString* error)
    {
        // Held for the whole call, aapt's run included, so two threads of one program never
        // compile the same manifest side by side, and m_private is created once. Other programs
        // are not held back by it; the rename in compile() covers them.
        QMutexLocker locker(&m_lock);
        const QString folder = cacheFolder();
        if (folder.isEmpty()) {
            *error = QStringLiteral("no folder for aapt's packages");
            return false;
        }
        // The digest becomes a file name of 40 hex digits. One changed byte of the manifest, or
        // another aapt or framework, leads to a different entry, so an outdated package is not
        // found rather than having to be removed.
        QCryptographicHash key(QCryptographicHash::Sha1);
        key.addData(manifestXml);
        key.addData(stamp(aapt));
        key.addData(stamp(ApkFixtureBuilder::kFrameworkRes));
        const QString compiled = folder + QLatin1Char('/') + QString::fromLatin1(key.result().toHex()) + QStringLiteral(".apk");
        // A kept entry is only trusted once its copy reads as a package: one
        // cut short (a full disk, a killed program of an older build) is made
        // again in its place.
        if (QFileInfo::exists(compiled) && copy(compiled, outPath, error) && isPackage(outPath))
            return true;
        // Reached when there is no entry, or when its copy failed or did not read as a package. A
        // failed copy has already set *error; that text stays even if this step succeeds, so
        // callers may read *error only after false.
        if (!compile(aapt, manifestXml, compiled, error) || !copy(compiled, outPath, error))
            return false;
        // A fresh package that fails this check stays in the folder, but does no lasting harm: the
        // next write() of the same manifest finds it unreadable too and compiles again.
        if (!isPackage(outPath)) {
            *error = QStringLiteral("aapt's package of the manifest cannot be read");
            return false;
        }
        return true;
    }

private:
    // The folder of the user's own below the temporary folder; a private one
    // for this program when that is taken by someone else.
    QString cacheFolder()
    {
        // For user id 1000 and /tmp this is /tmp/movane-tests-1000/aapt. The id in the name keeps
        // users of one machine apart.
        const QString shared = QDir::tempPath() + QStringLiteral("/movane-tests-%1/aapt").arg(::getuid());
        if (QDir().mkpath(shared)) {
            // mkpath() also succeeds on folders that exist already, whoever made them, so both
            // levels must belong to this user before anything in them is used.
            const QFileInfo owner(QFileInfo(shared).absolutePath());
            if (owner.ownerId() == ::getuid() && QFileInfo(shared).ownerId() == ::getuid()) {
                QFile::setPermissions(owner.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                return shared;
            }
        }
        // Made at most once and kept in the member, so later calls find the earlier packages. It
        // is deleted with the object at the end of the program. If it cannot be made, the empty
        // path makes write() fail.
        if (!m_private)
            m_private = std::make_unique<QTemporaryDir>();
        return m_private->isValid() ? m_private->path() : QString();
    }

    static bool copy(const QString& from, const QString& to, QString* error)
    {
        // QFile::copy() refuses to overwrite, so an older file at the target has to go first. If
        // it cannot be removed, the copy fails and reports it.
        QFile::remove(to);
        if (QFile::copy(from, to))
            return true;
        *error = QStringLiteral("cannot write %1").arg(to);
        return false;
    }

    static bool isPackage(const QString& path)
    {
        bool ok = false;
        // entryNames() sets ok, so ok must be read after the call, on the right of it. The entries
        // are tested last, once the list is known to be whole and to name a manifest.
        return ZipArchive::entryNames(path, &ok).contains(QStringLiteral("AndroidManifest.xml")) && ok
            && ZipArchive::testEntries(path);
    }

    // Identifies a file by real path, size and change time, which spares reading it. Links are
    // resolved first, so a link moved to another aapt changes the stamp. The line ends keep the
    // numbers apart: size 12 with time 3 would otherwise read like size 1 with time 23.
    static QByteArray stamp(const QString& path)
    {
        const QFileInfo file(QFileInfo(path).canonicalFilePath());
        return file.filePath().toUtf8() + '\n' + QByteArray::number(file.size()) + '\n'
            + QByteArray::number(file.lastModified().toMSecsSinceEpoch()) + '\n';
    }

    // aapt's package of the manifest, made in a folder beside the entry and
    // renamed into place, so that no program ever reads half of one (another
    // program may make the same one meanwhile: either is the same).
    static bool compile(const QString& aapt, const QByteArray& manifestXml, const QString& compiled, QString* error)
    {
        // The folder lies beside the entry so that both are on one file system, which rename()
        // needs. It is deleted on each return, along with whatever a failed run left in it.
        QTemporaryDir work(compiled + QStringLiteral("-XXXXXX"));
        if (!work.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        // aapt takes the manifest only under its own name.
        const QString manifestPath = work.filePath(QStringLiteral("AndroidManifest.xml"));
        QFile manifest(manifestPath);
        if (!manifest.open(QIODevice::WriteOnly) || manifest.write(manifestXml) != manifestXml.size()) {
            *error = QStringLiteral("cannot write the manifest");
            return false;
        }
        // Closing writes out what QFile still buffers; aapt might otherwise read a manifest that
        // is cut short.
        manifest.close();
        const QString made = work.filePath(QStringLiteral("package.apk"));
        QProcess process;
        process.start(aapt, {QStringLiteral("package"), QStringLiteral("-f"), QStringLiteral("-M"), manifestPath,
                             QStringLiteral("-I"), ApkFixtureBuilder::kFrameworkRes, QStringLiteral("-F"), made});
        // False as well when aapt could not be started, not only after 120 seconds. The exit code
        // counts only after a normal exit, hence the order of the tests.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *error = QStringLiteral("aapt package failed: %1").arg(QString::fromUtf8(process.readAllStandardError()));
            return false;
        }
        // The system's rename() replaces an existing entry in one step. QFile::rename() would
        // refuse when the target exists, which happens when a damaged entry is made again or
        // another program was faster.
        if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(compiled).constData()) != 0) {
            *error = QStringLiteral("cannot keep aapt's package as %1").arg(compiled);
            return false;
        }
        return true;
    }

    QMutex m_lock;
    // Null as long as the shared folder can be used.
    std::unique_ptr<QTemporaryDir> m_private;
};

// One object for all builders of the program, made on first use, so that they share its lock and
// its private folder.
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
    // The values are only defaults of the builder: it is returned by value, and the caller can go
    // on chaining, for instance to replace movane_vercode or drop a key with removeMetaData().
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
    // A second value for a name replaces the first. The map is sorted by name, so the manifest
    // text, and with it the kept package, does not depend on the order of the calls.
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
    // Makes repeated calls harmless: two calls still leave three entries, now behind those added
    // in between.
    removeSignatureFiles();
    m_entries.append({signatureNames().at(0), "Manifest-Version: 1.0\r\nCreated-By: fixture\r\n\r\n"});
    m_entries.append({signatureNames().at(1), "Signature-Version: 1.0\r\nCreated-By: fixture\r\n\r\n"});
    // Filler of 256 equal bytes. The set has the names of a signed package but no digests, so it
    // does not verify as a signature.
    m_entries.append({signatureNames().at(2), QByteArray(256, '\x30')});
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::removeSignatureFiles()
{
    // Runs backwards because removeAt() shifts the later entries down; going forwards would skip
    // the one after each removal. Entries of these names that came through addEntry() go too.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (signatureNames().contains(m_entries.at(i).name))
            m_entries.removeAt(i);
    }
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::addEntry(const QString& path, const QByteArray& bytes, bool stored)
{
    // Names are not compared with those present, so adding a path twice puts two entries in the
    // list.
    m_entries.append({path, bytes, stored});
    return *this;
}

ApkFixtureBuilder& ApkFixtureBuilder::addPermission(const QString& name)
{
    // Kept in the order of the calls, repeats included, and written so to the manifest.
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
        // This form of arg() fills both places in one pass, so a name or value that itself
        // contains %2 comes through unchanged. Escaping keeps quotes and ampersands from breaking
        // the attribute.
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

    // write() sets its error without a null check, while the caller's pointer may be null, so it
    // gets a local string.
    QString failure;
    if (!compiledManifests().write(aapt, manifestXml().toUtf8(), outPath, &failure))
        return fail(failure);

    if (m_entries.isEmpty())
        return true;
    // Works on the copy at outPath; the kept package stays as aapt made it.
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

    // With --proto-format the result is a zip holding the manifest and resource table as protocol
    // buffers. It is only a source for the two parts read below, not the bundle itself.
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
    // Added entries keep their names as given: no base/ is put in front, so signature files land
    // in META-INF/ at the top of the bundle.
    entries += m_entries;
    QFile::remove(outPath);
    return ZipFixtures::writeZip(outPath, entries, error);
}

bool ApkFixtureBuilder::toolsAvailable()
{
    // Answers for build() only; aapt2 is looked up by buildAab() itself.
    return !QStandardPaths::findExecutable(QStringLiteral("aapt")).isEmpty() && QFileInfo::exists(kFrameworkRes);
}
