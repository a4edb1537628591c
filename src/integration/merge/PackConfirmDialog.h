#pragma once

#include <QDialog>

class QLabel;

// "配置确认": the summary of a row before it is queued for integration.
// exec() returns 1 for "开始集成", 0 for "重新设置" or closing.
class PackConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PackConfirmDialog(QWidget* parent = nullptr);

    void setValues(const QString& apkPath, const QString& clientChid, const QString& orientationText, int chid);

private slots:
    void on_pb_apksave_clicked();

private:
    QLabel* m_apk = nullptr;
    QLabel* m_clientChid = nullptr;
    QLabel* m_orientation = nullptr;
    QLabel* m_overlay = nullptr;
};
