#pragma once

#include "versions/AndroidVersionList.h"
#include "versions/HotUpdateSettings.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ServiceReply;
class mywidget;

// The hot-update settings of one version of one channel: forced or optional
// update, notices, scheduled release, network rules and the devices that
// receive the version. The form shows what the service holds ("advanced")
// and "确定" stores what the operator set ("configure").
//
// Opening it for a channel, as the channel list does:
//
//     SingleEditor editor(online ? 1 : 0, nullptr);   // online: the version is live
//     editor.setAccountInfo(loginName, extra, QString::number(mainChid));
//     editor.channelName = row.name;
//     editor.upgradeLimit = row.upgradeLimit >= 1 ? 1 : 0;
//     editor.mainChid = mainChid;
//     editor.subChid = row.subChid;
//     editor.curver = row.currentVersion;
//     editor.load();
//     editor.exec();      // Accepted after a save the service took
//
// A load that did not bring the settings leaves the form unsaveable: saving
// it would write the form's defaults over the real settings.
class SingleEditor : public QDialog
{
    Q_OBJECT

public:
    // `online`: 1 when the version is live (no scheduled release, no
    // pre-download notices), else 0.
    explicit SingleEditor(int online, QWidget* parent = nullptr);
    ~SingleEditor() override;

    // The login name, an extra string and the main channel id; the third is
    // the "chid" of the save.
    void setAccountInfo(const QString& loginName, const QString& extra, const QString& mainChid);

    // Fills the form from the service. Call once, after the fields below.
    void load();

    // The "configure" request for the form as it stands.
    QMap<QString, QString> configureParams(const QString& checked) const;

    // Set by the caller before load().
    QString channelName;
    int upgradeLimit = 0; // 1 when the channel's upgrade limit is 1 or more
    int mainChid = 0;
    int subChid = 0;
    QString curver;

    // The last load brought the settings; only then does "确定" save.
    bool isLoaded() const { return m_loaded; }
    const HotUpdateSettings& settings() const { return m_settings; }
    // Android-version numbers of the loaded settings that andriod_ver.ini
    // cannot name; the save sends them back.
    const QStringList& keptAndroidIds() const { return m_keptAndroidIds; }
    QString imeiFileId() const { return m_imeiFileId; }
    QString imeiPath() const { return m_imeiPath; }

private slots:
    void on_pushButton_save_clicked();
    void on_pushButton_IMEI_clicked();
    void on_pushButton_blacklist_clicked();
    void on_pushButton_region_clicked();
    void on_comboBox_count_limit_flag_currentIndexChanged(int index);
    void on_comboBox_ver_up_cue_activated(int index);
    void on_pushButton_clear_clicked();
    void on_calendarWidget_selectionChanged();
    void on_dateTimeEdit_timeChanged(QTime time);
    void on_comboBox_imei_flag_currentIndexChanged(int index);
    void on_commandLinkButton_clicked();
    void on_tableWidget_clicked(QModelIndex index);
    void on_pushButton_language_clicked();
    void on_pushButton_operation_clicked();
    void on_pushButton_server_clicked();
    void on_pushButton_phone_clicked();
    void on_comboBox_pre_download_currentIndexChanged(int index);
    void on_comboBox_force_up_currentIndexChanged(int index);
    void on_select_hcannel();
    void on_change_hcannel();
    void slot_comboBox_force_up(QString text);
    void slot_comboBox_pre_download(QString text);
    void slot_check_channel();
    void slot_check_ver();
    void update_file_list();
    void check_ver_ok();
    void check_ver_cannel();
    void check_ver_all();

private:
    // The form, built in code with the object names that the slots follow.
    struct Form {
        QWidget* holder = nullptr; // where the row widgets are made before the table takes them
        QWidget* mainWidget = nullptr;
        QGridLayout* grid = nullptr;
        QLabel* label_icon = nullptr;
        QLabel* label_title = nullptr;
        QWidget* datePanel = nullptr;
        QCalendarWidget* calendarWidget = nullptr;
        QDateTimeEdit* dateTimeEdit = nullptr;
        QPushButton* pushButton_clear = nullptr;
        QTableWidget* tableWidget = nullptr;
        QPushButton* pushButton_save = nullptr;

        QLineEdit* line_channelName = nullptr;
        QComboBox* comboBox_force_up = nullptr;
        QComboBox* comboBox_cover_install = nullptr;
        QLineEdit* lineEdit_remark = nullptr;
        QComboBox* comboBox_count_limit_flag = nullptr;
        QSpinBox* spinBox_limit_count = nullptr;
        QComboBox* comboBox_ver_up_cue = nullptr;
        QLineEdit* lineEdit_title = nullptr;
        QLineEdit* lineEdit_content = nullptr;
        QComboBox* comboBox_pre_download = nullptr;
        QLineEdit* lineEdit_date_time = nullptr;
        QComboBox* comboBox_mobile_cue = nullptr;
        QComboBox* comboBox_wifi_force_cue = nullptr;
        QComboBox* comboBox_wifi_nforce_cue = nullptr;
        QComboBox* comboBox_moble_up_cue = nullptr;
        QComboBox* comboBox_after_up_cue = nullptr;
        QLineEdit* lineEdit = nullptr;
        QPushButton* pushButton = nullptr;
        QLineEdit* lineEdit_region = nullptr;
        QPushButton* pushButton_region = nullptr;
        QComboBox* mobiel_update_model = nullptr;
        QLineEdit* lineEdit_phone = nullptr;
        QPushButton* pushButton_phone = nullptr;
        QComboBox* comboBox_imei_flag = nullptr;
        QLineEdit* lineEdit_IMEI = nullptr;
        QPushButton* pushButton_IMEI = nullptr;
        QCommandLinkButton* commandLinkButton = nullptr;
        QLineEdit* lineEdit_server = nullptr;
        QPushButton* pushButton_server = nullptr;
        QComboBox* comboBox = nullptr;
        QLineEdit* lineEdit_blacklist = nullptr;
        QPushButton* pushButton_blacklist = nullptr;
        QLineEdit* lineEdit_version_model = nullptr;
        QLineEdit* lineEdit_update_contect = nullptr;
        QLineEdit* lineEdit_up_channel = nullptr;
        QPushButton* pushButton_check_channel = nullptr;
        QLineEdit* lineEdit_pre_ver = nullptr;
        QPushButton* pushButton_check_ver = nullptr;
        QLineEdit* lineEdit_no_update_file_list = nullptr;
        QPushButton* pushButton_no_update_file_list = nullptr;
    };

    void setupForm();
    void buildTable();
    void fitColumnsToTexts();
    void setLabel(int row, const QString& text);
    void setNote(int row, int column, const QString& text);
    void setRowWidget(int row, int column, QWidget* widget, QWidget* beside = nullptr);

    void applyLoadedSettings();
    void makeLoadConnections();
    // Sets a combo from a loaded index and remembers the loaded text, so that
    // an index the combo cannot show goes back to the service unchanged.
    void setLoadedIndex(QComboBox* combo, const QString& loaded);
    QString indexText(const QComboBox* combo) const;
    void setReleaseTime(const QTime& time);
    void updateVersionModeNote();
    // Shows the outcome of a "configure" post; true when the service took it.
    bool reportSaved(const ServiceReply& reply);

    // Row 23: posts the IMEI list at `path` (part "21"); the upload's answer:
    // ["0", file id, part], ["100", message] or ["200", ...] (file unreadable).
    QStringList uploadImeiList(const QString& path);
    // Whether the IMEI list stored with the loaded settings is the one of
    // the mode now chosen in row 22.
    bool storedImeiListApplies() const;
    // Row 23 without an upload of its own: the stored list ("已设置") when it
    // is the chosen mode's, else none.
    void resetImeiList();

    // Row 26: one check box per version on a panel, five to a line, checked
    // as the loaded version list says; the returned layout holds the panel.
    QHBoxLayout* buildVersionPanel(const QStringList& versions);

    int m_online = 0;
    QString m_loginName;
    QString m_extra;
    QString m_accountChid;

    HotUpdateSettings m_settings;
    AndroidVersionList m_androidVersions;
    QStringList m_keptAndroidIds;
    QHash<const QComboBox*, QString> m_loadedIndexes;
    QString m_imeiPath;
    QString m_imeiFileId;

    std::unique_ptr<mywidget> m_versionPopup;
    QList<QCheckBox*> m_versionBoxes;
    QString m_versionScratch;

    bool m_loaded = false;
    bool m_loadConnectionsMade = false;
    bool m_saving = false;

    Form ui;
};
