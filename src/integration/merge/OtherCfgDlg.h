#pragma once

#include <QDialog>
#include <QString>

class PackModel;
class QComboBox;
class QLineEdit;

// "其他配置": sets ClientChID, crash-log reporting, region, type and
// orientation of every unconfirmed row at once.
class OtherCfgDlg : public QDialog
{
    Q_OBJECT

public:
    explicit OtherCfgDlg(PackModel* model, QWidget* parent = nullptr);

    // The region entries for the account's main channel id: "国内" below
    // 800000, else the two overseas regions.
    static QStringList regionItems(int mainChid);
    // The type entries and the type code they carry for the account's
    // switches: subpackaging first, then hot update, else none.
    static QStringList typeItems(const QString& subpack, const QString& mhot, QString* typeCode);

private slots:
    void on_pushButton_clicked();

private:
    PackModel* m_model = nullptr;
    QString m_typeCode;
    QLineEdit* m_clientChid = nullptr;
    QComboBox* m_log = nullptr;
    QComboBox* m_region = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_direction = nullptr;
};
