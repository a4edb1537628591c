/*
 * Holds the state of the program's one running upload and lets other threads cancel it, mark its
 * outcome as told or wait for its end, under g_queueMutex.
 */
#include "foundation/transfer/UploadState.h"

#include "foundation/net/Http.h"

#include <QDeadlineTimer>

int g_piecesCount = 0;
qint64 g_uploadTotalSize = 0;
QString g_uploadPart;
int g_uploadIndex = 0;
QString g_uploadUrl;
QString g_uploadChid;
int g_uploadNosdk = 0;
Http* g_uploadHttp = nullptr;
QString g_uploadFilePath;
PieceDigests* g_uploadPieceDigests = nullptr;

int g_piecesRemaining = 0;
QList<UploadPiece> g_pieceQueue;
QMutex g_queueMutex;
QSemaphore g_freeSlots(kQueueSlots);
QSemaphore g_usedSlots(0);

bool g_uploadRunning = false;
QWaitCondition g_uploadEnded;
bool g_uploadReported = false;
bool g_uploadAbandoned = false;

namespace upload {

bool isRunning()
{
    QMutexLocker locker(&g_queueMutex);
    return g_uploadRunning;
}

void abandon(Http* http)
{
    QMutexLocker locker(&g_queueMutex);
    if (!g_uploadRunning || g_uploadHttp != http)
        return;
    g_uploadAbandoned = true;
    http->cancelUpload();
    // The wait frees g_queueMutex, which the runner needs to clear g_uploadRunning; the pointer is
    // checked again because another page's upload may have begun before this thread wakes.
    while (g_uploadRunning && g_uploadHttp == http)
        g_uploadEnded.wait(&g_queueMutex);
}

void markReported(Http* http)
{
    QMutexLocker locker(&g_queueMutex);
    if (g_uploadRunning && g_uploadHttp == http)
        g_uploadReported = true;
}

bool waitForReportedEnd(int ms)
{
    QDeadlineTimer deadline(ms);
    // A new upload resets g_uploadReported, which ends the loop with false; the deadline spans all
    // wake-ups, so none restarts `ms`.
    while (g_uploadRunning && g_uploadReported) {
        if (!g_uploadEnded.wait(&g_queueMutex, deadline))
            break;
    }
    return !g_uploadRunning;
}

QString busyMessage()
{
    return QStringLiteral("另一个文件正在上传，请等它上传结束后再开始新的上传。");
}

} // namespace upload
