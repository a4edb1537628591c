#include "reports/AllVersion.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/PageControls.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QStringList kColumnKeys {QStringLiteral("chid"), QStringLiteral("name"), QStringLiteral("curver"),
                               QStringLiteral("updates")};

} // namespace

AllVersion::AllVersion(QWidget* parent)
    : QWidget(parent)
{
    m_model = new QStandardItemModel(0, kColumnKeys.size(), this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("渠道ID"), QStringLiteral("渠道名称"),
                                        QStringLiteral("当前版本"), QStringLiteral("更新次数")});
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(1, 300);
    m_table->setColumnWidth(2, 160);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_paging = new PageControls(this);
    connect(m_paging, &PageControls::jumpRequested, this, &AllVersion::loadChannels);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(m_paging->centredBar());
}

void AllVersion::loadChannels(int page)
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(mainChid)},
        {QStringLiteral("level"), QStringLiteral("2")},
        {QStringLiteral("func"), QStringLiteral("0")},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    loadListPage(g_urlStatistics, request, QStringLiteral("Get_Statistics"), m_model, kColumnKeys, m_paging);
}
