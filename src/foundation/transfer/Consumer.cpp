#include "foundation/transfer/Consumer.h"

#include "foundation/net/Http.h"
#include "foundation/transfer/PieceDigests.h"
#include "foundation/transfer/UploadState.h"

#include <QFile>

Consumer::Consumer(const QString& name, QObject* parent)
    : QThread(parent)
    , name(name)
{
}

void Consumer::run()
{
    for (;;) {
        bool last = false;
        {
            QMutexLocker locker(&g_queueMutex);
            if (g_piecesRemaining <= 0)
                return;
            last = g_piecesRemaining == 1;
            --g_piecesRemaining;
        }
        if (last)
            emit finishSig();

        // Every claim is matched by exactly one queued piece.
        g_usedSlots.acquire();
        UploadPiece piece;
        {
            QMutexLocker locker(&g_queueMutex);
            piece = g_pieceQueue.takeFirst();
        }
        g_freeSlots.release();

        if (piece.path.isEmpty())
            continue;
        Http* http = g_uploadHttp;
        if (!http->uploadAborted()) {
            const QString pieceMd5 = !piece.md5.isEmpty() ? piece.md5
                : g_uploadPieceDigests                     ? g_uploadPieceDigests->md5(piece.index, http->abortFlag())
                                                           : QString();
            http->pieceUpload(g_uploadUrl, piece.path, g_uploadFilePath, g_uploadIndex, g_uploadPart, g_uploadChid,
                              piece.index, qint64(g_piecesCount), g_uploadTotalSize, g_uploadNosdk, pieceMd5);
        }
        // Held by the service, or the upload is over: the piece file is done
        // with, and the piece folder need not grow to the size of the file.
        QFile::remove(piece.path);
    }
}
