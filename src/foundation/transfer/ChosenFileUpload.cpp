/*
 * Takes one chosen file at a time through an optional check and an upload, with the work queued to
 * two worker threads and the state kept on this object's own. The check ends in passed() or
 * refused(); passed() leads to startUpload(), which hands the file to UploadStart along with
 * launch() as the callback that sets the runner going. finish() then turns the reply into a file
 * id or a failure text. m_checking and m_uploadIndex say which step is under way, and signals that
 * do not fit them are dropped.
 */
#include "foundation/transfer/ChosenFileUpload.h"

#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadStart.h"
#include "foundation/transfer/UploadThread.h"

#include <QNetworkReply>

// The runner and the coordinator get no parent, because a QObject that has one cannot be moved to
// another thread; the destructor deletes them by hand. m_start is a child of this object and needs
// m_runner made before it.
ChosenFileUpload::ChosenFileUpload(Check check, const QString& chid, const QString& threadName, QObject* parent)
    : QObject(parent)
    , m_check(check)
    , m_chid(chid)
    , m_http(new Http(chid))
    , m_runner(new UploadThread)
    , m_start(new UploadStart(m_runner, this))
    , m_coordinator(new LogicalProcessThread)
{
    // The dialog tells the user about a failed upload itself and stays usable.
    m_http->setFailureBox(false);
    m_runner->moveToThread(&m_uploadThread);
    m_uploadThread.setObjectName(threadName + QStringLiteral("Upload"));
    m_uploadThread.start(QThread::InheritPriority);
    m_coordinator->moveToThread(&m_checkThread);
    m_checkThread.setObjectName(threadName + QStringLiteral("Check"));
    m_checkThread.start(QThread::InheritPriority);

    // Each kind of check reports success by a signal of its own. Two of them carry no nosdk flag
    // and pass 0, which passed() ignores for those kinds.
    switch (m_check) {
    case NewChannelCheck:
        connect(m_coordinator, &LogicalProcessThread::addCheckMd5Sig, this,
                [this](const QString& path, const FileStamp& stamp) { passed(path, 0, stamp); });
        break;
    case NewVersionCheck:
        connect(m_coordinator, &LogicalProcessThread::fastenCheckMd5Sig, this, &ChosenFileUpload::passed);
        break;
    case IpaCheck:
        connect(m_coordinator, &LogicalProcessThread::checkMd5Sig, this,
                [this](const QString& path, const QJsonObject&, const FileStamp& stamp) { passed(path, 0, stamp); });
        break;
    }
    // With `this` as the receiver, signals emitted on a worker thread are queued to this object's
    // thread, so the slots can change the members without a lock.
    connect(m_coordinator, &LogicalProcessThread::updateQMessageBoxSig, this, &ChosenFileUpload::refused);
    connect(m_http, &Http::pieceProgressSig, this, &ChosenFileUpload::countPiece);
    connect(m_http, &Http::Signal_Finish, this, &ChosenFileUpload::finish);
    connect(m_http, &Http::Signal_uploadFailed, this,
            [this](int, const QString& message) { m_failureMessage = message; });
    connect(m_start, &UploadStart::launched, this, [this] { emit uploadStarted(m_uploadIndex, m_uploadPath); });
}

ChosenFileUpload::~ChosenFileUpload()
{
    // A running upload is stopped rather than waited for, one that waits for
    // another page's upload never starts; a running tool of the check is killed.
    m_start->abandon();
    m_runner->cancel();
    m_uploadThread.quit();
    m_uploadThread.wait();
    m_checkThread.requestInterruption();
    m_checkThread.quit();
    m_checkThread.wait();
    // Deleted only after both wait() calls, when neither thread can still be running their code.
    delete m_runner;
    delete m_http;
    delete m_coordinator;
}

void ChosenFileUpload::setChid(const QString& chid)
{
    // A check copies the id when it is queued, an upload when launch() runs. A change made while
    // an upload waits therefore still applies to that upload.
    m_chid = chid;
}

bool ChosenFileUpload::isWaiting() const
{
    return isUploading() && m_start->isWaiting();
}

QString ChosenFileUpload::busyText() const
{
    if (m_checking)
        return QStringLiteral("文件正在检查中请稍等...");
    // Asked before isUploading(), which is true for a waiting upload too.
    if (isWaiting())
        return UploadStart::waitingText();
    if (isUploading())
        return QStringLiteral("文件正在上传中请稍等...");
    return QString();
}

bool ChosenFileUpload::readyToSave() const
{
    if (!isIdle())
        return false;
    // One id that is not empty is enough; rows without one do not hold the dialog back.
    for (const QString& id : m_fileIds) {
        if (!id.isEmpty())
            return true;
    }
    return false;
}

void ChosenFileUpload::checkThenUpload(const QString& path, int index, const QString& part)
{
    m_fileIds.remove(index);
    m_checking = true;
    m_checkIndex = index;
    m_checkPart = part;
    // Copied for the lambda, which runs later on the check thread and must not read members this
    // thread may change meanwhile.
    LogicalProcessThread* coordinator = m_coordinator;
    const QString chid = m_chid;
    const Check check = m_check;
    QMetaObject::invokeMethod(
        m_coordinator,
        [coordinator, path, chid, check] {
            if (check == IpaCheck)
                coordinator->iosStartCheckFileSlot({path}, chid, true);
            else
                coordinator->addStartCheckFileSlot(path, chid, check == NewChannelCheck);
        },
        Qt::QueuedConnection);
}

void ChosenFileUpload::upload(const QString& path, int index, const QString& part)
{
    m_fileIds.remove(index);
    startUpload(path, index, part, FileStamp());
}

void ChosenFileUpload::passed(const QString& path, int nosdk, const FileStamp& stamp)
{
    // A result that comes when no check is under way must not start an upload.
    if (!m_checking)
        return;
    m_checking = false;
    if (m_check == NewVersionCheck)
        m_nosdk = nosdk;
    // What the check found holds for the file as it read it: the upload
    // sends nothing of a file that is no longer that one.
    startUpload(path, m_checkIndex, m_checkPart, stamp);
}

void ChosenFileUpload::refused(const QString& text)
{
    if (!m_checking)
        return;
    m_checking = false;
    emit checkRefused(text);
}

void ChosenFileUpload::startUpload(const QString& path, int index, const QString& part, const FileStamp& checked)
{
    // Set before start(), since the handlers of launched, of the pieces and of the end all read
    // them.
    m_uploadIndex = index;
    m_uploadPath = path;
    // Otherwise an earlier upload's message could be shown as the reason for this one's failure.
    m_failureMessage.clear();
    // launch() gets its piece count and total size from UploadStart, so it runs as a callback, at
    // once or after the wait. The result tells which, and decides the signal below.
    const bool now = m_start->start(
        path, [this, index, part](int count, qint64 size) { launch(index, part, count, size); }, checked);
    if (now)
        emit uploadStarted(index, path);
    else
        emit uploadWaiting(index, path, UploadStart::waitingText());
}

void ChosenFileUpload::launch(int index, const QString& part, int piecesCount, qint64 piecesTotalSize)
{
    m_http->setChid(m_chid);
    // Both calls are queued to the same thread and run in the order posted, so the runner has its
    // Http before the upload starts. The second takes its values by copy, as they stand now.
    QMetaObject::invokeMethod(m_runner, [runner = m_runner, http = m_http] { runner->httpPointSlot(http); },
                              Qt::QueuedConnection);
    // A file the cutter refused (it cannot be read) still ends through Signal_Finish.
    QMetaObject::invokeMethod(
        m_runner,
        [runner = m_runner, piecesCount, piecesTotalSize, part, index, url = g_urlUploadFile, chid = m_chid,
         nosdk = m_nosdk] { runner->startTestThread3Slot(piecesCount, piecesTotalSize, part, index, url, chid, nosdk); },
        Qt::QueuedConnection);
}

void ChosenFileUpload::countPiece(int pieceIndex, int index, qint64 pieceCount)
{
    // Counts for another row, or while this upload still waits, do not belong to it.
    if (isUploading() && !isWaiting() && index == m_uploadIndex)
        emit pieceProgress(pieceIndex, index, pieceCount);
}

void ChosenFileUpload::finish(int index, QNetworkReply* reply)
{
    // With row 0 going up, an end reported for row 1 is ignored and row 0 stays under way.
    if (!isUploading() || isWaiting() || index != m_uploadIndex)
        return;
    const UploadEnd end = UploadEnd::read(reply, m_failureMessage);
    // The path is copied and the state cleared before any signal goes out: a slot then finds this
    // object idle and can start the next file, and the failure text below still has the path.
    const QString path = m_uploadPath;
    m_uploadIndex = -1;
    m_uploadPath.clear();
    if (end.ok) {
        // Stored before the signal, so fileId() and readyToSave() already answer with it inside
        // the slot.
        m_fileIds.insert(index, end.fileid);
        emit uploaded(index, end.fileid);
        return;
    }
    m_fileIds.remove(index);
    // The digest the check took may be what the service refused.
    FileMd5Cache::instance().forget(path);
    // A failure of this machine names the file (the form has two) and what
    // to do, as the job pages' box does.
    emit uploadFailed(index, end.kind == UploadEnd::LocalFailure ? end.localFailureText(path) : end.message);
}
