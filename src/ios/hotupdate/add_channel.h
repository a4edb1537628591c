#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QString>

class IosIpaUpload;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TitleBar;

// Creates a new iOS channel with its first IPA: the IPA is checked and
// uploaded in pieces, then "确定" checks the form (name, IPA, update
// directory) and sends "addChannel". The dialog accepts itself only once the
// service has created the channel.
class add_channel : public QDialog
{
    Q_OBJECT

public:
    explicit add_channel(const QString& chid, QWidget* parent = nullptr);
    ~add_channel() override;

    QString fileId() const { return m_fileId; }
    bool isUploading() const { return m_uploading; }
    // A file is being checked or uploaded.
    bool isBusy() const { return m_checking || m_uploading; }
    QMap<QString, QString> saveRequest() const;
    // The first reason the form cannot be saved, empty when it can.
    QString formRefusal() const;

public slots:
    void slot_save();
    void slot_upload();
    void checkMd5Slot(const QString& fileName, const QJsonObject& object);
    void updateQMessageBoxSlot(const QString& msg);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);
    void slot_finish(int index, QNetworkReply* reply);

private:
    void setupForm();
    void setFileButtonFree(bool free);
    void forgetUpload();

    QString m_chid;
    QString m_filePath;
    QString m_fileId;
    bool m_checking = false;
    bool m_uploading = false;
    IosIpaUpload* m_upload = nullptr;

    TitleBar* m_titleBar = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QTableWidget* tableWidget = nullptr;
    QPushButton* pushButton = nullptr;
    QLabel* hintLabel = nullptr;
    QLineEdit* channel_name = nullptr;
    QLineEdit* IPA = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QProgressBar* progressBar = nullptr;
    QLineEdit* up_content = nullptr;
    QLineEdit* not_update_content = nullptr;
    QLineEdit* remark = nullptr;
    QComboBox* comboBox = nullptr;
};
