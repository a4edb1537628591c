/*
 * Drives the package check page from picked file to shown verdict. A picked file is probed and
 * becomes a stopped row; starting it marks it waiting, and the next timer tick turns it into a
 * queued item with a fresh ticket. The worker thread reports the start and end of a check by that
 * ticket, and the slots here write the state or read the result file. The state texts in the table
 * cells are the state machine itself. New rule archives are staged first and swapped in only while
 * no check holds the rule lock. Table and rules are handled on the GUI thread.
 */
#include "integration/check/CheckSDK.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/FileCheckRules.h"
#include "foundation/check/HelperTool.h"
#include "foundation/net/HttpDownload.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/CustomSdkQuery.h"
#include "integration/check/ComboxDelegate.h"
#include "integration/merge/pack_detail.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>

#include <atomic>

namespace {

constexpr int kQueueIntervalMs = 3000;
// Zero means no override. The constructor reads it once, so a later change does not reach a page
// already built.
std::atomic<int> g_queueIntervalOverrideMs {0};

constexpr int kRowIdRole = Qt::UserRole;
// Both roles sit on the item in FileColumn. A ticket that is unset or 0 means that no check is
// outstanding for the row.
constexpr int kTicketRole = Qt::UserRole + 1;

// These texts are written into cells and compared again when read back, so every place must use
// the constants. This one has two uses: as a state it marks an idle row, and in StartColumn it is
// the label offered once a row has been started.
const QString kStopped = QStringLiteral("停止");
const QString kWaiting = QStringLiteral("待校验");
const QString kQueued = QStringLiteral("队列中");
const QString kChecking = QStringLiteral("校验中");
const QString kPassed = QStringLiteral("集成成功");
const QString kFailed = QStringLiteral("集成异常");
const QString kAborted = QStringLiteral("异常终止");
const QString kStart = QStringLiteral("开始");
// Stands in the version cell when the probed version is not among the offered ones, until a
// version is chosen there.
const QString kNoVersion = QStringLiteral("请手动选择版本");
const QString kIpa = QStringLiteral("此包是 ipa");
// Rule type used for packages whose own type has no rule folder; addPackage() and
// on_time_for_uncheck() must agree on it.
const QString kFallbackType = QStringLiteral("movane");
const QString kUpdateFailed = QStringLiteral("更新失败，请联系技术支持");
const QString kUpdated = QStringLiteral("完成更新");
const QString kRulesWait = QStringLiteral("新的校验规则将在当前校验结束后生效");

// Ids start at 1, so the 0 that rowId() returns for a row without an item never equals a real one.
// The plain static counter relies on being called from the GUI thread only.
int nextRowId()
{
    static int last = 0;
    return ++last;
}

// Looks only at the part after the last slash, so a dot in a folder name does not count:
// "a.b/game" gives an empty suffix, "a.b/game.v2.apk" gives "apk". The case is kept.
QString suffixOf(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Strings come back as they are and numbers as text, so a version sent as a JSON number still
// works. A missing key, null, a bool, an array or an object gives an empty string.
QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return jsonValueToString(value);
    return QString();
}

} // namespace

void CheckSDK::setQueueIntervalForTesting(int ms)
{
    g_queueIntervalOverrideMs = ms;
}

// Connections are made before the worker starts, so none of its signals can be missed. Only the
// stored archive is unpacked here; ruleVersions stays empty until scanCheckRules() runs, from
// updateCheckRule() or after a swap.
CheckSDK::CheckSDK(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckSDK"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    setPalette(palette);

    buildTable();
    m_delegate = new ComboxDelegate(this);
    m_table->setItemDelegate(m_delegate);

    m_queueTimer = new QTimer(this);
    const int interval = g_queueIntervalOverrideMs;
    m_queueTimer->setInterval(interval > 0 ? interval : kQueueIntervalMs);
    connect(m_queueTimer, &QTimer::timeout, this, &CheckSDK::on_time_for_uncheck);
    m_queueTimer->start();

    // Blocking: the finished item is gone and its verdict written before the
    // worker looks at the queue again.
    connect(&m_workThread, &WorkThread::delete_check_item, this, &CheckSDK::on_work_thread,
            Qt::BlockingQueuedConnection);
    // Queued, so the worker does not wait for the repaint; by the time the slot runs the row may
    // have been stopped, which the slot checks.
    connect(&m_workThread, &WorkThread::start_check_item, this, &CheckSDK::start_check_item, Qt::QueuedConnection);
    connect(&m_workThread, &WorkThread::sdkTypeSig, this, &CheckSDK::sdkTypeSlot);
    m_workThread.start();

    unpackCheckRules();
}

// The order matters: ask the worker to stop, cut it off from the page, wait for it, and only then
// touch the queue and the rules. After the wait no check can hold the rule folder, so the commit
// needs no lock.
CheckSDK::~CheckSDK()
{
    m_workThread.stop();
    // A verdict the worker is handing over right now must not wait for a page
    // that is going: drop the connection and the call it may have posted.
    disconnect(&m_workThread, nullptr, this, nullptr);
    // Deleting a posted blocking call also releases the thread that waits for it. Without this the
    // worker could hang on a slot this thread will not run while this thread hangs in wait().
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_workThread.wait();
    // The queue serves this page's rows only.
    checkqueue::clear();
    // Last chance for rules that waited for a check. If they cannot be swapped in, the unpacked
    // folder and its download are deleted.
    if (m_rules.hasStaged() && !m_rules.commit())
        m_rules.discardStaged();
}

void CheckSDK::buildTable()
{
    // The seven columns, their headers and the widths below follow the order of the Column enum.
    // The last one is titled 删除 but its cell text is the SDK type, which the queue timer reads
    // back.
    m_table = new QTableWidget(0, 7, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("文件"), QStringLiteral("SDK版本"), QStringLiteral("横竖屏"),
                                        QStringLiteral("状态"), QStringLiteral("详情"), QStringLiteral("开始"),
                                        QStringLiteral("删除")});
    // 详情 holds an icon and "点击查看详情": 150 so that the text is not cut.
    const int widths[] = {350, 130, 110, 150, 150, 80, 100};
    for (int column = 0; column < 7; ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_table, &QTableWidget::clicked, this, &CheckSDK::on_tableWidget_clicked);
}

void CheckSDK::init(int)
{
    // The buttons double as the sign that the chrome exists; a second call would build a second
    // set and a second layout. Until the first call the rule label and loader are null, which is
    // why the rule methods test them.
    if (m_fileButton)
        return;
    m_fileButton = new QPushButton(QStringLiteral("选择文件"));
    m_fileButton->setObjectName(QStringLiteral("pushButton_select_file"));
    m_batchButton = new QPushButton(QStringLiteral("批量校验"));
    m_batchButton->setObjectName(QStringLiteral("batchCheckPushButton"));
    for (QPushButton* button : {m_fileButton, m_batchButton}) {
        button->setIcon(QIcon(QStringLiteral(":/ui_image/openfile.png")));
        button->setStyleSheet(QStringLiteral("font: 12pt '微软雅黑';"));
        button->setFixedSize(120, 40);
    }
    connect(m_fileButton, &QPushButton::clicked, this, &CheckSDK::on_pushButton_select_file_clicked);
    connect(m_batchButton, &QPushButton::clicked, this, &CheckSDK::on_batchCheckPushButton_clicked);

    auto* marker = new QLabel;
    marker->setPixmap(QPixmap(QStringLiteral(":/ui_image/pos.png")));
    auto* location = new QLabel(QStringLiteral("您的位置：SDK集成 » <font color='#16A5FD'>集成校验</font>"));
    location->setObjectName(QStringLiteral("locationText"));
    location->setFont(QFont(QStringLiteral("微软雅黑"), 10));

    m_ruleState = new QLabel(QStringLiteral("校验规则生成中 . . ."));
    m_ruleState->setObjectName(QStringLiteral("ruleStateLabel"));
    m_ruleState->setFont(QFont(QStringLiteral("微软雅黑"), 14));
    m_ruleState->setStyleSheet(QStringLiteral("color:red;"));
    // The movie is owned by the page and does not run yet; updateCheckRule() starts and stops it
    // together with the loader label.
    m_loaderMovie = new QMovie(QStringLiteral(":/loader.gif"), QByteArray(), this);
    m_ruleLoader = new QLabel;
    m_ruleLoader->setObjectName(QStringLiteral("ruleLoader"));
    m_ruleLoader->setMovie(m_loaderMovie);

    // The widgets and the row layout are created without a parent. Adding the row to the page's
    // grid hands both over to the page, which then deletes them.
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* layout = new QHBoxLayout;
        for (QWidget* widget : widgets)
            layout->addWidget(widget);
        layout->addStretch();
        return layout;
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(row({marker, location}), 0, 0);
    grid->addLayout(row({m_fileButton, m_batchButton}), 1, 0);
    grid->addLayout(row({m_ruleState, m_ruleLoader}), 2, 0);
    grid->addWidget(m_table, 3, 0);
}

// ---- Rules ----

bool CheckSDK::unpackCheckRules()
{
    // A failure is only logged: the page goes on with the rule folder as it is.
    QString why;
    const bool ok = m_rules.unpackStored(loginValue(QStringLiteral("main_chid")), &why);
    if (!ok)
        qDebug().noquote() << "check rules left as they are:" << why;
    return ok;
}

void CheckSDK::scanCheckRules()
{
    // Cleared first: a type the last update took away is no longer offered.
    ruleVersions = m_rules.scan();
}

// Called after a download, on every timer tick and after every verdict, so a swap that had to wait
// is retried without extra bookkeeping. For example, rules staged during a check return Waiting,
// and the call at the end of that check puts them in place.
CheckSDK::RuleSwap CheckSDK::commitStagedRules()
{
    if (!m_rules.hasStaged())
        return RuleSwap::NothingStaged;
    // Only tries the lock: waiting for it would freeze the page for the rest of the check.
    if (!m_workThread.ruleUseLock().tryLock()) {
        qDebug() << "check rules: the new rules wait for the running check";
        // Remembers that the user was told to wait, so that a later attempt reports its outcome in
        // the label. A swap that succeeds at once leaves the label alone, as updateCheckRule()
        // shows a box for it.
        m_rulesWaiting = true;
        return RuleSwap::Waiting;
    }
    QString why;
    const bool committed = m_rules.commit(&why);
    m_workThread.ruleUseLock().unlock();
    if (!committed)
        qWarning().noquote() << "check rules could not be put in place:" << why;
    // Rescanned after a failure too, so that the offered versions match what the folder holds now.
    scanCheckRules();
    if (m_rulesWaiting && m_ruleState) {
        m_ruleState->setText(committed ? kUpdated : kUpdateFailed);
        m_ruleState->show();
    }
    m_rulesWaiting = false;
    return committed ? RuleSwap::Done : RuleSwap::Failed;
}

void CheckSDK::showWaitingRules()
{
    if (!m_ruleState)
        return;
    if (m_rules.hasStaged()) {
        m_ruleState->setText(kRulesWait);
        m_ruleState->show();
    } else {
        m_ruleState->hide();
    }
}

// The query, the download and the message boxes run event loops, so the page may be chosen again
// or destroyed in the middle. m_updating turns a second call away, and `self` is tested after each
// such step before a member is touched.
void CheckSDK::updateCheckRule()
{
    if (m_updating)
        return;
    // Reset only at the very end. The early returns below happen when the page is gone; any other
    // return added here would have to clear the flag, or no later update would run.
    m_updating = true;
    if (m_ruleLoader) {
        m_ruleLoader->show();
        m_loaderMovie->start();
        m_ruleState->setText(QStringLiteral("校验规则生成中 . . ."));
        m_ruleState->show();
    }

    QPointer<CheckSDK> self(this);
    const QString mainChid = loginValue(QStringLiteral("main_chid"));
    const QString folder = m_rules.accountFolder(mainChid);
    ensureDirExists(folder);

    const CustomSdkQuery query(CustomSdkQuery::CheckRules);
    const CustomSdkQuery::Outcome outcome = query.ask(mainChid);
    if (!self)
        return;

    // The order of the tests decides what the user sees. Code "10" comes before `answered`, so it
    // is only logged, whatever that flag says.
    if (outcome.transportFailed) {
        msg_box_error(outcome.message, QMessageBox::Ok, 500, 300);
    } else if (outcome.code == QLatin1String("10")) {
        qDebug() << "check rules: no update";
    } else if (!outcome.answered) {
        msg_box_error(outcome.message, QMessageBox::Ok, 500, 300);
    } else if (outcome.newer && m_rules.hasStaged() && m_rules.stagedMd5() == outcome.md5.toLower()) {
        // Fetched on an earlier visit, it waits for the running check to end.
        qDebug() << "check rules: the new rules wait for the running check";
    } else if (outcome.newer) {
        // Beside the archive in use, which stays until the new one has proved itself.
        const QString downloaded = m_rules.newDownloadPath(mainChid);
        QString why;
        const bool fetched = http::download(outcome.url, downloaded, 0, &why);
        if (!self)
            return;
        if (!fetched) {
            // A failed download may leave a partial file. The stage() branch below needs no such
            // removal, because stage() deletes a download it rejects.
            QFile::remove(downloaded);
            qWarning().noquote() << "check rules download failed:" << why;
            msg_box_information(kUpdateFailed, QMessageBox::Ok, 500, 300);
        } else if (!m_rules.stage(mainChid, downloaded, outcome.md5, &why)) {
            msg_box_information(kUpdateFailed, QMessageBox::Ok, 500, 300);
        } else {
            // "完成更新" only once the rules are in place; a running check keeps
            // the old ones until it ends.
            switch (commitStagedRules()) {
            case RuleSwap::Done:
                msg_box_information(kUpdated, QMessageBox::Ok, 500, 300);
                break;
            case RuleSwap::Waiting:
                msg_box_information(kRulesWait, QMessageBox::Ok, 500, 300);
                break;
            case RuleSwap::NothingStaged:
            case RuleSwap::Failed:
                msg_box_information(kUpdateFailed, QMessageBox::Ok, 500, 300);
                break;
            }
        }
    } else {
        qDebug() << "check rules: already the latest";
    }
    // The boxes above wait for the user, and the page may have been closed meanwhile.
    if (!self)
        return;
    if (m_ruleLoader) {
        m_loaderMovie->stop();
        m_ruleLoader->hide();
        showWaitingRules();
    }
    // Runs whatever the answer was: without a new archive this is still what fills ruleVersions
    // from the folder on disk.
    scanCheckRules();
    m_updating = false;
}

// ---- Rows ----

QString CheckSDK::cellText(int row, int column) const
{
    // A cell that was never filled has no item and reads as empty text, which equals none of the
    // states.
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

// Reuses an existing item rather than replacing it: the FileColumn item also carries the row id
// and the ticket, which a new item would lose.
void CheckSDK::setCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        m_table->setItem(row, column, item);
    }
    item->setText(text);
    item->setTextAlignment(Qt::AlignCenter);
}

// The background is always replaced, so passing an empty QBrush removes the red or green of an
// earlier verdict. setCell() has made sure that the item exists.
void CheckSDK::setState(int row, const QString& state, const QBrush& background)
{
    setCell(row, StateColumn, state);
    m_table->item(row, StateColumn)->setBackground(background);
}

int CheckSDK::rowId(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, FileColumn);
    return item ? item->data(kRowIdRole).toInt() : 0;
}

int CheckSDK::rowOfTicket(int ticket) const
{
    // Idle rows read as ticket 0, so without this test a lookup of 0 would return the first idle
    // row.
    if (ticket == 0)
        return -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, FileColumn);
        if (item && item->data(kTicketRole).toInt() == ticket)
            return row;
    }
    return -1;
}

// A new row starts out stopped, with the start label and without a ticket. The id is set after the
// first setCell(), which creates the item that holds it. `type` is stored as probed, even if it
// has no rules.
void CheckSDK::insertRow(int at, const QString& path, const QString& version, const QString& orientation,
                         const QString& type)
{
    m_table->insertRow(at);
    setCell(at, FileColumn, path);
    m_table->item(at, FileColumn)->setData(kRowIdRole, nextRowId());
    setCell(at, VersionColumn, version);
    setCell(at, OrientationColumn, orientation);
    setCell(at, StateColumn, kStopped);
    setCell(at, DetailColumn, QStringLiteral("点击查看详情"));
    QTableWidgetItem* detail = m_table->item(at, DetailColumn);
    detail->setIcon(QIcon(QStringLiteral(":/ui_image/detail.png")));
    detail->setToolTip(QStringLiteral("点此查看详情"));
    setCell(at, StartColumn, kStart);
    setCell(at, TypeColumn, type);
}

void CheckSDK::on_pushButton_select_file_clicked()
{
    m_fileButton->setText(QStringLiteral("文件解析中"));
    // Disabled while the dialog and the probes run, so that a second selection cannot begin inside
    // the first.
    m_fileButton->setEnabled(false);
    const QStringList files = choosers::openFileNames(this, QStringLiteral("选择待校验的文件"), QString(),
                                                      QStringLiteral("apk文件(*.apk *.aab *.ipa)"));
    m_fileButton->setText(QStringLiteral("选择文件"));
    m_fileButton->setEnabled(true);

    // Fixed for the whole selection, so each file goes in above the one before: with two rows
    // present, A lands at index 2, then B takes 2 and A moves to 3.
    const int insertAt = m_table->rowCount();
    QPointer<CheckSDK> self(this);
    for (const QString& file : files) {
        m_fileButton->setText(QStringLiteral("文件解析中"));
        m_fileButton->setEnabled(false);
        qDebug() << "file_suffix" << suffixOf(file);
        const bool goOn = addPackage(file, insertAt);
        if (!self)
            return;
        m_fileButton->setText(QStringLiteral("选择文件"));
        m_fileButton->setEnabled(true);
        if (!goOn)
            break;
    }
}

// True means "go on with the next file", not "a row was added": a user who declines to continue
// without matching rules skips just this package. Packages of APK kind need a type and version
// from the probe, IPA files four keys, two of them with text.
bool CheckSDK::addPackage(const QString& path, int insertAt)
{
    // A probe that gave no answer, answered an error, or left out the facts
    // this page cannot do without says nothing of the package: the user
    // hears that the check failed, and the files after it wait for another
    // try. An APK's answer must name its SDK's type and version (empty when
    // it has none); no "show" is portrait, and the other pages' ids are not
    // this page's to ask for. An IPA is judged by its four keys below.
    const auto probe = [&path](const QString& mode, const QStringList& keys, QJsonObject* reply) {
        const HelperToolResult run = FileCheckRules::probe(path, mode, keys, kProbeTimeoutMs);
        if (!run.answered()) {
            msg_box_error(FileCheckRules::toolFailedText(path, run), QMessageBox::Ok, 500, 300);
            return false;
        }
        *reply = run.object;
        return true;
    };
    QJsonObject reply;
    if (CheckItem::isApkKind(path)) {
        // An .apk is probed with "sdkver" and an .aab with "check_apk_info"; both replies must
        // carry the same two keys.
        const QString mode = suffixOf(path).contains(QLatin1String("apk")) ? QStringLiteral("sdkver")
                                                                           : QStringLiteral("check_apk_info");
        if (!probe(mode, {QStringLiteral("sdktype"), QStringLiteral("sdkver")}, &reply))
            return false;
        const QString type = textOf(reply, "sdktype");
        if (ruleVersions.contains(type)) {
            m_delegate->versionList = ruleVersions.value(type);
        } else {
            if (!msg_box_confirm(QStringLiteral("未匹配到该类型的校验规则, 是否继续"), 500, 300))
                return true;
            // Only the offered versions come from the fallback type. The row keeps the probed
            // type, and the queue timer makes the same substitution when it looks up the rules.
            m_delegate->versionList = ruleVersions.value(kFallbackType);
        }
        // Preselected only if there are rules for it: with "1.1" and "1.2" on offer, "1.2" is kept
        // while "1.3" becomes the request to choose by hand. Only a "show" of "0" gives landscape.
        const QString version = textOf(reply, "sdkver");
        insertRow(insertAt, path, m_delegate->versionList.contains(version) ? version : kNoVersion,
                  textOf(reply, "show") == QLatin1String("0") ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                  type);
        return true;
    }

    if (!probe(QStringLiteral("ios_get_info"), {}, &reply))
        return false;
    // All four keys must be present, but only the two checked below must also have text; the
    // MOVANE ones may be empty.
    for (const char* key : {"MOVANE_VERCODE", "MOVANE_APPID", "CFBndleShortVersionString", "CFBndleIdentifier"}) {
        if (!reply.contains(QLatin1String(key))) {
            msg_box_error(QStringLiteral("IPA解析失败"), QMessageBox::Ok, 500, 300);
            return false;
        }
    }
    // A value that is not a string, such as a number or null, counts as empty here.
    auto filledText = [&reply](const char* key) {
        const QJsonValue value = reply.value(QLatin1String(key));
        return value.isString() && !value.toString().isEmpty();
    };
    if (!filledText("CFBndleShortVersionString")) {
        msg_box_information(QStringLiteral("版本号为空,"), QMessageBox::Ok, 500, 300);
        return false;
    }
    if (!filledText("CFBndleIdentifier")) {
        msg_box_information(QStringLiteral("包名为空,请确认后上传"), QMessageBox::Ok, 500, 300);
        return false;
    }
    insertRow(insertAt, path, kIpa, kIpa, kIpa);
    return true;
}

// Moves every waiting row into the queue. Version, orientation and the account's switches are read
// now and not when the row was started, so a choice changed while the row waits still counts.
void CheckSDK::on_time_for_uncheck()
{
    const bool subpack = loginValue(QStringLiteral("subpack")) == QLatin1String("1");
    const bool mhot = loginValue(QStringLiteral("mhot")) == QLatin1String("1");
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (cellText(row, StateColumn) != kWaiting)
            continue;
        CheckItem item;
        item.file = cellText(row, FileColumn);
        item.version = cellText(row, VersionColumn);
        // A type without rules of its own was offered the "movane" versions:
        // it is checked against those.
        QString type = cellText(row, TypeColumn);
        if (!ruleVersions.contains(type))
            type = kFallbackType;
        const CheckRules::RuleSet set =
            m_rules.ruleSet(type, item.version, cellText(row, OrientationColumn), subpack, mhot);
        item.json = set.json;
        item.xml = set.xml;
        item.res = set.res;
        item.row = rowId(row);
        // A new ticket for each queueing: if a row is stopped and started again, the verdict of
        // its first run carries the old ticket and finds no row.
        item.ticket = CheckItem::nextTicket();
        m_table->item(row, FileColumn)->setData(kTicketRole, item.ticket);
        // The worker may take the item at once, but its signals reach this thread only after this
        // slot returns, when the row already has its ticket and its queued state.
        checkqueue::append(item);
        setState(row, kQueued, QBrush());
    }
    // Rules that arrived during a check go in while no check holds them.
    commitStagedRules();
}

// Starts the stopped rows only. Rows with a verdict keep it; to check one again, its start cell is
// clicked once to reset it to stopped and once more to start it.
void CheckSDK::on_batchCheckPushButton_clicked()
{
    if (m_table->rowCount() == 0) {
        show_error_box(this, QStringLiteral("提示"), QStringLiteral("列表为空,请确认后再操作!"), QMessageBox::Ok);
        return;
    }
    // Keeps the notice to one per click, however many rows there are.
    bool told = false;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString state = cellText(row, StateColumn);
        if (state == kStopped) {
            setState(row, kWaiting, QBrush());
            setCell(row, StartColumn, kStopped);
            continue;
        }
        if (state != kChecking || told)
            continue;
        bool anyStopped = false;
        for (int other = 0; other < m_table->rowCount(); ++other)
            anyStopped = anyStopped || cellText(other, StateColumn) == kStopped;
        if (!anyStopped) {
            told = true;
            show_error_box(this, QStringLiteral("提示"), QStringLiteral("校验已经触发，请勿重复点击!"),
                           QMessageBox::Ok);
        }
    }
}

void CheckSDK::on_tableWidget_clicked(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= m_table->rowCount())
        return;
    switch (index.column()) {
    case DetailColumn:
        showDetails(row);
        break;
    case StartColumn:
        if (cellText(row, StartColumn) == kStart) {
            setState(row, kWaiting, QBrush());
            setCell(row, StartColumn, kStopped);
        } else if (cellText(row, StateColumn) == kChecking) {
            show_warning_box(this, QStringLiteral("提示"), QStringLiteral("正在校验,请等待校验完成"), QMessageBox::Ok);
        } else {
            // Reached by waiting, queued and finished rows alike: all return to stopped and lose
            // their colour. Clearing the ticket covers an item the worker has just taken while the
            // row still reads queued: its verdict is then dropped.
            setState(row, kStopped, QBrush());
            setCell(row, StartColumn, kStart);
            m_table->item(row, FileColumn)->setData(kTicketRole, 0);
            checkqueue::removeRow(rowId(row));
        }
        break;
    case TypeColumn: {
        // The id is taken before the question, since row numbers may shift while the box is open.
        const int id = rowId(row);
        if (!msg_box_confirm(QStringLiteral("删除后不可恢复！确认删除？"), 500, 300))
            break;
        // The box waited in an event loop: find the row again by its id.
        for (int at = 0; at < m_table->rowCount(); ++at) {
            if (rowId(at) == id) {
                // Waiting items of the row go with it; a running check's verdict finds no row.
                checkqueue::removeRow(id);
                m_table->removeRow(at);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

// What opens depends on the state: an aborted check shows the logs, a pass only a message, and
// every other state the result file, if there is one.
void CheckSDK::showDetails(int row)
{
    const QString state = cellText(row, StateColumn);
    if (state == kAborted) {
        const QString folder = QDir::currentPath() + QStringLiteral("/data/checksdk/check_log/");
        // On macOS the log folder itself is opened, elsewhere the newest log in it.
        if (platform::isDarwin()) {
            openLocalFile(folder);
            return;
        }
        const QString newest = newestLogFile(folder);
        if (newest.isEmpty() || openLocalFile(QDir::fromNativeSeparators(newest)) == LocalFileOutcome::Missing)
            show_information_box(this, QStringLiteral("提示"), QStringLiteral("校验日志目录中没有日志：%1").arg(folder),
                                 QMessageBox::Ok);
        return;
    }
    if (state == kPassed) {
        // No file to open for a passed APK: readVerdict() deleted it.
        show_information_box(this, QStringLiteral("提示"), QStringLiteral("经校验，当前包已经成功集成 MOVANE !"),
                             QMessageBox::Ok);
        return;
    }
    // The name the checkers write (the file name up to its first dot).
    const QString result = CheckItem::resultFilePath(cellText(row, FileColumn));
    qDebug() << "compare_result" << result;
    if (openLocalFile(result) == LocalFileOutcome::Missing)
        show_information_box(this, QStringLiteral("提示"), QStringLiteral("还没有校验结果文件：%1").arg(result),
                             QMessageBox::Ok);
}

// ---- Worker signals ----

void CheckSDK::start_check_item(int ticket)
{
    const int row = rowOfTicket(ticket);
    // A row stopped meanwhile has ticket 0 and is not found; the state test keeps a late signal
    // from overwriting anything but the queued state.
    if (row >= 0 && cellText(row, StateColumn) == kQueued)
        setState(row, kChecking, QBrush());
}

// `state` tells whether the check ran to its end, not whether the package passed; the result file
// decides that. The worker is blocked until this returns, so nothing here should wait for the
// user.
void CheckSDK::on_work_thread(bool state, int ticket)
{
    // Done before the row lookup, so that the item leaves the queue even if its row is gone.
    checkqueue::removeTicket(ticket);
    const int row = rowOfTicket(ticket);
    if (row < 0) {
        qDebug() << "check verdict dropped: its row was stopped or deleted";
    } else {
        m_table->item(row, FileColumn)->setData(kTicketRole, 0);
        if (!state) {
            setState(row, kAborted, QBrush(Qt::red));
        } else {
            const QString file = cellText(row, FileColumn);
            if (readVerdict(CheckItem::resultFilePath(file), CheckItem::isApkKind(file)))
                setState(row, kPassed, QBrush(Qt::green));
            else
                setState(row, kFailed, QBrush(Qt::red));
        }
    }
    // The worker waits for this slot and holds no rules now.
    commitStagedRules();
}

void CheckSDK::sdkTypeSlot(const QString& type)
{
    // From the check queue's worker, maybe inside another queue's wait.
    if (type == QLatin1String("1"))
        m_checkBoxes.showInTurn(new_error_box(this, QStringLiteral("提示"),
                                              QStringLiteral("当前的包不支持热更，如需用到热更功能请打开热更开关集成热更SDK!"),
                                              QMessageBox::Ok));
}

bool CheckSDK::readVerdict(const QString& path, bool apkKind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (!apkKind) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonValue flag = document.object().value(QLatin1String("check_flag"));
        return flag.isString() && flag.toString() == QLatin1String("right");
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('@')))
            return false;
    }
    file.close();
    file.remove();
    return true;
}
