// Stand-in of the closed merge tool that puts the Movane SDK into a game's
// package. It takes the console's command line:
//
//   Merger -c CFG -o OUT -l OVERLAY APK SDK AAB -d REGION -e TYPE -g ORIENTATION
//          -j BAR_BG -k BAR -m VERSION -n SECID -a CHID -z CLIENTCHID -p SHOWMODE
//          -r SHOWLOG -t TOOLFOLDER -bcgs C -bcge C -pcgs C -pcge C
//
// APK or AAB is the package (the other slot holds " "); SDK and OVERLAY are
// relative to TOOLFOLDER. It refuses (exit 1, a line on standard error) when
// the package, the SDK package or the overlay folder is missing. Otherwise it
// writes OUT: a copy of the package without its signature entries (entries
// copied as they are stored, not recompressed), with the overlay's files
// added (res/... as they lie, base/res/... for an AAB, the manifest fragment
// under assets/movane/overlay/) and assets/movane/merge_options.json holding
// the arguments it received. A dated log (yyyy_MM_dd_...) goes to
// SystemLog/merger_log/ below the current directory. Exit 0.
//
// Switches for tests (environment):
//   MOVANE_MERGER_RECORD=FILE    append the arguments as one JSON array line to FILE
//   MOVANE_MERGER_SLEEP_MS=N     wait N ms before the work
//   MOVANE_MERGER_NO_OUTPUT=1    write no package
//   MOVANE_MERGER_EXIT=N         exit with N after the work
//   MOVANE_MERGER_CRASH=1        die of a signal before the work

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QStringList kValueFlags = {"-c", "-o", "-l", "-d", "-e", "-g", "-j", "-k", "-m", "-n", "-a",
                                 "-z", "-p", "-r", "-t", "-bcgs", "-bcge", "-pcgs", "-pcge"};

QFile* g_log = nullptr;

void logLine(const QString& text)
{
    if (g_log)
        g_log->write(text.toUtf8() + '\n');
}

int refuse(const QString& why)
{
    std::fprintf(stderr, "Merger: %s\n", why.toLocal8Bit().constData());
    logLine(QStringLiteral("refused: ") + why);
    return 1;
}

bool isSignatureEntry(const QString& name)
{
    if (!name.startsWith(QLatin1String("META-INF/")) || name.count(QLatin1Char('/')) != 1)
        return false;
    const QString upper = name.toUpper();
    return upper == QLatin1String("META-INF/MANIFEST.MF") || upper.endsWith(QLatin1String(".SF"))
        || upper.endsWith(QLatin1String(".RSA")) || upper.endsWith(QLatin1String(".DSA"))
        || upper.endsWith(QLatin1String(".EC"));
}

QString fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

bool addEntry(QuaZip& zip, const QString& name, const QByteArray& bytes)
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

// Copies every entry of `input` that is neither a signature entry nor in
// `replaced` as it is stored.
bool copyEntries(const QString& input, QuaZip& out, const QSet<QString>& replaced, QString* error)
{
    QuaZip in(input);
    if (!in.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("cannot read %1 (%2)").arg(input).arg(in.getZipError());
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!in.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("unreadable entry in %1").arg(input);
            return false;
        }
        if (isSignatureEntry(info.name) || replaced.contains(info.name))
            continue;
        QuaZipFile source(&in);
        int method = 0;
        int level = 0;
        if (!source.open(QIODevice::ReadOnly, &method, &level, true)) {
            *error = QStringLiteral("cannot open entry %1").arg(info.name);
            return false;
        }
        QuaZipNewInfo newInfo(info.name);
        newInfo.dateTime = info.dateTime;
        newInfo.externalAttr = info.externalAttr;
        newInfo.uncompressedSize = info.uncompressedSize;
        QuaZipFile target(&out);
        if (!target.open(QIODevice::WriteOnly, newInfo, nullptr, info.crc, method, level, true)) {
            *error = QStringLiteral("cannot write entry %1").arg(info.name);
            return false;
        }
        qint64 read = 0;
        while ((read = source.read(buffer.data(), buffer.size())) > 0) {
            if (target.write(buffer.constData(), read) != read) {
                *error = QStringLiteral("cannot write entry %1").arg(info.name);
                return false;
            }
        }
        target.close();
        source.close();
        if (read < 0 || target.getZipError() != 0) {
            *error = QStringLiteral("cannot copy entry %1").arg(info.name);
            return false;
        }
    }
    in.close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);

    const QByteArray record = qgetenv("MOVANE_MERGER_RECORD");
    if (!record.isEmpty()) {
        QFile file(QString::fromLocal8Bit(record));
        if (file.open(QIODevice::Append))
            file.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    }
    if (qEnvironmentVariableIntValue("MOVANE_MERGER_CRASH") == 1)
        ::kill(::getpid(), SIGKILL);
    const int sleepMs = qEnvironmentVariableIntValue("MOVANE_MERGER_SLEEP_MS");
    if (sleepMs > 0)
        QThread::msleep(static_cast<unsigned long>(sleepMs));

    const QString logDir = QDir::currentPath() + QStringLiteral("/SystemLog/merger_log");
    QDir().mkpath(logDir);
    QFile log(logDir + QLatin1Char('/')
              + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"))
              + QStringLiteral("_merger.log"));
    if (log.open(QIODevice::Append))
        g_log = &log;
    logLine(QStringLiteral("arguments: ") + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)));

    QJsonObject options;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        if (kValueFlags.contains(arguments.at(i)) && i + 1 < arguments.size()) {
            options.insert(arguments.at(i), arguments.at(i + 1));
            ++i;
        } else {
            positional << arguments.at(i);
        }
    }
    if (positional.size() != 3)
        return refuse(QStringLiteral("expected APK, SDK and AAB, got %1 positional arguments").arg(positional.size()));
    const QString output = options.value("-o").toString();
    const QString toolFolder = options.value("-t").toString();
    if (output.isEmpty() || toolFolder.isEmpty())
        return refuse(QStringLiteral("-o and -t are required"));

    const bool aab = positional.at(0).trimmed().isEmpty();
    const QString package = aab ? positional.at(2) : positional.at(0);
    const QString sdk = QDir(toolFolder).filePath(positional.at(1));
    const QString overlay = QDir(toolFolder).filePath(options.value("-l").toString());
    if (package.trimmed().isEmpty() || !QFileInfo(package).isFile())
        return refuse(QStringLiteral("no package at %1").arg(package));
    if (!QFileInfo(sdk).isFile())
        return refuse(QStringLiteral("no SDK package at %1").arg(sdk));
    if (options.value("-l").toString().isEmpty() || !QFileInfo(overlay).isDir())
        return refuse(QStringLiteral("no overlay folder at %1").arg(overlay));

    if (qEnvironmentVariableIntValue("MOVANE_MERGER_NO_OUTPUT") != 1) {
        // The overlay's files: resources where they lie, the manifest fragment aside.
        QList<QPair<QString, QByteArray>> added;
        QSet<QString> replaced;
        const QString resPrefix = aab ? QStringLiteral("base/") : QString();
        QDirIterator it(overlay, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(overlay).relativeFilePath(path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("cannot read %1").arg(path));
            const QString name = relative == QLatin1String("AndroidManifest.xml")
                ? QStringLiteral("assets/movane/overlay/AndroidManifest.xml")
                : resPrefix + relative;
            added.append({name, file.readAll()});
            replaced.insert(name);
        }
        QJsonObject received;
        received.insert("arguments", QJsonArray::fromStringList(arguments));
        received.insert("options", options);
        received.insert("positional", QJsonArray::fromStringList(positional));
        received.insert("sdk_md5", fileMd5(sdk));
        received.insert("kind", aab ? "aab" : "apk");
        const QString optionsName = QStringLiteral("assets/movane/merge_options.json");
        added.append({optionsName, QJsonDocument(received).toJson()});
        replaced.insert(optionsName);

        // Written beside the target first, so that no half package is ever at OUT.
        const QString partial = output + QStringLiteral(".merging");
        QFile::remove(partial);
        QuaZip out(partial);
        out.setUtf8Enabled(true);
        if (!out.open(QuaZip::mdCreate))
            return refuse(QStringLiteral("cannot create %1").arg(partial));
        QString error;
        bool ok = copyEntries(package, out, replaced, &error);
        for (const auto& entry : added) {
            if (!ok)
                break;
            ok = addEntry(out, entry.first, entry.second);
            if (!ok)
                error = QStringLiteral("cannot add %1").arg(entry.first);
        }
        out.close();
        if (ok && out.getZipError() != 0) {
            ok = false;
            error = QStringLiteral("cannot finish %1").arg(partial);
        }
        if (!ok) {
            QFile::remove(partial);
            return refuse(error);
        }
        QFile::remove(output);
        if (!QFile::rename(partial, output)) {
            QFile::remove(partial);
            return refuse(QStringLiteral("cannot write %1").arg(output));
        }
        logLine(QStringLiteral("merged: ") + output);
    }

    const int exitCode = qEnvironmentVariableIntValue("MOVANE_MERGER_EXIT");
    logLine(QStringLiteral("exit %1").arg(exitCode));
    std::printf("merge finished\n");
    return exitCode;
}
