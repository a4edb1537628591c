#pragma once

#include "foundation/transfer/ChosenFileUpload.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/UploadFormWidgets.h"

#include <QObject>
#include <QString>

class QWidget;

// The package rows of the Android dialogs that add a channel or a version:
// the APK (checked, then uploaded as part "3"), the OBB (uploaded as part
// "9"), the progress row, the state line and the save button. The rows show
// what the dialog's ChosenFileUpload tells; the save button is enabled only
// when nothing is checked or uploaded and a file id is at hand.
//
//     m_rows = new PackageUploadRows(ChosenFileUpload::NewVersionCheck, chid, QStringLiteral("UpdateVer"),
//                                    {ui.pushButton_file, ui.lineEdit_apkname, ui.lineEdit_obb, ui.progressBar,
//                                     ui.tableWidget, kRowProgress, ui.label_state, ui.pushButton_save}, this);
//     connect(ui.pushButton_file, &QPushButton::clicked, m_rows, [this] { m_rows->chooseApk(this); });
class PackageUploadRows : public QObject
{
    Q_OBJECT

public:
    static constexpr int kApkIndex = 3;
    static constexpr int kObbIndex = 9;

    PackageUploadRows(ChosenFileUpload::Check check, const QString& chid, const QString& threadName,
                      const UploadFormWidgets& widgets, QObject* parent = nullptr);
    // Stops a running upload and the check before the widgets go.
    ~PackageUploadRows() override;

    ChosenFileUpload* upload() const { return m_upload; }
    QString apkFileId() const { return m_upload->fileId(kApkIndex); }
    QString obbFileId() const { return m_upload->fileId(kObbIndex); }

    // Tells the user why no file can be chosen now (one file at a time);
    // true when one can.
    bool readyForFile();
    // The APK button: the file dialog (`parent` its parent), then the check
    // and the upload of the chosen package.
    void chooseApk(QWidget* parent);
    // Uploads the chosen OBB; `startText` goes to the state line.
    void uploadObb(const QString& path, const QString& startText);
    // Shows a counted piece on the bar ("33.33%").
    void showProgress(int pieceIndex, qint64 pieceCount);
    void updateSaveButton();

private:
    void showRefusal(const QString& text);
    void showStarted(int index);
    void showWaiting(const QString& text);
    void showUploaded(int index);
    void showFailed(int index, const QString& text);
    void freeApkButton();

    UploadFormWidgets m_w;
    QString m_obbStartText;
    ChosenFileUpload* m_upload = nullptr;
    // A check's or an upload's end may come while a queue waits on the
    // stack: its box waits for nobody.
    QueueFailureBox m_boxes;
};
