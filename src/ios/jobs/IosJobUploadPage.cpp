#include "ios/jobs/IosJobUploadPage.h"

#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueuedFiles.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"
#include "ios/jobs/check_state.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonValue>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

IosJobUploadPage::IosJobUploadPage(const IosJobPageConfig& config, int mainChid, my_model* model,
                                   QVector<item_data>* rows, QWidget* parent)
    : common_widget(model, parent)
    , m_config(config)
    , m_rowModel(model)
    , m_rows(rows)
    , m_chid(QString::number(mainChid))
{
    registerItemDataMetaTypes();
    m_http = new Http(m_chid, this);
    // The row shows the failure of its upload; no second box.
    m_http->setFailureBox(false);

    m_selectButton = new QPushButton(QStringLiteral("选择文件"));
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    // The whole-file upload is kept for the service's sake but never offered.
    m_batchButton = new QPushButton(QStringLiteral("批量上传"));

    const QStringList headers {QStringLiteral("文件名"), QStringLiteral("渠道名称"), QStringLiteral("MD5"),
                               QStringLiteral("进度"),   QStringLiteral("状态"),     QStringLiteral("详情"),
                               QStringLiteral("上传"),   QString(),                  QString()};
    const QMap<QString, int> widths {
        {QStringLiteral("文件名"), 400}, {QStringLiteral("渠道名称"), 100}, {QStringLiteral("MD5"), 270},
        {QStringLiteral("进度"), 250},   {QStringLiteral("状态"), 160},     {QStringLiteral("详情"), 150},
        {QStringLiteral("上传"), 0},     {QString(), 0},
    };
    m_delegate = new progressbar(m_config.roles);

    auto* layout = new QGridLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(addLocationHeader(m_config.location), 0, 0);
    layout->addLayout(createButtonLayout({m_selectButton}), 1, 0);
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(table, 2, 0);
    setProgressDelegate(m_config.roles, m_delegate);

    connect(m_selectButton, &QPushButton::clicked, this, &IosJobUploadPage::slot_check_file);

    m_runner = new UploadThread;
    m_uploadThread = new QThread;
    m_runner->moveToThread(m_uploadThread);
    m_uploadThread->start(QThread::InheritPriority);
    m_coordinator = new LogicalProcessThread;
    m_checkThread = new QThread;
    m_coordinator->moveToThread(m_checkThread);
    m_checkThread->start(QThread::InheritPriority);

    connect(&m_digest, &QFutureWatcher<QString>::finished, this, &IosJobUploadPage::digestDone);
}

IosJobUploadPage::~IosJobUploadPage()
{
    m_stopping = true;
    m_digest.waitForFinished();
    if (m_uploadTimer)
        m_uploadTimer->stop();
    if (m_pollTimer)
        m_pollTimer->stop();
    m_runner->cancel();
    m_uploadThread->quit();
    m_uploadThread->wait();
    delete m_runner;
    delete m_uploadThread;
    m_checkThread->requestInterruption();
    m_checkThread->quit();
    m_checkThread->wait();
    delete m_coordinator;
    delete m_checkThread;
    if (m_pollThread) {
        m_poller->stop();
        m_pollThread->quit();
        m_pollThread->wait();
        delete m_poller;
        delete m_pollThread;
    }
    delete m_pollTimer;
    delete m_uploadTimer;
    delete m_delegate;
    delete m_batchButton;
}

void IosJobUploadPage::init()
{
    connect(this, &IosJobUploadPage::httpPointSig, m_runner, &UploadThread::httpPointSlot);
    connect(this, &IosJobUploadPage::startUploadThreadSig, m_runner, &UploadThread::startTestThread3Slot);
    connect(this, &IosJobUploadPage::startCheckFileSig, m_coordinator, &LogicalProcessThread::iosStartCheckFileSlot);
    connect(m_coordinator, &LogicalProcessThread::checkMd5Sig, this, &IosJobUploadPage::checkMd5Slot);
    connect(m_coordinator, &LogicalProcessThread::updateQMessageBoxSig, this, &IosJobUploadPage::updateQMessageBoxSlot);

    connect(m_http, &Http::Signal_Upload_Bar, this, &IosJobUploadPage::slot_upload_bar);
    connect(m_http, &Http::Signal_Finish, this, &IosJobUploadPage::slot_finish);
    connect(m_table, &QTableView::clicked, this, &IosJobUploadPage::slot_view_index);
    connect(m_http, &Http::Signal_breakUploadBar, this, &IosJobUploadPage::slot_upload_bar);

    m_pollThread = new QThread;
    // The poll timer is wired but never started: the upload timer's tick,
    // which carries the rows along, measures the poller's wait.
    m_poller = new check_state(m_config.scriptUrl, m_config.polledState, kUploadIntervalMs);
    m_poller->moveToThread(m_pollThread);
    connect(this, &IosJobUploadPage::signal_timeout, m_poller, &check_state::get_state);
    connect(m_poller, &check_state::signal_get_state, this, &IosJobUploadPage::slot_get_state);

    // The jobs are followed on the records pages: the poll timer is wired
    // but never started.
    m_pollTimer = new QTimer;
    connect(m_pollTimer, &QTimer::timeout, this, &IosJobUploadPage::slot_timeout);
    m_pollThread->start(QThread::InheritPriority);

    m_uploadTimer = new QTimer;
    connect(m_uploadTimer, &QTimer::timeout, this, &IosJobUploadPage::slot_single_upload);
}

void IosJobUploadPage::setUploadInterval(int ms)
{
    m_uploadInterval = ms;
    if (m_uploadTimer && m_uploadTimer->isActive())
        m_uploadTimer->start(ms);
}

bool IosJobUploadPage::isUploadTimerActive() const
{
    return m_uploadTimer && m_uploadTimer->isActive();
}

bool IosJobUploadPage::isPollTimerActive() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

// ---- Choosing and checking files ----

void IosJobUploadPage::slot_check_file()
{
    m_selectButton->setText(QStringLiteral("文件解析中"));
    m_selectButton->setEnabled(false);
    m_selectedFiles = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("选择文件"), QStringLiteral("./"),
                                                    QStringLiteral("*.ipa"));
    m_answered = 0;
    if (m_selectedFiles.isEmpty()) {
        m_selectButton->setText(QStringLiteral("选择文件"));
        m_selectButton->setEnabled(true);
        return;
    }
    emit startCheckFileSig(m_selectedFiles, m_chid, true);
}

void IosJobUploadPage::checkMd5Slot(const QString& fileName, const QJsonObject& object, const FileStamp& stamp)
{
    Q_UNUSED(object)
    m_digestQueue.append(fileName);
    m_digestStamps.append(stamp);
    if (!m_digest.isRunning())
        digestNext();
}

void IosJobUploadPage::digestNext()
{
    if (m_digestQueue.isEmpty() || m_stopping)
        return;
    const QString path = m_digestQueue.first();
    // A large IPA takes seconds to digest; the upload later reuses the result.
    m_digest.setFuture(QtConcurrent::run([path, this] { return FileMd5Cache::instance().md5(path, &m_stopping); }));
}

void IosJobUploadPage::digestDone()
{
    if (m_digestQueue.isEmpty())
        return;
    const QString path = m_digestQueue.takeFirst();
    const FileStamp stamp = m_digestStamps.takeFirst();
    const QString md5 = m_digest.result();
    // From a worker's end, maybe inside a tick's wait: nothing waits for the box.
    if (md5.isEmpty())
        m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"),
                                            QStringLiteral("文件 %1 无法读取,请检查文件后再上传").arg(path),
                                            QMessageBox::Ok, 500, 300));
    else
        addRow(path, md5, stamp);
    answerOne();
    digestNext();
}

void IosJobUploadPage::addRow(const QString& path, const QString& md5, const FileStamp& stamp)
{
    if (QueuedFiles::holder(*m_rows, md5) >= 0) {
        m_failureBox.showInTurn(
            new_msg_box(QStringLiteral("提示"), QStringLiteral("队列中已包含相同的MD5"), QMessageBox::Ok, 500, 300));
        return;
    }
    item_data row;
    row.filePath = path;
    row.fileName = QFileInfo(path).fileName();
    row.chid = m_chid;
    row.md5 = md5;
    row.progress = 0;
    row.size = QFileInfo(path).size();
    row.state = jobstate::Waiting;
    row.reserved = 0;
    row.stamp = stamp;
    m_rowModel->appendRecord(row);
    if (!m_uploadTimer->isActive())
        m_uploadTimer->start(m_uploadInterval);
}

void IosJobUploadPage::updateQMessageBoxSlot(const QString& msg)
{
    m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
    answerOne();
}

void IosJobUploadPage::answerOne()
{
    ++m_answered;
    if (m_answered >= m_selectedFiles.size()) {
        m_selectButton->setText(QStringLiteral("选择文件"));
        m_selectButton->setEnabled(true);
        m_selectedFiles.clear();
        m_answered = 0;
    }
}

// ---- Uploading ----

void IosJobUploadPage::setState(int row, int state)
{
    if (row < 0 || row >= m_rows->size())
        return;
    m_rowModel->setData(m_rowModel->index(row, my_model::StateColumn), state, Qt::EditRole);
}

void IosJobUploadPage::backToWaiting(int row)
{
    // A bar left full would read as done: the try to come starts it again
    // (the pieces the service holds count at once).
    m_rowModel->setData(m_rowModel->index(row, my_model::ProgressColumn), qulonglong(0), Qt::EditRole);
    setState(row, jobstate::Waiting);
}

void IosJobUploadPage::failRow(int row, const QString& note)
{
    m_notes.insert(row, note);
    // The same file may be chosen again for a new try (QueuedFiles).
    setState(row, jobstate::UploadFailed);
}

void IosJobUploadPage::slot_single_upload()
{
    ++m_uploadTicks;
    if (m_busy)
        return;
    for (int row = 0; row < m_rows->size(); ++row) {
        if (m_rows->at(row).state == jobstate::Waiting) {
            startUpload(row);
            return;
        }
    }
}

void IosJobUploadPage::startUpload(int row)
{
    PiecesManage* cutter = PiecesManage::instance();
    // The file the check passed, or the runner refuses it and the row fails.
    const int count = cutter->setFile(m_rows->at(row).filePath, m_runner, m_rows->at(row).stamp);
    // Another page's upload holds the one pipeline: the row waits for a later tick.
    if (count <= 0 && cutter->refusal(m_runner).kind == UploadEnd::Busy)
        return;
    m_busy = true;
    setState(row, jobstate::Uploading);
    emit httpPointSig(m_http);
    // A file that cannot go up is refused by the runner, and its row fails.
    emit startUploadThreadSig(count, cutter->getFileSize(), m_config.part, row, g_urlUploadFile, m_chid, 0);
}

void IosJobUploadPage::slot_upload_bar(int index, qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesSent <= 0 || bytesTotal <= 0 || index < 0 || index >= m_rows->size())
        return;
    // The posts carry the envelope besides the piece: the bar stops at the file's size.
    const qint64 value = qMin(m_progressBase + bytesSent, m_rows->at(index).size);
    // The bar never goes back.
    if (value > m_rows->at(index).progress)
        m_rowModel->setData(m_rowModel->index(index, my_model::ProgressColumn), qulonglong(value), Qt::EditRole);
    if (bytesSent == bytesTotal)
        m_progressBase += bytesTotal;
}

void IosJobUploadPage::slot_finish(int index, QNetworkReply* reply)
{
    m_progressBase = 0;
    const UploadEnd end = UploadEnd::read(reply);
    if (reply)
        reply->deleteLater();
    if (index < 0 || index >= m_rows->size()) {
        m_busy = false;
        return;
    }
    if (end.kind == UploadEnd::Busy || end.kind == UploadEnd::Cancelled) {
        // Nothing went wrong with the row: it goes up on a later tick, nothing counted.
        m_busy = false;
        backToWaiting(index);
        return;
    }
    if (end.kind == UploadEnd::TransferFailed) {
        // Uploaded again on a later tick; the pieces the service holds are not sent twice.
        // The box comes once the row has let the queue go, and the queue
        // does not wait for it.
        const bool tell = m_failures.failed(end.gaveUp, m_rows->size());
        m_busy = false;
        backToWaiting(index);
        // Another box of the page may stand: then this one is told later.
        if (tell && !m_failureBox.showError(end.repeatedDropsText(m_rows->at(index).filePath), this))
            m_failures.untold();
        return;
    }
    if (end.kind == UploadEnd::LocalFailure) {
        // Every try would fail alike until the user mends what it names:
        // the row fails, the box says so at once, and the file is chosen
        // again afterwards.
        const QString path = m_rows->at(index).filePath;
        failRow(index, end.message);
        m_busy = false;
        m_failureBox.showErrorInTurn(end.localFailureText(path), this);
        return;
    }
    if (end.kind != UploadEnd::Uploaded) {
        // The file cannot go up, or the service refused it: the row fails, the queue goes on.
        failRow(index, end.message);
        m_busy = false;
        return;
    }
    m_failures.uploaded();

    const QMap<QString, QString> request {
        {QStringLiteral("chid"), m_chid},
        {QStringLiteral("fid"), end.fileid},
        {QStringLiteral("action"), m_config.saveAction},
    };
    const ServiceReply saved(Http::Post(m_config.scriptUrl, request, m_config.saveTag, false), m_config.saveTag);
    if (saved.isTransportFailure()) {
        failRow(index, saved.message());
        m_busy = false;
        m_failureBox.showError(saved.message(), this);
        return;
    }
    if (saved.isSuccess())
        setState(index, jobstate::Uploaded);
    else
        failRow(index, saved.message());
    m_busy = false;
}

void IosJobUploadPage::uploadWhole(bool allRows)
{
    for (int row = 0; row < m_rows->size(); ++row) {
        if (m_busy || upload::isRunning())
            return;
        if (m_rows->at(row).state != jobstate::Waiting)
            continue;
        // Marked busy like a piece upload, so the timer starts no second upload meanwhile.
        m_busy = true;
        setState(row, jobstate::Uploading);
        m_http->PostFile(g_urlUploadFile, {{QStringLiteral("part"), m_config.part}}, m_rows->at(row).filePath, row);
        if (!allRows)
            return;
    }
}

// ---- Row details and job states ----

void IosJobUploadPage::slot_view_index(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != kDetailColumn || index.row() >= m_rows->size())
        return;
    const int state = m_rows->at(index.row()).state;
    if (state == jobstate::UploadFailed || state == m_config.failedState)
        show_error_box(nullptr, m_config.noteTitle, m_notes.value(index.row()), QMessageBox::Ok);
    else
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("失败状态下查看"), QMessageBox::Ok);
}

void IosJobUploadPage::slot_timeout()
{
    emit signal_timeout(*m_rows);
}

void IosJobUploadPage::slot_get_state(int index, int state, QString msg)
{
    if (state == 3) {
        setState(index, m_config.finishedState);
    } else if (state == check_state::kQueriesFailedState) {
        // A poll's report: every row of a pass may bring it, one box tells it.
        m_failureBox.show(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
    } else {
        m_notes.insert(index, msg);
        setState(index, m_config.failedState);
    }
    if (++m_stateReports == m_rows->size() && m_pollTimer)
        m_pollTimer->stop();
}
