#include "jobs/hardening/FastenWin.h"

#include "foundation/GuiWait.h"
#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/FileCheckRules.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/PiecesManage.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/signing/SignWorker.h"
#include "jobs/FastenScript.h"
#include "jobs/JobDownload.h"
#include "jobs/JobReply.h"
#include "jobs/ResultPart.h"
#include "jobs/StateQueryTurns.h"
#include "jobs/hardening/FastenModel.h"
#include "jobs/hardening/FastenResultCheck.h"
#include "jobs/hardening/FastenUploadDialog.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "jobs/hardening/fasten_detail.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<int> g_stateIntervalForTesting {0};

const QString kNoNoteText =
    QStringLiteral("请确认您的APK是否已经加固过,如果加固过请勿重新加固,\n\n如果没有,请联系技术支持帮您解决");

// Marks a state query or download as running however the handling ends;
// nested uses restore the outer value. The answers of queries aside that
// came meanwhile are handed over once none runs.
class PollGuard
{
public:
    PollGuard(bool& flag, StateQueryAside& aside)
        : m_flag(flag)
        , m_before(flag)
        , m_aside(aside)
    {
        m_flag = true;
    }
    ~PollGuard()
    {
        m_flag = m_before;
        if (!m_flag)
            m_aside.handOver();
    }

private:
    bool& m_flag;
    bool m_before;
    StateQueryAside& m_aside;
};

bool isPolledState(int state)
{
    return state == FastenItem::Queued || state == FastenItem::Hardening;
}

// A fact the probe leaves out (or names null) is an empty text, not "0".
QString jsonText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() ? QString() : jsonValueToString(value);
}

} // namespace

FastenWin::FastenWin(QWidget* parent)
    : UploadListPage(nullptr, parent)
{
    m_upload = new UploadThread;
    m_upload->moveToThread(&m_uploadThread);
    m_check = new LogicalProcessThread;
    m_check->moveToThread(&m_checkThread);
    m_uploadThread.start(QThread::InheritPriority);
    m_checkThread.start(QThread::InheritPriority);
}

int FastenWin::stateIntervalMs()
{
    const int testing = g_stateIntervalForTesting.load();
    return testing > 0 ? testing : kStateIntervalMs;
}

void FastenWin::setStateIntervalForTesting(int ms)
{
    g_stateIntervalForTesting = ms;
}

FastenWin::~FastenWin()
{
    qDebug().noquote() << "fasten..............";
    m_uploadTimer.stop();
    m_stateTimer.stop();
    m_signTimer.stop();
    m_aside.stop();
    // The results on their way are abandoned: an attempt under way or the
    // pause before the next ends now, and none tells a row that is going.
    for (JobDownload* download : qAsConst(m_downloads))
        download->stop();
    // Nothing of the workers reaches a page that is going.
    if (m_http)
        disconnect(m_http, nullptr, this, nullptr);
    if (m_signWorker)
        disconnect(m_signWorker, nullptr, this, nullptr);
    m_upload->cancel();
    m_uploadThread.quit();
    m_checkThread.requestInterruption();
    m_checkThread.quit();
    m_signThread.requestInterruption();
    m_signThread.quit();
    m_uploadThread.wait();
    m_checkThread.wait();
    m_signThread.wait();
    delete m_upload;
    delete m_check;
    delete m_signWorker;
}

QString FastenWin::fastenedPath(const QString& filePath)
{
    const QFileInfo file(filePath);
    return file.absolutePath() + QStringLiteral("/fastened_") + file.fileName();
}

QString FastenWin::signedPath(const QString& filePath)
{
    const QFileInfo file(filePath);
    return file.absolutePath() + QStringLiteral("/signed_fastened_") + file.fileName();
}

void FastenWin::initWinData(int chid)
{
    if (m_fastenModel)
        return; // built once
    m_mainChid = chid;
    qDebug().noquote() << "initWinData chid.............." << chid;

    m_fastenModel = new FastenModel(this);
    m_model = m_fastenModel;
    buildPage();

    m_uploadTimer.setInterval(kUploadIntervalMs);
    m_stateTimer.setInterval(stateIntervalMs());
    m_signTimer.setInterval(kSignIntervalMs);

    m_client = new HttpClient(g_urlSdkFasten, this);
    m_http = new Http(QString::number(chid), this);
    // A failed upload goes back to waiting and is tried again: the page's own
    // box tells repeated failures. The upload's box would say to close the
    // console, which loses the queue.
    m_http->setFailureBox(false);

    m_signWorker = new SignWorker;
    m_signWorker->moveToThread(&m_signThread);
    m_signThread.start(QThread::InheritPriority);
    m_simplifier = new SimplifyWorker(this);

    connect(m_modeButton, &QPushButton::clicked, this, &FastenWin::on_modelbtn_clicked);
    connect(&m_uploadTimer, &QTimer::timeout, this, &FastenWin::on_timer_expires);
    connect(&m_stateTimer, &QTimer::timeout, this, &FastenWin::on_fastentimer_expires);
    connect(&m_signTimer, &QTimer::timeout, this, &FastenWin::on_signtimer_expires);
    connect(m_client, &HttpClient::finished, this, &FastenWin::on_request_finished);
    connect(this, &FastenWin::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &FastenWin::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(this, &FastenWin::startCheckFileSig, m_check, &LogicalProcessThread::fastenStartCheckFileSlot);
    connect(m_check, &LogicalProcessThread::fastenCheckMd5Sig, this, &FastenWin::checkMd5Slot);
    connect(m_check, &LogicalProcessThread::updateQMessageBoxSig, this, &FastenWin::updateQMessageBoxSlot);
    connect(m_http, &Http::Signal_fastenStart, this, &FastenWin::on_upload_start);
    connect(m_http, &Http::Signal_fastenFinish, this, &FastenWin::on_upload_finished);
    connect(m_http, &Http::pieceProgressSig, this, &FastenWin::uploadProgressBarSlot);
    connect(tableView(), &QTableView::clicked, this, &FastenWin::on_table_clicked);
    connect(this, &FastenWin::sign, m_signWorker, &SignWorker::startProcess);
    connect(m_signWorker, &SignWorker::process_state, this, &FastenWin::handleResults);
}

void FastenWin::buildPage()
{
    m_modeButton = new QPushButton(QStringLiteral("选择模式"));
    m_modeButton->setObjectName(QStringLiteral("modelbtn"));

    const QStringList headers {QStringLiteral("文件名"),   QStringLiteral("MD5"),      QStringLiteral("ClientChid"),
                               QStringLiteral("版本号"),   QStringLiteral("版本名称"), QStringLiteral("上传进度"),
                               QStringLiteral("状态"),     QStringLiteral("详情"),     QString(),
                               QString()};
    const QMap<QString, int> widths {{QStringLiteral("文件名"), 300},  {QStringLiteral("MD5"), 250},
                                     {QStringLiteral("ClientChid"), 170}, {QStringLiteral("版本号"), 170},
                                     {QStringLiteral("版本名称"), 170}, {QStringLiteral("上传进度"), 150},
                                     {QStringLiteral("状态"), 100},     {QStringLiteral("详情"), 100}};

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(20);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：加固管理 » <font color='#16A5FD'>加固功能</font>")), 0, 0);
    layout->addLayout(createButtonLayout({m_modeButton}), 1, 0);
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    // Long paths keep their file name in sight.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    m_delegate = new fasten_detail(this);
    table->setItemDelegate(m_delegate);
    layout->addWidget(table, 2, 0);
}

void FastenWin::startTimers()
{
    for (QTimer* timer : {&m_uploadTimer, &m_stateTimer, &m_signTimer}) {
        if (!timer->isActive())
            timer->start();
    }
}

// ---- Choosing files ----

void FastenWin::on_modelbtn_clicked()
{
    bool chosen = false;
    bool zoom = false;
    QPointer<FastenUploadDialog> dialog = new FastenUploadDialog(this);
    dialog->setFixedSize(400, 400);
    connect(dialog, &FastenUploadDialog::modeChosen, this, [&chosen, &zoom](bool isZoomModel) {
        chosen = true;
        zoom = isZoomModel;
    });
    dialog->exec();
    if (dialog)
        disconnect(dialog, nullptr, this, nullptr);
    // The file choice runs once the mode dialog is gone, not inside its loop.
    if (chosen)
        on_fastenuploadbtn_clicked(zoom);
}

void FastenWin::on_fastenuploadbtn_clicked(bool isZoomModel)
{
    m_fastMode = isZoomModel;
    const QStringList chosenPaths = pickFilesForCheck(m_modeButton, [this] {
        return choosers::openFileNames(this, QStringLiteral("选择文件"), QString(), QStringLiteral("apk文件(*.apk)"));
    });
    if (chosenPaths.isEmpty())
        return;

    auto* label = new QLabel(QStringLiteral("文件分析中..."), this);
    label->setStyleSheet(QStringLiteral("color:red;font-size:20px;"));
    label->resize(150, 50);
    label->move(width() / 2 - label->width(), height() / 2);
    label->show();

    QStringList toCheck;
    QStringList refusals;
    for (const QString& chosen : chosenPaths) {
        QString path = chosen;
        if (m_fastMode) {
            // A row that has still to upload that copy keeps it: no run replaces it.
            const QString output = SimplifyWorker::simplifiedPath(path);
            bool inUse = false;
            for (const FastenItem& item : m_fastenModel->items()) {
                if (item.state <= FastenItem::Uploading
                    && QFileInfo(item.filePath).absoluteFilePath() == QFileInfo(output).absoluteFilePath())
                    inUse = true;
            }
            if (inUse) {
                refusals << QStringLiteral("文件 %1 的简化包正在队列中等待上传，请稍后再选择").arg(QFileInfo(path).fileName());
                continue;
            }
            label->setText(QStringLiteral("文件简化中..."));
            const SimplifyWorker::Result run = m_simplifier->startProcess(path, SimplifyWorker::kSimplify);
            if (!run.ok) {
                qWarning().noquote() << "simplifier:" << run.message;
                refusals << run.message;
                continue;
            }
            path = run.output;
        }
        toCheck << path;
    }
    label->deleteLater();

    if (!refusals.isEmpty())
        msg_box_information(refusals.join(QStringLiteral("\n\n")), QMessageBox::Ok, 500, 300);
    // A refused file has had its answer.
    for (int i = 0; i < refusals.size(); ++i)
        countCheckAnswer();
    for (const QString& path : qAsConst(toCheck))
        emit startCheckFileSig(path, QString::number(m_mainChid));
}

void FastenWin::checkMd5Slot(QString fileName, int nosdk, FileStamp stamp)
{
    // Taking an answer waits for a digest and a probe with the events going
    // on; an answer arriving meanwhile would find the queue without the row
    // still being made, and the same package would be queued twice.
    m_pendingAnswers.append({fileName, nosdk, stamp});
    if (m_takingAnswer)
        return;
    m_takingAnswer = true;
    while (!m_pendingAnswers.isEmpty()) {
        const CheckAnswer answer = m_pendingAnswers.takeFirst();
        takeCheckAnswer(answer.fileName, answer.nosdk, answer.stamp);
    }
    m_takingAnswer = false;
}

void FastenWin::takeCheckAnswer(const QString& fileName, int nosdk, const FileStamp& stamp)
{
    QString md5;
    // The digest stays cached for the upload, which needs the same one.
    runWhileGuiWaits([&md5, &fileName] { md5 = FileMd5Cache::instance().md5(fileName); });
    // An answer may arrive while a tick's request or an upload's save waits:
    // its box waits for its turn, nothing waits for the box.
    if (md5.isEmpty()) {
        m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"),
                                            QStringLiteral("文件 %1 无法读取，请检查文件后再上传").arg(fileName),
                                            QMessageBox::Ok, 500, 300));
    } else if (m_fastenModel->rowOfMd5(md5) >= 0) {
        m_failureBox.showInTurn(new_information_box(
            nullptr, QStringLiteral("提示"), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(fileName),
            QMessageBox::Ok));
        if (m_fastMode)
            QFile::remove(fileName); // the simplifier's copy, of no further use
    } else {
        // The row shows what the probe reads of the package; a probe that gave
        // no answer leaves nothing to show, and the package is not queued.
        HelperToolResult info;
        runWhileGuiWaits([&info, &fileName] {
            info = FileCheckRules::probe(fileName, FileCheckRules::kCheckApkInfo, kProbeTimeoutMs);
        });
        if (info.answered())
            addRow(fileName, md5, nosdk, info.object, stamp);
        else
            m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), FileCheckRules::toolFailedText(fileName, info),
                                                QMessageBox::Ok, 500, 300));
    }
    countCheckAnswer();
}

void FastenWin::updateQMessageBoxSlot(QString msg)
{
    m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), msg, QMessageBox::Ok, 500, 300));
    countCheckAnswer();
}

void FastenWin::addRow(const QString& path, const QString& md5, int nosdk, const QJsonObject& info,
                       const FileStamp& stamp)
{
    FastenItem item;
    item.filePath = path;
    item.fileName = QFileInfo(path).fileName();
    item.md5 = md5;
    item.total = QFileInfo(path).size();
    item.clientChid = jsonText(info, "clientchid");
    item.versionCode = jsonText(info, "vercode");
    item.versionName = jsonText(info, "version");
    item.fastMode = m_fastMode;
    item.nosdk = nosdk;
    item.stamp = stamp;
    m_fastenModel->appendItem(item);
}

// ---- Upload ----

void FastenWin::on_timer_expires()
{
    if (m_uploadBusy || !m_fastenModel || m_fastenModel->items().isEmpty())
        return;
    int row = -1;
    const QList<FastenItem>& items = m_fastenModel->items();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).state == FastenItem::Waiting) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    const FastenItem item = items.at(row);
    if (item.filePath.isEmpty() || item.md5.isEmpty())
        return;

    PiecesManage* cutter = PiecesManage::instance();
    // The file the check passed, or the row fails with the reason.
    const int count = cutter->setFile(item.filePath, m_upload, item.stamp);
    if (count <= 0) {
        const UploadEnd refused = cutter->refusal(m_upload);
        // Another page's upload holds the pipeline: this row waits for a later tick.
        if (refused.kind == UploadEnd::Busy)
            return;
        failRowForItsFile(row, refused);
        return;
    }
    // Busy from here, not from the first piece: a slow start must not let
    // the next tick hand the runner a second upload.
    m_uploadBusy = true;
    m_currentUploadMd5 = item.md5;
    m_fastenModel->setState(row, FastenItem::Uploading);
    emit httpPointSig(m_http);
    emit startUploadThreadSig(count, cutter->getFileSize(), QStringLiteral("2"), row + 1, g_urlUploadFile,
                              QString::number(m_mainChid), item.nosdk);
}

void FastenWin::on_upload_start(QString filemd5)
{
    m_uploadBusy = true;
    m_currentUploadMd5 = filemd5;
    const int row = m_fastenModel->rowOfMd5(filemd5);
    if (row >= 0 && m_fastenModel->item(row).state == FastenItem::Waiting)
        m_fastenModel->setState(row, FastenItem::Uploading);
}

void FastenWin::uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount)
{
    Q_UNUSED(index)
    const int row = m_fastenModel->rowOfMd5(m_currentUploadMd5);
    if (row < 0)
        return;
    m_fastenModel->setData(m_fastenModel->index(row, FastenModel::TotalColumn), pieceCount);
    m_fastenModel->setData(m_fastenModel->index(row, FastenModel::ProgressColumn), pieceIndex);
}

void FastenWin::on_upload_finished(QNetworkReply* reply)
{
    const int row = m_fastenModel->rowOfMd5(m_currentUploadMd5);
    if (!reply || row < 0) {
        m_uploadBusy = false;
        m_currentUploadMd5.clear();
        return;
    }
    const UploadEnd end = UploadEnd::read(reply);
    switch (end.kind) {
    case UploadEnd::Busy:
    case UploadEnd::Cancelled:
        // Nothing went wrong with the package: it goes up at a later tick.
        m_fastenModel->setData(m_fastenModel->index(row, FastenModel::ProgressColumn), 0);
        finishUpload(row, FastenItem::Waiting, QString());
        return;
    case UploadEnd::FileRefused:
    case UploadEnd::LocalFailure:
        failRowForItsFile(row, end);
        return;
    case UploadEnd::TransferFailed: {
        const bool tell = m_uploadFailures.failed(end.gaveUp, m_fastenModel->items().size());
        // Nothing was registered: the package goes up again at a later tick,
        // also while the box is open.
        m_fastenModel->setData(m_fastenModel->index(row, FastenModel::ProgressColumn), 0);
        const QString path = m_fastenModel->item(row).filePath;
        finishUpload(row, FastenItem::Waiting, end.message);
        // Another box of the page may stand: then this one is told later.
        if (tell && !m_failureBox.showError(end.repeatedDropsText(path), this))
            m_uploadFailures.untold();
        return;
    }
    case UploadEnd::ServiceRefused:
    case UploadEnd::Uploaded:
        break;
    }

    const ServiceReply uploaded = ServiceReply::fromBody(end.body, QStringLiteral("Upload"));
    if (uploaded.isMalformed()) {
        m_uploadFailures.counted();
        m_fastenModel->setData(m_fastenModel->index(row, FastenModel::ProgressColumn), 0);
        finishUpload(row, FastenItem::Waiting, uploaded.message());
        return;
    }
    if (!uploaded.isSuccess()) {
        m_lastServerMessage = uploaded.message();
        finishUpload(row, FastenItem::Failed, m_lastServerMessage);
        return;
    }
    // Only an upload that went through ends a run of failures.
    m_uploadFailures.uploaded();

    const QString fid = jsonText(uploaded.dataObject(), "fileid");
    const JobRequest save = FastenScript::saveFasten(QString::number(m_mainChid), fid);
    const ServiceReply saved(save.post(g_urlSdkFasten), save.tag);
    if (saved.isTransportFailure()) {
        finishUpload(row, FastenItem::Failed, saved.message());
        m_failureBox.showError(saved.message(), this);
        return;
    }
    if (!saved.isSuccess()) {
        m_lastServerMessage = saved.message();
        finishUpload(row, FastenItem::Failed, m_lastServerMessage);
        return;
    }
    finishUpload(row, FastenItem::Hardening, QString());
}

void FastenWin::finishUpload(int row, int state, const QString& note)
{
    m_fastenModel->setNote(row, note);
    m_fastenModel->setState(row, state);
    m_uploadBusy = false;
    m_currentUploadMd5.clear();
}

void FastenWin::failRowForItsFile(int row, const UploadEnd& end)
{
    // Another try would meet the same file: the row fails, the queue goes
    // on. Nothing went up, so nothing was hardened.
    const QString path = m_fastenModel->item(row).filePath;
    finishUpload(row, FastenItem::UploadFailed, end.message);
    // Every try would fail alike until the user mends what it names: the box
    // says so at once, and the file is chosen again afterwards.
    if (end.kind == UploadEnd::LocalFailure)
        m_failureBox.showErrorInTurn(end.localFailureText(path), this);
}

// ---- Job state and download ----

int FastenWin::nextRowToPoll() const
{
    const QList<FastenItem>& items = m_fastenModel->items();
    const int count = items.size();
    for (int step = 1; step <= count; ++step) {
        const int row = (m_lastPolledRow + step) % count;
        if (row >= 0 && isPolledState(items.at(row).state) && !items.at(row).md5.isEmpty()
            && !m_turns.isHeld(items.at(row).md5) && !m_turns.isOut(items.at(row).md5))
            return row;
    }
    return -1;
}

void FastenWin::on_fastentimer_expires()
{
    // A query or download under way waits in a local loop: no second one
    // starts inside it.
    if (m_polling || !m_fastenModel || m_fastenModel->items().isEmpty())
        return;
    QStringList polled;
    for (const FastenItem& item : m_fastenModel->items()) {
        if (isPolledState(item.state))
            polled << item.md5;
    }
    m_turns.beginTick(polled);
    // A row whose last query the service held is asked aside, beside the
    // ticks: the other rows' queries never wait for it.
    for (const QString& md5 : qAsConst(polled)) {
        if (!md5.isEmpty() && m_turns.isHeld(md5) && !m_turns.isOut(md5))
            askAside(md5);
    }
    const int row = nextRowToPoll();
    if (row < 0)
        return;
    PollGuard polling(m_polling, m_aside);
    m_lastPolledRow = row;
    m_polledMd5 = m_fastenModel->item(row).md5;
    const QByteArray body = FastenScript::form(FastenScript::stateQuery(m_mainChid, m_polledMd5), m_mainChid);
    if (body.isEmpty()) {
        qWarning() << "FastenWin: the state query could not be encrypted";
        return;
    }
    // A query the service holds fails after a few ticks, as one the network
    // lost: the later ticks ask about the other rows again, and the held row
    // is asked aside from then on.
    m_client->setLimit(m_turns.limitMs());
    m_pollClock.start();
    m_client->request(QString::fromLatin1(body), HTTP_MODE_POST);
}

void FastenWin::on_request_finished(QNetworkReply* reply)
{
    PollGuard polling(m_polling, m_aside);
    if (!reply)
        return;
    PostResult judged;
    judged.errorCode = reply->error();
    m_turns.asked(m_polledMd5, m_turns.ended(judged, m_pollClock.elapsed()));
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "getState:" << reply->errorString();
        return; // asked again at a later tick
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    takeStateReply(m_polledMd5, body);
}

void FastenWin::askAside(const QString& md5)
{
    const QByteArray body = FastenScript::form(FastenScript::stateQuery(m_mainChid, md5), m_mainChid);
    if (body.isEmpty()) {
        qWarning() << "FastenWin: the state query could not be encrypted";
        return;
    }
    m_turns.sentAside(md5);
    const QString url = m_client->url();
    const QString tag = QUrl(url, QUrl::TolerantMode).fileName();
    const int limitMs = m_turns.limitMs();
    m_aside.send(
        [url, body, tag, limitMs](const std::atomic<bool>* stop) { return Http::PostBytes(url, body, tag, limitMs, stop); },
        [this, md5](const PostResult& posted, qint64 elapsedMs) {
            const StateQueryTurns::Asked end = m_turns.ended(posted, elapsedMs);
            m_turns.asked(md5, end);
            if (posted.ok()) {
                takeStateReply(md5, posted.body);
                return;
            }
            qDebug().noquote() << "getState:" << posted.errorText;
            // Not answered: asked again at once, aside, while its job is followed.
            const int row = m_fastenModel ? m_fastenModel->rowOfMd5(md5) : -1;
            if (m_turns.asksAgainAtOnce(end, elapsedMs) && row >= 0 && isPolledState(m_fastenModel->item(row).state))
                askAside(md5);
        });
}

void FastenWin::takeStateReply(const QString& md5, const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // A reply short of any of its three members is not read at all.
    if (!object.contains(QLatin1String("code")) || !object.contains(QLatin1String("msg"))
        || !object.contains(QLatin1String("data")))
        return;
    const QString msg = jsonText(object, "msg");
    if (jsonText(object, "code") != QLatin1String("0")) {
        m_lastServerMessage = msg;
        const int row = m_fastenModel->rowOfMd5(md5);
        if (row >= 0 && isPolledState(m_fastenModel->item(row).state)) {
            m_fastenModel->setNote(row, msg);
            m_fastenModel->setState(row, FastenItem::Failed);
        }
        return;
    }

    const QJsonObject data = object.value(QLatin1String("data")).toObject();
    const QString apkstate = JobReply::stateText(data, QStringLiteral("apkstate"));
    // The reply names its package; only a row whose job is followed takes it.
    const int row = m_fastenModel->rowOfMd5(data.value(QLatin1String("apkmd5")).toString());
    if (row < 0 || !isPolledState(m_fastenModel->item(row).state))
        return;
    if (apkstate == QLatin1String("3") || apkstate == QLatin1String("6")) {
        const QString url = data.value(QLatin1String("download")).toString();
        if (url.isEmpty())
            return; // done, but without its package yet
        fetchResult(row, url, FastenResultCheck::announcedMd5(data));
    } else if (apkstate == QLatin1String("2")) {
        m_lastServerMessage = msg;
        m_fastenModel->setNote(row, msg);
        m_fastenModel->setState(row, FastenItem::Failed);
    }
}

void FastenWin::fetchResult(int row, const QString& url, const QString& expectedMd5)
{
    m_fastenModel->setState(row, FastenItem::Hardened);
    m_fastenModel->setData(m_fastenModel->index(row, FastenModel::DownloadColumn), url);
    const FastenItem item = m_fastenModel->item(row);
    const QString target = fastenedPath(item.filePath);
    m_fastenModel->setState(row, FastenItem::Downloading);

    // The download goes on beside the ticks: the next ones ask about the
    // other rows while it runs or pauses before a retry. It goes to a name of
    // its own until it has been checked: an earlier result stays the user's
    // until then, and a damaged one never stands under the result's name.
    // The name is this download's alone: another download of the same result
    // (the package changed and chosen again) never writes, checks or removes
    // it. It goes when the last of the calls below lets go of it, the page's
    // end included, unless it took the result's name or was kept.
    const auto part = std::make_shared<ResultPart>(target);
    auto* download = new JobDownload(url, part->path(), row, QStringLiteral("加固记录"), this);
    download->setShownPath(target);
    const QString md5 = item.md5;
    m_downloads.insert(md5, download);
    connect(download, &JobDownload::finished, this, [this, download, md5, expectedMd5, part](bool ok) {
        if (m_downloads.value(md5) == download)
            m_downloads.remove(md5);
        download->deleteLater();
        const QString failure = ok ? QString() : download->failureNotice();
        // The check waits with the events going on: it runs from the event
        // loop, not inside the download's end.
        QMetaObject::invokeMethod(
            this, [this, md5, ok, expectedMd5, failure, part] { resultArrived(md5, ok, expectedMd5, failure, part); },
            Qt::QueuedConnection);
    });
    download->start();
}

void FastenWin::resultArrived(const QString& md5, bool ok, const QString& expectedMd5, const QString& failure,
                              const std::shared_ptr<ResultPart>& part)
{
    const int row = m_fastenModel->rowOfMd5(md5);
    if (row < 0 || m_fastenModel->item(row).state != FastenItem::Downloading)
        return;
    const FastenItem item = m_fastenModel->item(row);
    const QString target = part->resultPath();
    const QString unchecked = part->path();
    if (!ok) {
        downloadFailed(row, failure);
        return;
    }
    // No tick queries meanwhile: the check and the simplifier wait with the
    // events going on.
    PollGuard polling(m_polling, m_aside);
    QString problem;
    runWhileGuiWaits([&problem, &unchecked, &target, &expectedMd5] {
        problem = FastenResultCheck::problem(unchecked, expectedMd5, target);
    });
    if (!problem.isEmpty()) {
        qWarning().noquote() << "FastenWin:" << problem;
        part->discard();
        downloadFailed(row, problem);
        return;
    }
    const QString kept = part->putInPlace();
    if (!kept.isEmpty()) {
        // The checked result is whole: it stays, under a name of its own.
        // A fast-mode result is the package only once restored, the kept
        // file too: unrestored, it must not pass for one under its name.
        QString note = kept;
        if (item.fastMode) {
            const SimplifyWorker::Result run = m_simplifier->startProcess(part->keptPath(), SimplifyWorker::kRestore);
            if (!run.ok)
                note = QStringLiteral("%1\n\n该文件未经极速模式还原，不能作为加固结果使用：\n%2").arg(kept, run.message);
        }
        qWarning().noquote() << "FastenWin:" << note;
        downloadFailed(row, note);
        return;
    }
    if (item.fastMode) {
        const SimplifyWorker::Result run = m_simplifier->startProcess(target, SimplifyWorker::kRestore);
        if (!run.ok) {
            qWarning().noquote() << "simplifier:" << run.message;
            restoreFailed(row, target, run.message);
            return;
        }
    }
    m_fastenModel->setState(row, FastenItem::Downloaded);
}

void FastenWin::restoreFailed(int row, const QString& target, const QString& reason)
{
    // Unrestored, a fast-mode result is no hardened package: under the
    // result's name it would be taken for one once the console is closed.
    // It goes aside, never over another file; where it cannot, the note says
    // what stands under that name.
    const QFileInfo info(target);
    const QString aside = info.dir().filePath(QStringLiteral("%1.unrestored.%2").arg(info.completeBaseName(), info.suffix()));
    const QString note = QFile::rename(target, aside)
        ? QStringLiteral("文件 %1 未经极速模式还原，不能作为加固结果使用，已改名为 %2：\n%3").arg(target, aside, reason)
        : QStringLiteral("文件 %1 未经极速模式还原，不能作为加固结果使用：\n%2").arg(target, reason);
    m_fastenModel->setNote(row, note);
    m_fastenModel->setState(row, FastenItem::Failed);
    m_failureBox.showErrorInTurn(note, this);
}

void FastenWin::downloadFailed(int row, const QString& note)
{
    m_fastenModel->setNote(row, note);
    m_fastenModel->setState(row, FastenItem::DownloadFailed);
    // In turn: downloads often fail together, and each names a result the
    // user can still fetch. A row ends only once, so the boxes are no more
    // than the rows.
    m_failureBox.showInTurn(new_msg_box(QStringLiteral("提示"), note, QMessageBox::Ok, 500, 300));
}

// ---- Signing ----

void FastenWin::on_signtimer_expires()
{
    if (m_signBusy || !m_fastenModel || m_fastenModel->items().isEmpty())
        return;
    const QList<FastenItem>& items = m_fastenModel->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row).state != FastenItem::Downloaded)
            continue;
        const QString path = items.at(row).filePath;
        if (path.isEmpty())
            return;
        // The row leaves 8 at once, so no later tick hands the same package
        // to the worker while its credentials are being fetched.
        m_signBusy = true;
        m_fastenModel->setState(row, FastenItem::Signing);
        emit sign(fastenedPath(path), signedPath(path), row, m_mainChid);
        return;
    }
}

void FastenWin::handleResults(int rownum, int state)
{
    m_signBusy = false;
    if (!m_fastenModel->hasItem(rownum))
        return;
    switch (state) {
    case SignWorker::Started:
        m_signBusy = true;
        m_fastenModel->setState(rownum, FastenItem::Signing);
        break;
    case SignWorker::Signed:
        m_fastenModel->setState(rownum, FastenItem::Signed);
        break;
    case SignWorker::Failed:
        m_fastenModel->setState(rownum, FastenItem::SignFailed);
        break;
    default:
        m_fastenModel->setState(rownum, -1);
        break;
    }
}

// ---- Clicks ----

void FastenWin::on_table_clicked(QModelIndex index)
{
    if (!index.isValid() || !m_fastenModel->hasItem(index.row()))
        return;
    const FastenItem item = m_fastenModel->item(index.row());
    if (index.column() == FastenModel::DetailColumn) {
        const bool failed = item.failed();
        if (item.state == FastenItem::Failed && item.note.isEmpty())
            msg_box_error(kNoNoteText, QMessageBox::Ok, 500, 300);
        else if (failed && !item.note.isEmpty())
            msg_box_error(item.note, QMessageBox::Ok, 500, 300);
        else
            msg_box_information(QStringLiteral("加固失败状态查看"), QMessageBox::Ok, 500, 300);
        return;
    }
    if (index.column() == FastenModel::StateColumn) {
        // Only the row's own result, and only as a web page.
        qDebug().noquote() << "FastenWin: open" << item.downloadUrl;
        if (!item.downloadUrl.isEmpty())
            openWebAddress(item.downloadUrl);
    }
}
