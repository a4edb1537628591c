#include "reports/SystemSubstance.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* valueLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* nameLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    return label;
}

} // namespace

SystemSubstance::SystemSubstance(QWidget* parent)
    : QWidget(parent)
{
    m_accountLabel = valueLabel(QStringLiteral("accountLabel"));
    m_chidLabel = valueLabel(QStringLiteral("chidLabel"));
    m_ipLabel = valueLabel(QStringLiteral("ipLabel"));
    m_dateLabel = valueLabel(QStringLiteral("dateLabel"));
    m_domainLabel = valueLabel(QStringLiteral("domainLabel"));

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(20);
    form->setVerticalSpacing(14);
    form->addRow(nameLabel(QStringLiteral("登录账号：")), m_accountLabel);
    form->addRow(nameLabel(QStringLiteral("主渠道ID：")), m_chidLabel);
    form->addRow(nameLabel(QStringLiteral("登录IP：")), m_ipLabel);
    form->addRow(nameLabel(QStringLiteral("登录时间：")), m_dateLabel);
    form->addRow(nameLabel(QStringLiteral("游戏域名：")), m_domainLabel);

    m_sdkGuideButton = new QPushButton(QStringLiteral("SDK接入指南"));
    m_sdkGuideButton->setObjectName(QStringLiteral("sdkGuideButton"));
    m_sdkGuideButton->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    m_sdkGuideButton->setFixedSize(140, 36);
    connect(m_sdkGuideButton, &QPushButton::clicked, this, &SystemSubstance::on_sdkGuideButton_clicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sdkGuideButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->addLayout(form);
    layout->addSpacing(30);
    layout->addLayout(buttons);
    layout->addStretch();
}

void SystemSubstance::setAccountInfo(int mainChid, int lvl, const QString& loginName, const QString& ip,
                                     const QString& date)
{
    m_mainChid = mainChid;
    m_lvl = lvl;
    m_accountLabel->setText(loginName);
    m_chidLabel->setText(QString::number(mainChid));
    m_ipLabel->setText(ip);
    m_dateLabel->setText(date);
}

bool SystemSubstance::getBasicInfo()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("basicinfo")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
    };
    QPointer<SystemSubstance> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic, request, QStringLiteral("Get_BasicInfo"), false),
                             QStringLiteral("Get_BasicInfo"));
    if (!self)
        return false;
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    const QJsonObject gameInfo = reply.dataObject().value(QLatin1String("gameinfo")).toObject();
    const qint32 flags = jsonValueToString(gameInfo.value(QLatin1String("gameflag"))).toInt();
    setLoginValue(QStringLiteral("flag_"), QString::number(flags));
    const QJsonValue secid = gameInfo.value(QLatin1String("secid"));
    setLoginValue(QStringLiteral("secid"), secid.isString() || secid.isDouble() ? jsonValueToString(secid) : QString());
    const QString domain = gameInfo.value(QLatin1String("gamedomain")).toString();
    setLoginValue(QStringLiteral("gamedomain"), domain);
    m_domainLabel->setText(domain);
    return true;
}

void SystemSubstance::on_sdkGuideButton_clicked()
{
    openWebAddress(g_urlSdkGuide);
}
