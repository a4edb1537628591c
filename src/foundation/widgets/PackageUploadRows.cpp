/*
 * Drives the file rows of a package form from the signals of one ChosenFileUpload. A chosen APK is
 * checked and then uploaded, while an OBB is uploaded directly; the signals that come back set the
 * names, the state line, the progress row and the buttons. The index carried by the signals tells
 * the two files apart. The save button is never decided here: after a change of state
 * updateSaveButton asks the upload whether saving is possible.
 */
#include "foundation/widgets/PackageUploadRows.h"

#include "foundation/transfer/PieceProgress.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {
const QString kChooseFile = QStringLiteral("选择文件");
} // namespace

PackageUploadRows::PackageUploadRows(ChosenFileUpload::Check check, const QString& chid, const QString& threadName,
                                     const UploadFormWidgets& widgets, QObject* parent)
    : QObject(parent)
    , m_w(widgets)
    , m_upload(new ChosenFileUpload(check, chid, threadName, this))
{
    connect(m_upload, &ChosenFileUpload::checkRefused, this, &PackageUploadRows::showRefusal);
    connect(m_upload, &ChosenFileUpload::uploadStarted, this, &PackageUploadRows::showStarted);
    // The waiting text is shown alike for both files, so the index is dropped.
    connect(m_upload, &ChosenFileUpload::uploadWaiting, this,
            [this](int, const QString&, const QString& text) { showWaiting(text); });
    connect(m_upload, &ChosenFileUpload::pieceProgress, this,
            [this](int pieceIndex, int, qint64 pieceCount) { showProgress(pieceIndex, pieceCount); });
    connect(m_upload, &ChosenFileUpload::uploaded, this, &PackageUploadRows::showUploaded);
    connect(m_upload, &ChosenFileUpload::uploadFailed, this, &PackageUploadRows::showFailed);
}

PackageUploadRows::~PackageUploadRows()
{
    // Left to QObject's destructor, the upload would be deleted only after m_boxes and the other
    // members are gone. Deleted here, it goes while this object is still whole.
    delete m_upload;
    m_upload = nullptr;
}

bool PackageUploadRows::readyForFile()
{
    // One upload runs at a time in the whole console, and a file under
    // check is about to start one.
    if (m_upload->isIdle())
        return true;
    msg_box_information(m_upload->busyText(), QMessageBox::Ok, 500, 300);
    return false;
}

void PackageUploadRows::freeApkButton()
{
    m_w.fileButton->setText(kChooseFile);
    m_w.fileButton->setEnabled(true);
}

void PackageUploadRows::chooseApk(QWidget* parent)
{
    // The button is locked before anything else, so each early return below has to free it. Once
    // the check is running, showRefusal, showStarted or showWaiting does that.
    m_w.fileButton->setText(QStringLiteral("文件解析中"));
    m_w.fileButton->setEnabled(false);
    if (!readyForFile()) {
        freeApkButton();
        return;
    }
    const QString path = QFileDialog::getOpenFileName(parent, kChooseFile, QString(), QStringLiteral("apk文件(*.apk)"));
    if (path.isEmpty()) {
        freeApkButton();
        return;
    }
    m_w.fileName->setText(QDir::toNativeSeparators(path));
    m_w.fileName->setToolTip(m_w.fileName->text());
    m_w.state->setText(QStringLiteral("正在检查Apk包的信息..."));
    // The APK shown before is no longer what the form would save.
    m_upload->checkThenUpload(path, kApkIndex, QStringLiteral("3"));
    // Comes after checkThenUpload, because the answer depends on the state that call has put the
    // upload in.
    updateSaveButton();
}

void PackageUploadRows::uploadObb(const QString& path, const QString& startText)
{
    m_w.obbName->setText(QDir::toNativeSeparators(path));
    m_w.obbName->setToolTip(m_w.obbName->text());
    // Kept for showStarted, and stored before upload() so that it is in place even if the start is
    // signalled from within that call.
    m_obbStartText = startText;
    m_upload->upload(path, kObbIndex, QStringLiteral("9"));
}

// Needs no index: only the APK goes through a check, so a refusal concerns the APK row.
void PackageUploadRows::showRefusal(const QString& text)
{
    // The refused file is not what the form will save.
    m_w.fileName->clear();
    m_w.fileName->setToolTip(QString());
    m_w.state->clear();
    m_boxes.showInTurn(new_msg_box(QStringLiteral("提示"), text, QMessageBox::Ok, 500, 300));
    freeApkButton();
    updateSaveButton();
}

void PackageUploadRows::showStarted(int index)
{
    if (index == kApkIndex) {
        freeApkButton();
        m_w.state->setText(QStringLiteral("APK包正在上传中请稍等..."));
    } else {
        m_w.state->setText(m_obbStartText);
    }
    // Clears the percentage of the previous upload, which would otherwise stand there until the
    // first piece of this one is counted.
    m_w.progressBar->setFormat(QString());
    m_w.table->setRowHidden(m_w.progressRow, false);
    updateSaveButton();
}

void PackageUploadRows::showWaiting(const QString& text)
{
    // The file stays chosen and goes up by itself; nothing failed.
    freeApkButton();
    // The progress row is hidden while the file waits; showStarted brings it back when the upload
    // begins.
    m_w.state->setText(text);
    m_w.table->setRowHidden(m_w.progressRow, true);
    updateSaveButton();
}

void PackageUploadRows::showProgress(int pieceIndex, qint64 pieceCount)
{
    // Only the bar's text is set, not its value. A result of 33.33 gives "33.33%"; the closing
    // percent sign has no letter after it, so the bar does not take it for a placeholder such as
    // %p.
    m_w.progressBar->setFormat(QStringLiteral("%1%").arg(pieceProgressPercent(pieceIndex, pieceCount)));
}

void PackageUploadRows::showUploaded(int index)
{
    m_w.table->setRowHidden(m_w.progressRow, true);
    m_w.state->setText(index == kApkIndex ? QStringLiteral("APK包上传完成，请点击确定进行保存")
                                          : QStringLiteral("OBB上传完成，请点击确定进行保存"));
    updateSaveButton();
}

// Clears only the row of the file that failed, so the name of the other one stays in the form.
void PackageUploadRows::showFailed(int index, const QString& text)
{
    m_w.table->setRowHidden(m_w.progressRow, true);
    // Nothing of this file is on the service: the form must not show it.
    if (index == kApkIndex) {
        m_w.fileName->clear();
        m_w.state->setText(QStringLiteral("APK包上传失败，请重新选择文件"));
    } else {
        m_w.obbName->clear();
        m_w.state->setText(QStringLiteral("OBB上传失败，请重新选择文件"));
    }
    // The form is brought up to date before the box is handed over, so it is already right when
    // the user reads the message.
    updateSaveButton();
    m_boxes.showInTurn(new_information_box(nullptr, QStringLiteral("提示"), text, QMessageBox::Ok));
}

void PackageUploadRows::updateSaveButton()
{
    // Saving is enabled or disabled in this one place, so a handler that changes the state has to
    // end up here.
    m_w.save->setEnabled(m_upload->readyToSave());
}
