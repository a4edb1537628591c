#pragma once

#include <QDialog>
#include <QString>

class QRadioButton;

// "比例模式": how the update dialog's background fills the screen. Opens on
// the mode stored in apkmerge.ini ("Show_Mode"; the stretching mode "2" when
// there is none); OK stores the chosen mode. After exec m_mode holds the
// chosen mode, or after Cancel the stored one (empty when there is none).
class ShowMode : public QDialog
{
    Q_OBJECT

public:
    explicit ShowMode(const QString& title, QWidget* parent = nullptr);

    // The texts of the three modes, in mode order.
    static QStringList modeTexts();

    QString m_mode;

private slots:
    void slot_ok();
    void slot_cancel();

private:
    QString m_iniPath;
    QRadioButton* m_buttons[3] = {};
};
