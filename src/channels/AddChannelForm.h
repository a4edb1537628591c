#pragma once

#include "foundation/widgets/PackageUploadRows.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Adds a channel to the account: its name, its first APK (a complete package
// or a small package), an optional OBB (accounts from 80000 on) and a version
// note. The APK passes the add-channel checks of the file-check coordinator,
// each file goes up in pieces, and 确定 posts "addchannel" with the file ids.
// The service may first want the update directories set ("680", "780": the
// directory dialog opens in its compact layout, then 确定 again) or a
// confirmation ("980").
//
//     AddChannelForm form(mainChid);
//     form.setInfo(1, 1, mainChid, lvl);
//     form.exec();          // Accepted once the channel was added; reload the list either way
//
// One file is checked or uploaded at a time; every end of an upload, a
// failed one too, gives the buttons back. What 确定 sends is what the form
// shows: a file that failed its check or upload leaves no file id behind.
class AddChannelForm : public QDialog
{
    Q_OBJECT

public:
    explicit AddChannelForm(QString chid, QWidget* parent = nullptr);
    // Stops a running upload and the check, and waits for their threads.
    ~AddChannelForm() override;

    // Replaces the channel id; the other values change nothing here.
    void setInfo(int, int, QString chid, int level);

    QString apkFileId() const { return m_rows->apkFileId(); }
    QString obbFileId() const { return m_rows->obbFileId(); }
    // No file is being checked or uploaded.
    bool isIdle() const { return m_rows->upload()->isIdle(); }

public slots:
    void on_pushButton_clicked();
    void on_pushButton_obb_clicked();
    void on_pushButton_upload_clicked();
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);

private:
    struct Form {
        QLabel* label_17 = nullptr;
        QLabel* label_18 = nullptr;
        QTableWidget* tableWidget = nullptr;
        QLineEdit* line_channelName = nullptr;
        QLineEdit* lineEdit_apkname = nullptr;
        QPushButton* pushButton = nullptr;
        QProgressBar* progressBar = nullptr;
        QLineEdit* lineEdit_obbName = nullptr;
        QPushButton* pushButton_obb = nullptr;
        QLineEdit* lineEdit_ver = nullptr;
        QPushButton* pushButton_upload = nullptr;
        QLabel* label_state = nullptr;
    };

    void setupForm();
    void updateSaveButton();
    // Opens the update-directory dialog in its compact layout.
    void openDirectories(const QMap<QString, QString>& map);

    Form ui;
    QString m_chid;
    PackageUploadRows* m_rows = nullptr;
};
