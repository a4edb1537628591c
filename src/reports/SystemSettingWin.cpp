/*
 * Sets up the home page around a SystemSubstance, which holds the actual content. init creates it,
 * has it load the account's data, runs the signature download where the platform calls for it, and
 * then puts the content into a scroll area. The download ends by showing the signing form, whether
 * or not the files could be fetched.
 */
#include "reports/SystemSettingWin.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/SignConfig.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/signing/SignCredentials.h"
#include "integration/signing/SignKeystore.h"
#include "reports/SystemSubstance.h"

#include <QDebug>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

SystemSettingWin::SystemSettingWin(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(palette);
}

void SystemSettingWin::init(int mainChid, int level, QString loginName, QString lastIp, QString lastDate)
{
    m_mainChid = mainChid;
    m_level = level;
    m_loginName = loginName;
    m_lastIp = lastIp;
    m_lastDate = lastDate;

    QHBoxLayout* location = addLocationHeader(QStringLiteral("您的位置：系统管理 » <font color='#16A5FD'>管理首页</font>"));
    m_substance = new SystemSubstance(mainChid, level, loginName, lastIp, lastDate, this);
    // Has to come before downloadSignature: the signing form shown there takes its game name,
    // platform and key from the data loaded here. The login value "plat" must be set before init
    // for the test below.
    m_substance->loadBasicInfo();
    if (loginValue(QStringLiteral("plat")) == QLatin1String("a"))
        downloadSignature();

    // The content is taller and wider than the page area of a small screen.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("homeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the owner of the content; m_substance only points to it.
    scroll->setWidget(m_substance);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    grid->addLayout(location, 0, 0);
    // Row 1 stays empty, and row 2 takes all the spare height.
    grid->addWidget(scroll, 2, 0);
    grid->setRowStretch(2, 1);
}

void SystemSettingWin::loadAccountDataIfMissing()
{
    // Before init there is no content, and the call does nothing. A successful load stores
    // "secid", which ends the repeats.
    if (m_substance && !loadedLoginValue(QStringLiteral("secid")))
        m_substance->loadBasicInfo();
}

void SystemSettingWin::downloadSignature()
{
    const QString chid = QString::number(m_mainChid);
    // The fetch blocks, and the page may be gone when it returns. The guard is tested again after
    // the switch, whose message box and key file download also take time.
    QPointer<SystemSettingWin> self(this);
    const SignCredentials credentials = SignCredentials::fetch(g_urlMvtool, chid, QStringLiteral("Get_Sign"));
    if (!self)
        return;
    switch (credentials.outcome) {
    case SignCredentials::Outcome::TransportFailure:
        msg_box_error(credentials.message, QMessageBox::Ok, 500, 300);
        break;
    // These outcomes go only to the log, while a transport failure is also put before the user.
    case SignCredentials::Outcome::Insecure:
    case SignCredentials::Outcome::Refused:
        qDebug().noquote() << QStringLiteral("签名信息未下载: ") + credentials.message;
        break;
    case SignCredentials::Outcome::Received:
        // sign.ini is rewritten only once the keystore it names is stored.
        if (!get_keyfile(credentials.keystoreFile, chid, g_urlMvtool)) {
            qDebug().noquote() << QStringLiteral("签名文件下载失败, sign.ini unchanged");
        } else if (!saveSignConfig(channelKeystorePath(chid), credentials.keyAlias, credentials.storePassword,
                                   credentials.keyPassword, m_mainChid)) {
            qDebug().noquote() << QStringLiteral("sign.ini could not be written");
        }
        break;
    }
    if (!self)
        return;
    // Reached after a failure too, so the user can still open the settings. Needs init to have
    // run, because m_substance is used unchecked.
    m_substance->showSignSettings(m_mainChid, m_level, 0, m_substance->basicInfo().gameName);
}
