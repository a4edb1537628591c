#include "reports/CrashLog.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {

void fillBox(QComboBox* box, const QString& all, const QJsonArray& entries)
{
    box->clear();
    box->addItem(all);
    for (const QJsonValue& entry : entries) {
        const QString text = entry.toString();
        if (!text.isEmpty())
            box->addItem(text);
    }
}

} // namespace

CrashLog::CrashLog(QWidget* parent)
    : QWidget(parent)
{
    m_channelBox = new QComboBox;
    m_channelBox->setObjectName(QStringLiteral("channelBox"));
    m_channelBox->setMinimumWidth(200);
    m_versionBox = new QComboBox;
    m_versionBox->setObjectName(QStringLiteral("versionBox"));
    m_versionBox->setMinimumWidth(200);
    fillBox(m_channelBox, QStringLiteral("全部渠道"), {});
    fillBox(m_versionBox, QStringLiteral("全部版本"), {});

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("渠道：")));
    filters->addWidget(m_channelBox);
    filters->addSpacing(20);
    filters->addWidget(new QLabel(QStringLiteral("版本：")));
    filters->addWidget(m_versionBox);
    filters->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addStretch();
}

void CrashLog::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

void CrashLog::getSelect()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getselect")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
    };
    QPointer<CrashLog> self(this);
    const ServiceReply reply(Http::Post(g_urlCrashLog, request, QStringLiteral("Get_Select"), false),
                             QStringLiteral("Get_Select"));
    if (!self)
        return;
    if (!reply.isSuccess()) {
        msg_box_information(reply.isTransportFailure() ? QStringLiteral("网络请求超时!") : reply.message(),
                            QMessageBox::Ok, 500, 300);
        return;
    }
    const QJsonObject data = reply.dataObject();
    fillBox(m_channelBox, QStringLiteral("全部渠道"), data.value(QLatin1String("channel")).toArray());
    fillBox(m_versionBox, QStringLiteral("全部版本"), data.value(QLatin1String("version")).toArray());
}
