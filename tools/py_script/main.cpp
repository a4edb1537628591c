// py_script <package> <mode>: the package probe. Prints one JSON object with
// the facts of an APK or AAB (modes "apk_info", "check_apk_info" and
// "sdkver"; an APK's binary manifest is read through aapt, an AAB's
// base/manifest/AndroidManifest.xml in aapt2's protocol-buffer form) or of an
// IPA (mode "ios_get_info", read from Payload/<name>.app/Info.plist). A fact
// the package does not hold is printed as an empty string; a package that
// cannot be read at all gives {"error": ...} without the facts, and exit code 1.
//
// The ids live in the application's <meta-data>: "MainChId" (main channel),
// "ClientChId", "movane_secid", "movane_app" and "movane_vercode"; the SDK
// built in names itself in "movane_sdktype" (e.g. "movane"), "movane_sdkver"
// (e.g. "3.2.1") and "movane_show" (the update dialog's orientation, "0"
// landscape, "1" portrait). "sdkver" answers {"sdktype","sdkver","show"};
// "check_apk_info" answers those and "mainchid", "Movane_secid", "clientchid". An APK's
// expansion file is the standard main.<versionCode>.<package>.obb beside it;
// when it is there the package counts as big ("cisbig" "1") and "cobb_md5"
// names it by its tail digest (the MD5 of its last 65,558 bytes, of the whole
// file when shorter), by which the console knows an OBB file. The probe
// reads that digest itself, as the real one does, so that a test pairing a
// package with its OBB file holds the console's reading against another.

#include "AaptManifest.h"
#include "PlistReader.h"
#include "ProtoManifest.h"

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

#include <cstdio>

namespace {

void print(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

int fail(const QString& error)
{
    print(QJsonObject {{QStringLiteral("error"), error}});
    return 1;
}

QString fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString tailDigest(const QString& path)
{
    constexpr qint64 kTail = 65558;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    if (file.size() > kTail && !file.seek(file.size() - kTail))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

enum class ApkMode { Info, Check, SdkVersion };

int apkInfo(const QString& path, ApkMode mode)
{
    AaptManifest manifest;
    QString error;
    const bool read = ProtoManifest::isBundle(path) ? ProtoManifest::read(path, &manifest, &error)
                                                    : AaptManifest::read(path, &manifest, &error);
    if (!read)
        return fail(error);
    const auto meta = [&manifest](const char* name) { return manifest.metaData.value(QLatin1String(name)); };

    if (mode != ApkMode::Info) {
        QJsonObject reply {
            {QStringLiteral("sdktype"), meta("movane_sdktype")},
            {QStringLiteral("sdkver"), meta("movane_sdkver")},
            {QStringLiteral("show"), meta("movane_show")},
        };
        if (mode == ApkMode::Check) {
            reply.insert(QStringLiteral("mainchid"), meta("MainChId"));
            reply.insert(QStringLiteral("Movane_secid"), meta("movane_secid"));
            reply.insert(QStringLiteral("clientchid"), meta("ClientChId"));
            reply.insert(QStringLiteral("vercode"), manifest.versionCode);
            reply.insert(QStringLiteral("version"), manifest.versionName);
            reply.insert(QStringLiteral("movane_vercode"), meta("movane_vercode"));
            reply.insert(QStringLiteral("versionCode"), manifest.versionCode);
        }
        print(reply);
        return 0;
    }

    const QString md5 = fileMd5(path);
    if (md5.isEmpty())
        return fail(QStringLiteral("cannot read %1").arg(path));
    const QString obb = QFileInfo(path).dir().filePath(
        QStringLiteral("main.%1.%2.obb").arg(manifest.versionCode, manifest.packageName));
    const bool hasObb = QFileInfo(obb).isFile();
    const bool carriesSdk = !meta("movane_app").isEmpty() || !meta("movane_secid").isEmpty();

    print(QJsonObject {
        {QStringLiteral("capkchid"), meta("MainChId")},
        {QStringLiteral("capkmd5"), md5},
        {QStringLiteral("capkpkg"), manifest.packageName},
        {QStringLiteral("capkmeta"), meta("ClientChId")},
        {QStringLiteral("cpmeta"), meta("ClientChId")},
        {QStringLiteral("capkver"), manifest.versionCode},
        {QStringLiteral("capverName"), manifest.versionName},
        {QStringLiteral("capanName"), meta("movane_app")},
        {QStringLiteral("csdkflag"), carriesSdk ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("cisbig"), hasObb ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("cobb_md5"), hasObb ? tailDigest(obb) : QString()},
        {QStringLiteral("movane_secid"), meta("movane_secid")},
        {QStringLiteral("movane_vercode"), meta("movane_vercode")},
    });
    return 0;
}

// Numbers stay numbers, and so do strings of digits; a missing value is an empty string.
QJsonValue numberValue(const QVariantMap& plist, const char* key)
{
    const QVariant value = plist.value(QLatin1String(key));
    if (!value.isValid())
        return QString();
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return value.toDouble();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    return ok ? QJsonValue(double(number)) : QJsonValue(value.toString());
}

QString textValue(const QVariantMap& plist, const char* key)
{
    const QVariant value = plist.value(QLatin1String(key));
    return value.canConvert<QString>() ? value.toString() : QString();
}

int iosInfo(const QString& path)
{
    bool readable = false;
    const QStringList entries = ZipArchive::entryNames(path, &readable);
    if (!readable)
        return fail(QStringLiteral("cannot read the archive %1").arg(path));
    static const QRegularExpression infoPlist(QStringLiteral("^Payload/[^/]+\\.app/Info\\.plist$"));
    QString entry;
    for (const QString& name : entries) {
        if (infoPlist.match(name).hasMatch()) {
            entry = name;
            break;
        }
    }
    if (entry.isEmpty())
        return fail(QStringLiteral("no Payload/*.app/Info.plist in %1").arg(path));
    QByteArray bytes;
    if (!ZipArchive::readEntry(path, entry, &bytes))
        return fail(QStringLiteral("cannot read %1").arg(entry));
    QString error;
    const QVariant top = PlistReader::read(bytes, &error);
    if (top.userType() != QMetaType::QVariantMap)
        return fail(error.isEmpty() ? QStringLiteral("Info.plist is not a dictionary") : error);
    const QVariantMap plist = top.toMap();

    print(QJsonObject {
        {QStringLiteral("MOVANE_VERCODE"), numberValue(plist, "MOVANE_VERCODE")},
        {QStringLiteral("MOVANE_APPID"), numberValue(plist, "MOVANE_APPID")},
        {QStringLiteral("CFBndleShortVersionString"), textValue(plist, "CFBundleShortVersionString")},
        {QStringLiteral("CFBndleIdentifier"), textValue(plist, "CFBundleIdentifier")},
        {QStringLiteral("Movane_secid"), textValue(plist, "Movane_secid")},
    });
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        fail(QStringLiteral("usage: py_script <package> <apk_info|check_apk_info|sdkver|ios_get_info>"));
        return 2;
    }
    const QString path = arguments.at(1);
    const QString mode = arguments.at(2);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("no such file: %1").arg(path));
    if (mode == QLatin1String("apk_info"))
        return apkInfo(path, ApkMode::Info);
    if (mode == QLatin1String("check_apk_info"))
        return apkInfo(path, ApkMode::Check);
    if (mode == QLatin1String("sdkver"))
        return apkInfo(path, ApkMode::SdkVersion);
    if (mode == QLatin1String("ios_get_info"))
        return iosInfo(path);
    fail(QStringLiteral("unknown mode %1").arg(mode));
    return 2;
}
