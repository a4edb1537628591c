/*
 * Sets up one fault, chosen by the text of the cause, in the constructor, and undoes it in mend(),
 * which the destructor also runs. Where the moment matters, HeldRequest objects hold requests to
 * uploadfile.php until the file has been changed. A cause that matches no branch changes nothing
 * and leaves m_set false.
 */
#include "support/LocalUploadFault.h"

#include "foundation/LoginValues.h"
#include "support/HeldRequest.h"

#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

QString pieceFolder()
{
    // Worked out anew at each call, so the current directory has to be the same in the constructor
    // and in mend().
    return QDir::currentPath() + QStringLiteral("/tmpPiece");
}

} // namespace

LocalUploadFault::LocalUploadFault(const QString& cause, const DevService& service, const QString& uploadedFile)
    : m_cause(cause)
    , m_keyPath(g_pubkeyPath)
{
    if (cause == QLatin1String("piece folder")) {
        QFile inTheWay(pieceFolder());
        m_set = inTheWay.open(QIODevice::WriteOnly) && inTheWay.write("in the way") > 0;
    } else if (cause == QLatin1String("piece gone")) {
        m_check = std::make_unique<HeldRequest>(service, QStringLiteral("uploadfile.php"), QStringLiteral("chunkCheck"), 1);
        const QString piece = pieceFolder() + QStringLiteral("/0/") + QFileInfo(uploadedFile).fileName();
        m_check->whenArrived([piece] { QFile::remove(piece); });
        m_set = m_check->isSet();
    } else if (cause == QLatin1String("no key")) {
        g_pubkeyPath.clear();
        m_set = true;
    } else if (cause == QLatin1String("file unreadable")) {
        m_file = uploadedFile;
        m_pieces = std::make_unique<HeldRequest>(service, QStringLiteral("uploadfile.php"), QStringLiteral("piece"));
        m_whole = std::make_unique<HeldRequest>(service, QStringLiteral("uploadfile.php"), QStringLiteral("file"));
        const qint64 size = QFileInfo(uploadedFile).size();
        // Rounds up: one byte more than two full pieces gives 3. An empty file gives 0, and m_set
        // then stays false.
        const qint64 count = size / kPieceSize + (size % kPieceSize ? 1 : 0);
        // The pieces the consumers post at once; a later piece is read once
        // the file can no longer be.
        const int atOnce = int(qMin<qint64>(count, kConsumerCount));
        const QString lastPiece = PiecesManage::piecePath(uploadedFile, int(count - 1), count);
        m_watch = std::make_unique<QTimer>();
        m_watch->setInterval(5);
        QObject::connect(m_watch.get(), &QTimer::timeout, [this, atOnce, lastPiece] {
            const bool pieces = m_pieces->arrived() >= atOnce && QFileInfo::exists(lastPiece);
            if (!pieces && m_whole->arrived() == 0)
                return;
            m_watch->stop();
            // The permission goes before the releases: once let go, the upload could read its next
            // piece while the file was still readable.
            QFile::setPermissions(m_file, QFileDevice::Permissions());
            m_pieces->release();
            m_whole->release();
        });
        m_watch->start();
        m_set = m_pieces->isSet() && m_whole->isSet() && count > 0;
    }
}

LocalUploadFault::~LocalUploadFault()
{
    mend();
}

void LocalUploadFault::mend()
{
    if (m_cause == QLatin1String("piece folder") && QFileInfo(pieceFolder()).isFile())
        QFile::remove(pieceFolder());
    m_check.reset();
    // The timer's callback uses m_pieces and m_whole, so it is stopped before they are reset.
    if (m_watch)
        m_watch->stop();
    m_pieces.reset();
    m_whole.reset();
    if (!m_file.isEmpty() && QFileInfo::exists(m_file))
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    // Runs again in the destructor after an explicit mend(), putting the saved path over any value
    // set in between.
    if (m_cause == QLatin1String("no key"))
        g_pubkeyPath = m_keyPath;
}
