// Simplifier s|r <apk>: the fast mode's package tool.
//   s <path>/<name>.apk  writes <path>/<name>_simplified.apk beside it (the
//                        file name split at ".apk": first part + "_simplified"
//                        + second part + ".apk"): the package without its
//                        signature files and without what it does not need at
//                        run time (assets/unused/..., *.bak).
//   r <file>             rewrites the hardened package in place, putting back
//                        the marker entry assets/mvsimplify.dat.
// Exit code 0 on success; otherwise 1 with one line on standard error.
//
// Test switches (environment): MV_SIMPLIFIER_FAIL holds the modes that fail
// ("s", "r" or "sr"), MV_SIMPLIFIER_NO_OUTPUT the modes that end with 0
// without writing anything.

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <cstdio>

namespace {

constexpr qint64 kLargestEntry = qint64(2) * 1024 * 1024 * 1024;

int fail(const QString& message)
{
    const QByteArray line = "Simplifier: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 1;
}

bool switchedOn(const char* variable, const QString& mode)
{
    return QString::fromLocal8Bit(qgetenv(variable)).contains(mode);
}

QString simplifiedPath(const QString& apk)
{
    const QFileInfo info(apk);
    const QStringList parts = info.fileName().split(QStringLiteral(".apk"));
    const QString name = parts.first() + QStringLiteral("_simplified") + (parts.size() > 1 ? parts.at(1) : QString())
        + QStringLiteral(".apk");
    const int slash = apk.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : apk.left(slash + 1) + name;
}

bool isSignatureFile(const QString& name)
{
    const QString upper = name.toUpper();
    if (!upper.startsWith(QLatin1String("META-INF/")))
        return false;
    return upper == QLatin1String("META-INF/MANIFEST.MF") || upper.endsWith(QLatin1String(".SF"))
        || upper.endsWith(QLatin1String(".RSA")) || upper.endsWith(QLatin1String(".DSA"))
        || upper.endsWith(QLatin1String(".EC"));
}

bool notNeeded(const QString& name)
{
    return isSignatureFile(name) || name.startsWith(QLatin1String("assets/unused/"))
        || name.endsWith(QLatin1String(".bak"));
}

struct Entry {
    QString name;
    QByteArray bytes;
};

// Copies the entries of `source` that `drop` does not refuse, then `extra`, into a new `target`.
bool rewrite(const QString& source, const QString& target, bool (*drop)(const QString&), const QList<Entry>& extra,
             QString* error)
{
    bool readable = false;
    const QStringList names = ZipArchive::entryNames(source, &readable);
    if (!readable) {
        *error = QStringLiteral("%1 is not a readable package").arg(source);
        return false;
    }
    QFile::remove(target);
    QuaZip zip(target);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot write %1").arg(target);
        return false;
    }
    const auto add = [&zip, error](const QString& name, const QByteArray& bytes) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(name);
        // The same package gives the same copy, byte for byte.
        info.dateTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION)
            || file.write(bytes) != bytes.size()) {
            *error = QStringLiteral("cannot write the entry %1").arg(name);
            return false;
        }
        file.close();
        return file.getZipError() == UNZ_OK;
    };
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/')) || (drop && drop(name)))
            continue;
        QByteArray bytes;
        if (!ZipArchive::readEntry(source, name, &bytes, kLargestEntry)) {
            *error = QStringLiteral("cannot read the entry %1").arg(name);
            return false;
        }
        if (!add(name, bytes))
            return false;
    }
    for (const Entry& entry : extra) {
        if (!add(entry.name, entry.bytes))
            return false;
    }
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("cannot finish %1").arg(target);
        return false;
    }
    return true;
}

int simplify(const QString& apk)
{
    const QString target = simplifiedPath(apk);
    QString error;
    if (!rewrite(apk, target, &notNeeded, {}, &error)) {
        QFile::remove(target);
        return fail(error);
    }
    return 0;
}

int restore(const QString& apk)
{
    const QString temporary = apk + QStringLiteral(".simplifier-part");
    QString error;
    const QList<Entry> marker {{QStringLiteral("assets/mvsimplify.dat"), QByteArrayLiteral("movane simplify restored\n")}};
    if (!rewrite(apk, temporary, [](const QString& name) { return name == QLatin1String("assets/mvsimplify.dat"); },
                 marker, &error)) {
        QFile::remove(temporary);
        return fail(error);
    }
    if (!QFile::remove(apk) || !QFile::rename(temporary, apk)) {
        QFile::remove(temporary);
        return fail(QStringLiteral("cannot replace %1").arg(apk));
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || (arguments.at(1) != QLatin1String("s") && arguments.at(1) != QLatin1String("r")))
        return fail(QStringLiteral("usage: Simplifier s|r <apk>"));
    const QString mode = arguments.at(1);
    const QString apk = arguments.at(2);
    if (switchedOn("MV_SIMPLIFIER_FAIL", mode))
        return fail(QStringLiteral("mode %1 failed (test switch)").arg(mode));
    if (!QFileInfo(apk).isFile())
        return fail(QStringLiteral("no such file: %1").arg(apk));
    if (switchedOn("MV_SIMPLIFIER_NO_OUTPUT", mode))
        return 0;
    return mode == QLatin1String("s") ? simplify(apk) : restore(apk);
}
