/*
 * Lists one account's iOS compression records, 20 to a page. The constructor only lays out the
 * table; init() connects the buttons, and from then on both lead to getList(), which hands its
 * request to the base class's loadPage().
 */
#include "ios/ios_compress_record.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/PageControls.h"

#include <QPushButton>

ios_compress_record::ios_compress_record(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                                         QWidget* parent)
    : RecordListPage(model, parent)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildRecordPage(QString(), {{QStringLiteral("filename"), QStringLiteral("文件名"), 360},
                                {QStringLiteral("addtime"), QStringLiteral("提交时间"), 200},
                                {QStringLiteral("statename"), QStringLiteral("状态"), 150}});
}

void ios_compress_record::init()
{
    // Refresh returns to page 1, whatever page is shown. A second init() would connect again and
    // send each request twice.
    connect(refreshButton(), &QPushButton::clicked, this, [this] { getList(1); });
    connect(paging(), &PageControls::jumpRequested, this, &ios_compress_record::getList);
}

void ios_compress_record::getList(int page)
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    loadPage(g_urlSdkComIos, request, QStringLiteral("Get_List"));
}
