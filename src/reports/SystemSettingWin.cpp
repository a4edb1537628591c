#include "reports/SystemSettingWin.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/LocationHeader.h"
#include "reports/SystemSubstance.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

SystemSettingWin::SystemSettingWin(QWidget* parent)
    : QWidget(parent)
{
}

void SystemSettingWin::init(int mainChid, int lvl, QString loginName, QString ip, QString date)
{
    m_mainChid = mainChid;
    m_lvl = lvl;

    m_substance = new SystemSubstance;
    m_substance->setAccountInfo(mainChid, lvl, loginName, ip, date);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("homeStack"));
    m_stack->addWidget(m_substance);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：系统管理 » <font color='#16A5FD'>管理首页</font>")));
    layout->addWidget(m_stack);

    m_substance->getBasicInfo();
    loadSignSettings();
}

void SystemSettingWin::loadSignSettings()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getSign")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
    };
    // The reply carries keystore passwords: its tag keeps it out of the log,
    // and nothing of it is written here. The keystore download and the
    // channel's sign.ini come with the signature settings form.
    const ServiceReply reply(Http::Post(g_urlMvbasic, request, QStringLiteral("Get_Sign"), false),
                             QStringLiteral("Get_Sign"));
    if (!reply.isSuccess())
        qWarning().noquote() << "Signature settings not loaded:" << reply.message();
}
