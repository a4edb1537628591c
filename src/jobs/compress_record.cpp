/*
 * Shows compression records a page at a time. Refresh loads page 1 and a jump loads the page it
 * names; both go through getList(), which leaves the post and the filling of the table to the base
 * page's loadPage().
 */
#include "jobs/compress_record.h"

#include "foundation/widgets/PageControls.h"

#include <QPushButton>

compress_record::compress_record(QString scriptUrl, int mainChid, QStandardItemModel* model,
                                 const QVector<item_data>& rows, QWidget* parent)
    : RecordListPage(model, parent)
    , m_scriptUrl(scriptUrl)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildRecordPage(QString(), {{QStringLiteral("filename"), QStringLiteral("文件名"), 360},
                                {QStringLiteral("addtime"), QStringLiteral("提交时间"), 200},
                                {QStringLiteral("statename"), QStringLiteral("状态"), 150}});
    // The lambda drops the signal's checked flag: connected directly, false would convert to int
    // and ask for page 0.
    connect(refreshButton(), &QPushButton::clicked, this, [this] { getList(1); });
    connect(paging(), &PageControls::jumpRequested, this, &compress_record::getList);
}

void compress_record::getList(int page)
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    loadPage(m_scriptUrl, request, QStringLiteral("Get_List"));
}
