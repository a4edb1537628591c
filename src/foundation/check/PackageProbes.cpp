/*
 * Answers questions about a package file in two ways. The archive test and the APK facts come from
 * helper tools that answer in JSON, while the signature, library and Chinese-name questions look
 * only at the entry names ZipArchive lists, so no entry is unpacked for them. An unreadable
 * archive lists no names and is therefore answered like one without a match. The digest function
 * stands apart: it runs a Worker_MD5 and keeps its caller in a nested event loop until that thread
 * ends.
 */
#include "foundation/check/PackageProbes.h"

#include "foundation/WorkingPaths.h"
#include "foundation/check/FileCheckRules.h"
#include "foundation/check/Worker_MD5.h"
#include "foundation/check/ZipArchive.h"

#include <QEventLoop>
#include <QJsonValue>

namespace {

const QStringList& carrierPayLibs()
{
    // Built on the first call; C++ guards the initialisation of a local static, so first calls
    // from several threads at once are fine.
    static const QStringList libs {
        QStringLiteral("lib/armeabi/libmegjb.so"),       QStringLiteral("lib/armeabi-v7a/libmegjb.so"),
        QStringLiteral("lib/armeabi/libcasdkjni.so"),    QStringLiteral("lib/armeabi/libidentifyapp.so"),
        QStringLiteral("lib/armeabi-v7a/libcasdkjni.so"), QStringLiteral("lib/armeabi-v7a/libidentifyapp.so"),
    };
    return libs;
}

const QStringList& signatureFiles()
{
    static const QStringList files {
        QStringLiteral("META-INF/MANIFEST.MF"),
        QStringLiteral("META-INF/CERT.SF"),
        QStringLiteral("META-INF/CERT.RSA"),
    };
    return files;
}

} // namespace

bool checkZipFile(const QString& path, int timeoutMs)
{
    const QJsonObject answer = Load_App(g_zipTestPath, {path}, timeoutMs);
    const QJsonValue flag = answer.value(QLatin1String("flag"));
    // Only the JSON string "True" passes: a JSON boolean true fails isString(), and so does the
    // undefined value that a missing key gives.
    return flag.isString() && flag.toString() == QLatin1String("True");
}

bool getApkInfo(const QString& path, QString& md5, QString& clientChIdMeta, QString& packageName, int& chid,
                int& versionCode, QString& obbMd5, QString& versionName, QString& appName, QString& sdkFlag,
                QString& isBig, QString& secid, QString& movaneVercode, int timeoutMs)
{
    // An error answer holds none of the facts; its keys are not read as them.
    const HelperToolResult run = FileCheckRules::probe(path, FileCheckRules::kApkInfo, timeoutMs);
    const QJsonObject& info = run.object;
    auto text = [&info](const char* key) { return FileCheckRules::text(info, key); };
    // Numbers are parsed from decimal text: "120" gives 120, while "", "12a" or a value beyond the
    // range of int gives 0.
    auto number = [&text](const char* key) {
        bool ok = false;
        const int value = text(key).toInt(&ok, 10);
        return ok ? value : 0;
    };
    md5 = text("capkmd5");
    clientChIdMeta = text("capkmeta");
    packageName = text("capkpkg");
    chid = number("capkchid");
    versionCode = number("capkver");
    obbMd5 = text("cobb_md5");
    versionName = text("capverName");
    appName = text("capanName");
    sdkFlag = text("csdkflag");
    isBig = text("cisbig");
    secid = text("movane_secid");
    movaneVercode = text("movane_vercode");
    return run.answered();
}

bool isApkSigned(const QString& path)
{
    const QStringList names = ZipArchive::entryNames(path);
    for (const QString& file : signatureFiles()) {
        if (names.contains(file))
            return true;
    }
    return false;
}

bool hasCarrierPayLibs(const QString& path)
{
    const QStringList names = ZipArchive::entryNames(path);
    for (const QString& lib : carrierPayLibs()) {
        if (names.contains(lib))
            return true;
    }
    return false;
}

bool hasChineseCharacters(const QString& text)
{
    for (const QChar c : text) {
        // Both bounds count. A character outside the basic plane arrives as two surrogates (0xD800
        // to 0xDFFF), which lie above the range, so it does not match.
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> findChineseZipEntries(const QStringList& archivePaths)
{
    QList<QPair<QString, QString>> result;
    for (const QString& archive : archivePaths) {
        QString names;
        for (const QString& entry : ZipArchive::entryNames(archive)) {
            if (hasChineseCharacters(entry))
                names += QLatin1Char('\t') + entry + QStringLiteral("\t\n");
        }
        result.append(qMakePair(archive, names));
    }
    return result;
}

QString getFileMd5Threaded(const QString& path)
{
    auto* worker = new Worker_MD5(path);
    QEventLoop loop;
    // Connected before start(), or a quick thread could finish unheard and exec() would not
    // return. The loop lives in the calling thread, so the signal crosses over as a queued event.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start(QThread::InheritPriority);
    // The thread may already have finished; its queued finished signal still reaches the loop.
    loop.exec();
    QObject::disconnect(worker, nullptr, &loop, nullptr);
    worker->wait(); // finished is emitted just before the thread ends
    // Worker_MD5 keeps its result without a lock; having waited for the thread is what makes this
    // read valid.
    const QString result = worker->result();
    worker->deleteLater();
    return result;
}
