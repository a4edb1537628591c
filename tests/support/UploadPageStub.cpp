/*
 * Drives uploads the way a page would and keeps what comes back in plain lists. A start travels by
 * signal to an upload runner on a second thread, while the Http object stays in the stub's own
 * thread and its signals become entries in those lists. Two semaphores let a test park the
 * runner's thread, so that a start can sit in its queue before it runs. Results arrive through the
 * event loop, so waiting for them has to keep that loop turning.
 */
#include "support/UploadPageStub.h"

#include "foundation/Helpers.h"
#include "foundation/net/Http.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "support/UploadedFiles.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

UploadPageStub::UploadPageStub(const QString& chid, QObject* parent)
    : QObject(parent)
    , m_http(new Http(chid, this))
    , m_runner(new UploadThread)
{
    // The runner is made without a parent because an object with one cannot change threads. After
    // the move, signals emitted from the stub's thread reach its slots through the queue of
    // m_thread.
    m_runner->moveToThread(&m_thread);
    connect(this, &UploadPageStub::httpPointSig, m_runner, &UploadThread::httpPointSlot);
    connect(this, &UploadPageStub::startUploadThreadSig, m_runner, &UploadThread::startTestThread3Slot);
    // Nothing else owns the runner: the deferred delete is carried out as its thread winds down.
    connect(&m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread.start(QThread::InheritPriority);

    connect(m_http, &Http::Signal_Finish, this, &UploadPageStub::onFinish);
    connect(m_http, &Http::Signal_uploadFailed, this, [this](int, const QString& message) { failures << message; });
    connect(m_http, &Http::pieceProgressSig, this, [this](int pieceIndex, int, qint64) { progress << pieceIndex; });
    connect(m_http, &Http::Signal_breakUploadBar, this, [this](int, qint64 size, qint64) { heldPieceSizes << size; });
    connect(m_http, &Http::Signal_fastenStart, this, [this](const QString& md5) { fileMd5s << md5; });
    connect(m_http, &Http::Signal_Upload_Bar, this, [this](int, qint64, qint64) { ++uploadBars; });
}

UploadPageStub::~UploadPageStub()
{
    // Must come first: a runner parked in acquire() never gets back to its event loop, so quit()
    // would have no effect and wait() would block.
    releaseRunner();
    // As a page that closes does: stop its upload, then its runner's thread.
    m_runner->cancel();
    m_thread.quit();
    m_thread.wait();
}

int UploadPageStub::start(const QString& path, const QString& part, int index, const QString& url,
                          const QString& chid, int nosdk, const FileStamp& checked)
{
    // Both signals queue to the same receiver in order, so the runner has its Http object before
    // the start arrives. The size is read after setFile, which is what registers the file.
    emit httpPointSig(m_http);
    const int count = PiecesManage::instance()->setFile(path, m_runner, checked);
    emit startUploadThreadSig(count, PiecesManage::instance()->getFileSize(), part, index, url, chid, nosdk);
    return count;
}

bool UploadPageStub::holdRunner()
{
    // Queued, so it runs on the runner's thread: it reports its arrival, then blocks there, and
    // later starts line up behind it.
    QMetaObject::invokeMethod(
        m_runner, [this] { m_runnerHeld.release(); m_runnerFree.acquire(); }, Qt::QueuedConnection);
    m_holding = m_runnerHeld.tryAcquire(1, 10000);
    return m_holding;
}

void UploadPageStub::releaseRunner()
{
    // Only a confirmed hold is paid back. A spare permit from a second call would let the next
    // hold fall straight through.
    if (m_holding)
        m_runnerFree.release();
    m_holding = false;
}

bool UploadPageStub::startHeld(const QString& path, const QString& url, const QString& chid)
{
    m_heldPath = path;
    // The order matters: the runner is parked before the start is emitted, otherwise it could take
    // the start at once.
    return uploadedfiles::writePatternFile(path, 3000, 77) && holdRunner()
        && start(path, QStringLiteral("3"), 0, url, chid) > 0;
}

bool UploadPageStub::finishHeld(const DevService& service)
{
    releaseRunner();
    if (!waitForFinish())
        return false;
    // Takes the oldest finish on record, so the list must be empty when the held upload begins.
    const Finish& end = finishes.first();
    return end.kind == UploadEnd::Uploaded
        && uploadedfiles::storedMd5(service, end.fileid) == uploadedfiles::md5Of(m_heldPath);
}

bool UploadPageStub::waitForFinish(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts every finish since the last clear(), not just those that arrive during this call.
    while (finishes.size() < count && !deadline.hasExpired())
        QTest::qWait(20);
    return finishes.size() >= count;
}

void UploadPageStub::clear()
{
    finishes.clear();
    failures.clear();
    progress.clear();
    heldPieceSizes.clear();
    fileMd5s.clear();
    uploadBars = 0;
}

void UploadPageStub::onFinish(int index, QNetworkReply* reply)
{
    Finish finish;
    finish.index = index;
    // -1 marks a finish without a reply, distinct from 0, which is QNetworkReply::NoError.
    finish.error = reply ? int(reply->error()) : -1;
    finish.errorString = reply ? reply->errorString() : QString();
    const UploadEnd end = UploadEnd::read(reply);
    finish.kind = end.kind;
    finish.gaveUp = end.gaveUp;
    finish.message = end.message;
    finish.body = end.body;
    // A body that is not a JSON object yields an empty one, which leaves code and fileid empty.
    const QJsonObject object = QJsonDocument::fromJson(finish.body).object();
    if (object.contains(QLatin1String("code")))
        finish.code = jsonValueToString(object.value(QLatin1String("code")));
    finish.fileid = object.value(QLatin1String("data")).toObject().value(QLatin1String("fileid")).toString();
    finishes << finish;
    // As many pages do: the reply is theirs to release once read.
    if (reply)
        reply->deleteLater();
}
