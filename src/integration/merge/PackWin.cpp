/*
 * Runs the integration page: chosen packages become table rows, the user's confirmation sets them
 * to Waiting, and two timers pass one row at a time to a merge worker and a sign worker, each in
 * its own thread. The row state is the hand-over between the steps: the merge tick looks for
 * Waiting, the sign tick for Merged, and the workers' reports write what follows. Requests and
 * reports cross the threads as queued signals that carry the row number. init() has to run first,
 * since it creates the model, table, timers and workers; startTimers() then sets the rows moving.
 */
#include "integration/merge/PackWin.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/check/PackageProbes.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/ReadOnlyDelegate.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/CustomSdkQuery.h"
#include "integration/merge/DexRules.h"
#include "integration/merge/MergeSettings.h"
#include "integration/merge/OtherCfgDlg.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackConfirmDelegate.h"
#include "integration/merge/PackMetaDelegate.h"
#include "integration/merge/PackModel.h"
#include "integration/merge/PackOrienDelegate.h"
#include "integration/merge/PackOverlayDelegate.h"
#include "integration/merge/PackOverlayDialog.h"
#include "integration/merge/PackPatternDelegate.h"
#include "integration/merge/PackWorker.h"
#include "integration/merge/SdkPackageStore.h"
#include "integration/merge/pack_detail.h"
#include "integration/merge/remind.h"
#include "integration/signing/SignWorker.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

namespace {

// Column widths of the table; the hidden columns have none.
const QMap<int, int> kColumnWidths {
    {PackColumn::FileName, 350}, {PackColumn::ClientChid, 250}, {PackColumn::CrashLog, 150},
    {PackColumn::Region, 150},   {PackColumn::Type, 120},       {PackColumn::Version, 0},
    {PackColumn::Orientation, 120}, {PackColumn::HasChinese, 20}, {PackColumn::State, 100},
    {PackColumn::Detail, 100},
};

QPushButton* pageButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedSize(120, 40);
    button->setStyleSheet(QStringLiteral("font: 12pt '微软雅黑';"));
    button->setIcon(QIcon(QStringLiteral(":/ui_image/openfile.png")));
    return button;
}

void errorBox(const QString& text)
{
    show_error_box(nullptr, QStringLiteral("错误"), text, QMessageBox::Ok);
}

} // namespace

PackWin::PackWin(QWidget* parent)
    : QWidget(parent)
{
    QPalette pal(palette());
    pal.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    setPalette(pal);
    // A child widget does not paint the palette's Window colour by itself; this makes it fill its
    // background.
    setAutoFillBackground(true);
}

PackWin::~PackWin()
{
    qDebug() << "PackWin...";
    // The call returns only after stop() has run in the merge thread. It needs that thread's event
    // loop, so it has to come before quit(); afterwards it would wait for good.
    if (m_packWorker)
        QMetaObject::invokeMethod(m_packWorker, &PackWorker::stop, Qt::BlockingQueuedConnection);
    // A signing under way is waited for: its tool must not outlive the page
    // with a half-written package.
    m_workerThread1.quit();
    m_workerThread1.wait();
    // The request only sets a flag that code in the thread can poll. quit() takes effect once the
    // running slot has returned to the event loop, and wait() has no time limit, so closing the
    // page can take as long as the signing does.
    m_workerThread2.requestInterruption();
    m_workerThread2.quit();
    m_workerThread2.wait();
    // Both threads have ended by now, so no slot can still be running in the workers when they are
    // deleted.
    delete m_packWorker;
    delete m_signWorker;
    // The table takes the delegates made with it as their parent.
    delete m_table;
    // This delegate is made without a parent, and a view does not own its delegates, so it is
    // deleted by hand, after the table that refers to it.
    delete m_detailDelegate;
}

// Call once: a second call would build another form and start the threads again. The order inside
// counts as well, because buildForm() hands m_model to the table and m_lvl to the pattern
// delegate. The timers are only prepared here and stay idle until startTimers().
void PackWin::init(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;
    m_mergeBusy = false;
    m_signBusy = false;

    m_model = new PackModel(this);
    m_model->setColumnCount(kColumnCount);
    m_model->setHorizontalHeaderLabels(PackModel::headerTexts());

    buildForm();

    m_mergeTimer = new QTimer(this);
    m_mergeTimer->setInterval(kMergeIntervalMs);
    connect(m_mergeTimer, &QTimer::timeout, this, &PackWin::on_timer_expires);
    m_signTimer = new QTimer(this);
    m_signTimer->setInterval(kSignIntervalMs);
    connect(m_signTimer, &QTimer::timeout, this, &PackWin::on_signtimer_expires);

    startWorkers();
}

void PackWin::buildForm()
{
    auto* location = new QHBoxLayout;
    auto* pin = new QLabel;
    pin->setPixmap(QPixmap(QStringLiteral(":/ui_image/pos.png")));
    auto* where = new QLabel(QStringLiteral("您的位置：SDK集成 » <font color='#16A5FD'>自动集成</font>"));
    where->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    location->addWidget(pin);
    location->addWidget(where);
    location->addStretch();

    auto* files = pageButton(QStringLiteral("选择文件"), QStringLiteral("packfilebtn"));
    auto* overall = pageButton(QStringLiteral("资源配置"), QStringLiteral("overall"));
    auto* other = pageButton(QStringLiteral("其他配置"), QStringLiteral("other"));
    auto* allConfirm = pageButton(QStringLiteral("配置确认"), QStringLiteral("allconfirm"));
    auto* allMerge = pageButton(QStringLiteral("开始集成"), QStringLiteral("allmerger"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {files, overall, other, allConfirm, allMerge})
        buttons->addWidget(button);
    buttons->addStretch();
    connect(files, &QPushButton::clicked, this, &PackWin::on_packfilebtn_clicked);
    connect(overall, &QPushButton::clicked, this, &PackWin::on_overall_clicked);
    connect(other, &QPushButton::clicked, this, &PackWin::on_other_clicked);
    connect(allConfirm, &QPushButton::clicked, this, &PackWin::on_allconfirm_clicked);
    connect(allMerge, &QPushButton::clicked, this, &PackWin::on_allmerger_clicked);

    m_sdkState = new QLabel;
    m_sdkState->setObjectName(QStringLiteral("sdkStateLabel"));
    m_sdkState->hide();
    // The movie runs only between showSdkStatus() and hideSdkStatus().
    m_loaderMovie = new QMovie(QStringLiteral(":/loader.gif"), QByteArray(), this);
    m_loader = new QLabel;
    m_loader->setObjectName(QStringLiteral("sdkLoader"));
    m_loader->setMovie(m_loaderMovie);
    m_loader->hide();
    auto* status = new QHBoxLayout;
    status->addWidget(m_sdkState);
    status->addWidget(m_loader);
    status->addStretch();

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    // The view emits entered() for a hovering mouse only with tracking on; without it
    // slot_tooptip() would be reached only while a button is held down.
    m_table->setMouseTracking(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    // This has to follow setModel(), because without a model the header has no sections to resize.
    // Version is given 0 and takes up no room, while Overlay is not in the map and keeps the
    // header's default width.
    for (auto it = kColumnWidths.cbegin(); it != kColumnWidths.cend(); ++it)
        m_table->setColumnWidth(it.key(), it.value());
    for (int column : {PackColumn::Chid, PackColumn::ChineseNames, PackColumn::ShowMode})
        m_table->setColumnHidden(column, true);
    connect(m_table, &QTableView::entered, this, &PackWin::slot_tooptip);

    m_readOnlyDelegate = new ReadOnlyDelegate(m_table);
    m_metaDelegate = new PackMetaDelegate(m_table);
    m_orienDelegate = new PackOrienDelegate(m_table);
    m_overlayDelegate = new PackOverlayDelegate(m_table);
    m_patternDelegate = new PackPatternDelegate(m_lvl, m_table);
    m_confirmDelegate = new PackConfirmDelegate(m_table);
    m_detailDelegate = new pack_detail;
    m_table->setItemDelegateForColumn(PackColumn::FileName, m_readOnlyDelegate);
    m_table->setItemDelegateForColumn(PackColumn::ClientChid, m_metaDelegate);
    m_table->setItemDelegateForColumn(PackColumn::CrashLog, m_patternDelegate);
    m_table->setItemDelegateForColumn(PackColumn::Region, m_patternDelegate);
    m_table->setItemDelegateForColumn(PackColumn::Type, m_patternDelegate);
    m_table->setItemDelegateForColumn(PackColumn::Orientation, m_orienDelegate);
    m_table->setItemDelegateForColumn(PackColumn::Overlay, m_overlayDelegate);
    m_table->setItemDelegateForColumn(PackColumn::HasChinese, m_detailDelegate);
    m_table->setItemDelegateForColumn(PackColumn::State, m_confirmDelegate);
    m_table->setItemDelegateForColumn(PackColumn::Detail, m_detailDelegate);

    // Giving the page to the grid makes it the page's layout. The labels, buttons and table above
    // were made without a parent and become children of the page when their layouts are added
    // here.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(location, 0, 0);
    grid->addLayout(buttons, 1, 0);
    grid->addLayout(status, 2, 0);
    grid->addWidget(m_table, 3, 0);
}

void PackWin::startWorkers()
{
    // Queued signals copy their arguments through the meta-type system, and operate carries a
    // QList<int>, so the type is registered before the connections are made.
    qRegisterMetaType<QList<int>>("QList<int>");
    // The workers get no parent, because moveToThread() refuses an object that has one; the
    // destructor deletes them instead.
    m_packWorker = new PackWorker;
    m_signWorker = new SignWorker;
    m_packWorker->moveToThread(&m_workerThread1);
    m_signWorker->moveToThread(&m_workerThread2);
    // Queued in both directions: startProcess runs in the worker's thread and leaves the page
    // responsive, and the reports arrive in the page's thread, where the model may be changed.
    connect(this, &PackWin::operate, m_packWorker, &PackWorker::startProcess, Qt::QueuedConnection);
    connect(m_packWorker, &PackWorker::process_state, this, &PackWin::handleResults, Qt::QueuedConnection);
    connect(this, &PackWin::sign, m_signWorker, &SignWorker::startProcess, Qt::QueuedConnection);
    connect(m_signWorker, &SignWorker::process_state, this, &PackWin::handleSignResults, Qt::QueuedConnection);
    m_workerThread1.start(QThread::InheritPriority);
    m_workerThread2.start(QThread::InheritPriority);
}

void PackWin::startTimers()
{
    // Starting a running timer again would begin its interval anew, so repeated calls could keep
    // pushing the next tick back. The check makes further calls harmless to the rhythm.
    if (m_mergeTimer && !m_mergeTimer->isActive())
        m_mergeTimer->start();
    if (m_signTimer && !m_signTimer->isActive())
        m_signTimer->start();
}

bool PackWin::mergeTimerActive() const
{
    return m_mergeTimer && m_mergeTimer->isActive();
}

bool PackWin::signTimerActive() const
{
    return m_signTimer && m_signTimer->isActive();
}

// Needs init() before it, as it uses the timers without a check. On a running timer the new
// interval counts from this call.
void PackWin::setTimerIntervals(int mergeMs, int signMs)
{
    m_mergeTimer->setInterval(mergeMs);
    m_signTimer->setInterval(signMs);
}

void PackWin::setState(int row, int state)
{
    // The page's own changes of state all pass through here and the model's setData(), unlike the
    // version and scale mode in on_overall_clicked(), which are written into the rows directly.
    m_model->setData(m_model->index(row, PackColumn::State), state, Qt::EditRole);
}

// ---- Adding packages ----

void PackWin::on_packfilebtn_clicked()
{
    // The path is relative to the working directory, with one folder per main channel id: id
    // 800123 looks in ./data/signcfg/800123. A folder that does not exist lists no files and leads
    // to the same question.
    const QDir keystores(QStringLiteral("./data/signcfg/") + QString::number(m_mainChid));
    if (keystores.entryList({QStringLiteral("*.keystore")}, QDir::Files).isEmpty()) {
        const int answer = show_information_box(
            nullptr, QStringLiteral("提示"),
            QStringLiteral("未检测到签名文件!<br>请先在<font color=blue>管理首页/更新信息</font>中配置!"),
            QMessageBox::Ok | QMessageBox::Cancel, Qt::RichText);
        // OK goes to configure the keystore; only Cancel goes on without one.
        if (answer != QMessageBox::Cancel)
            return;
    }
    const QStringList paths =
        choosers::openFileNames(this, QStringLiteral("选择文件"), QString(), QStringLiteral("apk文件(*.apk *.aab)"));
    if (paths.isEmpty())
        return;
    const QString subpack = loginValue(QStringLiteral("subpack"));
    const QString mhot = loginValue(QStringLiteral("mhot"));
    for (const auto& [path, names] : findChineseZipEntries(paths))
        m_model->appendPackRow(PackRow::added(path, names, m_mainChid, subpack, mhot));
}

// ---- Confirming and starting ----

QString PackWin::refreshOverlay(int chid, const QString& clientChid)
{
    // The callers take an empty text as success and show any other to the user.
    return OverlayFolder::failureText(OverlayFolder::prepare(chid, clientChid, true));
}

// Works down the table and stops at the first unconfirmed row without a ClientChID or with an
// overlay folder that cannot be prepared. Rows handled before it are already Waiting and stay so;
// the next press skips them and continues with the remaining ones.
void PackWin::on_allconfirm_clicked()
{
    // Only 确定 replaces: the console's end while the box is open is no yes.
    if (!show_confirm_box(nullptr, QStringLiteral("全局确认"), QStringLiteral("确认替换所有渠道资源？")))
        return;
    for (int row = 0; row < m_model->packRowCount(); ++row) {
        const PackRow record = m_model->rows().at(row);
        if (record.state != PackState::Unconfirmed)
            continue;
        if (record.clientChid.isEmpty()) {
            errorBox(QStringLiteral("请先设置ClientChID"));
            return;
        }
        const QString failure = refreshOverlay(record.chid, record.clientChid);
        if (!failure.isEmpty()) {
            errorBox(failure);
            return;
        }
        setState(row, PackState::Waiting);
    }
}

// Sends configured rows on to Waiting and opens the overlay dialog for the first unconfigured one,
// which ends the press. With rows A, B and C of which only B is unconfigured, the first press
// queues A and opens the dialog for B; once that is saved, a second press queues C. A failed check
// also ends the press, and rows already queued stay queued.
void PackWin::on_allmerger_clicked()
{
    for (int row = 0; row < m_model->packRowCount(); ++row) {
        // A copy, because the boxes and the dialog below run their own event loop, in which timers
        // and worker reports go on changing the rows.
        const PackRow record = m_model->rows().at(row);
        if (record.state != PackState::Unconfirmed)
            continue;
        if (!QFileInfo(record.filePath).isFile()) {
            errorBox(QStringLiteral("%1\n原始APK包不存在").arg(record.filePath));
            return;
        }
        if (record.clientChid.isEmpty()) {
            errorBox(QStringLiteral("%1\nClientChID未配置").arg(record.filePath));
            return;
        }
        const QString folder = OverlayFolder::rowDir(record.chid, record.clientChid);
        if (record.overlay != 0) {
            if (!QFileInfo(folder).isDir()) {
                errorBox(QStringLiteral("%1\nOverlay目录不存在").arg(record.filePath));
                return;
            }
            // A refusal ends the whole press, not just this row.
            if (!remind::confirmRegion(record.region))
                return;
            setState(row, PackState::Waiting);
            continue;
        }

        msg_box_information(QStringLiteral("%1\nOverlay未配置").arg(record.filePath), QMessageBox::Ok, 500, 300);
        // The folder is prepared only if it is missing, so one that exists keeps its contents. A
        // failure is reported, but the dialog still opens.
        if (!QFileInfo(folder).isDir()) {
            const QString failure = refreshOverlay(record.chid, record.clientChid);
            if (!failure.isEmpty())
                msg_box_warning(failure, QMessageBox::Ok, 500, 300);
        }
        msg_box_information(
            QStringLiteral("<p style='font-size: 13px;'>当前你的背景图资源还未配置,请点击右下角的确定按钮进行配置,配置好后,保存在进行集成 </p>"
                           "<p style='color: rgb(255, 0, 0); font-size: 13px;'>同时请注意, 如果您想为\"所有包\"应用 overlay 的配置,</p>"
                           "<p style='color: rgb(255, 0, 0); font-size: 13px;'>请在左上角的\"资源配置\"进行设置后进行\"配置确认\"</p>"),
            QMessageBox::Ok, 500, 300, Qt::RichText);
        PackOverlayDialog dialog;
        dialog.setOverlayFolder(folder, record.chid);
        // The dialog's values are copied into the row only on acceptance, and the state comes
        // last, so the merge timer cannot find the row Waiting without them. After a cancel the
        // row stays Unconfirmed and comes up again at the next press.
        if (dialog.exec() == QDialog::Accepted) {
            m_model->setData(m_model->index(row, PackColumn::Overlay), 1, Qt::EditRole);
            m_model->setData(m_model->index(row, PackColumn::Version), dialog.m_mv_version, Qt::EditRole);
            m_model->setData(m_model->index(row, PackColumn::ShowMode), dialog.m_show_mode, Qt::EditRole);
            setState(row, PackState::Waiting);
        }
        // One unconfigured row per press.
        return;
    }
}

void PackWin::on_overall_clicked()
{
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(OverlayFolder::commonDir(), m_mainChid);
    // The version arrives through this signal while exec() is running and is kept in m_mvVersion,
    // from where the loop below gives it to the rows.
    connect(&dialog, &PackOverlayDialog::signal_mv_version, this, &PackWin::slot_mv_version);
    dialog.exec();
    for (PackRow& row : m_model->rows()) {
        row.version = m_mvVersion;
        row.showMode = dialog.m_show_mode;
    }
    // The loop wrote to the rows past setData(), so the view is told to repaint here.
    m_table->viewport()->update();
}

void PackWin::on_other_clicked()
{
    OtherCfgDlg dialog(m_model);
    dialog.exec();
}

void PackWin::slot_mv_version(QString version)
{
    m_mvVersion = version;
}

// ---- Merging and signing, one row at a time ----

void PackWin::on_timer_expires()
{
    ++m_mergeTicks;
    if (m_mergeBusy || m_model->packRowCount() == 0)
        return;
    int rowNumber = -1;
    // The first Waiting row in table order is taken, unless its output file is still in use by
    // another row. Such a row is passed over, lets later ones go ahead and is looked at again on
    // the next tick.
    for (int row = 0; row < m_model->packRowCount(); ++row) {
        if (m_model->rows().at(row).state == PackState::Waiting && !mergedPackageInUse(row)) {
            rowNumber = row;
            break;
        }
    }
    if (rowNumber < 0)
        return;
    const PackRow record = m_model->rows().at(rowNumber);
    const QString crashLog = record.crashLog == PackTexts::CrashLogNo ? QStringLiteral("0") : QStringLiteral("1");
    // An overseas portrait row with type code "1" yields {1, 1, 1}; a domestic landscape row with
    // no type code yields {0, 0, 0}, since an empty text converts to 0. The order of the list is
    // fixed: region, type, orientation.
    const int region = record.region == PackTexts::Overseas ? 1 : record.region == PackTexts::Taiwan ? 2 : 0;
    const QList<int> codes {region, record.typeCode.toInt(), int(record.orientation)};

    // Read afresh for each package, so colours saved in the dialog apply from the next merge on
    // without a restart.
    const QMap<QString, QString> colors = readIniValues(MergeSettings::path(), MergeSettings::mergeColorKeys());
    const QString bar = colors.value(MergeSettings::ColorBar);
    const QString barBackground = colors.value(MergeSettings::ColorBarBackground);
    // Nothing is sent and the busy flag stays clear, so the row remains Waiting and a later tick
    // tries again, for instance after the bar colours have been stored.
    if (record.filePath.isEmpty() || record.chid == 0 || record.clientChid.isEmpty() || bar.isEmpty()
        || barBackground.isEmpty())
        return;
    // Held back from here on; the worker's report of the tool's start (or
    // of its failure) decides the flag.
    m_mergeBusy = true;
    // The row is still Waiting when it is sent; until the worker reports, only m_mergeBusy keeps
    // the next tick from sending it twice.
    emit operate(record.chid, record.clientChid, record.filePath, rowNumber, codes, bar, barBackground,
                 record.version, record.showMode, crashLog, colors.value(MergeSettings::BackgroundStart),
                 colors.value(MergeSettings::BackgroundEnd), colors.value(MergeSettings::ProcessStart),
                 colors.value(MergeSettings::ProcessEnd));
}

// Rows with the same channel ids and package share one output path, so merging one would overwrite
// what the other is merging, waiting to sign or signing. If row 0 is Signing and row 1 has the
// same output, row 1 waits until row 0 is Signed or SignFailed. Waiting rows do not count as busy,
// otherwise two equal rows would block each other forever.
bool PackWin::mergedPackageInUse(int row) const
{
    const auto merged = [](const PackRow& record) {
        return PackWorker::outputPathFor(record.chid, record.clientChid, record.filePath);
    };
    const QString output = merged(m_model->rows().at(row));
    for (int other = 0; other < m_model->packRowCount(); ++other) {
        const PackRow& record = m_model->rows().at(other);
        const bool busy = record.state == PackState::Merging || record.state == PackState::Merged
            || record.state == PackState::Signing;
        if (other != row && busy && merged(record) == output)
            return true;
    }
    return false;
}

void PackWin::handleResults(int rownum, int nstate)
{
    // Only the report of a running merge keeps the flag; any other state frees the timer for the
    // next row. This happens before the range check, so a report for a row number outside the
    // table releases it too.
    m_mergeBusy = nstate == PackState::Merging;
    if (rownum >= 0 && rownum < m_model->packRowCount())
        setState(rownum, nstate);
}

void PackWin::on_signtimer_expires()
{
    ++m_signTicks;
    if (m_signBusy || m_model->packRowCount() == 0)
        return;
    for (int row = 0; row < m_model->packRowCount(); ++row) {
        const PackRow& record = m_model->rows().at(row);
        if (record.state != PackState::Merged)
            continue;
        // PackRow::added() gives each row the page's main channel id, so for those rows m_mainChid
        // leads to the same path as the record.chid in mergedPackageInUse().
        const QString input = PackWorker::outputPathFor(m_mainChid, record.clientChid, record.filePath);
        const QString output = PackWorker::signedOutputPathFor(m_mainChid, record.clientChid, record.filePath);
        // Held back until the worker reports; a row is sent once.
        m_signBusy = true;
        // Leaving Merged before the request goes out means no later tick can pick the row again,
        // whatever happens to the flag. Both paths were worked out beforehand, so the record is no
        // longer needed.
        setState(row, PackState::Signing);
        emit sign(input, output, row, m_mainChid);
        return;
    }
}

void PackWin::handleSignResults(int rownum, int nstate)
{
    // Cleared first and set again only for Started: the flag is held from the request through the
    // start of signing and released by Signed or Failed. An unknown code also releases it but
    // leaves the row's state alone.
    m_signBusy = false;
    int state = -1;
    switch (nstate) {
    case SignWorker::Started:
        state = PackState::Signing;
        m_signBusy = true;
        break;
    case SignWorker::Signed:
        state = PackState::Signed;
        // value() yields an empty row for a number outside the list, which matters here because
        // the range check comes only after the switch.
        qDebug().noquote() << "inapk: " << m_model->rows().value(rownum).filePath;
        break;
    case SignWorker::Failed:
        state = PackState::SignFailed;
        break;
    default:
        return;
    }
    if (rownum >= 0 && rownum < m_model->packRowCount())
        setState(rownum, state);
}

// ---- Tooltips ----

void PackWin::slot_tooptip(QModelIndex index)
{
    if (!index.isValid())
        return;
    if (index.column() == PackColumn::ClientChid) {
        QToolTip::showText(QCursor::pos(), QStringLiteral("ClientChID输入规则：A-Z a-z 0-9"));
    } else if (index.column() == PackColumn::HasChinese && index.row() < m_model->packRowCount()
               && m_model->rows().at(index.row()).hasChinese) {
        // The names are appended as they are, since each already brings its own tabs and line end.
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("APK包是有中文文件,服务器暂不支持中文差分包，建议修改后再集成\n文件如下:\n")
                               + m_model->rows().at(index.row()).chineseNames);
    }
}

// ---- The SDK package and the dex rules ----

void PackWin::showSdkStatus(const QString& text)
{
    m_sdkState->setText(text);
    m_sdkState->setStyleSheet(QStringLiteral("color:red;font-size:20px;"));
    m_sdkState->show();
    m_loader->show();
    m_loaderMovie->start();
}

void PackWin::hideSdkStatus()
{
    m_loaderMovie->stop();
    m_sdkState->hide();
    m_loader->hide();
}

void PackWin::startSDKApkUpdateQuery()
{
    // Message boxes process events, and the query and download may do so too, so the page can be
    // deleted before they return. The pointer then turns null, and it is checked before members
    // are used again.
    QPointer<PackWin> self(this);
    const QString chid = QString::number(m_mainChid);
    showSdkStatus(QStringLiteral("SDK检查中..."));
    const SdkPackageStore store(chid);
    // A folder that cannot be made is only logged; the query goes ahead.
    if (!store.ensureFolder())
        qWarning().noquote() << "SDK package folder cannot be made:" << store.folder();
    m_sdkMd5 = store.storedMd5();

    const CustomSdkQuery query(CustomSdkQuery::SdkPackage);
    const CustomSdkQuery::Outcome outcome = query.ask(chid);
    if (!self)
        return;
    // A transport failure is shown as information and a missing answer as an error. Neither ends
    // the function: both go on to the clean-up at the end.
    if (outcome.transportFailed) {
        msg_box_information(outcome.message, QMessageBox::Ok, 500, 300);
    } else if (!outcome.answered) {
        msg_box_error(outcome.message, QMessageBox::Ok, 500, 300);
    } else {
        qDebug().noquote() << "startSDKApkUpdateQuery" << outcome.url << outcome.md5;
        if (!outcome.newer) {
            m_sdkState->setText(QStringLiteral("暂无更新..."));
        } else {
            const SdkPackageStore::Outcome fetched = store.fetch(outcome.url, outcome.md5);
            if (!self)
                return;
            // m_sdkMd5 takes the new sum only once the package is installed. After a failed
            // download or a sum that does not match it keeps the one read from the store.
            switch (fetched.result) {
            case SdkPackageStore::Result::Installed:
                m_sdkMd5 = outcome.md5;
                m_sdkState->setText(QStringLiteral("暂无更新..."));
                break;
            case SdkPackageStore::Result::DownloadFailed:
                msg_box_error(QStringLiteral("当前您的SDK更新下载失败了，请您检测网络是否能正常访问网站，网络正常后重启工具重新登录再试试。"),
                              QMessageBox::Ok, 500, 300);
                break;
            case SdkPackageStore::Result::Mismatch:
                msg_box_error(QStringLiteral("当前您的SDK更新下载MD5不相符，请您检测网络是否能正常访问网站，网络正常后重启工具重新登录再试试。"),
                              QMessageBox::Ok, 500, 300);
                break;
            }
        }
    }
    // All outcomes meet here while the page exists: the status line is hidden and the dex rules
    // are updated, even if the SDK package could not be.
    if (!self)
        return;
    hideSdkStatus();
    getDexConfig();
}

void PackWin::getDexConfig()
{
    QPointer<PackWin> self(this);
    const DexRules::Outcome outcome = DexRules::update(QString::number(m_mainChid));
    // The page is silent when the rules were written. The check for self comes first, so no box
    // appears for a page that has gone during the update.
    if (!self || outcome.written)
        return;
    msg_box_error(outcome.message, QMessageBox::Ok, 500, 300);
}
