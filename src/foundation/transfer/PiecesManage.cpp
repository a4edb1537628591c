/*
 * Holds the file of one upload at a time and cuts it into piece files. setFile measures the file,
 * checks its stamp and reserves it for a runner, or records why it refused; getPiece then copies
 * one range of the source into a folder of its own. Two locks are used: g_queueMutex guards the
 * reservation, m_lock the remembered file and the refusals. Where both are held, g_queueMutex is
 * taken first.
 */
#include "foundation/transfer/PiecesManage.h"

#include "foundation/FileProblem.h"
#include "foundation/transfer/FastMd5.h"

#include "foundation/transfer/UploadState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PiecesManage* PiecesManage::instance()
{
    static PiecesManage* manager = new PiecesManage;
    return manager;
}

QString PiecesManage::pieceDir()
{
    return QDir::currentPath() + QStringLiteral("/tmpPiece");
}

QString PiecesManage::piecePath(const QString& filePath, int i, qint64 count)
{
    // Paths use "/" as the file dialogs give them.
    const QString name = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    return pieceDir() + QLatin1Char('/') + QString::number(count > 0 ? i % count : i) + QLatin1Char('/') + name;
}

int PiecesManage::setFile(const QString& path, const UploadThread* runner, const FileStamp& checked)
{
    // A file started or uploading is read by its runner: leave it alone.
    QMutexLocker running(&g_queueMutex);
    // g_queueMutex stays held to the end of the method, so that no other runner can reserve the
    // file between this test and the reservation below.
    const bool free = upload::waitForReportedEnd() && !m_reservedFor;
    QMutexLocker locker(&m_lock);
    UploadEnd refusal;
    refusal.kind = UploadEnd::FileRefused;
    if (!free) {
        // Path, size, count and stamp stay as they are, because getPiece may still be cutting the
        // file they describe.
        m_error = upload::busyMessage();
        refusal.kind = UploadEnd::Busy;
        refusal.message = m_error;
        if (runner)
            m_refusals.insert(runner, refusal);
        return 0;
    }
    m_path = path;
    m_size = 0;
    m_count = 0;
    m_checked = checked;
    m_error.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // One that is there and cannot be read is no other file than the one
        // chosen: this machine's failure, which the user mends first.
        refusal = UploadEnd::fileNotRead(path, FileProblem::openFailedText(path));
        m_error = refusal.message;
    } else {
        m_size = file.size();
        // Rounded up: 12,000,000 bytes are 2 full pieces and a rest, so 3; 10,240,000 bytes are
        // exactly 2.
        m_count = m_size / kPieceSize + (m_size % kPieceSize ? 1 : 0);
        if (m_count == 0)
            m_error = QStringLiteral("文件为空，无法上传：%1").arg(path);
        else if (checked.isValid() && !checked.matches(path))
            m_error = FileStamp::changedSinceCheckText(path);
    }
    if (m_count == 0 || !m_error.isEmpty()) {
        // A file whose stamp no longer fits has been counted by now; the count is taken back so
        // that no piece can be cut from it.
        m_size = 0;
        m_count = 0;
        refusal.message = m_error;
        if (runner)
            m_refusals.insert(runner, refusal);
        return 0;
    }
    m_reservedFor = runner;
    return int(m_count);
}

UploadEnd PiecesManage::refusal(const UploadThread* runner) const
{
    QMutexLocker locker(&m_lock);
    return m_refusals.value(runner);
}

bool PiecesManage::isReservedFor(const UploadThread* runner) const
{
    return runner && m_reservedFor == runner;
}

bool PiecesManage::isReserved() const
{
    return m_reservedFor != nullptr;
}

void PiecesManage::release(const UploadThread* runner)
{
    // A runner that holds nothing ends nothing: no signal goes out and another runner's
    // reservation stays.
    if (!runner || m_reservedFor != runner)
        return;
    m_reservedFor = nullptr;
    emit reservationEnded();
}

void PiecesManage::forget(const UploadThread* runner)
{
    // Done before m_lock is taken: a slot connected directly to reservationEnded may call a
    // getter, which locks m_lock itself.
    release(runner);
    QMutexLocker locker(&m_lock);
    m_refusals.remove(runner);
}

qint64 PiecesManage::getFileSize() const
{
    QMutexLocker locker(&m_lock);
    return m_size;
}

QString PiecesManage::getFilePath() const
{
    QMutexLocker locker(&m_lock);
    return m_path;
}

qint64 PiecesManage::getPieceCount() const
{
    QMutexLocker locker(&m_lock);
    return m_count;
}

FileStamp PiecesManage::checkedStamp() const
{
    QMutexLocker locker(&m_lock);
    return m_checked;
}

QString PiecesManage::lastError() const
{
    QMutexLocker locker(&m_lock);
    return m_error;
}

QString PiecesManage::getPiece(int& i, QString* md5)
{
    QMutexLocker locker(&m_lock);
    // Copied so that the slow file work below runs without m_lock and still uses one consistent
    // set of values.
    const QString path = m_path;
    const qint64 size = m_size;
    const qint64 count = m_count;
    locker.unlock();

    const QString dir = pieceDir();
    if (!QDir(dir).exists() && !QDir().mkdir(dir))
        return QStringLiteral(" ");
    if (count <= 0 || i < 0 || i >= count)
        return QString();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    const qint64 offset = qint64(i) * kPieceSize;
    // The last piece takes the rest: with 12,000,000 bytes and 3 pieces, piece 2 starts at
    // 10,240,000 and has 1,760,000 bytes.
    const qint64 length = i == count - 1 ? size - (count - 1) * kPieceSize : kPieceSize;
    if (length <= 0 || !file.seek(offset))
        return QString();
    QByteArray bytes(int(length), Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const qint64 n = file.read(bytes.data() + got, length - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A file that shrank since it was measured gives no piece at all.
    if (got != length)
        return QString();

    const QString target = piecePath(path, i, count);
    const QString pieceFolder = QFileInfo(target).absolutePath();
    if (!QDir(pieceFolder).exists() && !QDir().mkdir(pieceFolder))
        return QStringLiteral(" ");
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || out.write(bytes) != length || !out.flush()) {
        // A partly written piece is removed, so that no truncated file is left under a piece's
        // path.
        out.close();
        QFile::remove(target);
        return QStringLiteral(" ");
    }
    out.close();
    // close() can fail as well, and returns nothing; error() is where that shows.
    if (out.error() != QFileDevice::NoError) {
        QFile::remove(target);
        return QStringLiteral(" ");
    }
    if (md5) {
        FastMd5 digest;
        digest.addData(bytes.constData(), length);
        *md5 = digest.hexResult();
    }
    return target;
}
