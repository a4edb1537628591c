#include "jobs/JobUploadPage.h"

#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/JobState.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueuedFiles.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"
#include "jobs/get_state.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QModelIndex>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableView>

#include <exception>

namespace {

const QString kChooseText = QStringLiteral("选择文件");

} // namespace

JobUploadPage::JobUploadPage(int chid, my_model* model, QVector<item_data>* rows, QWidget* parent)
    : UploadListPage(model, parent)
    , m_chid(chid)
    , m_rowModel(model)
    , m_rows(rows)
{
    registerItemDataMetaTypes();
    m_fileButton = new QPushButton(kChooseText);
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    connect(m_fileButton, &QPushButton::clicked, this, &JobUploadPage::slot_view);

    m_http = new Http(chidText(), this);
    // A failed upload goes back to waiting and is tried again: the page's own
    // box tells repeated failures. The upload's box would say to close the
    // console, which loses the queue.
    m_http->setFailureBox(false);
    m_upload = new UploadThread;
    m_upload->moveToThread(&m_uploadThread);
    m_check = new LogicalProcessThread;
    m_check->moveToThread(&m_checkThread);
    m_uploadThread.start(QThread::InheritPriority);
    m_checkThread.start(QThread::InheritPriority);
}

JobUploadPage::~JobUploadPage()
{
    m_uploadTimer.stop();
    m_pollTimer.stop();
    // Nothing of the workers reaches a page that is going.
    disconnect(m_http, nullptr, this, nullptr);
    m_upload->cancel();
    m_uploadThread.quit();
    m_checkThread.requestInterruption();
    m_checkThread.quit();
    // Its downloads and their pauses end at once; the quit ends the post it
    // may wait in, and it goes once its thread has left every event loop
    // (finished), never under a call of its own.
    if (m_poller)
        m_poller->stop();
    m_pollThread.quit();
    m_uploadThread.wait();
    m_checkThread.wait();
    m_pollThread.wait();
    m_poller = nullptr;
    delete m_upload;
    delete m_check;
}

void JobUploadPage::buildPage(const QString& location)
{
    const QStringList headers {QStringLiteral("文件名"), QStringLiteral("渠道名称"), QStringLiteral("MD5"),
                               QStringLiteral("进度"),   QStringLiteral("状态"),    QStringLiteral("详情"),
                               QString(),                QString(),                 QString()};
    const QMap<QString, int> widths {{QStringLiteral("文件名"), 400}, {QStringLiteral("渠道名称"), 100},
                                     {QStringLiteral("MD5"), 270},    {QStringLiteral("进度"), 250},
                                     {QStringLiteral("状态"), 160},   {QStringLiteral("详情"), 150}};
    const QMap<int, int> roles {{progressbar::ProgressRole, my_model::ProgressColumn},
                                {progressbar::StateRole, my_model::StateColumn},
                                {progressbar::ViewRole, kViewColumn}};
    buildUploadPage(location, {m_fileButton}, headers, widths, roles);
    connect(tableView(), &QTableView::clicked, this, &JobUploadPage::slot_click_view);
}

void JobUploadPage::startWork(const QMap<QString, int>& stateMap, const QString& scriptUrl,
                              const QString& recordsPage, int pollIntervalMs, bool pollNow)
{
    connect(this, &JobUploadPage::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &JobUploadPage::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(this, &JobUploadPage::startCheckFileSig, m_check, &LogicalProcessThread::startCheckFileSlot);
    connect(m_check, &LogicalProcessThread::checkMd5Sig, this, &JobUploadPage::checkMd5Slot);
    connect(m_check, &LogicalProcessThread::updateQMessageBoxSig, this, &JobUploadPage::updateQMessageBoxSlot);
    connect(m_http, &Http::Signal_Upload_Bar, this, &JobUploadPage::slot_upload_size);
    connect(m_http, &Http::Signal_Finish, this, &JobUploadPage::slot_finish);
    connect(m_http, &Http::Signal_breakUploadBar, this, &JobUploadPage::slot_upload_size);

    m_poller = new get_state(stateMap, scriptUrl, recordsPage, pollIntervalMs);
    m_poller->moveToThread(&m_pollThread);
    // In its own thread, with what it made there, after that thread's last
    // event loop: a delete posted from here would reach it inside the local
    // loop of a post of its own.
    connect(&m_pollThread, &QThread::finished, m_poller, &QObject::deleteLater);
    connect(m_poller, &get_state::signal_get_state, this, &JobUploadPage::slot_download_finish);
    connect(this, &JobUploadPage::signal_timout, m_poller, &get_state::slot_get_state);
    connect(&m_pollTimer, &QTimer::timeout, this, &JobUploadPage::slot_timeout);
    connect(&m_uploadTimer, &QTimer::timeout, this, &JobUploadPage::slot_timeout_upload);
    m_pollThread.start(QThread::InheritPriority);

    m_pollTimer.setInterval(pollIntervalMs);
    m_uploadTimer.start(kUploadIntervalMs);
    if (pollNow)
        m_pollTimer.start();
}

int JobUploadPage::rowState(int row) const
{
    return row >= 0 && row < m_rows->size() ? m_rows->at(row).state : -1;
}

void JobUploadPage::setRowState(int row, int state)
{
    if (row < 0 || row >= m_rows->size())
        return;
    m_rowModel->setData(m_rowModel->index(row, my_model::StateColumn), state);
}

void JobUploadPage::tellEndedRow(int state, const QString& note)
{
    if (note.isEmpty())
        return;
    // In turn: rows often end together (an outage ends every row being made),
    // and each names a job the user can still fetch. A row ends only once, so
    // the boxes are no more than the rows.
    if (state == jobstate::QueryTimedOut)
        m_failureBox.showInTurn(new_msg_box(QStringLiteral("警告"), note, QMessageBox::Ok, 500, 300));
    else if (state == jobstate::DownloadFailed)
        m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), note, QMessageBox::Ok, 500, 300));
}

void JobUploadPage::slot_view()
{
    const QStringList files = pickFilesForCheck(m_fileButton, [this] {
        return choosers::openFileNames(this, QStringLiteral("选择小包"), QStringLiteral("./"), QStringLiteral("(*.*)"));
    });
    if (!files.isEmpty())
        emit startCheckFileSig(files, chidText());
}

void JobUploadPage::checkMd5Slot(QString fileName, QJsonObject object, FileStamp stamp)
{
    Q_UNUSED(object)
    // The digest stays cached for the upload, which needs the same one.
    const QString md5 = FileMd5Cache::instance().md5(fileName);
    // An answer may arrive while the upload's end waits for its save: its
    // box waits for its turn, nothing waits for the box.
    if (md5.isEmpty()) {
        m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"),
                                            QStringLiteral("文件 %1 无法读取，请检查文件后再上传").arg(fileName),
                                            QMessageBox::Ok, 500, 300));
    } else if (QueuedFiles::holder(*m_rows, md5) >= 0) {
        m_failureBox.showInTurn(new_information_box(
            nullptr, QStringLiteral("提示"), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(fileName),
            QMessageBox::Ok));
    } else {
        item_data row;
        row.filePath = fileName;
        row.chid = chidText();
        row.md5 = md5;
        row.size = QFileInfo(fileName).size();
        row.stamp = stamp;
        m_rowModel->appendRecord(row);
    }
    checkAnswered();
    countCheckAnswer();
}

void JobUploadPage::updateQMessageBoxSlot(QString msg)
{
    m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
    countCheckAnswer();
}

void JobUploadPage::slot_timeout_upload()
{
    if (m_busy)
        return;
    for (int row = 0; row < m_rows->size(); ++row) {
        if (m_rows->at(row).state != jobstate::Waiting)
            continue;
        PiecesManage* cutter = PiecesManage::instance();
        // The file the check passed, or the row fails with the reason.
        const int count = cutter->setFile(m_rows->at(row).filePath, m_upload, m_rows->at(row).stamp);
        if (count <= 0) {
            const UploadEnd refused = cutter->refusal(m_upload);
            // Another page's upload holds the pipeline: this row waits for the next tick.
            if (refused.kind == UploadEnd::Busy)
                return;
            failRowForItsFile(row, refused);
            continue;
        }
        m_busy = true;
        m_progressBase = 0;
        setRowState(row, jobstate::Uploading);
        emit httpPointSig(m_http);
        emit startUploadThreadSig(count, cutter->getFileSize(), uploadPart(), row, g_urlUploadFile, chidText(), 0);
        return;
    }
}

void JobUploadPage::slot_upload_size(int index, qint64 size, qint64 sieze1)
{
    if (size <= 0 || sieze1 <= 0 || index < 0 || index >= m_rows->size())
        return;
    // The posts carry their form besides the bytes of the file: never more than the file.
    const qint64 value = qMin(size + m_progressBase, m_rows->at(index).size);
    // The bar only grows: a retried upload shows nothing until it passes
    // what the failed attempt had reached.
    if (value > m_rows->at(index).progress)
        m_rowModel->setData(m_rowModel->index(index, my_model::ProgressColumn), value);
    if (size == sieze1)
        m_progressBase += sieze1;
}

void JobUploadPage::slot_finish(int index, QNetworkReply* reply)
{
    m_progressBase = 0;
    if (!reply || index < 0 || index >= m_rows->size()) {
        m_busy = false;
        return;
    }
    const UploadEnd end = UploadEnd::read(reply);
    switch (end.kind) {
    case UploadEnd::Busy:
    case UploadEnd::Cancelled:
        // Nothing went wrong with the row: it goes up at a later tick.
        finishUpload(index, jobstate::Waiting);
        return;
    case UploadEnd::FileRefused:
    case UploadEnd::LocalFailure:
        failRowForItsFile(index, end);
        return;
    case UploadEnd::TransferFailed: {
        const bool tell = m_transportFailures.failed(end.gaveUp, m_rows->size());
        // Uploaded again at a later tick, also while the box is open.
        finishUpload(index, jobstate::Waiting);
        // Another box of the page may stand: then this one is told later.
        if (tell && !m_failureBox.showError(end.repeatedDropsText(m_rows->at(index).filePath), this))
            m_transportFailures.untold();
        return;
    }
    case UploadEnd::ServiceRefused:
        refused(index, end.message);
        finishUpload(index, jobstate::UploadFailed);
        return;
    case UploadEnd::Uploaded:
        m_transportFailures.uploaded();
        break;
    }

    const JobRequest save = saveRequest(end.fileid);
    const ServiceReply saved(save.post(saveUrl()), save.tag);
    if (saved.isTransportFailure()) {
        // The row fails with the text kept, and the queue goes on.
        keepRowMessage(index, saved.message());
        finishUpload(index, jobstate::UploadFailed);
        m_failureBox.showError(saved.message(), this);
        return;
    }
    if (!saved.isSuccess()) {
        refused(index, saved.message());
        finishUpload(index, jobstate::UploadFailed);
        return;
    }
    finishUpload(index, savedState());
}

void JobUploadPage::finishUpload(int row, int state)
{
    setRowState(row, state);
    m_busy = false;
}

void JobUploadPage::failRowForItsFile(int row, const UploadEnd& end)
{
    // Another try would meet the same file: the row fails, the queue goes on.
    keepRowMessage(row, end.message);
    m_fileRefusedRows.insert(row);
    finishUpload(row, jobstate::UploadFailed);
    // Every try would fail alike until the user mends what it names: the box
    // says so at once, and the file is chosen again afterwards.
    if (end.kind == UploadEnd::LocalFailure)
        m_failureBox.showErrorInTurn(end.localFailureText(m_rows->at(row).filePath), this);
}

void JobUploadPage::slot_timeout()
{
    if (!m_rows->isEmpty())
        emit signal_timout(*m_rows);
}

void JobUploadPage::slot_download_finish(int index, int state, QString msg)
{
    try {
        if (index < 0 || index >= m_rows->size())
            return;
        setRowState(index, state);
        reported(index, state, msg);
    } catch (const std::exception& e) {
        qDebug() << "slot_download_finish:" << e.what();
    } catch (...) {
        qDebug() << "slot_download_finish: unknown exception";
    }
}

void JobUploadPage::slot_click_view(QModelIndex index)
{
    if (!index.isValid() || index.column() != kViewColumn || index.row() >= m_rows->size())
        return;
    viewRow(index.row());
}
