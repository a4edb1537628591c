#pragma once

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/UploadFormWidgets.h"

#include <QObject>
#include <QString>

class ChosenFileUpload;

// The IPA row of the iOS dialogs that create a channel or a version: the
// chosen IPA passes the iOS checks (channel, the account's secid) and goes up
// in pieces with part "13"; the row, its progress, the state line and the
// save button show how far it got. Saving needs the file id of the upload
// that just succeeded: choosing again, a refusal or a failed upload leave none.
//
//     m_upload = new IosIpaUpload(chid, {fileButton, ipaEdit, nullptr, progressBar, table, kProgressRow, state, save}, this);
//     connect(fileButton, &QPushButton::clicked, this, [this] { m_upload->chooseIpa(QStringLiteral("正在检查...")); });
//     connect(m_upload, &IosIpaUpload::uploadFailed, this, [this](const QString& text) {
//         m_upload->boxes().showInTurn(new_msg_box(QStringLiteral("提示"), text, QMessageBox::Ok, 500, 300));
//     });
class IosIpaUpload : public QObject
{
    Q_OBJECT

public:
    IosIpaUpload(const QString& chid, const UploadFormWidgets& widgets, QObject* parent = nullptr);
    // Stops a running upload and the check, and waits for their threads.
    ~IosIpaUpload() override;

    QString fileId() const;
    bool isUploading() const;
    // A file is being checked or uploaded.
    bool isBusy() const;

    // The file button: the file dialog, then the check (`checkingText` on the
    // state line meanwhile) and the upload. Nothing while a file is busy.
    void chooseIpa(const QString& checkingText);
    // Shows a counted piece on the bar.
    void showProgress(int pieceIndex, qint64 pieceCount);
    // The boxes of the check's and the upload's end, which may come while a
    // queue waits on the stack: they wait for nobody.
    QueueFailureBox& boxes() { return m_boxes; }

signals:
    // The upload ended without a file id; the row already shows it. `text`
    // is for the dialog's box.
    void uploadFailed(const QString& text);

private:
    void setFileButtonFree(bool free);
    void showRefusal(const QString& text);
    void showStarted(int index, const QString& path);
    void showWaiting(const QString& path, const QString& text);
    void showEnd(bool uploaded);

    UploadFormWidgets m_w;
    ChosenFileUpload* m_upload = nullptr;
    QueueFailureBox m_boxes;
};
