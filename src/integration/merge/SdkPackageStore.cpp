/*
 * Keeps one SDK package per folder together with the digest recorded for it, and replaces both
 * from the network. fetch() downloads to a uniquely named file without the lock, checks the
 * digest, then hands the file to install(), which takes the process-wide lock to swap the package
 * and record the digest. The query methods take the same lock, so they wait while a swap is under
 * way. A caller can try acceptExisting() first to save a download.
 */
#include "integration/merge/SdkPackageStore.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/QHttpDownloader.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <atomic>
#include <cstdio>

namespace {
// Atomic because fetch() may read it on a pool thread while another thread sets it. At 0 fetch()
// leaves the downloader's own limit alone.
std::atomic<int> g_silenceLimitMs {0};
} // namespace

SdkPackageStore::SdkPackageStore(const QString& mainChid)
    : m_folder(QDir::currentPath() + g_sdkApkDownloadingDir + mainChid)
{
}

SdkPackageStore SdkPackageStore::inFolder(const QString& folder)
{
    // The private default constructor leaves m_folder empty, so the current directory plays no
    // part here.
    SdkPackageStore store;
    store.m_folder = folder;
    return store;
}

void SdkPackageStore::setSilenceLimitForTesting(int ms)
{
    g_silenceLimitMs = ms;
}

QMutex& SdkPackageStore::installLock()
{
    // One mutex for all stores, whatever their folder, since separate objects may point at the
    // same files.
    static QMutex lock;
    return lock;
}

QString SdkPackageStore::packagePath() const
{
    return m_folder + QStringLiteral("/sdk.apk");
}

QString SdkPackageStore::iniPath() const
{
    return m_folder + g_downloadingIni;
}

bool SdkPackageStore::ensureFolder() const
{
    return ensureDirExists(m_folder);
}

QString SdkPackageStore::storedMd5() const
{
    QMutexLocker locker(&installLock());
    return readIniToMap(iniPath()).value(QStringLiteral("sdkmd5"));
}

QString SdkPackageStore::heldMd5() const
{
    // The ini is read here directly rather than through storedMd5(): that method takes the same
    // non-recursive mutex and would deadlock.
    QMutexLocker locker(&installLock());
    const QString stored = readIniToMap(iniPath()).value(QStringLiteral("sdkmd5"));
    if (stored.isEmpty() || !QFileInfo(packagePath()).isFile())
        return QString();
    quint32 block = kFileMd5BlockSize;
    return getFileMd5(packagePath(), block).compare(stored, Qt::CaseInsensitive) == 0 ? stored : QString();
}

bool SdkPackageStore::acceptExisting(const QString& md5) const
{
    QMutexLocker locker(&installLock());
    // An empty digest is turned down before the file is hashed, so nothing blank is ever recorded.
    if (md5.isEmpty() || !QFileInfo(packagePath()).isFile())
        return false;
    quint32 block = kFileMd5BlockSize;
    if (getFileMd5(packagePath(), block).compare(md5, Qt::CaseInsensitive) != 0)
        return false;
    return writeMapToIni(iniPath(), {{QStringLiteral("sdkmd5"), md5}});
}

SdkPackageStore::Outcome SdkPackageStore::fetch(const QString& url, const QString& md5) const
{
    // An Outcome starts as DownloadFailed, so the early returns need to set only the error text.
    Outcome outcome;
    if (!ensureFolder()) {
        outcome.error = QStringLiteral("无法创建目录 %1").arg(m_folder);
        return outcome;
    }
    // A name of its own, so that two fetches never write the same file.
    const QString downloaded = m_folder + QStringLiteral("/sdk.apk.")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".download");

    QHttpDownloader downloader;
    if (g_silenceLimitMs > 0)
        downloader.setSilenceLimitMs(g_silenceLimitMs);
    QEventLoop loop;
    // Starts as a failure; only a finished signal carrying 0 turns it into success.
    int errorCode = -1;
    QObject::connect(&downloader, &QHttpDownloader::finished, &loop,
                     [&](const QString&, const QString&, int code) {
                         errorCode = code;
                         loop.quit();
                     });
    downloader.download(url, downloaded, md5);
    loop.exec();

    if (errorCode != 0 || !QFileInfo(downloaded).isFile()) {
        QFile::remove(downloaded);
        outcome.error = downloader.errorString();
        qWarning().noquote() << "SDK package download failed:" << outcome.error;
        return outcome;
    }
    quint32 block = kFileMd5BlockSize;
    outcome.arrivedMd5 = getFileMd5(downloaded, block);
    // With no digest to compare against, even a complete download counts as a mismatch and is
    // deleted.
    if (md5.isEmpty() || outcome.arrivedMd5.compare(md5, Qt::CaseInsensitive) != 0) {
        QFile::remove(downloaded);
        outcome.result = Result::Mismatch;
        qWarning().noquote() << "SDK package digest" << outcome.arrivedMd5 << "is not the one named," << md5;
        return outcome;
    }
    if (!install(downloaded, md5)) {
        QFile::remove(downloaded);
        outcome.error = QStringLiteral("无法写入 %1").arg(packagePath());
        return outcome;
    }
    outcome.result = Result::Installed;
    return outcome;
}

bool SdkPackageStore::install(const QString& downloaded, const QString& md5) const
{
    // Held over the swap and the ini write, so heldMd5() cannot pair the new package with the old
    // digest.
    QMutexLocker locker(&installLock());
    // rename(2) replaces the old package in one step: the merge tool sees the
    // old package or the new one, never a half-written file.
    if (std::rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(packagePath()).constData()) != 0) {
        // QFile::rename does not overwrite, so the target has to go first.
        QFile::remove(packagePath());
        if (!QFile::rename(downloaded, packagePath()))
            return false;
    }
    return writeMapToIni(iniPath(), {{QStringLiteral("sdkmd5"), md5}});
}
