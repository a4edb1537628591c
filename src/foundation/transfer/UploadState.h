#pragma once

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QWaitCondition>

class Http;
class PieceDigests;

// The running upload, shared by the runner (UploadThread), its producer and
// its consumers. One upload runs at a time in the whole program: the state
// below describes that one.
//
// The parameters are written by the runner's thread, under g_queueMutex,
// before it starts the producer and the consumers, and only read by them.
// g_queueMutex also guards the queue, g_piecesRemaining and g_uploadRunning.
// No thread waits on a semaphore while it holds g_queueMutex.

// Pieces are 5,120,000 bytes (not 5 MiB); the last holds the rest of the file.
constexpr qint64 kPieceSize = 5120000;
constexpr int kConsumerCount = 5;
// The producer is never more than this many pieces ahead of the consumers.
constexpr int kQueueSlots = 5;

// One queued piece. An empty path: the piece could not be cut and must not
// be posted (the producer has reported the failure).
struct UploadPiece {
    int index = -1;
    QString path;
    // The piece's digest when the producer took it (no PieceDigests runs).
    QString md5;
};

extern int g_piecesCount;
extern qint64 g_uploadTotalSize;
extern QString g_uploadPart;
extern int g_uploadIndex;
extern QString g_uploadUrl;
extern QString g_uploadChid;
extern int g_uploadNosdk;
extern Http* g_uploadHttp;
// The file being uploaded, as PiecesManage remembered it when the upload began.
extern QString g_uploadFilePath;
// Digests of the pieces of the running upload (owned by the runner); null
// when the whole file's digest was known at the start, and the producer
// takes each piece's digest as it cuts it.
extern PieceDigests* g_uploadPieceDigests;

// Pieces not yet claimed by a consumer; 0 between uploads.
extern int g_piecesRemaining;
// Pieces cut and not yet taken, in piece order.
extern QList<UploadPiece> g_pieceQueue;
extern QMutex g_queueMutex;
extern QSemaphore g_freeSlots; // kQueueSlots at rest
extern QSemaphore g_usedSlots; // 0 at rest

// True from the moment a runner takes the upload until its producer and
// consumers have ended and its pieces are removed.
extern bool g_uploadRunning;
// Woken (with g_queueMutex) when g_uploadRunning turns false.
extern QWaitCondition g_uploadEnded;
// True once the running upload has handed its outcome (the merge reply or
// its failure) to the page; the runner is then only winding down.
extern bool g_uploadReported;
// True once the Http object of the running upload is being destroyed
// (upload::abandon): nothing more is handed to it.
extern bool g_uploadAbandoned;

namespace upload {

// True while an upload runs anywhere in the program.
bool isRunning();

// Called by the destructor of an Http object: when the running upload posts
// through `http`, it is cancelled and the call waits until it has ended, so
// that no consumer touches the object afterwards.
void abandon(Http* http);

// Called when `http` hands the running upload's outcome to its page.
void markReported(Http* http);
// With g_queueMutex held: when the running upload has already reported its
// outcome, waits (at most `ms`) for its runner to end, so that a page that
// starts again at once on the outcome is not refused as busy. True when no
// upload runs any more.
bool waitForReportedEnd(int ms = 10000);
// The message that refuses an upload while another one runs.
QString busyMessage();

} // namespace upload
