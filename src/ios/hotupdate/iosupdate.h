#pragma once

#include "ios/hotupdate/IosIpaUpload.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TitleBar;

// Publishes a new IPA version of one iOS channel: the chosen IPA is checked
// (channel, version, bundle id, the account's secid), uploaded in pieces, and
// "确定" releases it with its minimum version, App Store and forced-update
// flags, release time and note ("updateChannel"). Saving needs the file id of
// the upload that just succeeded.
class iosupdate : public QDialog
{
    Q_OBJECT

public:
    // `versions`: "dir" the update directory, "up_ver" the minimum-version
    // items joined by "+" ("全部" first), and each version label mapped to
    // its version code.
    iosupdate(const QMap<QString, QString>& versions, const QString& chname, const QString& chid,
              const QString& subchid, QWidget* parent = nullptr);
    ~iosupdate() override;

    QString fileId() const { return m_upload->fileId(); }
    bool isUploading() const { return m_upload->isUploading(); }
    // A file is being checked or uploaded.
    bool isBusy() const { return m_upload->isBusy(); }
    // The request that "确定" sends for the form as it stands.
    QMap<QString, QString> saveRequest() const;

public slots:
    void slot_save();
    void slot_tablewidget(const QModelIndex& index);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);

private:
    void setupForm();

    QMap<QString, QString> m_versions;
    QString m_chname;
    QString m_chid;
    QString m_subchid;
    IosIpaUpload* m_upload = nullptr;

    TitleBar* m_titleBar = nullptr;
    QLabel* label_icon = nullptr;
    QLabel* label_title = nullptr;
    QTableWidget* tableWidget = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QLabel* label_show_state = nullptr;
    QLineEdit* lineEdit_channel_name = nullptr;
    QLineEdit* lineEdit_IPA = nullptr;
    QPushButton* pushButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QLineEdit* lineEdit_update_content = nullptr;
    QComboBox* comboBox_update_ver = nullptr;
    QComboBox* comboBox_update_set = nullptr;
    QComboBox* comboBox = nullptr;
    QLineEdit* lineEdit_remark = nullptr;
    QLineEdit* lineEdit_set_datetime = nullptr;
};
