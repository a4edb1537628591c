#include "jobs/linkage/batchupload.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/Check_box_deletega.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/Linedeletega.h"
#include "foundation/widgets/LinkageUploadRule.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueuedFiles.h"
#include "foundation/widgets/deletega.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "jobs/linkage/LinkageRequests.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/child_thread.h"
#include "jobs/linkage/link_mymodel.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString kChooseFileText = QStringLiteral("选择文件");
const QString kTitle = QStringLiteral("提示");
const QString kAlreadyText = QStringLiteral("上传已经触发，请勿重复点击");
const QString kHotAction = QStringLiteral("batchUpload");

// The reply's own "msg"; for a reply without one, what ServiceReply makes of it.
QString replyMessage(const ServiceReply& reply)
{
    const QJsonValue msg = reply.object().value(QLatin1String("msg"));
    return msg.isString() && !msg.toString().isEmpty() ? msg.toString() : reply.message();
}

// A version code of the probe, as text or number; 0 when there is none.
int versionNumber(const QJsonValue& value)
{
    int number = 0;
    if (jsonIntNumber(value, &number))
        return number;
    return value.toString().trimmed().toInt();
}

} // namespace

batchupload::batchupload(int mainChid, link_mymodel* model, QVector<lingk_item_data>* model_data,
                         QWidget* parent)
    : UploadListPage(model, parent)
    , m_mainChid(mainChid)
    , m_chidText(QString::number(mainChid))
    , m_linkModel(model)
    , m_rows(model_data)
    , m_log(QDir::currentPath() + QLatin1Char('/') + QLatin1String(LinkageLog::kFileName))
{
    registerLinkageMetaTypes();
    if (loginValue(QStringLiteral("subpack")) == QLatin1String("1"))
        m_availableSteps << QStringLiteral("1");
    if (loginValue(QStringLiteral("fasten")) == QLatin1String("1"))
        m_availableSteps << QStringLiteral("2");
    if (loginValue(QStringLiteral("mhot")) == QLatin1String("1"))
        m_availableSteps << QStringLiteral("3");
    buildForm();

    m_http = new Http(m_chidText, this);
    // The finish reply is shown by the page itself, in the row's error box.
    m_http->setFailureBox(false);
    m_upload = new UploadThread;
    m_upload->moveToThread(&m_uploadThread);
    m_check = new LogicalProcessThread;
    m_check->moveToThread(&m_checkThread);
    m_uploadThread.start(QThread::InheritPriority);
    m_checkThread.start(QThread::InheritPriority);

    m_pollTimer.setInterval(kPollIntervalMs);
    m_singleUploadTimer.setInterval(kSingleUploadIntervalMs);
    m_uploaderBusyTimer.setSingleShot(true);
    m_uploaderBusyTimer.setInterval(kUploaderBusyRetryMs);
}

batchupload::~batchupload()
{
    try {
        m_pollTimer.stop();
        m_singleUploadTimer.stop();
        m_uploaderBusyTimer.stop();
        // Nothing of the workers reaches a page that is going.
        disconnect(m_http, nullptr, this, nullptr);
        m_upload->cancel();
        m_uploadThread.quit();
        m_checkThread.requestInterruption();
        m_checkThread.quit();
        if (m_poller)
            m_poller->stop();
        m_pollThread.quit();
        m_uploadThread.wait();
        m_checkThread.wait();
        m_pollThread.wait();
        delete m_upload;
        delete m_check;
        delete m_poller;
    } catch (const std::exception& e) {
        qDebug() << "batchupload error......" << e.what();
    } catch (...) {
        qDebug() << "batchupload error......";
    }
}

void batchupload::buildForm()
{
    m_fileButton = new QPushButton(kChooseFileText);
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    m_functionButton = new QPushButton(QStringLiteral("功能配置"));
    m_functionButton->setObjectName(QStringLiteral("functionButton"));
    m_batchButton = new QPushButton(QStringLiteral("批量上传"));
    m_batchButton->setObjectName(QStringLiteral("batchButton"));
    connect(m_fileButton, &QPushButton::clicked, this, &batchupload::slot_check_fiel);
    connect(m_functionButton, &QPushButton::clicked, this, &batchupload::slot_set_fun);
    connect(m_batchButton, &QPushButton::clicked, this, &batchupload::batchUploadSlot);

    const bool subpack = m_availableSteps.contains(QStringLiteral("1"));
    const bool fasten = m_availableSteps.contains(QStringLiteral("2"));
    const bool mhot = m_availableSteps.contains(QStringLiteral("3"));
    const QStringList headers {QStringLiteral("文件名"),
                               QStringLiteral("渠道名称"),
                               QStringLiteral("MD5"),
                               QStringLiteral("状态"),
                               subpack ? QStringLiteral("分包") : QString(),
                               QString(),
                               fasten ? QStringLiteral("加固") : QString(),
                               QString(),
                               mhot ? QStringLiteral("热更") : QString(),
                               QString(),
                               QStringLiteral("上传"),
                               QStringLiteral("详情"),
                               QStringLiteral("upload"),
                               QStringLiteral("total"),
                               QStringLiteral("删除")};
    const QMap<QString, int> widths {{QStringLiteral("文件名"), 400}, {QStringLiteral("渠道名称"), 150},
                                     {QStringLiteral("MD5"), 250},    {QStringLiteral("状态"), 200},
                                     {QStringLiteral("分包"), 70},    {QStringLiteral("加固"), 70},
                                     {QStringLiteral("热更"), 70},    {QStringLiteral("上传"), 100},
                                     {QStringLiteral("详情"), 100},   {QStringLiteral("upload"), 0},
                                     {QStringLiteral("total"), 0},    {QStringLiteral("删除"), 100}};
    buildUploadPage(QStringLiteral("您的位置：联动功能 » <font color='#16A5FD'>批量上传</font>"),
                    {m_fileButton, m_functionButton, m_batchButton}, headers, widths, {});

    setColumnDelegate(link_mymodel::StateColumn, new Linedeletega(this));
    if (subpack)
        setColumnDelegate(link_mymodel::SubpackColumn, new Check_box_deletega(QStringLiteral("0"), this));
    if (fasten)
        setColumnDelegate(link_mymodel::FastenColumn, new Check_box_deletega(QStringLiteral("0"), this));
    if (mhot)
        setColumnDelegate(link_mymodel::MhotColumn, new Check_box_deletega(QStringLiteral("0"), this));
    auto* upload = new deletega(QStringLiteral("上传"), this);
    upload->watchModel(m_linkModel);
    setColumnDelegate(link_mymodel::UploadColumn, upload);
    setColumnDelegate(link_mymodel::DetailColumn, new deletega(QStringLiteral("详情"), this));
    setColumnDelegate(link_mymodel::DeleteColumn, new deletega(QStringLiteral("删除"), this));
}

void batchupload::init()
{
    registerLinkageMetaTypes();
    m_poller = new child_thread(kPollIntervalMs);
    m_poller->moveToThread(&m_pollThread);
    connect(this, &batchupload::time_out, m_poller, &child_thread::slot_getstate);
    connect(m_poller, &child_thread::signal_send_data, this, &batchupload::slot_get_child_state);
    connect(m_poller, &child_thread::signal_send_log, this, &batchupload::slot_get_log);
    connect(m_poller, &child_thread::signal_download_result, this, &batchupload::slot_download_result);
    connect(m_poller, &child_thread::signal_given_up, this, &batchupload::slot_given_up);
    connect(tableView(), &QTableView::clicked, this, &batchupload::slot_view_index);
    connect(&m_pollTimer, &QTimer::timeout, this, &batchupload::slot_timeout);
    connect(&m_singleUploadTimer, &QTimer::timeout, this, &batchupload::slot_sigle_upload);
    connect(&m_uploaderBusyTimer, &QTimer::timeout, this, &batchupload::startNextUpload);
    connect(this, &batchupload::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &batchupload::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(this, &batchupload::startCheckFileSig, m_check, &LogicalProcessThread::startCheckFileSlot);
    connect(m_check, &LogicalProcessThread::checkMd5Sig, this, &batchupload::checkMd5Slot);
    connect(m_check, &LogicalProcessThread::updateQMessageBoxSig, this, &batchupload::updateQMessageBoxSlot);
    connect(m_http, &Http::Signal_Finish, this, &batchupload::slot_uoload_finish);
    connect(m_http, &Http::pieceProgressSig, this, &batchupload::uploadProgressBarSlot);
    connect(m_http, &Http::Signal_totalSize, this, &batchupload::Slot_totalSize);
    connect(this, &batchupload::uncheckSig, this, &batchupload::updataIndex);
    m_pollTimer.start();
    m_pollThread.start(QThread::InheritPriority);
}

QString batchupload::rowMessage(int row) const
{
    if (row < 0 || row >= m_rows->size())
        return QString();
    return rowMessages.value(m_rows->at(row).rowId);
}

int batchupload::rowOf(int rowId) const
{
    return m_linkModel->rowOfId(rowId);
}

lingk_item_data* batchupload::record(int rowId)
{
    const int row = rowOf(rowId);
    return row < 0 ? nullptr : &(*m_rows)[row];
}

void batchupload::setRowCell(int rowId, int column, const QVariant& value)
{
    const int row = rowOf(rowId);
    if (row >= 0)
        m_linkModel->setCell(row, column, value);
}

void batchupload::keepMessage(int rowId, const QString& text)
{
    if (rowOf(rowId) >= 0)
        rowMessages.insert(rowId, text);
}

// ---- Files ----

void batchupload::slot_check_fiel()
{
    const QStringList files = pickFilesForCheck(m_fileButton, [this] {
        return choosers::openFileNames(this, QStringLiteral("选择文件"), QString(), QStringLiteral("APK (*.apk)"));
    });
    if (!files.isEmpty())
        emit startCheckFileSig(files, m_chidText);
}

void batchupload::checkMd5Slot(QString fileName, QJsonObject object, FileStamp stamp)
{
    // The digest stays cached for the upload, which needs the same one.
    const QString md5 = FileMd5Cache::instance().md5(fileName);
    if (md5.isEmpty()) {
        tellCheckAnswer(new_msg_box(kTitle, QStringLiteral("文件 %1 无法读取，请检查文件后再上传").arg(fileName),
                                    QMessageBox::Ok, 500, 300));
    } else if (QueuedFiles::holder(*m_rows, md5, LinkageSteps::freedItsFile) >= 0 || pendingVercodes.contains(md5)) {
        tellCheckAnswer(new_information_box(nullptr, kTitle,
                                            QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(fileName),
                                            QMessageBox::Ok));
    } else {
        total_map.insert(md5, {m_chidText, QFileInfo(fileName).fileName(), fileName, QStringLiteral("0"), md5});
        int vercode = versionNumber(object.value(QLatin1String("movane_vercode")));
        if (vercode < 1)
            vercode = versionNumber(object.value(QLatin1String("versionCode")));
        pendingVercodes.insert(md5, vercode);
        m_pendingStamps.insert(md5, stamp);
    }
    appendPendingRows();
    countCheckAnswer();
}

void batchupload::appendPendingRows()
{
    QList<QPair<int, QString>> pending;
    for (auto it = pendingVercodes.constBegin(); it != pendingVercodes.constEnd(); ++it)
        pending.append({it.value(), it.key()});
    pendingVercodes.clear();
    std::stable_sort(pending.begin(), pending.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) { return a.first < b.first; });
    for (const auto& entry : qAsConst(pending)) {
        const QStringList values = total_map.value(entry.second);
        if (values.size() < 5)
            continue;
        lingk_item_data row;
        row.chid = values.at(0);
        row.fileName = values.at(1);
        row.filePath = values.at(2);
        row.md5 = values.at(4);
        row.state = LinkageSteps::Waiting;
        row.rowId = m_nextRowId++;
        row.stamp = m_pendingStamps.take(entry.second);
        m_linkModel->appendRecord(row);
        ++rowCounter;
    }
    m_pendingStamps.clear();
}

void batchupload::updateQMessageBoxSlot(QString msg)
{
    tellCheckAnswer(new_msg_box(kTitle, msg, QMessageBox::Ok, 500, 300));
    countCheckAnswer();
}

void batchupload::tellCheckAnswer(QDialog* box)
{
    // An answer may arrive while a queue's step waits on the stack (an
    // upload's end, a pass's request): nothing waits for this box.
    m_boxes.showInTurn(box);
}

// ---- Steps ----

void batchupload::get_fun_check(const QString& functions)
{
    const LinkageSteps::FirstStep first = LinkageSteps::firstStep(functions);
    curAction = first.action;
    curOption = first.option;
    curPart = first.part;
}

void batchupload::slot_set_fun()
{
    init_chid_widget();
}

void batchupload::init_chid_widget()
{
    mywidget popup;
    m_popup = &popup;
    m_popupBoxes.clear();
    auto* boxes = new QHBoxLayout;
    const QMap<QString, QString> names {{QStringLiteral("1"), QStringLiteral("分包")},
                                        {QStringLiteral("2"), QStringLiteral("加固")},
                                        {QStringLiteral("3"), QStringLiteral("热更")}};
    for (const QString& step : qAsConst(m_availableSteps)) {
        auto* box = new QCheckBox(names.value(step));
        box->setFont(QFont(QStringLiteral("微软雅黑"), 10));
        boxes->addWidget(box);
        m_popupBoxes.insert(step, box);
    }
    popup.groupBox->setTitle(QStringLiteral("批量设置"));
    popup.groupBox->setLayout(boxes);
    popup.pushButton1->setText(QStringLiteral("取消"));
    popup.pushButton2->setText(QStringLiteral("确定"));
    popup.pushButton1->setFixedWidth(105);
    popup.pushButton2->setFixedWidth(105);
    popup.hBoxLayout1->setSpacing(10);
    popup.hBoxLayout1->addStretch();
    popup.hBoxLayout1->addWidget(popup.pushButton1);
    popup.hBoxLayout1->addWidget(popup.pushButton2);
    popup.vBoxLayout1->addWidget(popup.groupBox);
    popup.vBoxLayout1->addLayout(popup.hBoxLayout1);
    connect(popup.pushButton1, &QPushButton::clicked, this, &batchupload::slot_cannel_button);
    connect(popup.pushButton2, &QPushButton::clicked, this, &batchupload::slot_ok_button);
    popup.initDialog(QStringLiteral("功能配置"), popup.vBoxLayout1, QMargins(10, 0, 10, 0), QSize(500, 300));
    popup.execDialog();
    m_popup = nullptr;
    m_popupBoxes.clear();
}

void batchupload::slot_cannel_button()
{
    if (m_popup)
        m_popup->closeDialog();
}

void batchupload::slot_ok_button()
{
    static const QList<QPair<QString, int>> columns {{QStringLiteral("1"), link_mymodel::SubpackColumn},
                                                     {QStringLiteral("2"), link_mymodel::FastenColumn},
                                                     {QStringLiteral("3"), link_mymodel::MhotColumn}};
    QList<int> ticked;
    for (const auto& step : columns) {
        QCheckBox* box = m_popupBoxes.value(step.first);
        if (box && box->isChecked())
            ticked << step.second;
    }
    for (int row = 0; row < m_rows->size(); ++row) {
        if (m_rows->at(row).state != LinkageSteps::Waiting)
            continue;
        for (const auto& step : columns)
            m_linkModel->setCell(row, step.second, 0);
    }
    if (ticked.isEmpty()) {
        show_information_box(this, kTitle, QStringLiteral("请至少选择一个"), QMessageBox::Ok);
        return;
    }
    // In step order: a row's boxes pass through 分包 before 加固, as a user ticks them.
    for (int row = 0; row < m_rows->size(); ++row) {
        if (m_rows->at(row).state != LinkageSteps::Waiting)
            continue;
        for (int column : qAsConst(ticked))
            m_linkModel->setCell(row, column, 1);
    }
    if (m_popup)
        m_popup->closeDialog();
}

// ---- Batch run ----

void batchupload::batchUploadSlot()
{
    if (m_rows->isEmpty())
        return;
    if (upload_state) {
        show_information_box(this, kTitle, kAlreadyText, QMessageBox::Ok);
        return;
    }
    if (batchCursor < 0 || batchCursor >= m_rows->size())
        batchCursor = 0;
    const int r = batchCursor;
    if (m_rows->at(r).state != LinkageSteps::Waiting) {
        updataIndex();
        return;
    }
    const QString functions = LinkageSteps::functionString(m_rows->at(r));
    if (functions.isEmpty()) {
        if (m_rows->size() == 1) {
            show_information_box(this, kTitle, QStringLiteral("请先选择相应的功能项后再进行批量上传操作"),
                                 QMessageBox::Ok);
            return;
        }
        emit uncheckSig();
        return;
    }

    upload_state = true;
    get_fun_check(functions);
    lingk_item_data& row = (*m_rows)[r];
    LinkageSteps::start(row, functions);
    const int rowId = row.rowId;
    const LinkageRequests::Addressed check =
        LinkageRequests::preCheck(row, QLatin1String(LinkageRequests::kBatchCheckTag));
    m_log.write(QStringLiteral("Check File:"), row.filePath);
    const ServiceReply reply(check.request.post(check.url), check.request.tag);
    if (reply.isTransportFailure()) {
        // The next click starts again at this row. The batch may have come
        // here from the end of the row before, which is settled only once
        // this returns: the box must not wait for its click.
        upload_state = false;
        m_boxes.showInTurn(new_msg_box(QStringLiteral("错误"), reply.message(), QMessageBox::Ok, 500, 300));
        return;
    }
    m_log.write(QString::fromUtf8(reply.post().body));
    if (rowOf(rowId) < 0) {
        // Deleted while it was asked about: the batch goes on from its place.
        upload_state = false;
        if (batchCursor < m_rows->size())
            batchUploadSlot();
        else
            batchCursor = 0;
        return;
    }
    if (reply.isSuccess()) {
        setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Uploading);
        m_batchRows.insert(rowId);
        uploadRow(rowId);
        return;
    }
    keepMessage(rowId, replyMessage(reply));
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Forbidden);
    updataIndex();
}

void batchupload::updataIndex()
{
    const int i = batchCursor;
    ++batchCursor;
    upload_state = false;
    if (i + 1 >= m_rows->size()) {
        batchCursor = 0;
        return;
    }
    batchUploadSlot();
}

// ---- Uploads ----

void batchupload::uploadRow(int rowId)
{
    const lingk_item_data* row = record(rowId);
    if (!row)
        return;
    m_log.write(QStringLiteral("Upload File:"), row->filePath);
    m_uploadQueue.append(rowId);
    startNextUpload();
}

void batchupload::startNextUpload()
{
    if (m_uploadingRow != 0)
        return;
    while (!m_uploadQueue.isEmpty()) {
        const int rowId = m_uploadQueue.takeFirst();
        const lingk_item_data* row = record(rowId);
        if (!row || row->state != LinkageSteps::Uploading)
            continue;
        const QString path = row->filePath;
        PiecesManage* cutter = PiecesManage::instance();
        // The file the check passed, or the row fails with the reason.
        const int count = cutter->setFile(path, m_upload, row->stamp);
        if (count > 0) {
            m_uploadingRow = rowId;
            emit httpPointSig(m_http);
            emit startUploadThreadSig(count, cutter->getFileSize(), row->part, rowId, g_urlUploadFile, row->chid, 0);
            return;
        }
        const UploadEnd refused = cutter->refusal(m_upload);
        if (refused.kind == UploadEnd::Busy) {
            waitForUploader(rowId);
            return;
        }
        fileRefused(rowId, path, refused);
        if (m_batchRows.remove(rowId))
            updataIndex();
        if (m_uploadingRow != 0)
            return;
    }
}

void batchupload::waitForUploader(int rowId)
{
    m_uploadQueue.prepend(rowId);
    m_uploaderBusyTimer.start();
}

void batchupload::fileRefused(int rowId, const QString& path, const UploadEnd& end)
{
    keepMessage(rowId, end.message);
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::UploadFailed);
    setRowCell(rowId, link_mymodel::DoneColumn, 1);
    if (end.kind == UploadEnd::LocalFailure)
        tellLocalFailure(path, end);
    else
        tellFileRefused(path, end.message);
}

void batchupload::tellFileRefused(const QString& path, const QString& reason)
{
    // A file that is gone is told as the page always told it; one emptied
    // or changed, by the reason that refused it, which says what to do
    // before it is chosen again.
    gatherFileNotUploaded(!QFileInfo::exists(path) || reason.isEmpty()
                              ? QStringLiteral("%1 不存在 请确定是否已经被改名或者删除").arg(path)
                              : reason);
}

void batchupload::tellLocalFailure(const QString& path, const UploadEnd& end)
{
    // Named with what to do, as on the other upload pages: the row has let
    // its file go.
    if (m_boxes.show(new_error_box(this, QStringLiteral("错误"), end.localFailureText(path), QMessageBox::Ok)))
        return;
    // Another box of the page stands, most often the one gathering the
    // files this run could not start: the file joins it, named, rather than
    // being left to its row's note.
    gatherFileNotUploaded(QStringLiteral("文件 %1 未能上传：%2处理后重新选择该文件即可。")
                              .arg(QDir::toNativeSeparators(path), end.message));
}

void batchupload::gatherFileNotUploaded(const QString& line)
{
    // The queue goes on while the user reads this: the files of one
    // unattended run gather in one box (the first few named, the rest
    // counted), each with its own reason.
    m_boxes.gather(kTitle, line, kNamedRefusedFiles, QStringLiteral("另有 %1 个文件无法上传，原因见各行的详情"), this);
}

void batchupload::uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount)
{
    const lingk_item_data* row = record(index);
    // Progress that arrives after the row's upload ended changes nothing.
    if (!row || index != m_uploadingRow || row->state != LinkageSteps::Uploading)
        return;
    setRowCell(index, link_mymodel::PieceCountColumn, pieceCount);
    setRowCell(index, link_mymodel::PiecesDoneColumn, pieceIndex);
    setRowCell(index, link_mymodel::StateColumn, LinkageSteps::Uploading);
}

void batchupload::Slot_totalSize(qint64 totalSize, qint64 pieceCount)
{
    m_totalSize = totalSize;
    m_totalPieces = pieceCount;
}

void batchupload::slot_uoload_finish(int index, QNetworkReply* reply)
{
    // Read before anything waits: later replies replace this one.
    const UploadEnd end = UploadEnd::read(reply);
    if (index == m_uploadingRow)
        m_uploadingRow = 0;
    const lingk_item_data* row = record(index);
    const bool uploading = row && row->state == LinkageSteps::Uploading;
    if (uploading && end.kind == UploadEnd::Busy) {
        // Never started: the row is still the batch's, and waits its turn.
        waitForUploader(index);
        return;
    }
    const QString path = row ? row->filePath : QString();
    const bool batchRow = m_batchRows.remove(index);
    // The queue goes on before this row's end is settled: a refusal shows a
    // box that waits for its click, and an unattended queue must not wait
    // with it. The next rows' replies are handled while the box is open.
    startNextUpload();
    if (batchRow)
        updataIndex();
    if (!uploading || !record(index))
        return; // deleted while the next row was started
    // Nothing of the file was joined: the row fails with the reason.
    if (end.kind == UploadEnd::FileRefused || end.kind == UploadEnd::LocalFailure)
        fileRefused(index, path, end);
    else
        finishUpload(index, end);
}

void batchupload::finishUpload(int rowId, const UploadEnd& end)
{
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Merged);
    m_log.write(QStringLiteral("Recv Message:"), QString::fromUtf8(end.body));
    const ServiceReply uploaded = ServiceReply::fromBody(end.body, QStringLiteral("Upload"));
    if (!uploaded.isSuccess()) {
        // The service's own words where it answered in JSON; otherwise what
        // the upload's end says (the HTTP status a server answered with, a
        // dropped connection), never "unreadable" for a body that was no answer.
        const QString msg = end.kind == UploadEnd::ServiceRefused || end.message.isEmpty() ? replyMessage(uploaded)
                                                                                            : end.message;
        setRowCell(rowId, link_mymodel::DoneColumn, 1);
        setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::UploadFailed);
        keepMessage(rowId, msg);
        // The queue has gone on already; the box waits for its click, not the queue.
        m_boxes.show(new_error_box(this, QStringLiteral("错误"), msg, QMessageBox::Ok));
        return;
    }
    const QString fid = jsonValueToString(uploaded.dataObject().value(QLatin1String("fileid")));
    // The service holds the package: the row keeps its file, unless the
    // service refuses the chain ordered on it.
    if (lingk_item_data* row = record(rowId))
        row->fileId = fid;
    startChain(rowId, fid);
}

void batchupload::startChain(int rowId, const QString& fid)
{
    const lingk_item_data* row = record(rowId);
    if (!row)
        return;
    const QString action = row->action;
    const LinkageRequests::Addressed chain = LinkageRequests::chainStart(*row, fid);
    if (!chain.isValid())
        return;
    m_chainStarting.insert(rowId);
    const ServiceReply started(chain.request.post(chain.url), chain.request.tag);
    m_chainStarting.remove(rowId);
    if (started.isTransportFailure()) {
        // The row stays 合并完成; the poller finds the chain if the service
        // started it, and lets the row go if it did not. A hot update is never
        // asked about: nothing would ever follow the row.
        if (action == kHotAction)
            releaseRow(rowId, started.message());
        m_boxes.showError(started.message(), this);
        return;
    }
    m_log.write(QString::fromUtf8(started.post().body));
    if (!record(rowId))
        return;
    if (started.isSuccess()) {
        setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Uploaded);
        if (action == kHotAction) {
            setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::HotDone);
            setRowCell(rowId, link_mymodel::DoneColumn, 1);
        }
        const QJsonValue data = started.data();
        if (data.isString())
            keepMessage(rowId, data.toString());
        return;
    }
    // Nothing runs on the package: the row lets its file go, and the same
    // file chosen again is a new try.
    if (lingk_item_data* refused = record(rowId))
        refused->fileId.clear();
    setRowCell(rowId, link_mymodel::DoneColumn, 1);
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::UploadFailed);
    keepMessage(rowId, replyMessage(started));
}

// ---- Single rows ----

void batchupload::slot_sigle_upload()
{
    if (upload_state)
        return;
    upload_state = true;
    pollGuard = 1;
    QList<int> armed;
    for (const lingk_item_data& row : qAsConst(*m_rows)) {
        if (row.armed != 0 && LinkageSteps::functionString(row) != row.startedFunctions)
            armed << row.rowId;
    }
    for (int rowId : qAsConst(armed)) {
        if (record(rowId))
            checkSingleRow(rowId);
    }
    upload_state = false;
    pollGuard = 0;
}

void batchupload::checkSingleRow(int rowId)
{
    lingk_item_data* row = record(rowId);
    const QString functions = LinkageSteps::functionString(*row);
    const LinkageSteps::PassStep step = LinkageSteps::passStep(row->state, functions);
    if (step == LinkageSteps::PassStep::Nothing) {
        row->startedFunctions = functions;
        return;
    }
    if (step == LinkageSteps::PassStep::WrongOrder) {
        row->startedFunctions = functions;
        keepMessage(rowId, LinkageSteps::kOrderText);
        setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::ChainFailed);
        return;
    }
    const lingk_item_data before = *row;
    get_fun_check(functions);
    LinkageSteps::start(*row, functions);
    if (step == LinkageSteps::PassStep::PreCheck)
        preCheckSingleRow(rowId, before);
    else
        continueRow(rowId, before);
}

void batchupload::preCheckSingleRow(int rowId, const lingk_item_data& before)
{
    const LinkageRequests::Addressed check =
        LinkageRequests::preCheck(*record(rowId), QLatin1String(LinkageRequests::kSingleCheckTag));
    m_log.write(QStringLiteral("Check File:"), record(rowId)->filePath);
    const ServiceReply reply(check.request.post(check.url), check.request.tag);
    if (reply.isTransportFailure()) {
        restoreRow(rowId, before);
        // The pass goes on with the other armed rows while the box is open.
        m_boxes.showError(reply.message(), this);
        return;
    }
    m_log.write(QString::fromUtf8(reply.post().body));
    if (!record(rowId))
        return;
    if (!reply.isSuccess()) {
        keepMessage(rowId, replyMessage(reply));
        setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Forbidden);
        return;
    }
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::Uploading);
    uploadRow(rowId);
}

void batchupload::continueRow(int rowId, const lingk_item_data& before)
{
    const lingk_item_data* row = record(rowId);
    const LinkageRequests::Addressed next = LinkageRequests::continuation(*row);
    if (!next.isValid())
        return;
    const QString option = row->option;
    m_log.write(QStringLiteral("Linkage:"), row->filePath + QStringLiteral(" option ") + option);
    const ServiceReply reply(next.request.post(next.url), next.request.tag);
    if (reply.isTransportFailure()) {
        restoreRow(rowId, before);
        m_boxes.showError(reply.message(), this);
        return;
    }
    m_log.write(QString::fromUtf8(reply.post().body));
    row = record(rowId);
    if (!row)
        return;
    if (reply.isSuccess()) {
        bool ends = false;
        const int state = LinkageSteps::continuedState(option, row->state, &ends);
        if (ends)
            setRowCell(rowId, link_mymodel::DoneColumn, 1);
        setRowCell(rowId, link_mymodel::StateColumn, state);
        return;
    }
    keepMessage(rowId, replyMessage(reply));
    setRowCell(rowId, link_mymodel::StateColumn, LinkageSteps::continuationRefusedState(option));
    setRowCell(rowId, link_mymodel::DoneColumn, 1);
}

void batchupload::restoreRow(int rowId, const lingk_item_data& before)
{
    lingk_item_data* row = record(rowId);
    if (!row)
        return;
    row->action = before.action;
    row->option = before.option;
    row->part = before.part;
    row->startedFunctions = before.startedFunctions;
    row->armed = 0;
    setRowCell(rowId, link_mymodel::DoneColumn, before.done);
}

void batchupload::releaseRow(int rowId, const QString& message)
{
    const int at = rowOf(rowId);
    if (at < 0)
        return;
    lingk_item_data& row = (*m_rows)[at];
    LinkageSteps::release(row);
    // Reports and results still on their way belong to the run that ended.
    row.rowId = m_nextRowId++;
    rowMessages.remove(rowId);
    keepMessage(row.rowId, message);
    m_linkModel->setCell(at, link_mymodel::DoneColumn, 0);
    m_linkModel->setCell(at, link_mymodel::StateColumn, LinkageSteps::Waiting);
}

// ---- Polling ----

void batchupload::slot_timeout()
{
    if (m_rows->isEmpty() || pollGuard != 0)
        return;
    // A row whose chain start is on its way is not asked about: the service
    // may not have it yet, and its answer would let the row go.
    QVector<lingk_item_data> rows;
    for (const lingk_item_data& row : qAsConst(*m_rows)) {
        if (!m_chainStarting.contains(row.rowId))
            rows.append(row);
    }
    emit time_out(rows);
}

void batchupload::slot_get_child_state(int index, int flag, QString error_msg)
{
    if (pollGuard != 0)
        return;
    const lingk_item_data* row = record(index);
    if (!row)
        return;
    pollGuard = 1;
    if (flag == LinkageSteps::Waiting) {
        // The service has no job for the row. A report of an earlier run of a
        // row that was let go names an id that no row has any more.
        if (LinkageSteps::isPolled(*row))
            releaseRow(index, error_msg);
        pollGuard = 0;
        return;
    }
    if (LinkageSteps::isFinal(row->action, row->option, flag))
        setRowCell(index, link_mymodel::DoneColumn, 1);
    if (!error_msg.isEmpty())
        keepMessage(index, error_msg);
    setRowCell(index, link_mymodel::StateColumn, flag);
    pollGuard = 0;
}

void batchupload::slot_given_up(int index, QString note)
{
    // Dropped as the other reports are: the poller makes it again at the
    // row's next failed query.
    if (pollGuard != 0)
        return;
    const lingk_item_data* row = record(index);
    if (!row || !LinkageSteps::isPolled(*row))
        return;
    // The chain may still run at the service: the row keeps its file, and
    // the note names the records page that follows the job.
    keepMessage(index, note);
    setRowCell(index, link_mymodel::DoneColumn, 1);
    setRowCell(index, link_mymodel::StateColumn, LinkageSteps::ChainFailed);
    m_log.write(QStringLiteral("Get State:"), note);
    // In turn: rows given up together each name a job of their own.
    m_boxes.showInTurn(new_msg_box(QStringLiteral("警告"), note, QMessageBox::Ok, 500, 300));
}

void batchupload::slot_get_log(QByteArray log_info)
{
    m_log.write(QStringLiteral("Get State:"), QString::fromUtf8(log_info));
}

void batchupload::slot_download_result(int index, bool ok, QString text, QString step)
{
    keepMessage(index, text);
    m_log.write(QStringLiteral("Download:"), text);
    const int row = rowOf(index);
    if (row < 0)
        return;
    // The row's step has ended either way: its state cell says that its
    // result did not come, and the box says it where the user looks.
    const bool marked = m_linkModel->setDownloadFailed(row, !ok, step);
    // Only as the mark turns on: the service offers a result again at every
    // pass while the chain runs, and a box at each failure would come back
    // as often as it was answered. 详情 and the log follow every failure.
    if (ok || !marked)
        return;
    // In turn: results often fail together, and each names one the user can
    // still fetch.
    m_boxes.showInTurn(new_msg_box(kTitle, text, QMessageBox::Ok, 500, 300));
}

// ---- Table clicks ----

void batchupload::slot_view_index(QModelIndex index)
{
    if (!index.isValid() || index.row() >= m_rows->size())
        return;
    switch (index.column()) {
    case link_mymodel::SubpackColumn:
    case link_mymodel::FastenColumn:
    case link_mymodel::MhotColumn:
        toggleBox(index.row(), index.column());
        return;
    case link_mymodel::UploadColumn: {
        lingk_item_data& row = (*m_rows)[index.row()];
        if (row.armed != 0 || upload_state) {
            show_information_box(this, kTitle, kAlreadyText, QMessageBox::Ok);
            return;
        }
        const QString functions = LinkageSteps::functionString(row);
        if (functions.isEmpty()) {
            show_information_box(this, kTitle, QStringLiteral("请设置联动功能后上传"), QMessageBox::Ok);
            return;
        }
        get_fun_check(functions);
        row.armed = 1;
        if (!m_singleUploadTimer.isActive())
            m_singleUploadTimer.start();
        pollGuard = 0;
        return;
    }
    case link_mymodel::DetailColumn:
        showDetails(index.row());
        return;
    case link_mymodel::DeleteColumn:
        deleteRow(index.row());
        return;
    default:
        return;
    }
}

void batchupload::toggleBox(int row, int column)
{
    const LinkageSteps::BoxClick click = LinkageSteps::boxClick(column, m_rows->at(row));
    switch (click.kind) {
    case LinkageSteps::BoxClick::Toggle:
        m_linkModel->setCell(row, column, m_linkModel->index(row, column).data(Qt::EditRole).toInt() != 0 ? 0 : 1);
        return;
    case LinkageSteps::BoxClick::Message:
        show_information_box(this, kTitle, click.text, QMessageBox::Ok);
        return;
    case LinkageSteps::BoxClick::Nothing:
        return;
    }
}

void batchupload::showDetails(int row)
{
    const lingk_item_data& record = m_rows->at(row);
    const QString message = rowMessages.value(record.rowId);
    if (record.state == LinkageSteps::Forbidden && record.boxFasten != 0
        && LinkageUploadRule::nameIsUnsafe(record.filePath)) {
        msg_box_error(QStringLiteral("APK文件名有中文在加固的时候，会导致失败请修改后制作。"), QMessageBox::Ok, 500, 300);
        return;
    }
    // Outside the failure states a row keeps what the service told it last
    // (the chain's note, its result's download); without it there is nothing to see.
    if (!LinkageSteps::isFailure(record.state) && message.isEmpty()) {
        msg_box_information(QStringLiteral("失败或禁止上传状态下查看"), QMessageBox::Ok, 500, 300);
        return;
    }
    if (message.size() <= 70)
        msg_box_information(message, QMessageBox::Ok, 500, 300);
    else
        msg_box_information(message, QMessageBox::Ok, 770, 420);
}

void batchupload::deleteRow(int row)
{
    const QString busyText = QStringLiteral("正在批量上传中，请在列表文件全部完成后再进行删除操作");
    if (!LinkageSteps::allowsDelete(m_rows->at(row).state)) {
        show_information_box(this, QStringLiteral("删除"), busyText, QMessageBox::Ok);
        return;
    }
    const int rowId = m_rows->at(row).rowId;
    const QString path = m_rows->at(row).filePath;
    if (show_information_box(this, QStringLiteral("删除"), QStringLiteral("确定要删除文件") + path + QStringLiteral("?"),
                             QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    // The rows went on while the question was open.
    const int at = rowOf(rowId);
    if (at < 0)
        return;
    if (!LinkageSteps::allowsDelete(m_rows->at(at).state)) {
        show_information_box(this, QStringLiteral("删除"), busyText, QMessageBox::Ok);
        return;
    }
    total_map.remove(m_rows->at(at).md5);
    rowMessages.remove(rowId);
    m_uploadQueue.removeAll(rowId);
    m_batchRows.remove(rowId);
    m_linkModel->removeRecord(at);
    --rowCounter;
    if (at < batchCursor)
        --batchCursor;
}
