// Stand-in of the closed preview builder: turns the update dialog's drawable
// folder (its one argument) into the unsigned demo package
// data/demo/install_demo.apk below the current directory, holding the
// folder's images under res/drawable-nodpi/. Exit 0; 2 (a line on standard
// error) when the folder is missing or the package cannot be written.
//
// Switch for tests (environment): MOVANE_PREVIEW_EXIT=N exits with N at once.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstdio>

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "preview_demo: %s\n", why.toLocal8Bit().constData());
    return 2;
}

bool add(QuaZip& zip, const QString& name, const QByteArray& bytes)
{
    QuaZipFile file(&zip);
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    info.externalAttr = 0644u << 16;
    if (!file.open(QIODevice::WriteOnly, info))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.getZipError() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("MOVANE_PREVIEW_EXIT"))
        return qEnvironmentVariableIntValue("MOVANE_PREVIEW_EXIT");
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1)
        return fail(QStringLiteral("usage: preview_demo DRAWABLE_FOLDER"));
    const QString folder = arguments.first();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("no folder %1").arg(folder));

    const QString target = QDir::currentPath() + QStringLiteral("/data/demo/install_demo.apk");
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QuaZip zip(partial);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return fail(QStringLiteral("cannot create %1").arg(partial));
    bool ok = add(zip, QStringLiteral("AndroidManifest.xml"),
                  "<manifest package=\"com.movane.preview\"><application android:label=\"Movane\"/></manifest>\n")
        && add(zip, QStringLiteral("classes.dex"), QByteArray("dex\n035\0preview", 15));
    QDirIterator it(folder, QDir::Files);
    while (ok && it.hasNext()) {
        const QString path = it.next();
        QFile image(path);
        ok = image.open(QIODevice::ReadOnly)
            && add(zip, QStringLiteral("res/drawable-nodpi/") + QFileInfo(path).fileName(), image.readAll());
    }
    zip.close();
    if (!ok || zip.getZipError() != 0) {
        QFile::remove(partial);
        return fail(QStringLiteral("cannot write %1").arg(target));
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        return fail(QStringLiteral("cannot write %1").arg(target));
    std::printf("%s\n", target.toLocal8Bit().constData());
    return 0;
}
