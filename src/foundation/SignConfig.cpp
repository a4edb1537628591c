#include "foundation/SignConfig.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/secrets/OwnerOnlyFile.h"
#include "foundation/secrets/ProtectedData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

namespace {

const QString kStoreKey = QStringLiteral("sign/store");
const QString kAliasKey = QStringLiteral("sign/alias");
const QString kStorePassKey = QStringLiteral("sign/storepass");
const QString kAliasPassKey = QStringLiteral("sign/aliaspass");

// A byte-array entry is a protected password; a text entry is an older file's
// password in the clear.
QString readPassword(const QVariant& value)
{
    if (value.type() != QVariant::ByteArray)
        return value.toString();
    QByteArray plain;
    if (!ProtectedData::unprotect(value.toByteArray(), &plain))
        return QString();
    return QString::fromUtf8(plain);
}

bool sameFile(const QString& a, const QString& b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

// Writes the file with exactly the four entries. QSettings writes its INI
// form only to a file of its own: a private temporary file beside sign.ini
// (mode 0600 from the start), whose bytes then replace sign.ini as the
// owner's secret that it is.
bool writeEntries(const QString& path, const QString& store, const QString& alias, const QByteArray& storePass,
                  const QByteArray& aliasPass)
{
    QTemporaryFile staging(path + QStringLiteral(".XXXXXX"));
    if (!staging.open())
        return false;
    staging.close();
    {
        QSettings settings(staging.fileName(), QSettings::IniFormat);
        settings.setValue(kStoreKey, store);
        settings.setValue(kAliasKey, alias);
        settings.setValue(kStorePassKey, storePass);
        settings.setValue(kAliasPassKey, aliasPass);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // QSettings replaced the staging file by name; read what it wrote there.
    QFile written(staging.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError)
        return false;
    return writeOwnerOnlyFile(path, bytes);
}

} // namespace

QString signConfigDir(int chid)
{
    return QDir::currentPath() + g_signCfgDir + QString::number(chid);
}

QString signConfigPath(int chid)
{
    return signConfigDir(chid) + g_signIni;
}

bool readSignConfig(QString& store, QString& alias, QString& storePass, QString& aliasPass, int chid)
{
    const QString path = signConfigPath(chid);
    if (!QFile::exists(path))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    store = settings.value(kStoreKey).toString();
    alias = settings.value(kAliasKey).toString();
    storePass = readPassword(settings.value(kStorePassKey));
    aliasPass = readPassword(settings.value(kAliasPassKey));
    return QFileInfo(store).isFile();
}

bool saveSignConfig(const QString& store, const QString& alias, const QString& storePass, const QString& aliasPass,
                    int chid)
{
    const QString dir = signConfigDir(chid);
    if (!ensureDirExists(dir))
        return false;
    const QString path = signConfigPath(chid);
    const QString copyPath = dir + QLatin1Char('/') + QFileInfo(store).fileName();

    // Never fall back to the clear text: without the key nothing is saved.
    const QByteArray protectedStorePass = ProtectedData::protect(storePass.toUtf8());
    const QByteArray protectedAliasPass = ProtectedData::protect(aliasPass.toUtf8());
    if (protectedStorePass.isEmpty() || protectedAliasPass.isEmpty())
        return false;

    // The channel's own copy chosen again stays as it is.
    if (!sameFile(store, copyPath) && !copyToOwnerOnlyFile(store, copyPath))
        return false;

    return writeEntries(path, store, alias, protectedStorePass, protectedAliasPass);
}
