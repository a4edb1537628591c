#include "integration/PackWin.h"

#include "integration/CustomSdkQuery.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

PackWin::PackWin(QWidget* parent)
    : QWidget(parent)
{
}

void PackWin::init(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;

    m_sdkState = new QLabel;
    m_sdkState->setObjectName(QStringLiteral("sdkStateLabel"));
    m_sdkState->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    m_sdkState->setWordWrap(true);

    m_model = new QStandardItemModel(0, kColumnCount, this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sdkState);
    layout->addWidget(m_table);

    m_mergeTimer.setInterval(kMergeIntervalMs);
    m_signTimer.setInterval(kSignIntervalMs);
}

void PackWin::startTimers()
{
    if (!m_mergeTimer.isActive())
        m_mergeTimer.start();
    if (!m_signTimer.isActive())
        m_signTimer.start();
}

void PackWin::startSDKApkUpdateQuery()
{
    QPointer<PackWin> self(this);
    const CustomSdkQuery query(CustomSdkQuery::SdkPackage);
    const CustomSdkQuery::Outcome outcome = query.ask(QString::number(m_mainChid));
    if (!self || !m_sdkState)
        return;
    if (!outcome.answered)
        m_sdkState->setText(QStringLiteral("SDK包检查失败：%1").arg(outcome.message));
    else if (outcome.newer)
        m_sdkState->setText(QStringLiteral("有新的SDK包可用"));
    else
        m_sdkState->setText(QStringLiteral("SDK包已是最新"));
}
