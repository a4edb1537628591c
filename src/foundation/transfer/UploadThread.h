#pragma once

#include "foundation/transfer/UploadState.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class Consumer;
class Http;
class Producer;

// The upload runner. A page owns one, moves it to a thread of its own and
// drives it by queued signals:
//
//     m_upload = new UploadThread;  m_upload->moveToThread(&m_uploadThread);
//     connect(this, &Page::httpPointSig, m_upload, &UploadThread::httpPointSlot);
//     connect(this, &Page::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
//     m_uploadThread.start(QThread::InheritPriority);
//     ...
//     emit httpPointSig(m_http);
//     const int count = PiecesManage::instance()->setFile(path, m_upload);
//     if (count <= 0 && PiecesManage::instance()->refusal(m_upload).kind == UploadEnd::Busy)
//         return;   // another upload holds the pipeline: try again later
//     emit startUploadThreadSig(count, PiecesManage::instance()->getFileSize(), "3", row, g_urlUploadFile, chid, nosdk);
//
// The page follows the upload through its Http object: pieceProgressSig,
// Signal_Upload_Bar, and one Signal_Finish at the end (the merge reply, or a
// failed reply when the upload failed or was refused, together with
// Signal_uploadFailed); UploadEnd::read tells how it ended. One upload runs
// at a time in the whole program: setFile reserves the file for the runner
// until its upload has ended, and refuses other files meanwhile; a start
// after such a refusal is refused as UploadEnd::Busy.
class UploadThread : public QObject
{
    Q_OBJECT

public:
    explicit UploadThread(QObject* parent = nullptr);
    // Cancels a running upload of this runner and waits for its workers; a
    // file reserved for a start that never ran is free again.
    ~UploadThread() override;

    // Stops this runner's upload (any thread): posts in flight are aborted,
    // no merge is sent, the runner's slot returns soon after. An upload that
    // the calling thread asked for (startUploadThreadSig) and that the runner
    // has not taken yet is cancelled too: it never starts. Either way the
    // page hears the end (Signal_uploadFailed with Http::cancelledMessage()
    // and a failed Signal_Finish). Starts asked for after the call run.
    void cancel();

    // Runs `hook` with the reserved file's path in the runner's thread each
    // time a runner takes a start, just before it looks at the file again
    // (an empty hook: nothing). Lets a test change the file between the
    // page's hand-over and the runner's reading.
    static void setBeforeReadingHookForTesting(std::function<void(const QString& path)> hook);
    // Runs `workers` in place of the producer and the consumers of each
    // upload that a runner starts while it is set (empty: the real ones), in
    // the runner's thread. Lets a test end an upload in a way that no fault
    // of the service brings about: workers that end without its outcome.
    static void setWorkersForTesting(std::function<void()> workers);

public slots:
    // Removes the piece folder after an upload (unless another upload has
    // begun meanwhile).
    void finishSlot();
    // The page's Http object for the next upload.
    void httpPointSlot(Http* p);
    // Uploads the file that PiecesManage::setFile reserved for this runner
    // and returns when the upload has ended; the reservation ends with it.
    // `piecesCount` and `piecesTotalSize` must be what the piece cutter
    // answered for that file.
    void startTestThread3Slot(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);

private:
    // Starts the producer and the consumers and waits for them.
    void startWorkers();
    void removePieceDir();
    // Cancels the upload that runs through this runner's Http object.
    void cancelRunning();

    Producer* m_producer;
    QMap<int, Consumer*> m_consumers;
    const int m_consumerCount = kConsumerCount;
    Http* m_http = nullptr;
    // Cancels asked for whose marker has not come through the runner's event
    // queue yet: a start queued before such a cancel is refused.
    std::atomic<int> m_pendingCancels {0};
};
