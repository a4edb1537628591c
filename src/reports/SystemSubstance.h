#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The content of the admin home page: the account's information and its SDK
// guide. Its basic-information request stores the login values "flag_"
// (the game's notification bits), "secid" and "gamedomain" that later pages
// read. The notification switches and the SDK download links come with the
// account home page.
class SystemSubstance : public QWidget
{
    Q_OBJECT

public:
    explicit SystemSubstance(QWidget* parent = nullptr);

    void setAccountInfo(int mainChid, int lvl, const QString& loginName, const QString& ip, const QString& date);
    // Asks for the account's basic information ("basicinfo") and, when the
    // service answers, stores "flag_", "secid" and "gamedomain" in the login
    // values. A failure is shown in the error box. GUI thread.
    bool getBasicInfo();

private slots:
    void on_sdkGuideButton_clicked();

private:
    int m_mainChid = 0;
    int m_lvl = 0;
    QLabel* m_accountLabel = nullptr;
    QLabel* m_chidLabel = nullptr;
    QLabel* m_ipLabel = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_domainLabel = nullptr;
    QPushButton* m_sdkGuideButton = nullptr;
};
