#pragma once

#include "foundation/widgets/PackageUploadRows.h"
#include "versions/UpdateRequest.h"

#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTime>

class QCalendarWidget;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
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

    QString apkFileId() const { return m_rows->apkFileId(); }
    QString obbFileId() const { return m_rows->obbFileId(); }
    int nosdk() const { return m_rows->upload()->nosdk(); }
    // No file is being checked or uploaded.
    bool isIdle() const { return m_rows->upload()->isIdle(); }

public slots:
    void on_pushButton_file_clicked();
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

    bool m_showObbRow = true;

    PackageUploadRows* m_rows = nullptr;
};
