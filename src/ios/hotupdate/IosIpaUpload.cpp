#include "ios/hotupdate/IosIpaUpload.h"

#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/item_data.h"

#include <QThread>

namespace {
const QString kIpaPart = QStringLiteral("13");
}

IosIpaUpload::IosIpaUpload(const QString& chid, QObject* parent)
    : QObject(parent)
    , m_chid(chid)
    , m_http(new Http(chid, this))
    , m_runner(new UploadThread)
    , m_coordinator(new LogicalProcessThread)
    , m_uploadThread(new QThread)
    , m_checkThread(new QThread)
{
    registerItemDataMetaTypes();
    // The dialog shows the failure that Signal_Finish brings; no second box.
    m_http->setFailureBox(false);
    m_runner->moveToThread(m_uploadThread);
    m_uploadThread->start(QThread::InheritPriority);
    m_coordinator->moveToThread(m_checkThread);
    m_checkThread->start(QThread::InheritPriority);

    connect(this, &IosIpaUpload::httpPointSig, m_runner, &UploadThread::httpPointSlot);
    connect(this, &IosIpaUpload::startUploadThreadSig, m_runner, &UploadThread::startTestThread3Slot);
    connect(this, &IosIpaUpload::startCheckFileSig, m_coordinator, &LogicalProcessThread::iosStartCheckFileSlot);
}

IosIpaUpload::~IosIpaUpload()
{
    // A running upload is cancelled, so the runner's slot returns and its thread can end.
    m_runner->cancel();
    m_uploadThread->quit();
    m_uploadThread->wait();
    delete m_runner;
    delete m_uploadThread;
    // A running check tool is killed instead of waited for.
    m_checkThread->requestInterruption();
    m_checkThread->quit();
    m_checkThread->wait();
    delete m_coordinator;
    delete m_checkThread;
}

void IosIpaUpload::check(const QStringList& files)
{
    emit startCheckFileSig(files, m_chid, true);
}

void IosIpaUpload::upload(const QString& path)
{
    emit httpPointSig(m_http);
    PiecesManage* cutter = PiecesManage::instance();
    const int count = cutter->setFile(path, m_runner);
    // A refused start (another upload runs, the file cannot be read) comes
    // back from the runner as a failed upload.
    emit startUploadThreadSig(count, cutter->getFileSize(), kIpaPart, 0, g_urlUploadFile, m_chid, 0);
}

