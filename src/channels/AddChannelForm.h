#pragma once

#include <QDialog>
#include <QString>
#include <QThread>

class Http;
class LogicalProcessThread;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTableWidget;
class UploadThread;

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

    QString apkFileId() const { return m_apkFileId; }
    QString obbFileId() const { return m_obbFileId; }
    // No file is being checked or uploaded.
    bool isIdle() const { return m_idle && !m_checking; }

signals:
    void startCheckFileSig(QString files, QString chid, bool ckeckFlag);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);

public slots:
    void on_pushButton_clicked();
    void on_pushButton_obb_clicked();
    void on_pushButton_upload_clicked();
    void addCheckMd5Slot(QString fileName);
    void updateQMessageBoxSlot(QString msg);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);
    void slot_finish(int index, QNetworkReply* reply);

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
    // Tells the user why a file cannot be chosen now; true when one can.
    bool readyForFile();
    void startUpload(const QString& path, const QString& part, int index);
    // Ends the running upload, whatever its outcome.
    void endUpload(bool succeeded);
    void updateSaveButton();
    // Opens the update-directory dialog in its compact layout.
    void openDirectories(const QMap<QString, QString>& map);

    Form ui;
    QString m_chid;
    QString m_apkFileId;
    QString m_obbFileId;
    bool m_idle = true;
    bool m_checking = false;
    int m_uploadIndex = 0; // 3 (APK) or 9 (OBB) while an upload runs
    QString m_uploadPath;
    QString m_failureMessage;

    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    LogicalProcessThread* m_check = nullptr;
    QThread m_uploadThread;
    QThread m_checkThread;
};
