#include "reports/CrashLogSum.h"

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

CrashLogSum::CrashLogSum(QWidget* parent)
    : QWidget(parent)
{
    m_nameBox = new QComboBox;
    m_nameBox->setObjectName(QStringLiteral("nameBox"));
    m_nameBox->setMinimumWidth(260);
    m_nameBox->addItem(QStringLiteral("全部"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("名称：")));
    filters->addWidget(m_nameBox);
    filters->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addStretch();
}

void CrashLogSum::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

void CrashLogSum::getName()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getname")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
    };
    QPointer<CrashLogSum> self(this);
    const ServiceReply reply(Http::Post(g_urlCrashLog, request, QStringLiteral("Get_Name"), false),
                             QStringLiteral("Get_Name"));
    if (!self)
        return;
    if (!reply.isSuccess()) {
        msg_box_information(reply.isTransportFailure() ? QStringLiteral("网络请求超时!") : reply.message(),
                            QMessageBox::Ok, 500, 300);
        return;
    }
    m_nameBox->clear();
    m_nameBox->addItem(QStringLiteral("全部"));
    for (const QJsonValue& entry : reply.dataObject().value(QLatin1String("list")).toArray()) {
        const QString name = entry.toString();
        if (!name.isEmpty())
            m_nameBox->addItem(name);
    }
}
