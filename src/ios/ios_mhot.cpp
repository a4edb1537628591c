/*
 * Shows an account's iOS channels 20 at a time, optionally narrowed by a search text. The
 * constructor also connects the buttons, so the page needs no separate init step. Each load goes
 * through getList(), which remembers its filter for the next one.
 */
#include "ios/ios_mhot.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/PageControls.h"
#include "ios/mhot_model.h"

#include <QPushButton>

ios_mhot::ios_mhot(int mainChid, mhot_model* model, QWidget* parent)
    : RecordListPage(model, parent)
    , m_mainChid(mainChid)
{
    buildRecordPage(QStringLiteral("您的位置：IOS热更 » <font color='#16A5FD'>IOS热更</font>"),
                    {{QStringLiteral("chid"), QStringLiteral("渠道ID"), 150},
                     {QStringLiteral("name"), QStringLiteral("渠道名称"), 300},
                     {QStringLiteral("curver"), QStringLiteral("当前版本"), 200}});
    connect(refreshButton(), &QPushButton::clicked, this, [this] { getList(1, m_filter); });
    connect(paging(), &PageControls::jumpRequested, this, [this](int page) { getList(page, m_filter); });
}

void ios_mhot::getList(int page, QString filter)
{
    // Refresh and jump pass this back: after getList(1, "abc"), a jump to page 3 asks for page 3
    // of "abc".
    m_filter = filter;
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getList")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagecode"), QString::number(page)},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    // With no filter, the request has no keyword member at all.
    if (!filter.isEmpty())
        request.insert(QStringLiteral("keyword"), filter);
    loadPage(g_urlIosChannel, request, QStringLiteral("Get_List"));
}
