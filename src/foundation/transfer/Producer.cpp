#include "foundation/transfer/Producer.h"

#include "foundation/net/Http.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadState.h"

Producer::Producer(QObject* parent)
    : QThread(parent)
{
}

void Producer::run()
{
    const int count = g_piecesCount;
    Http* http = g_uploadHttp;
    bool digestsHere = false;
    {
        QMutexLocker locker(&g_queueMutex);
        digestsHere = g_uploadPieceDigests == nullptr;
    }
    for (int i = 0; i < count; ++i) {
        g_freeSlots.acquire();
        UploadPiece piece;
        piece.index = i;
        // Once the upload has failed or was cancelled, the remaining places
        // are still queued (empty) so that every claimed piece arrives.
        if (!http->uploadAborted()) {
            int index = i;
            const QString path = PiecesManage::instance()->getPiece(index, digestsHere ? &piece.md5 : nullptr);
            if (path.trimmed().isEmpty()) {
                // A file that shrank or went is the file's fault; one that
                // can no longer be opened, or a piece folder that cannot be
                // written, is this machine's, and no network drop.
                if (path.isEmpty()) {
                    const UploadEnd end = UploadEnd::fileNotRead(
                        g_uploadFilePath, QStringLiteral("文件读取失败，无法生成第 %1 个分片：%2")
                                              .arg(QString::number(i + 1), g_uploadFilePath));
                    http->reportUploadFailure(g_uploadIndex, end.message, end.kind);
                } else {
                    http->reportUploadFailure(
                        g_uploadIndex,
                        QStringLiteral("无法写入分片目录 %1，请检查磁盘空间和权限。").arg(PiecesManage::pieceDir()),
                        UploadEnd::LocalFailure);
                }
            } else {
                piece.path = path;
            }
        }
        {
            QMutexLocker locker(&g_queueMutex);
            g_pieceQueue.append(piece);
        }
        g_usedSlots.release();
    }
}
