#pragma once

#include "batch/BatchEditRequest.h"

#include <QDialog>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QTime>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TitleBar;

// The batch edit dialog: chosen hot-update settings applied to many
// sub-channels of the account with one request ("multiconfig"). The operator
// picks the channels ("buildchannel", then ChannelMapWidget), ticks the
// functions to apply, sets their values in the settings table and saves;
// every ticked function is sent with what its editors hold. The service's
// result line per channel is shown in MTable before the dialog closes.
//
//     BatchEdit dialog;
//     dialog.setChid(mainChid);
//     dialog.exec();      // then reload the channel list
class BatchEdit : public QDialog
{
    Q_OBJECT

public:
    explicit BatchEdit(QWidget* parent = nullptr);

    // The account's main channel id, sent as "chid".
    void setChid(const QString& chid) { m_chid = chid; }
    QString chid() const { return m_chid; }
    // Kept for the opener; the dialog does not read them.
    void setAccountInfo(const QString& loginName, const QString& extra, int lvl);

    // The login value "settable_mobile" as a decimal number (0 when absent).
    int settableMobile() const { return m_settableMobile; }
    // The sub-channel ids chosen in the picker, joined by "+".
    QString selectedSubchids() const { return m_subchids; }

    // What the editors hold and which functions are ticked, as save reads them.
    BatchEditValues values() const;
    QSet<BatchEditRequest::Function> tickedFunctions() const;

private slots:
    void on_pushButton_selectch_clicked();
    void on_pushButton_save_clicked();
    void on_checkBox_force_up_stateChanged(int state);
    void on_checkBox_cover_install_stateChanged(int state);
    void on_checkBox_up_region_stateChanged(int state);
    void on_checkBox_limit_stateChanged(int state);
    void on_checkBox_up_cue_stateChanged(int state);
    void on_checkBox_pre_download_stateChanged(int state);
    void on_checkBox_regular_up_stateChanged(int state);
    void on_checkBox_ver_description_stateChanged(bool checked);
    void on_checkBox_up_control_stateChanged(int state);
    void on_checkBox(bool checked);
    void on_tableWidget_clicked(QModelIndex index);
    void SelectRegion();
    void on_dateTimeEdit_timeChanged(QTime time);
    void on_calendarWidget_selectionChanged();
    void on_pushButton_clear_clicked();
    void on_box3indexchange(int index);
    void on_box5indexchange(int index);
    void on_box0indexchange(int index);
    void on_box8indexchange(int index);
    void slot_channel(QString names);

private:
    enum Row {
        RowForce = 0,
        RowInstall,
        RowRegion,
        RowLimit,
        RowCount_,
        RowNotice,
        RowNoticeTitle,
        RowNoticeText,
        RowPreDownload,
        RowTime,
        RowNetwork,
        RowForcedWifi,
        RowOptionalWifi,
        RowMobileNotice,
        RowAfterUpdate,
        RowOnline,
        RowDescription,
        RowTotal
    };

    struct Form {
        QWidget* form = nullptr;
        QLineEdit* lineEdit_ch = nullptr;
        QPushButton* pushButton_selectch = nullptr;
        QCheckBox* checkBox_force_up = nullptr;
        QCheckBox* checkBox_cover_install = nullptr;
        QCheckBox* checkBox_up_region = nullptr;
        QCheckBox* checkBox_limit = nullptr;
        QCheckBox* checkBox_up_cue = nullptr;
        QCheckBox* checkBox_pre_download = nullptr;
        QCheckBox* checkBox_regular_up = nullptr;
        QCheckBox* checkBox_up_control = nullptr;
        QCheckBox* checkBox = nullptr;
        QCheckBox* checkBox_ver_description = nullptr;
        QCalendarWidget* calendarWidget = nullptr;
        QDateTimeEdit* dateTimeEdit = nullptr;
        QPushButton* pushButton_clear = nullptr;
        QTableWidget* tableWidget = nullptr;
        QPushButton* pushButton_save = nullptr;
        QLabel* label_state = nullptr;

        QComboBox* comboBox_force = nullptr;
        QComboBox* comboBox_install = nullptr;
        QLineEdit* lineEdit_region = nullptr;
        QPushButton* pushButton_region = nullptr;
        QComboBox* comboBox_limit = nullptr;
        QLineEdit* lineEdit_count = nullptr;
        QComboBox* comboBox_notice = nullptr;
        QLineEdit* lineEdit_title = nullptr;
        QLineEdit* lineEdit_content = nullptr;
        QComboBox* comboBox_pre_download = nullptr;
        QLineEdit* lineEdit_time = nullptr;
        QComboBox* comboBox_network = nullptr;
        QComboBox* comboBox_wifi_force = nullptr;
        QComboBox* comboBox_wifi_optional = nullptr;
        QComboBox* comboBox_mobile_notice = nullptr;
        QComboBox* comboBox_after_update = nullptr;
        QComboBox* comboBox_online = nullptr;
        QLineEdit* lineEdit_description = nullptr;
    };

    void setupForm();
    void buildTable();
    void makeConnections();
    void showRow(int row, bool shown);
    void writeTime(const QTime& time);

    Form ui;
    TitleBar* m_titleBar = nullptr;
    QString m_chid;
    QString m_loginName;
    QString m_extra;
    int m_lvl = 0;
    int m_settableMobile = 0;
    QMap<QString, QString> m_channels;
    QString m_subchids;
    QString m_pickedNames;
};
