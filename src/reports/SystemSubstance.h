#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "integration/signing/SignSettingDialog.h"

class QAction;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

// The content of the admin home page: the signed-in user, the account's
// product information as the service knows it ("basicinfo"), release notes,
// contacts and, for Android accounts, the manual-integration box with the SDK
// download and the signing settings form in its own page stack.
//
// Loading the basic information publishes the login values "secid" (which
// the package checks compare with), "flag_" (the notification bits the
// hot-update control page shows) and "gamedomain".
class SystemSubstance : public QWidget
{
    Q_OBJECT

public:
    // What "basicinfo" says of the account (data.gameinfo, data.accinfo).
    struct BasicInfo {
        int optionBits = 0;     // gameflag
        QString gameDomain;     // gamedomain
        QString gameDomainBak;  // gamedomainbak
        QString resDomain;      // resdomain
        QString resDomainBak;   // resdomainbak
        QString gameName;       // gamename
        int signConfigured = 0; // keystore
        QString secid;          // mvsecid
        QString seckey;         // seckey: a secret, given only to the signing form
        QString plat;           // accinfo.plat
        QString isSubpack;      // accinfo.is_subpack
    };

    SystemSubstance(int mainChid, int level, const QString& loginName, const QString& lastIp,
                    const QString& lastDate, QWidget* parent = nullptr);
    ~SystemSubstance() override;

    // Asks the service for the account's basic information and shows it. On
    // a failure (shown in a box) labels and login values stay as they were.
    // GUI thread.
    bool loadBasicInfo();
    const BasicInfo& basicInfo() const { return m_info; }

    // Replaces the signing form in the page stack by a new one for the
    // account, handing it the account values that its save sends.
    void showSignSettings(int mainChid, int level, int formMode, const QString& gameName);
    SignSettingDialog* signSettings() const { return m_signForm; }

    // Reads a "basicinfo" reply's data.
    static BasicInfo readBasicInfo(const QJsonObject& data);
    // The address "本次登录IP" shows: the last IPv4 address that is not a loopback one.
    static QString localIpv4(const QList<QHostAddress>& addresses);
    // The address "SDK下载" opens: "http://" put before an address without a
    // scheme; an address with one stays as it is (only http and https open).
    static QString sdkDownloadAddress(const QString& sdkurl);

public slots:
    void slot_customContextMenuRequested(const QPoint& pos);
    void slot_copy();
    void after_sign();

private slots:
    void on_pushButton_sdk_download_clicked();

private:
    void buildForm();
    void showBasicInfo();

    int m_mainChid = 0;
    int m_level = 0;
    QString m_loginName;
    QString m_lastIp;
    QString m_lastDate;
    BasicInfo m_info;

    QPointer<SignSettingDialog> m_signForm;
    QPointer<QAction> m_chidCopyAction;
    QPointer<QAction> m_secidCopyAction;

    QLabel* label_user_name = nullptr;
    QLabel* label_time = nullptr;
    QLabel* label_ip_last = nullptr;
    QLabel* label_ip_now = nullptr;
    QLabel* label_chid = nullptr;
    QLabel* label_39 = nullptr;
    QLabel* label_41 = nullptr;
    QLabel* label_domain = nullptr;
    QLabel* label_domainbak = nullptr;
    QLabel* label_resdomain = nullptr;
    QLabel* label_resdomainbak = nullptr;
    QLabel* label_resdomain_title = nullptr;
    QLabel* label_resdomainbak_title = nullptr;
    QLabel* label_sign = nullptr;
    QLabel* label_sign_config = nullptr;
    QWidget* widget_merger = nullptr;
    QWidget* widget_merger_header = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QPushButton* pushButton_sdk_download = nullptr;
};
