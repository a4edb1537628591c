/*
 * Drives one row of a form through choosing, checking and uploading an IPA. chooseIpa hands the
 * path to ChosenFileUpload, and from then on that object's signals move the row: a refusal, a
 * wait, a start, counted pieces, then an end. The file button and the save button work as the
 * gates, the first closed while a file is in hand and the second opened only by a successful end.
 */
#include "ios/hotupdate/IosIpaUpload.h"

#include "foundation/transfer/ChosenFileUpload.h"
#include "foundation/transfer/PieceProgress.h"
#include "foundation/widgets/item_data.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {
// checkThenUpload and fileId must use the same index, or the id of the finished upload would not
// be found.
constexpr int kIpaIndex = 0;
const QString kIpaPart = QStringLiteral("13");
const QString kChooseFile = QStringLiteral("选择文件");
} // namespace

IosIpaUpload::IosIpaUpload(const QString& chid, const UploadFormWidgets& widgets, QObject* parent)
    : QObject(parent)
    , m_w(widgets)
{
    registerItemDataMetaTypes();
    m_upload = new ChosenFileUpload(ChosenFileUpload::IpaCheck, chid, QStringLiteral("IosIpa"), this);
    connect(m_upload, &ChosenFileUpload::checkRefused, this, &IosIpaUpload::showRefusal);
    connect(m_upload, &ChosenFileUpload::uploadStarted, this, &IosIpaUpload::showStarted);
    connect(m_upload, &ChosenFileUpload::uploadWaiting, this,
            [this](int, const QString& path, const QString& text) { showWaiting(path, text); });
    connect(m_upload, &ChosenFileUpload::pieceProgress, this,
            [this](int pieceIndex, int, qint64 pieceCount) { showProgress(pieceIndex, pieceCount); });
    connect(m_upload, &ChosenFileUpload::uploaded, this, [this] { showEnd(true); });
    connect(m_upload, &ChosenFileUpload::uploadFailed, this, [this](int, const QString& text) {
        showEnd(false);
        emit uploadFailed(text);
    });
}

IosIpaUpload::~IosIpaUpload()
{
    // As a child it would otherwise be deleted by the QObject base, after m_boxes and m_w, which
    // the slots use, are already gone.
    delete m_upload;
    m_upload = nullptr;
}

QString IosIpaUpload::fileId() const
{
    return m_upload->fileId(kIpaIndex);
}

bool IosIpaUpload::isUploading() const
{
    return m_upload->isUploading();
}

bool IosIpaUpload::isBusy() const
{
    return !m_upload->isIdle();
}

void IosIpaUpload::setFileButtonFree(bool free)
{
    m_w.fileButton->setText(free ? kChooseFile : QStringLiteral("文件解析中"));
    m_w.fileButton->setEnabled(free);
}

void IosIpaUpload::chooseIpa(const QString& checkingText)
{
    // One IPA at a time: the upload pipeline carries one upload.
    if (isBusy())
        return;
    // Closed before the file dialog opens, because that dialog runs its own event loop while
    // isBusy() is still false. Cancelling only frees the button again: the name, the state line
    // and the save button keep what an earlier upload left there.
    setFileButtonFree(false);
    m_w.state->setFont(QFont(QStringLiteral("Microsoft YaHei"), 12));
    const QString path = QFileDialog::getOpenFileName(nullptr, kChooseFile, QStringLiteral("./"), QStringLiteral("*.ipa"));
    if (path.isEmpty()) {
        setFileButtonFree(true);
        return;
    }
    m_w.fileName->clear();
    m_w.state->setText(checkingText);
    m_upload->checkThenUpload(path, kIpaIndex, kIpaPart);
    // Saving always goes with the IPA of the upload that just succeeded.
    m_w.save->setEnabled(false);
}

void IosIpaUpload::showRefusal(const QString& text)
{
    // The save button needs no change here, since chooseIpa has already closed it.
    m_boxes.showInTurn(new_msg_box(QStringLiteral("提示"), text, QMessageBox::Ok, 500, 300));
    m_w.state->clear();
    setFileButtonFree(true);
}

void IosIpaUpload::showStarted(int, const QString& path)
{
    m_w.progressBar->setValue(0);
    m_w.progressBar->setFormat(QStringLiteral("0%"));
    m_w.table->setRowHidden(m_w.progressRow, false);
    m_w.state->setText(QStringLiteral("IPA包正在上传中请稍等..."));
    m_w.fileName->setText(path);
    m_w.save->setEnabled(false);
    // The file button stays closed until this upload has ended.
    m_w.fileButton->setText(kChooseFile);
}

void IosIpaUpload::showWaiting(const QString& path, const QString& text)
{
    // The checked IPA stays chosen and goes up by itself; nothing failed.
    m_w.fileName->setText(path);
    m_w.state->setText(text);
    m_w.save->setEnabled(false);
    m_w.fileButton->setText(kChooseFile);
}

void IosIpaUpload::showProgress(int pieceIndex, qint64 pieceCount)
{
    // Whole percent, rounded down: piece 3 of 8 gives 300 / 8 = 37. The cap keeps the value within
    // the bar's range, and a count of 0 shows a full bar instead of dividing by zero. The text
    // beside it is worked out separately by pieceProgressPercent.
    m_w.progressBar->setValue(pieceCount > 0 ? int(qMin<qint64>(100, pieceIndex * 100 / pieceCount)) : 100);
    m_w.progressBar->setFormat(QStringLiteral("%1%").arg(pieceProgressPercent(pieceIndex, pieceCount)));
}

// Both endings hide the progress row and free the file button. Only a failure clears the file
// name, which also makes add_channel::formRefusal turn the form down.
void IosIpaUpload::showEnd(bool uploaded)
{
    m_w.table->setRowHidden(m_w.progressRow, true);
    setFileButtonFree(true);
    m_w.save->setEnabled(uploaded);
    if (uploaded) {
        m_w.state->setText(QStringLiteral("IPA包上传完成，请点击确定进行保存"));
    } else {
        m_w.fileName->clear();
        m_w.state->clear();
    }
}
