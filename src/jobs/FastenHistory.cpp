/*
 * Shows the hardening jobs in a read-only table above a page bar. getList() hands the request, the
 * model, the column keys and the bar to loadListPage(), and a jump in the bar calls getList()
 * again. setMainChid() has to come before the first getList(), because the channel id starts at 0.
 */
#include "jobs/FastenHistory.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/PageControls.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Keep this order in step with the header labels in the constructor: "addtime" is second, like
// 提交时间.
const QStringList kColumnKeys {QStringLiteral("filename"), QStringLiteral("addtime"), QStringLiteral("statename")};

} // namespace

FastenHistory::FastenHistory(QWidget* parent)
    : QWidget(parent)
{
    m_model = new QStandardItemModel(0, kColumnKeys.size(), this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("文件名"), QStringLiteral("提交时间"), QStringLiteral("状态")});
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Widths are set after setModel(), since a header without sections ignores them.
    m_table->setColumnWidth(0, 360);
    m_table->setColumnWidth(1, 200);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_paging = new PageControls(this);
    connect(m_paging, &PageControls::jumpRequested, this, [this](int page) { getList(page, m_pageSize); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(m_paging->centredBar());
}

void FastenHistory::setMainChid(int mainChid)
{
    m_mainChid = mainChid;
}

void FastenHistory::getList(int page, int pageSize)
{
    // Kept for the page bar, whose jumps name a page but no size.
    m_pageSize = pageSize;
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QString::number(pageSize)},
    };
    loadListPage(g_urlSdkFasten, request, QStringLiteral("Get_List"), m_model, kColumnKeys, m_paging);
}
