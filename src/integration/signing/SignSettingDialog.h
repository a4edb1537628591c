#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The signing settings form of an Android account: upload a keystore (part
// "10"), give its alias and passwords, and save them on the service
// (mvbasic.php "appinfo") and in the channel's sign.ini (saveSignConfig, the
// passwords protected). It has no window of its own: the admin home page
// shows it in its page stack, after handing over the three account values
// that the save request carries.
//
// Each save needs a fresh upload: the uploaded keystore's id is emptied by
// every answer of the service. sign_finished follows every save that the
// service accepted and that was stored locally.
class SignSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignSettingDialog(int mainChid, QWidget* parent = nullptr);
    // As the admin home page makes it: `mode` 0 opens on "更新签名" (keystore
    // choice enabled), 1 on "使用原有签名".
    SignSettingDialog(int mainChid, int level, int mode, const QString& gameName, QWidget* parent = nullptr);

    void setPlat(const QString& plat) { m_plat = plat; }
    void setIsSubpack(const QString& isSubpack) { m_isSubpack = isSubpack; }
    void setSeckey(const QString& seckey) { m_seckey = seckey; }

    int mainChid() const { return m_mainChid; }
    int level() const { return m_level; }
    QString gameName() const { return m_gameName; }
    // The service's id of the keystore uploaded since the last save; empty when none.
    QString keyFileId() const { return m_keyFileId; }

signals:
    void sign_finished();

private slots:
    void on_pb_sel_store_clicked();
    void on_pb_sign_save_clicked();
    void on_comboBox_currentIndexChanged(int index);

private:
    void buildForm();
    // The fields at their start values, then what the channel's sign.ini holds.
    void fillFromSignConfig();

    int m_mainChid = 0;
    int m_level = 0;
    QString m_gameName;
    QString m_plat;
    QString m_isSubpack;
    QString m_seckey;
    QString m_keyFileId;

    QWidget* widget_main = nullptr;
    QComboBox* comboBox = nullptr;
    QLineEdit* le_store = nullptr;
    QLineEdit* le_alias = nullptr;
    QLineEdit* le_spass = nullptr;
    QLineEdit* le_apass = nullptr;
    QPushButton* pb_sel_store = nullptr;
    QPushButton* pb_sign_save = nullptr;
    QPushButton* pb_sign_cancel = nullptr;
};
