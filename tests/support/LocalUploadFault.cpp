#include "support/LocalUploadFault.h"

#include "foundation/LoginValues.h"
#include "support/HeldRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString pieceFolder()
{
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
    if (m_cause == QLatin1String("no key"))
        g_pubkeyPath = m_keyPath;
}
