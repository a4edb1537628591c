/*
 * Shows the account's records in three columns, a page at a time. The constructor lays out the
 * columns, init connects refresh and jump to getList, and getList hands its request to loadPage;
 * until init has run, those two controls load nothing.
 */
#include "jobs/pack_history.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/PageControls.h"

#include <QPushButton>

pack_history::pack_history(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows, QWidget* parent)
    : RecordListPage(model, parent)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildRecordPage(QString(), {{QStringLiteral("filename"), QStringLiteral("文件名"), 360},
                                {QStringLiteral("addtime"), QStringLiteral("提交时间"), 200},
                                {QStringLiteral("statename"), QStringLiteral("状态"), 150}});
}

void pack_history::init()
{
    // Refresh goes back to page 1, whichever page is on view.
    connect(refreshButton(), &QPushButton::clicked, this, [this] { getList(QStringLiteral("1")); });
    connect(paging(), &PageControls::jumpRequested, this, [this](int page) { getList(QString::number(page)); });
    m_pollTimer.setInterval(kPollIntervalMs);
}

void pack_history::getList(QString page)
{
    // The page code goes out as given, with 20 records asked for per page.
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagecode"), page},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    loadPage(g_urlSdkTrial, request, QStringLiteral("Get_List"));
}
