#include "foundation/transfer/UploadThread.h"

#include "foundation/net/Http.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/transfer/Consumer.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PieceDigests.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/Producer.h"
#include "foundation/transfer/UploadState.h"

#include <QDir>
#include <QNetworkReply>
#include <QThread>

#include <memory>

namespace {

// Guards the two hooks a test puts in the runner's way.
QMutex g_testHooksLock;
std::function<void(const QString&)> g_beforeReadingHook;
std::function<void()> g_workersForTesting;

// With g_queueMutex held: the stamp the reserved file must keep while it
// goes up, in `reading`. A checked file must still have the stamp its check
// took (`reading` is that stamp, also when false); a file that went through
// no check must still have the size it was measured with, and is held to
// its stamp of now (`reading` stays invalid when false).
bool readingStamp(const PiecesManage* cutter, qint64 measuredSize, FileStamp* reading)
{
    const QString path = cutter->getFilePath();
    const FileStamp checked = cutter->checkedStamp();
    if (checked.isValid()) {
        *reading = checked;
        return checked.matches(path);
    }
    const FileStamp now = FileStamp::of(path);
    if (!now.isValid() || now.size() != measuredSize)
        return false;
    *reading = now;
    return true;
}

} // namespace

void UploadThread::setBeforeReadingHookForTesting(std::function<void(const QString& path)> hook)
{
    QMutexLocker locker(&g_testHooksLock);
    g_beforeReadingHook = std::move(hook);
}

void UploadThread::setWorkersForTesting(std::function<void()> workers)
{
    QMutexLocker locker(&g_testHooksLock);
    g_workersForTesting = std::move(workers);
}

UploadThread::UploadThread(QObject* parent)
    : QObject(parent)
    , m_producer(new Producer)
{
    m_producer->name = QStringLiteral("Producer");
}

UploadThread::~UploadThread()
{
    cancelRunning();
    {
        // A start that never reached this runner leaves no file reserved.
        QMutexLocker locker(&g_queueMutex);
        PiecesManage::instance()->forget(this);
    }
    m_producer->wait();
    for (Consumer* consumer : qAsConst(m_consumers))
        consumer->wait();
    qDeleteAll(m_consumers);
    delete m_producer;
}

void UploadThread::cancel()
{
    // Counted before the running upload is looked at: a runner that takes a
    // queued upload after this point sees the count and refuses it. The
    // marker that takes the count back is queued behind the starts the
    // caller has asked for so far, so later starts run as usual.
    ++m_pendingCancels;
    QMetaObject::invokeMethod(this, [this] { --m_pendingCancels; }, Qt::QueuedConnection);
    cancelRunning();
}

void UploadThread::cancelRunning()
{
    QMutexLocker locker(&g_queueMutex);
    if (g_uploadRunning && g_uploadHttp && g_uploadHttp == m_http)
        g_uploadHttp->cancelUpload();
}

void UploadThread::httpPointSlot(Http* p)
{
    m_http = p;
}

void UploadThread::startTestThread3Slot(int piecesCount, qint64 piecesTotalSize, QString part, int index,
                                        QString url, QString chid, int nosdk)
{
    PiecesManage* cutter = PiecesManage::instance();
    Http* http = m_http;
    if (!http) {
        http::detail::logLine(QStringLiteral("upload started without its Http object"));
        QMutexLocker locker(&g_queueMutex);
        cutter->release(this);
        return;
    }

    if (piecesCount > 0) {
        std::function<void(const QString&)> hook;
        {
            QMutexLocker locker(&g_testHooksLock);
            hook = g_beforeReadingHook;
        }
        if (hook)
            hook(cutter->getFilePath());
    }

    QString refusal;
    UploadEnd::Kind refusalKind = UploadEnd::FileRefused;
    // The file as the upload must find it until its pieces are joined.
    FileStamp reading;
    {
        QMutexLocker locker(&g_queueMutex);
        if (m_pendingCancels.load() > 0) {
            refusal = Http::cancelledMessage();
            refusalKind = UploadEnd::Cancelled;
        } else if (piecesCount <= 0) {
            // The page's setFile gave nothing: its reason, kept for this runner.
            const UploadEnd refused = cutter->refusal(this);
            refusal = refused.message;
            if (refused.kind == UploadEnd::Busy || refused.kind == UploadEnd::LocalFailure)
                refusalKind = refused.kind;
            if (refusal.isEmpty())
                refusal = QStringLiteral("文件为空或无法打开，无法上传。");
        } else if (!cutter->isReservedFor(this) || piecesCount != cutter->getPieceCount()
                   || piecesTotalSize != cutter->getFileSize()) {
            // Not the file that was given to this runner.
            refusal = QStringLiteral("上传的文件已被更换，请重新选择文件后再上传。");
        } else if (!readingStamp(cutter, piecesTotalSize, &reading)) {
            // Not the file its check passed, or no longer the one measured:
            // nothing of it is read. One that only became unreadable has not
            // changed, and fails as the cutter fails it, with the reason.
            const QString path = cutter->getFilePath();
            const UploadEnd end = UploadEnd::fileNotRead(
                path, reading.isValid()
                    ? FileStamp::changedSinceCheckText(path)
                    : QStringLiteral("文件在开始上传前已被改动或删除，请重新选择文件后再上传：%1").arg(path));
            refusal = end.message;
            refusalKind = end.kind;
        } else {
            g_piecesCount = piecesCount;
            g_uploadTotalSize = piecesTotalSize;
            g_uploadPart = part;
            g_uploadIndex = index;
            g_uploadUrl = url;
            g_uploadChid = chid;
            g_uploadNosdk = nosdk;
            g_uploadHttp = http;
            g_uploadFilePath = cutter->getFilePath();
            g_uploadRunning = true;
            g_uploadReported = false;
            g_uploadAbandoned = false;
            // Under the lock that cancel() takes: a cancel either finds this
            // upload running or was counted above.
            http->beginUpload(reading, cutter->checkedStamp().isValid());
        }
        // A start that does not run gives back the file it held.
        if (!refusal.isEmpty() && piecesCount > 0)
            cutter->release(this);
    }
    if (!refusal.isEmpty()) {
        // Only this page's request fails: a running upload goes on untouched.
        http->refuseUpload(index, refusal, refusalKind);
        return;
    }

    // The whole-file digest must come before the first request: it starts at
    // once, the pieces' digests are taken alongside it in a thread of their
    // own, and the producer cuts meanwhile. A file whose digest is known
    // already (the file check's, or a resumed upload's) is not read again:
    // the producer then takes each piece's digest from the bytes it cuts.
    const std::atomic<bool>* abort = http->abortFlag();
    const QString filePath = g_uploadFilePath;
    std::unique_ptr<QThread> digest;
    std::unique_ptr<PieceDigests> pieces;
    if (FileMd5Cache::instance().cached(filePath).isEmpty()) {
        digest.reset(QThread::create([filePath, abort] { FileMd5Cache::instance().md5(filePath, abort); }));
        digest->setObjectName(QStringLiteral("FileDigest"));
        digest->start();
        pieces = std::make_unique<PieceDigests>(filePath, piecesTotalSize, piecesCount, kPieceSize);
        pieces->start();
    }
    {
        QMutexLocker locker(&g_queueMutex);
        g_uploadPieceDigests = pieces.get();
    }

    std::function<void()> workers;
    {
        QMutexLocker locker(&g_testHooksLock);
        workers = g_workersForTesting;
    }
    if (workers)
        workers();
    else
        startWorkers();

    if (pieces)
        pieces->stop();
    if (digest)
        digest->wait();
    removePieceDir();

    // An upload that ended without telling its page (cancelled before its
    // outcome) tells it now, unless the page's Http object is going away.
    // No piece failed every try: that is no give-up.
    bool told = false;
    {
        QMutexLocker locker(&g_queueMutex);
        told = g_uploadReported || g_uploadAbandoned;
    }
    if (!told) {
        const bool cancelled = http->uploadCancelled();
        http->reportUploadFailure(index,
                                  cancelled ? Http::cancelledMessage() : QStringLiteral("上传未完成，请重新上传。"),
                                  cancelled ? UploadEnd::Cancelled : UploadEnd::TransferFailed);
    }
    http->endUpload();
    {
        QMutexLocker locker(&g_queueMutex);
        g_uploadPieceDigests = nullptr;
        g_pieceQueue.clear();
        g_piecesRemaining = 0;
        g_uploadRunning = false;
        cutter->release(this);
        g_uploadEnded.wakeAll();
    }
}

void UploadThread::startWorkers()
{
    qDeleteAll(m_consumers);
    m_consumers.clear();
    for (int number = 0; number < m_consumerCount; ++number) {
        auto* consumer = new Consumer(QStringLiteral("%1%2").arg(QStringLiteral("Consumer")).arg(number));
        m_consumers.insert(number, consumer);
        connect(consumer, &Consumer::finishSig, this, &UploadThread::finishSlot);
    }
    {
        QMutexLocker locker(&g_queueMutex);
        g_piecesRemaining = g_piecesCount;
    }
    m_producer->start(QThread::InheritPriority);
    for (Consumer* consumer : qAsConst(m_consumers))
        consumer->start(QThread::InheritPriority);
    m_producer->wait();
    for (Consumer* consumer : qAsConst(m_consumers))
        consumer->wait();
}

void UploadThread::finishSlot()
{
    m_producer->wait();
    for (Consumer* consumer : qAsConst(m_consumers))
        consumer->wait();
    // Another page's upload may have begun since this one ended; its pieces
    // live in the same folder.
    QMutexLocker locker(&g_queueMutex);
    if (!g_uploadRunning)
        QDir(PiecesManage::pieceDir()).removeRecursively();
}

void UploadThread::removePieceDir()
{
    QDir(PiecesManage::pieceDir()).removeRecursively();
}
