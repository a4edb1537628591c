#pragma once

#include "versions/UpdateRequest.h"

#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTime>

class Http;
class LogicalProcessThread;
class QCalendarWidget;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTableWidget;
class UploadThread;
class VersionConflict;

// The dialog that publishes a new Android version of one channel: the
// operator picks the APK (and an OBB), the APK is checked, each file is
// uploaded in resumable pieces, and "确定" releases what was uploaded with
// the options of the form ("updatechannel"). A version conflict that the
// service reports (code "180") is put to the operator in update_del,
// update_up or update_lack.
//
// The channel list opens it from a channel row:
//
//     UpdateVer dialog(0, {cpdata, svdata}, {cpstr, svstr}, clientChId == "PATCH_V3", nullptr);
//     dialog.setAccountInfo(loginName, extra, QString());
//     dialog.setChannelInfo(clientChId, name, package, mainChid, level, diffFlag, subChid, compressLevel);
//     dialog.exec();      // then reload the page
//
// What is released is what the form shows: choosing a file drops the file
// id of the file it replaces, a failed upload leaves no file id and no path,
// and "确定" waits while a file is checked or uploaded.
class UpdateVer : public QDialog
{
    Q_OBJECT

public:
    // `first`: 0 from the channel list (the forced-update notice shows only then);
    // `pickData`: {channels that may upgrade, start versions} for the pickers;
    // `selections`: their current texts {"cpstr", "svstr"}; `isPatchV3`: the
    // channel is a common (PATCH_V3) channel.
    UpdateVer(int first, QList<QJsonArray> pickData, QStringList selections, bool isPatchV3,
              QWidget* parent = nullptr);
    ~UpdateVer() override;

    void setChannelInfo(QString clientChId, QString channelName, QString packageName, int mainChid, int level,
                        int diffFlag, QString subChid, int compressLevel);
    void setAccountInfo(QString loginName, QString extra, QString obbFlagKey);

    // The "updatechannel" request for the form as it stands.
    QMap<QString, QString> buildUpdateParams(QString checked) const;
    ReleaseForm releaseForm() const;

    QString apkFileId() const { return m_apkFileId; }
    QString obbFileId() const { return m_obbFileId; }
    int nosdk() const { return m_nosdk; }
    // No file is being checked or uploaded.
    bool isIdle() const { return m_idle && !m_checking; }

signals:
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QString files, QString chid, bool checkFlag);

public slots:
    void on_pushButton_file_clicked();
    void addCheckMd5Slot(QString fileName, int nosdk);
    void updateQMessageBoxSlot(QString msg);
    void on_calendarWidget_selectionChanged();
    void on_pushButton_save_clicked();
    void on_comboBox_up_cue_currentIndexChanged(int index);
    void on_comboBox_cover_intall_currentIndexChanged(int index);
    void on_comboBox_diff_currentIndexChanged(int index);
    void on_dateTimeEdit_timeChanged(QTime time);
    void on_pushButton_clear_clicked();
    void on_tableWidget_clicked(QModelIndex index);
    void on_comboBox_force_up_currentIndexChanged(int index);
    void on_comboBox_pre_download_currentIndexChanged(int index);
    void on_pushButton_obb_clicked();
    void slot_check_channel();
    void slot_chenck_ver();
    void slot_finish(int index, QNetworkReply* reply);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);

private:
    struct Form {
        QWidget* widget_main = nullptr;
        QLabel* label_6 = nullptr;
        QLabel* label_7 = nullptr;
        QCalendarWidget* calendarWidget = nullptr;
        QDateTimeEdit* dateTimeEdit = nullptr;
        QPushButton* pushButton_clear = nullptr;
        QTableWidget* tableWidget = nullptr;
        QPushButton* pushButton_save = nullptr;
        QLabel* label_state = nullptr;

        QLineEdit* line_channelName = nullptr;
        QComboBox* comboBox_diff = nullptr;
        QComboBox* comboBox_force_up = nullptr;
        QComboBox* comboBox_cover_intall = nullptr;
        QLineEdit* lineEdit_apkname = nullptr;
        QPushButton* pushButton_file = nullptr;
        QProgressBar* progressBar = nullptr;
        QLineEdit* lineEdit_obb = nullptr;
        QPushButton* pushButton_obb = nullptr;
        QLineEdit* lineEdit_ver_remark = nullptr;
        QComboBox* comboBox_up_cue = nullptr;
        QLineEdit* lineEdit_title = nullptr;
        QLineEdit* lineEdit_content = nullptr;
        QComboBox* comboBox_pre_download = nullptr;
        QLineEdit* lineEdit_date_time = nullptr;
        QLineEdit* lineEdit_update_content = nullptr;
        QLineEdit* lineEdit_up_channel = nullptr;
        QPushButton* pushButton_check_channel = nullptr;
        QLineEdit* lineEdit_pre_ver = nullptr;
        QPushButton* pushButton_check_ver = nullptr;
    };

    void setupForm();
    void buildTable();
    void makeConnections();
    void startUpload(const QString& path, const QString& part, int index);
    // Ends the running upload, whatever its outcome.
    void endUpload(bool succeeded);
    // "确定" acts only when nothing is checked or uploaded and a file id is at hand.
    void updateSaveButton();
    void writeReleaseTime(const QTime& time);
    void resolveConflict(const VersionConflict& conflict, const QString& message);
    // The repeated release of an unknown conflict; false after a transport
    // failure (the dialog then stays open for another try).
    bool postRepeat();
    bool obbRefused() const;

    Form ui;
    int m_first = 0;
    QList<QJsonArray> m_pickData;
    QStringList m_selections;
    bool m_isPatchV3 = false;

    QString m_clientChId;
    QString m_channelName;
    QString m_packageName;
    int m_mainChid = 0;
    int m_level = 0;
    int m_diffFlag = 0;
    QString m_subChid;
    int m_compressLevel = 0;
    QString m_loginName;
    QString m_extra;
    QString m_obbFlagKey;

    QString m_apkFileId;
    QString m_obbFileId;
    int m_nosdk = 0;
    bool m_idle = true;
    bool m_checking = false;
    int m_uploadIndex = 0;   // 3 (APK) or 9 (OBB) while an upload runs
    QString m_uploadPath;
    QString m_failureMessage;
    bool m_showObbRow = true;

    Http* m_http = nullptr;
    LogicalProcessThread* m_check = nullptr;
    UploadThread* m_upload = nullptr;
    QThread m_checkThread;
    QThread m_uploadThread;
};
