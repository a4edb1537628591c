#include "batch/BatchWin.h"

#include "batch/BatchDelegate.h"
#include "batch/BatchErrorLog.h"
#include "batch/BatchModel.h"
#include "batch/BatchQueue.h"
#include "batch/LineTextDelegate.h"
#include "foundation/ActionRights.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/FormPost.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpBatchUploader.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/PieceProgress.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/RODelegate.h"
#include "foundation/widgets/deletage_button.h"
#include "foundation/widgets/deletedelegate.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardItem>
#include <QTableView>
#include <QTimer>


namespace {

int g_tickMs = 0;

constexpr int kAaptTimeoutMs = 40000;
// Ticks that got past the guards before a failed "batchmeta" request may
// bring up its error again.
constexpr int kTicksBetweenErrorBoxes = 60;

const QString kFileNotFound = QStringLiteral("文件无法找到");

// A member of the check answer as text; absent or not a text gives "".
QString member(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

void notice(const QString& text)
{
    msg_box_information(text, QMessageBox::Ok, 500, 300);
}

} // namespace

void BatchWin::setTickIntervalForTesting(int milliseconds)
{
    g_tickMs = milliseconds > 0 ? milliseconds : 0;
}

BatchWin::BatchWin(QWidget* parent)
    : QWidget(parent)
    , m_upload(new UploadThread)
    , m_check(new LogicalProcessThread)
{
    m_upload->moveToThread(&m_uploadThread);
    m_check->moveToThread(&m_checkThread);
    m_uploadThread.setObjectName(QStringLiteral("BatchUpload"));
    m_checkThread.setObjectName(QStringLiteral("BatchCheck"));
    m_uploadThread.start(QThread::InheritPriority);
    m_checkThread.start(QThread::InheritPriority);
}

BatchWin::~BatchWin()
{
    qDebug() << "batchwin--------------------";
    if (m_batchTimer)
        m_batchTimer->stop();
    // Closing does not wait for a whole upload: it is cancelled, and its end
    // is no longer shown.
    if (m_http)
        m_http->disconnect(this);
    if (m_batchUploader)
        m_batchUploader->disconnect(this);
    m_upload->cancel();
    m_checkThread.requestInterruption();
    m_checkThread.quit();
    m_uploadThread.quit();
    m_checkThread.wait();
    m_uploadThread.wait();
    delete m_check;
    delete m_upload;
    delete m_http;
}

void BatchWin::init(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;

    m_model = new BatchModel(this);
    m_model->setHeaderTexts();
    buildForm();

    m_batchTimer = new QTimer(this);
    m_batchTimer->setInterval(g_tickMs > 0 ? g_tickMs : kTickMs);

    m_client = new HttpClient(g_urlMvtool, this);
    m_batchUploader = new HttpBatchUploader(g_urlMvtool, this);
    m_http = new Http(QString::number(m_mainChid));
    // The page shows a failed upload itself, in its row and its error box.
    m_http->setFailureBox(false);

    makeConnections();
}

void BatchWin::buildForm()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(palette);
    setAutoFillBackground(true);

    const auto button = [](const char* name, const QString& text, const QString& icon) {
        auto* b = new QPushButton(QIcon(icon), text);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(120, 40);
        b->setStyleSheet(QStringLiteral("font: 12pt '微软雅黑';"));
        return b;
    };
    m_chooseButton = button("batchuploadbtn", QStringLiteral("选择文件"), QStringLiteral(":/ui_image/openfile.png"));
    m_startButton = button("batchtimerstartbtn", QStringLiteral("开始上传"), QStringLiteral(":/ui_image/upload.png"));
    m_startButton->hide();

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    // Tall enough for the framed texts of the delete and details cells.
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    const int widths[BatchModel::ColumnCount] = {0, 300, 300, 150, 250, 120, 100, 100, 150, 0, 100, 50, 200, 100, -1, 100};
    for (int column = 0; column < BatchModel::ColumnCount; ++column) {
        if (widths[column] >= 0)
            m_table->setColumnWidth(column, widths[column]);
    }
    for (int column : {BatchModel::FilePath, BatchModel::Md5, BatchModel::VersionCode, BatchModel::Message,
                       BatchModel::DownloadUrl, BatchModel::DownloadTimes, BatchModel::Permissions,
                       BatchModel::ObbMd5})
        m_table->setColumnHidden(column, true);

    m_stateDelegate = new BatchDelegate(m_table);
    m_nameDelegate = new LineTextDelegate(m_table);
    auto* readOnly = new RODelegate(m_table);
    for (int column : {BatchModel::FileName, BatchModel::PackageName, BatchModel::ClientChId, BatchModel::Progress,
                       BatchModel::Permissions})
        m_table->setItemDelegateForColumn(column, readOnly);
    m_table->setItemDelegateForColumn(BatchModel::ChannelName, m_nameDelegate);
    m_table->setItemDelegateForColumn(BatchModel::State, m_stateDelegate);
    m_table->setItemDelegateForColumn(BatchModel::Delete, new deletedelegate(m_table));
    // Parented to the table too, so that nothing of the page outlives it.
    m_table->setItemDelegateForColumn(BatchModel::Details, new deletage_button(m_table));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_chooseButton);
    buttons->addWidget(m_startButton);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(20);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：版本管理 » <font color='#16A5FD'>批量更新</font>")), 0, 0);
    layout->addLayout(buttons, 1, 0);
    layout->addWidget(m_table, 2, 0);
}

void BatchWin::makeConnections()
{
    connect(m_chooseButton, &QPushButton::clicked, this, &BatchWin::on_batchuploadbtn_clicked);
    connect(m_startButton, &QPushButton::clicked, this, &BatchWin::on_batchtimerstartbtn_clicked);
    connect(m_table, &QTableView::clicked, this, &BatchWin::on_table_click);
    connect(m_batchTimer, SIGNAL(timeout()), this, SLOT(on_batchtimer_expires()));

    connect(this, &BatchWin::startCheckFileSig, m_check, &LogicalProcessThread::batchwinStartCheckFileSlot);
    connect(m_check, &LogicalProcessThread::batchwinCheckMd5Sig, this, &BatchWin::checkMd5Slot);
    connect(m_check, &LogicalProcessThread::updateQMessageBoxSig, this, &BatchWin::updateQMessageBoxSlot);

    connect(this, &BatchWin::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &BatchWin::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(m_http, &Http::Signal_fastenStart, this, &BatchWin::on_upload_start);
    connect(m_http, &Http::pieceProgressSig, this, &BatchWin::uploadProgressBarSlot);
    connect(m_http, &Http::Signal_fastenFinish, this, &BatchWin::on_upload_finished);

    connect(m_client, &HttpClient::finished, this, &BatchWin::on_request_finished);
    connect(m_batchUploader, &HttpBatchUploader::start, this, &BatchWin::onWholeUploadStart);
    connect(m_batchUploader, &HttpBatchUploader::progress, this, &BatchWin::onWholeUploadProgress);
    connect(m_batchUploader, &HttpBatchUploader::finished, this, &BatchWin::onWholeUploadFinished);
}

bool BatchWin::mayStartUpload() const
{
    return guardRights({rights::AddChannel, rights::UploadVersion});
}

// ---- Choosing and checking files ----

void BatchWin::on_batchuploadbtn_clicked()
{
    if (!mayStartUpload())
        return;
    m_chooseButton->setText(QStringLiteral("文件解析中"));
    m_chooseButton->setEnabled(false);
    m_chosenFiles = QFileDialog::getOpenFileNames(this, QStringLiteral("选择文件"), QString(),
                                                  QStringLiteral("apk文件(*.apk *.obb)"));
    m_answeredCount = 0;
    if (m_chosenFiles.isEmpty()) {
        m_chooseButton->setText(QStringLiteral("选择文件"));
        m_chooseButton->setEnabled(true);
        return;
    }
    m_checkBusy = true;
    emit startCheckFileSig(m_chosenFiles, QString::number(m_mainChid));
}

void BatchWin::checkMd5Slot(const QString& fileName, const QJsonObject& object, const QString& apkmd5,
                            const FileStamp& stamp)
{
    // An answer may arrive while the batch tick's request waits: nothing waits for its box.
    if (m_model->rowOfMd5(apkmd5) >= 0) {
        m_failureBox.showInTurn(new_information_box(this, QStringLiteral("信息"),
                                                    QStringLiteral("队列中已经存在相同MD5的文件"), QMessageBox::Ok));
    } else {
        addBatchRow(fileName, apkmd5, member(object, "capkpkg"), member(object, "capkmeta"),
                    decimal(member(object, "capkver")), member(object, "cobb_md5"), member(object, "movane_vercode"),
                    stamp);
    }
    answerArrived();
}

void BatchWin::updateQMessageBoxSlot(const QString& msg)
{
    m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
    answerArrived();
}

void BatchWin::answerArrived()
{
    ++m_answeredCount;
    // The queue waits until every chosen file is answered, so that a package
    // is not sent before the OBB file chosen with it has its row.
    if (m_answeredCount >= m_chosenFiles.size()) {
        m_checkBusy = false;
        m_chooseButton->setText(QStringLiteral("选择文件"));
        m_chooseButton->setEnabled(true);
        m_chosenFiles.clear();
        m_answeredCount = 0;
    }
    if (!m_batchTimer->isActive())
        m_batchTimer->start();
}

void BatchWin::addBatchRow(const QString& file, const QString& md5, const QString& package, const QString& meta,
                           int versionCode, const QString& obbMd5, const QString& sdkVersionCode,
                           const FileStamp& stamp)
{
    const bool obb = BatchQueue::isObb(file);
    batch_item_data record;
    record.filePath = file;
    record.fileName = QFileInfo(file).fileName();
    record.md5 = md5;
    record.packageName = obb ? QStringLiteral("-") : package;
    record.clientChId = obb ? QStringLiteral("-") : meta;
    record.versionCode = versionCode;
    record.progress = obb ? QStringLiteral("-") : QStringLiteral("0%");
    record.state = BatchState::Waiting;
    record.channelName = obb ? QStringLiteral("-") : QString();
    // An OBB file is no package: it has no permissions to list.
    record.permissions = obb ? QString() : readPermissions(file);
    record.obbMd5 = obbMd5;
    record.sdkVersionCode = decimal(sdkVersionCode);
    record.stamp = stamp;
    m_model->appendRecord(record);
}

QString BatchWin::readPermissions(const QString& file)
{
    const HelperToolResult result = runHelperTool(g_apkToolsDir + QStringLiteral("/aapt"),
                                                  {QStringLiteral("d"), QStringLiteral("permissions"), file},
                                                  kAaptTimeoutMs);
    if (result.toolFailed()) {
        qCritical().noquote() << "Permission get Failed:" << QString::fromLocal8Bit(result.errorOutput)
                              << "(aapt did not finish)";
        return QString();
    }
    return BatchQueue::permissionText(result.output);
}

// ---- The queue ----

void BatchWin::on_batchtimerstartbtn_clicked()
{
    if (!m_batchTimer->isActive()) {
        m_startButton->setText(QStringLiteral("停止上传"));
        m_batchTimer->start();
    } else {
        m_startButton->setText(QStringLiteral("开始上传"));
        m_batchTimer->stop();
    }
}

void BatchWin::on_batchtimer_expires()
{
    if (m_checkBusy || m_requestInFlight || m_model->rowCount() == 0)
        return;
    // Another page's piece upload holds the one upload runner of the program.
    if (upload::isRunning())
        return;
    ++m_tickCount;
    m_requestInFlight = true;

    const int row = BatchQueue::nextRow(m_model->records());
    const batch_item_data record = m_model->record(row);
    if (row < 0 || record.filePath.isEmpty() || record.md5.isEmpty()) {
        finishRow();
        return;
    }

    const QJsonObject request {
        {QStringLiteral("chid"), m_mainChid},
        {QStringLiteral("ver"), 215},
        {QStringLiteral("plat"), 1},
        {QStringLiteral("clientchid"), record.clientChId},
        {QStringLiteral("md5"), record.md5},
        {QStringLiteral("pkgname"), record.packageName},
        {QStringLiteral("title"), record.channelName},
        {QStringLiteral("perm"), record.permissions},
        {QStringLiteral("action"), QStringLiteral("batchmeta")},
    };
    m_inFlightMd5 = record.md5;
    const QByteArray body = FormPost::body(request, QString::number(m_mainChid));
    if (body.isEmpty()) {
        setRowStateByMd5(QString(), http::envelopeFailureReason(), BatchState::Failed);
        finishRow();
        return;
    }
    // Waits in a local event loop; the reply reaches on_request_finished
    // before this returns.
    m_client->request(QString::fromLatin1(body), HTTP_MODE_POST);
}

void BatchWin::on_request_finished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        // The row waits for a later tick. A lasting failure is shown now and
        // then, not at every tick.
        if (m_tickCount >= kTicksBetweenErrorBoxes) {
            m_tickCount = 0;
            m_failureBox.showError(reply->errorString(), this);
        }
        setRowStateByMd5(QString(), QString(), BatchState::Waiting);
        finishRow();
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    const BatchQueue::MetaReply meta = BatchQueue::readMetaReply(body);
    switch (meta.road) {
    case BatchQueue::MetaReply::Whole:
        sendWhole(meta.pmsg);
        return;
    case BatchQueue::MetaReply::Pieces:
        sendPieces();
        return;
    default:
        setRowStateByMd5(QString(), meta.message, BatchState::Failed);
        finishRow();
        return;
    }
}

bool BatchWin::pairObb(const QString& md5, QString* obbPath)
{
    obbPath->clear();
    const batch_item_data record = m_model->record(m_model->rowOfMd5(md5));
    if (record.obbMd5.isEmpty())
        return true;
    const int obbRow = m_model->rowOfMd5(record.obbMd5);
    if (obbRow < 0) {
        setRowStateByMd5(md5, QStringLiteral("无法找到匹配的OBB文件！"), BatchState::Failed);
        return false;
    }
    *obbPath = m_model->record(obbRow).filePath;
    return true;
}

void BatchWin::sendWhole(const QString& pmsg)
{
    const QString md5 = m_inFlightMd5;
    const int row = m_model->rowOfMd5(md5);
    if (row < 0) { // deleted while the service was asked
        finishRow();
        return;
    }
    QString obbPath;
    if (!pairObb(md5, &obbPath)) {
        finishRow();
        return;
    }
    const batch_item_data record = m_model->record(row);
    setRowStateByMd5(md5, QString(), BatchState::Preparing);
    if (!pmsg.isEmpty())
        m_model->item(row, BatchModel::State)->setToolTip(pmsg);
    // The uploader answers every call with `finished`, also for a file it
    // cannot open; the row is settled there.
    m_batchUploader->upload(record.filePath, md5, m_mainChid, record.channelName, 0, obbPath, record.stamp);
}

void BatchWin::onWholeUploadStart(const QString& md5)
{
    setRowStateByMd5(md5, QString(), BatchState::Uploading);
}

void BatchWin::onWholeUploadProgress(const QString& md5, qint64 sent, qint64 total)
{
    setRowProgress(md5, pieceProgressPercent(sent, total) + QLatin1Char('%'));
}

void BatchWin::onWholeUploadFinished(QNetworkReply* reply, const QString& md5, int type)
{
    Q_UNUSED(type)
    uploadEnded(md5, reply, md5);
    finishRow();
}

void BatchWin::sendPieces()
{
    const QString md5 = m_inFlightMd5;
    const int row = m_model->rowOfMd5(md5);
    if (row < 0) {
        finishRow();
        return;
    }
    QString obbPath; // the OBB file itself is not sent on this road
    if (!pairObb(md5, &obbPath)) {
        finishRow();
        return;
    }
    const batch_item_data record = m_model->record(row);
    if (record.filePath.isEmpty()) {
        setRowStateByMd5(md5, kFileNotFound, BatchState::Failed);
        finishRow();
        return;
    }
    setRowStateByMd5(md5, QString(), BatchState::Preparing);
    PiecesManage* cutter = PiecesManage::instance();
    // The file the check read, or nothing: a file replaced since the row was
    // queued fails it with the reason.
    const int count = cutter->setFile(record.filePath, m_upload, record.stamp);
    if (count <= 0) {
        const UploadEnd refused = cutter->refusal(m_upload);
        if (refused.kind == UploadEnd::Busy) {
            // Another page's upload holds the pipeline: this row waits.
            setRowStateByMd5(md5, QString(), BatchState::Waiting);
        } else if (refused.message.isEmpty()) {
            setRowStateByMd5(md5, kFileNotFound, BatchState::Failed);
        } else {
            // Moved, deleted, emptied or unreadable since it was queued: the
            // row fails with the reason, and the queue goes on without
            // waiting for anyone.
            failRowForItsFile(md5, refused);
        }
        finishRow();
        return;
    }
    m_pieceRowMd5 = md5;
    m_uploadMd5.clear();
    emit httpPointSig(m_http);
    emit startUploadThreadSig(count, cutter->getFileSize(), QStringLiteral("3"), row, g_urlUploadFile,
                              QString::number(m_mainChid), 0);
}

void BatchWin::on_upload_start(const QString& filemd5)
{
    if (m_pieceRowMd5.isEmpty())
        return;
    m_uploadMd5 = filemd5;
    setRowStateByMd5(m_pieceRowMd5, QString(), BatchState::Uploading);
}

void BatchWin::uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount)
{
    Q_UNUSED(index) // the row is found by its MD5: rows above it may have been deleted
    if (!m_pieceRowMd5.isEmpty())
        setRowProgress(m_pieceRowMd5, pieceProgressPercent(pieceIndex, pieceCount) + QLatin1Char('%'));
}

void BatchWin::on_upload_finished(QNetworkReply* reply)
{
    if (m_pieceRowMd5.isEmpty())
        return;
    const QString md5 = m_pieceRowMd5;
    m_pieceRowMd5.clear();
    uploadEnded(md5, reply, m_uploadMd5.isEmpty() ? md5 : m_uploadMd5);
    m_uploadMd5.clear();
    finishRow();
}

void BatchWin::uploadEnded(const QString& md5, QNetworkReply* reply, const QString& uploadedMd5)
{
    const UploadEnd end = UploadEnd::read(reply);
    switch (end.kind) {
    case UploadEnd::Busy:
        setRowStateByMd5(md5, QString(), BatchState::Waiting); // taken again later
        break;
    case UploadEnd::FileRefused:
    case UploadEnd::LocalFailure:
        failRowForItsFile(md5, end);
        break;
    case UploadEnd::Cancelled:
    case UploadEnd::TransferFailed:
        uploadFailedInTransport(md5, end.message, reply ? reply->errorString() : end.message);
        break;
    case UploadEnd::ServiceRefused:
    case UploadEnd::Uploaded:
        settleUpload(md5, end.body, uploadedMd5);
        break;
    }
}

void BatchWin::failRowForItsFile(const QString& md5, const UploadEnd& end)
{
    // Found before it fails: a failed row frees its file and is no longer
    // found by its MD5.
    const int row = m_model->rowOfMd5(md5);
    if (row < 0)
        return; // deleted while it went up
    const QString path = m_model->record(row).filePath;
    // The file itself cannot go up: the row fails with the reason, the queue goes on.
    setRowStateByMd5(md5, end.message, BatchState::Failed);
    // No network error: what to mend is told at once.
    if (end.kind == UploadEnd::LocalFailure)
        m_failureBox.showErrorInTurn(end.localFailureText(path), this);
}

void BatchWin::uploadFailedInTransport(const QString& md5, const QString& reason, const QString& logged)
{
    // Found before it fails: a failed row frees its file and is no longer
    // found by its MD5.
    const int row = m_model->rowOfMd5(md5);
    if (row < 0)
        return; // deleted while it went up
    const batch_item_data record = m_model->record(row);
    setRowStateByMd5(md5, QStringLiteral("网络错误"), BatchState::Failed);
    BatchErrorLog::append(record.fileName, logged);
    showTransferFailure(record.filePath, reason);
}

void BatchWin::settleUpload(const QString& md5, const QByteArray& body, const QString& uploadedMd5)
{
    const BatchQueue::UploadReply uploaded = BatchQueue::readUploadReply(body);
    if (!uploaded.ok) {
        setRowStateByMd5(md5, uploaded.message, BatchState::Failed);
        return;
    }
    // The service holds the package now: the row keeps its file until the
    // service has refused its registration.
    m_model->setFileId(m_model->rowOfMd5(md5), uploaded.fileid);
    const QString tag = QStringLiteral("Get_List");
    const PostResult result = Http::Post(g_urlMvtool,
                                         {
                                             {QStringLiteral("fid"), uploaded.fileid},
                                             {QStringLiteral("chid"), QString::number(m_mainChid)},
                                             {QStringLiteral("ver"), QStringLiteral("1")},
                                             {QStringLiteral("plat"), QStringLiteral("215")},
                                             {QStringLiteral("md5sum"), uploadedMd5},
                                             {QStringLiteral("filetype"), QStringLiteral("0")},
                                             {QStringLiteral("action"), QStringLiteral("batchUpload")},
                                         },
                                         tag, false);
    if (!result.ok()) {
        // Failed where the user sees it; the queue goes on with the next row.
        setRowStateByMd5(md5, result.errorText, BatchState::Failed);
        m_failureBox.showError(result.errorText, this);
        return;
    }
    const ServiceReply reply(result, tag);
    if (reply.isSuccess()) {
        setRowStateByMd5(md5, QString(), BatchState::Done);
        return;
    }
    // Nothing stands on the package: the row lets its file go, and the same
    // file chosen again is a new try.
    m_model->setFileId(m_model->rowOfMd5(md5), QString());
    setRowStateByMd5(md5, reply.message(), BatchState::Failed);
}

bool BatchWin::setRowStateByMd5(const QString& md5, const QString& text, int state)
{
    const int row = m_model->rowOfMd5(md5.isEmpty() ? m_inFlightMd5 : md5);
    if (row < 0)
        return false;
    if (state >= 0)
        m_model->setData(m_model->index(row, BatchModel::State), state, Qt::EditRole);
    if (!text.isEmpty())
        m_model->setData(m_model->index(row, BatchModel::Message), text, Qt::EditRole);
    return true;
}

void BatchWin::setRowProgress(const QString& md5, const QString& text)
{
    const int row = m_model->rowOfMd5(md5);
    if (row >= 0)
        m_model->setData(m_model->index(row, BatchModel::Progress), text, Qt::EditRole);
}

void BatchWin::finishRow()
{
    m_requestInFlight = false;
}

void BatchWin::showTransferFailure(const QString& path, const QString& reason)
{
    // Shown without waiting: the batch timer (whose tick may be on the stack)
    // goes on; the row's note and the error log keep the failure. The queue
    // lives only while the console runs, and the failed row has let its file
    // go: choosing it again is the way to send it again.
    const QString text = QStringLiteral("文件 %1 上传失败，该行已标为热更失败。\n"
                                        "重新选择该文件即可重新上传，队列中的其他文件会继续上传。\n\n原因：%2")
                             .arg(QDir::toNativeSeparators(path), reason);
    m_failureBox.show(new_error_box(this, QStringLiteral("error"), text, QMessageBox::Ok));
}

// ---- Table clicks ----

void BatchWin::on_table_click(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const batch_item_data record = m_model->record(index.row());
    if (index.column() == BatchModel::Delete) {
        const QString text = QStringLiteral("确认删除") + record.fileName.toHtmlEscaped()
            + QStringLiteral("?<br><font color='red'>正在上传中的任务会继续完成!</font>");
        // The row may have moved while the box was open. It is found as
        // itself, not by its MD5: a failed row and the new try of its file
        // have the same one.
        const QPersistentModelIndex clicked(index);
        if (!show_confirm_box(nullptr, QStringLiteral("删除"), text, QMessageBox::Cancel, Qt::RichText))
            return;
        if (clicked.isValid())
            m_model->removeRecord(clicked.row());
        return;
    }
    if (index.column() == BatchModel::Details) {
        if (record.state == BatchState::Failed) {
            const bool longText = record.message.size() > 50;
            msg_box_error(record.message, QMessageBox::Ok, longText ? 770 : 500, longText ? 420 : 300);
        } else {
            notice(QStringLiteral("失败状态下查看"));
        }
    }
}
