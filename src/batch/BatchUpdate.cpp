/*
 * Runs a form that sends one package to many channels: the user ticks channels, picks an APK and
 * saves. Picking a file starts a check in its own thread; checked() passes a good package to
 * startUpload(), UploadStart launches it or lets it wait, and slot_reply() ends it with a file id
 * or an error. slot_save() posts that file id with the ticked channel ids and shows the results.
 * The m_checking and m_uploading flags follow these steps and steer the buttons, while m_positions
 * ties the cells of the grid to channel ids.
 */
#include "batch/BatchUpdate.h"

#include "batch/BatchPackageCheck.h"
#include "batch/MTable.h"
#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadStart.h"
#include "foundation/transfer/UploadThread.h"
#include "foundation/widgets/Check_box_deletega.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kChooseFile = QStringLiteral("选择文件");
const QString kChecking = QStringLiteral("文件解析中");
// The row number that travels with the upload signals. This form runs a single upload, and its
// slots drop signals that carry another number.
constexpr int kRowIndex = 0;

QFont updateFont(int pointSize)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize);
}

// Ids and names may arrive as text or as numbers; null, booleans, arrays and objects become empty
// text.
QString replyText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : (value.isDouble() ? jsonValueToString(value) : QString());
}

bool ticked(const QStandardItem* item)
{
    // A tick is the integer 1 in the display role, and a missing cell counts as unticked.
    return item && item->data(Qt::DisplayRole).toInt() == 1;
}

void setTick(QStandardItemModel* model, int row, int column, bool on)
{
    QStandardItem* item = model->item(row, column);
    if (!item) {
        item = new QStandardItem;
        model->setItem(row, column, item);
    }
    item->setData(on ? 1 : 0, Qt::DisplayRole);
}

} // namespace

BatchUpdate::BatchUpdate(QWidget* parent)
    : QDialog(parent)
{
    m_mainChid = loginValue(QStringLiteral("main_chid")).toInt();
    m_kit = new mywidget;
    m_grid = new QStandardItemModel(0, 4);
    // The bar and the state label have no parent until the form's layout takes them, and the form
    // is built at the first exec(); the destructor therefore asks whether they have a parent.
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setFixedWidth(250);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_uploadState = new QLabel;
    m_uploadState->setObjectName(QStringLiteral("uploadState"));
    m_uploadState->setFont(updateFont(10));
    m_uploadState->hide();

    m_http = new Http(QString::number(m_mainChid), nullptr);
    // The form tells a failed upload itself and stays usable.
    m_http->setFailureBox(false);
    // The worker gets no parent, because moveToThread() refuses an object that has one. Signals
    // sent from the form's thread then reach its slots through the event loop of m_uploadThread.
    m_upload = new UploadThread;
    m_upload->moveToThread(&m_uploadThread);
    m_uploadThread.setObjectName(QStringLiteral("BatchUpdateUpload"));
    m_uploadThread.start(QThread::InheritPriority);
    m_start = new UploadStart(m_upload, this);
    connect(m_start, &UploadStart::launched, m_uploadState, &QLabel::hide);

    connect(this, &BatchUpdate::httpPointSig, m_upload, &UploadThread::httpPointSlot);
    connect(this, &BatchUpdate::startUploadThreadSig, m_upload, &UploadThread::startTestThread3Slot);
    connect(m_http, &Http::Signal_Finish, this, &BatchUpdate::slot_reply);
    connect(m_http, &Http::pieceProgressSig, this, &BatchUpdate::uploadProgressBarSlot);
    // Kept until slot_reply() reads the end of the upload; startUpload() empties it so that the
    // text of an earlier failure is not shown again.
    connect(m_http, &Http::Signal_uploadFailed, this,
            [this](int, const QString& message) { m_failureMessage = message; });
}

BatchUpdate::~BatchUpdate()
{
    // A running upload is stopped rather than waited for, a package that
    // waits for another page's upload never starts; a running check's tools
    // are killed.
    m_start->abandon();
    m_upload->cancel();
    // The thread must have ended before m_http and m_upload are deleted: the worker lives in it
    // and was given the m_http pointer.
    m_uploadThread.quit();
    m_uploadThread.wait();
    if (m_checkThread) {
        m_checkThread->requestInterruption();
        m_checkThread->wait();
        // The finished handler with its deleteLater() is dropped with the form, so the thread
        // object is deleted here.
        delete m_checkThread.data();
    }
    delete m_http;
    delete m_upload;
    // The progress row belongs to the form once the form holds it.
    QPointer<QProgressBar> progress(m_progress);
    // Guarded pointers turn null if deleting m_kit takes the widgets along, which avoids a second
    // deletion.
    QPointer<QLabel> uploadState(m_uploadState);
    delete m_kit;
    if (progress && !progress->parent())
        delete progress.data();
    if (uploadState && !uploadState->parent())
        delete uploadState.data();
    delete m_grid;
}

void BatchUpdate::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

// ---- The form ----

QLayout* BatchUpdate::buildLayout()
{
    mywidget& k = *m_kit;
    const QFont font = updateFont(10);
    // Captions get a fixed size so that the fields of the rows line up; hints pass false and are
    // not held to that size.
    auto label = [&font](QLabel* l, const QString& text, bool fixed) {
        l->setText(text);
        l->setFont(font);
        if (fixed)
            l->setFixedSize(65, 30);
    };
    auto field = [&font](QLineEdit* edit, bool enabled) {
        edit->setFont(font);
        edit->setFixedSize(250, 27);
        edit->setEnabled(enabled);
        edit->setAlignment(Qt::AlignLeft);
        if (!enabled)
            edit->setPlaceholderText(QStringLiteral("请勿修改"));
    };
    auto button = [&font](QPushButton* push, const QString& text, const char* name) {
        push->setText(text);
        push->setObjectName(QLatin1String(name));
        push->setFont(font);
        push->setFixedSize(70, 25);
        // The style sheet's padding would not leave the text room in 70 pixels.
        push->setStyleSheet(QStringLiteral("padding: 0px;"));
    };

    auto* notice = new QLabel(QStringLiteral("所有被勾选的渠道将会升级到此次上传的版本，且只有指定目录下的文件会更新"));
    notice->setFont(updateFont(11));
    notice->setStyleSheet(QStringLiteral("color:red;"));

    label(k.label1, QStringLiteral("渠道选择:"), true);
    field(k.lineEdit1, false);
    k.lineEdit1->setObjectName(QStringLiteral("channelField"));
    button(k.pushButton1, QStringLiteral("选择渠道"), "channelButton");
    label(k.label2, QStringLiteral("#默认无选中"), false);
    k.hBoxLayout1->addWidget(k.label1);
    k.hBoxLayout1->addWidget(k.lineEdit1);
    k.hBoxLayout1->addWidget(k.pushButton1);
    k.hBoxLayout1->addWidget(k.label2);
    k.hBoxLayout1->addStretch();

    label(k.label3, QStringLiteral("APK文件:"), true);
    field(k.lineEdit2, false);
    k.lineEdit2->setObjectName(QStringLiteral("packageField"));
    button(k.pushButton2, kChooseFile, "fileButton");
    label(k.label4, QStringLiteral("#必选(此处上传APK包)"), false);
    k.hBoxLayout2->addWidget(k.label3);
    k.hBoxLayout2->addWidget(k.lineEdit2);
    k.hBoxLayout2->addWidget(k.pushButton2);
    k.hBoxLayout2->addWidget(k.label4);
    k.hBoxLayout2->addStretch();

    label(k.label5, QStringLiteral("上传进度:"), true);
    k.hBoxLayout3->addWidget(k.label5);
    k.hBoxLayout3->addWidget(m_progress);
    k.hBoxLayout3->addWidget(m_uploadState);
    k.hBoxLayout3->addStretch();
    // The progress row stays hidden until startUpload() shows it, and endUpload() hides it again.
    k.label5->hide();
    m_progress->hide();

    label(k.label6, QStringLiteral("版本备注:"), true);
    field(k.lineEdit3, true);
    k.lineEdit3->setObjectName(QStringLiteral("noteField"));
    label(k.label7, QStringLiteral("#版本备注信息，有需要时填写此项"), false);
    k.hBoxLayout4->addWidget(k.label6);
    k.hBoxLayout4->addWidget(k.lineEdit3);
    k.hBoxLayout4->addWidget(k.label7);
    k.hBoxLayout4->addStretch();

    k.vBoxLayout2->setContentsMargins(10, 20, 0, 0);
    k.vBoxLayout2->setSpacing(15);
    for (QHBoxLayout* row : {k.hBoxLayout1, k.hBoxLayout2, k.hBoxLayout3, k.hBoxLayout4})
        k.vBoxLayout2->addLayout(row);
    k.vBoxLayout2->addStretch();
    k.groupBox->setTitle(QString());
    k.groupBox->setLayout(k.vBoxLayout2);

    button(k.pushButton3, QStringLiteral("保存"), "saveButton");
    k.hBoxLayout5->addWidget(k.pushButton3);
    k.hBoxLayout5->addStretch();

    k.vBoxLayout1->addWidget(notice);
    k.vBoxLayout1->addWidget(k.groupBox);
    k.vBoxLayout1->addLayout(k.hBoxLayout5);
    return k.vBoxLayout1;
}

void BatchUpdate::prepareForm()
{
    // The layout and the connections may be made once only: a second pass would add the widgets
    // again and run the slots twice per click.
    if (m_prepared)
        return;
    m_prepared = true;
    m_kit->pushButton3->setEnabled(true);
    m_kit->initDialog(QStringLiteral("批量更新"), buildLayout(), QMargins(10, 0, 10, 0), QSize(800, 500));
    connect(m_kit->pushButton1, &QPushButton::clicked, this, &BatchUpdate::check_channel);
    connect(m_kit->pushButton2, &QPushButton::clicked, this, &BatchUpdate::check_file);
    connect(m_kit->pushButton3, &QPushButton::clicked, this, &BatchUpdate::slot_save);
}

int BatchUpdate::exec()
{
    prepareForm();
    // This runs the dialog held by m_kit rather than this QDialog's own loop.
    return m_kit->execDialog();
}

void BatchUpdate::updateButtons()
{
    const bool idle = isIdle();
    m_kit->pushButton2->setEnabled(idle);
    m_kit->pushButton2->setText(m_checking ? kChecking : kChooseFile);
    // Being idle does not enable the save button, because that depends on how the upload ended;
    // endUpload() sets it after calling this method.
    if (!idle)
        m_kit->pushButton3->setEnabled(false);
}

// ---- Channels ----

void BatchUpdate::check_channel()
{
    QPointer<BatchUpdate> self(this);
    const QMap<QString, QString> request {{QStringLiteral("action"), QStringLiteral("buildchannel")},
                                          {QStringLiteral("chid"), QString::number(m_mainChid)}};
    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("BuildChannel"), false),
                             QStringLiteral("BuildChannel"));
    // The form may have been destroyed while the request ran, so no member is read before this
    // test.
    if (!self)
        return;
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }

    // The grid shows the channels of this reply; a channel ticked before
    // keeps its tick, one that is gone takes its tick with it.
    QSet<QString> tickedIds;
    // Ticks are read while the old cells and m_positions still exist. They are carried over by
    // channel id, since a channel may stand at another position in the new reply.
    for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it) {
        const int position = it.key();
        // Position 5 is row 2 with its tick in column 2 and its name in column 3; position 4 is
        // the same row, columns 0 and 1.
        if (ticked(m_grid->item(position / 2, position % 2 == 0 ? 0 : 2)))
            tickedIds.insert(it.value());
    }
    m_positions.clear();
    m_grid->clear();
    // clear() also drops the columns, so the four are set again.
    m_grid->setColumnCount(4);
    const QJsonArray channels = reply.data().toArray();
    for (int i = 0; i < channels.size(); ++i) {
        const QJsonObject channel = channels.at(i).toObject();
        const QString subchid = replyText(channel.value(QLatin1String("subchid")));
        m_positions.insert(i, subchid);
        const int row = i / 2;
        const int nameColumn = i % 2 == 0 ? 1 : 3;
        auto* name = new QStandardItem(replyText(channel.value(QLatin1String("chname"))));
        name->setToolTip(name->text());
        m_grid->setItem(row, nameColumn, name);
        setTick(m_grid, row, nameColumn - 1, tickedIds.contains(subchid));
    }

    mywidget picker;
    m_picker = &picker;
    auto* view = new QTableView;
    view->setObjectName(QStringLiteral("channelGrid"));
    // The view does not own the model: m_grid outlives the picker and keeps the ticks for the next
    // opening.
    view->setModel(m_grid);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    const int widths[] = {30, 230, 30, 230};
    for (int column = 0; column < 4; ++column)
        view->setColumnWidth(column, widths[column]);
    auto* ticks = new Check_box_deletega(QStringLiteral("0"), view);
    view->setItemDelegateForColumn(0, ticks);
    view->setItemDelegateForColumn(2, ticks);
    connect(view, &QTableView::clicked, this, &BatchUpdate::slot_click);
    picker.groupBox->setTitle(QString());
    auto* gridLayout = new QVBoxLayout;
    gridLayout->setContentsMargins(10, 10, 10, 10);
    gridLayout->addWidget(view);
    picker.groupBox->setLayout(gridLayout);

    const QFont font = updateFont(10);
    picker.pushButton1->setText(QStringLiteral("全选"));
    picker.pushButton2->setText(QStringLiteral("取消"));
    picker.pushButton3->setText(QStringLiteral("确定"));
    for (QPushButton* push : {picker.pushButton1, picker.pushButton2, picker.pushButton3}) {
        push->setFont(font);
        picker.hBoxLayout1->addWidget(push);
    }
    picker.hBoxLayout1->setSpacing(60);
    picker.hBoxLayout1->insertStretch(0);
    picker.hBoxLayout1->addStretch();
    connect(picker.pushButton1, &QPushButton::clicked, this, &BatchUpdate::slot_channel2_all);
    connect(picker.pushButton2, &QPushButton::clicked, this, &BatchUpdate::slot_channel2_cannel);
    connect(picker.pushButton3, &QPushButton::clicked, this, &BatchUpdate::slot_channel2_ok);

    picker.vBoxLayout1->setSpacing(15);
    picker.vBoxLayout1->setContentsMargins(10, 10, 10, 20);
    picker.vBoxLayout1->addWidget(picker.groupBox);
    picker.vBoxLayout1->addLayout(picker.hBoxLayout1);
    picker.initDialog(QStringLiteral("选择渠道"), picker.vBoxLayout1, QMargins(10, 0, 10, 0), QSize(600, 400));
    for (QPushButton* push : {m_kit->pushButton1, m_kit->pushButton2, m_kit->pushButton3})
        push->setFont(updateFont(11));
    picker.execDialog();
    // The picker is a local object, so the pointer that the button slots use is reset before it
    // goes out of scope.
    if (self)
        m_picker = nullptr;
}

void BatchUpdate::slot_click(QModelIndex index)
{
    if (!index.isValid() || (index.column() != 0 && index.column() != 2))
        return;
    // A tick without a channel beside it means nothing.
    const QStandardItem* name = m_grid->item(index.row(), index.column() + 1);
    if (!name || name->text().isEmpty())
        return;
    setTick(m_grid, index.row(), index.column(), !ticked(m_grid->item(index.row(), index.column())));
}

void BatchUpdate::slot_channel2_all()
{
    // The button works as a switch: a press that finds m_selectAll at 0 ticks the named cells and
    // sets it to 1, and the next press clears them.
    const bool on = m_selectAll == 0;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        for (int column : {0, 2}) {
            const QStandardItem* name = m_grid->item(row, column + 1);
            if (name && !name->text().isEmpty())
                setTick(m_grid, row, column, on);
        }
    }
    m_selectAll = on ? 1 : 0;
}

void BatchUpdate::slot_channel2_ok()
{
    QStringList names;
    QStringList ids;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        for (int column : {0, 2}) {
            const QStandardItem* name = m_grid->item(row, column + 1);
            if (!ticked(m_grid->item(row, column)) || !name || name->text().isEmpty())
                continue;
            names << name->text();
            // The inverse of the layout made in check_channel(): row 2, column 2 gives position 5.
            // Names and ids are added together, so both lists keep the same order.
            ids << m_positions.value(2 * row + (column == 0 ? 0 : 1));
        }
    }
    m_kit->lineEdit1->setText(names.join(QLatin1Char('+')));
    m_kit->lineEdit1->setToolTip(m_kit->lineEdit1->text());
    // slot_save() sends this text as "mechid"; ids 11 and 12 become "11+12". It is written before
    // the test for an empty choice, so confirming without a tick empties the field and the ids and
    // leaves the picker open.
    m_subchids = ids.join(QLatin1Char('+'));
    if (!names.isEmpty()) {
        if (m_picker)
            m_picker->closeDialog();
        return;
    }
    show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("请至少选择一个"), QMessageBox::Ok);
}

void BatchUpdate::slot_channel2_cannel()
{
    if (m_picker)
        m_picker->closeDialog();
}

// ---- Package: check and upload ----

void BatchUpdate::check_file()
{
    if (!isIdle())
        return;
    // The button is locked before the file dialog opens, since that dialog processes events while
    // it is up; updateButtons() restores it when the choice is cancelled.
    m_kit->pushButton2->setText(kChecking);
    m_kit->pushButton2->setEnabled(false);
    QPointer<BatchUpdate> self(this);
    const QString path = QFileDialog::getOpenFileName(m_kit->dialog, kChooseFile, QString(),
                                                      QStringLiteral("APK文件(*.apk)"));
    if (!self)
        return;
    if (path.isEmpty()) {
        updateButtons();
        return;
    }
    // What is saved is the file the form shows: the one before is dropped.
    m_fileId.clear();
    m_kit->lineEdit2->setText(QDir::toNativeSeparators(path));
    m_kit->lineEdit2->setToolTip(m_kit->lineEdit2->text());
    m_checking = true;
    m_kit->pushButton3->setEnabled(false);
    updateButtons();

    // The archive test and the probe read the whole package: off the GUI
    // thread, in a thread that closing the form can stop.
    auto refusal = std::make_shared<QString>();
    auto stamp = std::make_shared<FileStamp>();
    const int chid = m_mainChid;
    QThread* thread =
        QThread::create([path, chid, refusal, stamp] { *refusal = BatchPackageCheck::run(path, chid, stamp.get()); });
    thread->setObjectName(QStringLiteral("BatchUpdateCheck"));
    m_checkThread = thread;
    // With this form as context the handler runs in the form's thread, where it may touch widgets,
    // and it is dropped if the form is destroyed first.
    connect(thread, &QThread::finished, this, [this, thread, path, refusal, stamp] {
        thread->deleteLater();
        m_checkThread.clear();
        checked(path, *refusal, *stamp);
    });
    thread->start(QThread::InheritPriority);
}

void BatchUpdate::checked(const QString& path, const QString& refusal, const FileStamp& stamp)
{
    m_checking = false;
    if (!refusal.isEmpty()) {
        m_kit->lineEdit2->clear();
        updateButtons();
        // updateButtons() does not decide the save button when idle. It stays off here because
        // check_file() has already dropped the earlier file id.
        m_kit->pushButton3->setEnabled(false);
        m_boxes.showInTurn(new_msg_box(QStringLiteral("提示"), refusal, QMessageBox::Ok, 500, 300));
        return;
    }
    startUpload(path, stamp);
}

void BatchUpdate::startUpload(const QString& path, const FileStamp& checked)
{
    // Set before start(), which may launch at once, and before updateButtons(), so that the
    // buttons already follow the running upload.
    m_uploading = true;
    m_uploadPath = path;
    m_failureMessage.clear();
    updateButtons();
    m_kit->label5->show();
    m_progress->setValue(0);
    m_progress->show();

    // Copied into the launch function: if the package has to wait, a later setMainChid() does not
    // change the channel it goes to.
    const QString chid = QString::number(m_mainChid);
    // Only the package the check passed goes up, also after a wait.
    const bool now = m_start->start(
        path,
        [this, chid](int count, qint64 size) {
            m_http->setChid(chid);
            // The worker must have the Http object before the start signal; both signals go to the
            // same object, so they arrive in this order.
            emit httpPointSig(m_http);
            emit startUploadThreadSig(count, size, QStringLiteral("3"), kRowIndex, g_urlUploadFile, chid, 0);
        },
        checked);
    m_uploadState->setText(now ? QString() : UploadStart::waitingText());
    m_uploadState->setVisible(!now);
}

void BatchUpdate::uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount)
{
    if (index != kRowIndex || !m_uploading || pieceIndex <= 0 || pieceCount <= 0)
        return;
    // Piece 3 of 8 gives 300 / 8 = 37. The 64-bit product cannot overflow for an int piece number,
    // and the guard above rules out a division by zero.
    m_progress->setValue(int(qint64(pieceIndex) * 100 / pieceCount));
}

void BatchUpdate::slot_reply(int index, QNetworkReply* reply)
{
    // A reply counts while this form's own upload is running, not while its package still waits
    // for its turn.
    if (!m_uploading || m_start->isWaiting() || index != kRowIndex)
        return;
    const UploadEnd end = UploadEnd::read(reply, m_failureMessage);
    if (end.ok) {
        m_fileId = end.fileid;
        endUpload(true);
        return;
    }
    endUpload(false);
    m_boxes.showInTurn(new_error_box(nullptr, QStringLiteral("错误"), end.message, QMessageBox::Ok));
}

void BatchUpdate::endUpload(bool succeeded)
{
    m_uploading = false;
    m_kit->label5->hide();
    m_progress->hide();
    m_uploadState->hide();
    if (!succeeded) {
        // Nothing of this file is on the service: the form must not offer it.
        m_fileId.clear();
        m_kit->lineEdit2->clear();
        // The digest the check took may be what the service refused.
        FileMd5Cache::instance().forget(m_uploadPath);
    }
    m_uploadPath.clear();
    updateButtons();
    // Set after updateButtons(), which would not turn it on. An uploaded package makes saving
    // possible; after a failure the user has to choose a file again.
    m_kit->pushButton3->setEnabled(succeeded);
}

// ---- Save ----

void BatchUpdate::slot_save()
{
    if (!isIdle())
        return;
    // Off during the request, so a second click cannot send the batch twice; the two failure
    // branches turn it on again for another try.
    m_kit->pushButton3->setEnabled(false);
    m_note = m_kit->lineEdit3->text();
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("batch")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("apkfileid"), m_fileId},
        {QStringLiteral("mechid"), m_subchids},
        {QStringLiteral("verdesc"), m_note},
    };
    QPointer<BatchUpdate> self(this);
    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("Batch"), false), QStringLiteral("Batch"));
    if (!self)
        return;
    // A failure in transport shows as an error, a refusal by the service as information; both
    // leave the form open with its input.
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        if (self)
            m_kit->pushButton3->setEnabled(true);
        return;
    }
    if (!reply.isSuccess()) {
        msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
        if (self)
            m_kit->pushButton3->setEnabled(true);
        return;
    }
    // If "data" is no array, toArray() is empty and the table opens with a count of 0.
    QList<BatchResult> results;
    for (const QJsonValue& entry : reply.data().toArray()) {
        const QJsonObject line = entry.toObject();
        results.append({replyText(line.value(QLatin1String("meta"))), replyText(line.value(QLatin1String("info")))});
    }
    int count = results.size();
    MTable table(count);
    table.setResults(results);
    table.exec();
    // After a successful save the form closes too, unless it went away while the table was open.
    if (self)
        m_kit->closeDialog();
}
