#include "foundation/transfer/UploadStart.h"

#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"

#include <utility>

UploadStart::UploadStart(const UploadThread* runner, QObject* parent)
    : QObject(parent)
    , m_runner(runner)
{
    // Queued: the cutter tells with g_queueMutex held, and setFile takes it.
    connect(PiecesManage::instance(), &PiecesManage::reservationEnded, this, &UploadStart::retry,
            Qt::QueuedConnection);
}

QString UploadStart::waitingText()
{
    return QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传...");
}

bool UploadStart::start(const QString& path, const Launch& launch, const FileStamp& checked)
{
    abandon();
    if (tryLaunch(path, launch, checked))
        return true;
    m_path = path;
    m_checked = checked;
    m_launch = launch;
    return false;
}

void UploadStart::abandon()
{
    m_launch = nullptr;
    m_path.clear();
    m_checked = FileStamp();
}

bool UploadStart::tryLaunch(const QString& path, const Launch& launch, const FileStamp& checked)
{
    PiecesManage* cutter = PiecesManage::instance();
    const int count = cutter->setFile(path, m_runner, checked);
    if (count <= 0 && cutter->refusal(m_runner).kind == UploadEnd::Busy)
        return false;
    // With pieces the file is reserved for this runner: the size is its own.
    launch(count, count > 0 ? cutter->getFileSize() : 0);
    return true;
}

void UploadStart::retry()
{
    if (!m_launch)
        return;
    Launch launch = std::exchange(m_launch, nullptr);
    const QString path = std::exchange(m_path, QString());
    const FileStamp checked = std::exchange(m_checked, FileStamp());
    if (!tryLaunch(path, launch, checked)) {
        // Another page took the pipeline first: wait for its end in turn.
        m_path = path;
        m_checked = checked;
        m_launch = std::move(launch);
        return;
    }
    emit launched();
}
