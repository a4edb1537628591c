#pragma once

#include "ios/hotupdate/IosIpaUpload.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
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

    QString fileId() const { return m_upload->fileId(); }
    bool isUploading() const { return m_upload->isUploading(); }
    // A file is being checked or uploaded.
    bool isBusy() const { return m_upload->isBusy(); }
    QMap<QString, QString> saveRequest() const;
    // The first reason the form cannot be saved, empty when it can.
    QString formRefusal() const;

public slots:
    void slot_save();
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);

private:
    void setupForm();

    QString m_chid;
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
