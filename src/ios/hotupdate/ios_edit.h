#pragma once

#include "ios/hotupdate/IosChannelInfo.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableWidget;
class TitleBar;

// The release settings of one iOS channel (App Store update, forced update,
// pre-download, note, network, the four prompts, scheduled release, areas,
// phone models and versions with their white or black list, lowest version
// allowed to upgrade), edited from its record and saved with "redactChannel".
// A successful save closes the dialog; a failed one keeps every edit.
class ios_edit : public QDialog
{
    Q_OBJECT

public:
    ios_edit(IosChannelInfo info, QWidget* parent = nullptr);
    ~ios_edit() override;

    // The request that "确定" sends for the form as it stands.
    QMap<QString, QString> saveRequest() const;
    // The version code in a label of the minimum-version combo: "0" for
    // "全部", else what follows its last "(" without ")".
    static QString minverFromLabel(const QString& label);

    // Where the pickers read their items (below the working directory).
    static QString areaIniPath();
    static QString phoneIniPath();

public slots:
    void slot_area();
    void slot_lange();
    void slot_ipthon();
    void slot_ver();
    void slot_text_change_area(const QString& str);
    void slot_text_change_ipthon(const QString& str);
    void slot_text_change_ver(const QString& str);
    void slot_modelindex(const QModelIndex& index);
    void slot_save();

private:
    void setupForm();
    void fillForm();
    // Runs the multi-select picker; its choice replaces `field`'s text when accepted.
    void pick(const QString& title, const QStringList& items, const QString& current, QLineEdit* field);

    IosChannelInfo m_info;
    TitleBar* m_titleBar = nullptr;

    QLabel* label_icon = nullptr;
    QLabel* label_title = nullptr;
    QTableWidget* tableWidget = nullptr;
    QPushButton* pushButton = nullptr;

    QLineEdit* lineEdit_channel_name = nullptr;
    QLineEdit* lineEdit_update_content = nullptr;
    QComboBox* comboBox_up_ver = nullptr;
    QComboBox* comboBox_update_set = nullptr;
    QComboBox* comboBox_force_up = nullptr;
    QComboBox* comboBox_pre_download = nullptr;
    QLineEdit* lineEdit_ver_remark = nullptr;
    QComboBox* comboBox_net_limit = nullptr;
    QComboBox* comboBox = nullptr;
    QComboBox* comboBox_2 = nullptr;
    QComboBox* comboBox_3 = nullptr;
    QComboBox* comboBox_4 = nullptr;
    QLineEdit* lineEdit_data_time = nullptr;
    QLineEdit* lineEdit_area_up = nullptr;
    QPushButton* pushButton_area = nullptr;
    QLineEdit* lineEdit_languge_up = nullptr;
    QPushButton* pushButton_languge = nullptr;
    QComboBox* comboBox_phone_up = nullptr;
    QLineEdit* lineEdit_iphone_up = nullptr;
    QPushButton* pushButton_iphone = nullptr;
    QComboBox* comboBox_ver_model = nullptr;
    QLineEdit* lineEdit_7 = nullptr;
    QPushButton* pushButton_5 = nullptr;
};
