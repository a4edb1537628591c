/*
 * Loads one page of records at a time from a job script and turns the reply into table rows,
 * download links and a page bar. A subclass calls buildPage first, then supplies the post through
 * listRequest and the cells through fillRow. Refresh, jump and the reload after a deletion all end
 * in getList. The links, page number and page count are replaced together by fillList, so they
 * describe the last list that was taken.
 */
#include "ios/jobs/IosRecordPage.h"

#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/progressbar.h"
#include "ios/jobs/IosJobRecords.h"
#include "jobs/RecordPaging.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Tall enough for the framed buttons of the action columns.
constexpr int kRowHeight = 32;

void errorBox(const QString& text)
{
    msg_box_error(text, QMessageBox::Ok, 500, 300);
}

} // namespace

IosRecordPage::IosRecordPage(QString url, int mainChid, QStandardItemModel* model, QWidget* parent)
    : RecordListPage(model, parent)
    , m_url(std::move(url))
    , m_chid(QString::number(mainChid))
{
}

void IosRecordPage::buildPage(const QString& location, const QList<Column>& columns, const QMap<int, int>& roles)
{
    buildRecordPage(location, columns);
    layout()->setSpacing(20);
    layout()->setContentsMargins(10, 10, 10, 10);
    tableView()->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Empty until the first list; the box takes pages 1 to 99 until a list names more.
    paging()->label()->clear();
    paging()->pageBox()->setRange(1, 99);
    m_delegate = new progressbar(roles, this);
    setProgressDelegate(roles, m_delegate);
    connect(refreshButton(), &QPushButton::clicked, this, &IosRecordPage::slot_get_list);
    connect(paging()->jumpButton(), &QPushButton::clicked, this, &IosRecordPage::slot_jump);
}

QString IosRecordPage::cell(int row, int column) const
{
    return getCellData(row, column).toString();
}

void IosRecordPage::clearRows()
{
    // Removes the rows only; QStandardItemModel::clear() would take the columns and their headers
    // too.
    model()->removeRows(0, model()->rowCount());
}

bool IosRecordPage::getList(int page)
{
    const JobRequest request = listRequest(page);
    const ServiceReply reply(request.post(m_url), request.tag);
    if (!reply.isSuccess()) {
        errorBox(reply.message());
        return false;
    }
    clearRows();
    fillList(reply.dataObject());
    return true;
}

void IosRecordPage::fillList(const QJsonObject& data)
{
    // Links are keyed by row, so old ones must go first: after a page of 20, a page of 5 would
    // otherwise keep links for rows 5 to 19.
    m_downloadUrls.clear();
    // A missing "list" reads as an empty array: no rows, yet the load counts as a success.
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    for (int row = 0; row < list.size(); ++row) {
        const QJsonObject record = list.at(row).toObject();
        fillRow(row, record);
        m_downloadUrls.insert(row, IosJobRecords::field(record, QStringLiteral("download")));
    }
    const QJsonObject pagebar = data.value(QLatin1String("pagebar")).toObject();
    m_totalPages = IosJobRecords::totalPageText(pagebar);
    m_curPage = IosJobRecords::pageCodeText(pagebar);
    showRecordPage(paging(), m_curPage, m_totalPages);
}

void IosRecordPage::reload()
{
    QSpinBox* box = paging()->pageBox();
    int page = box->cleanText().toInt();
    // Cleared before the post, so a failed list leaves the table empty here, while a plain getList
    // call keeps the old rows.
    clearRows();
    // With 3 pages, 3 in the box loads page 3 and 5 loads page 1. Before the first list the count
    // is empty text, read as 0, so every number falls back to page 1.
    if (page == 0 || page > m_totalPages.toInt()) {
        page = 1;
        if (m_boxFollowsFallback)
            box->setValue(1);
    }
    getList(page);
}

void IosRecordPage::slot_get_list()
{
    reload();
}

void IosRecordPage::slot_jump()
{
    reload();
}

void IosRecordPage::openDownload(int row)
{
    openWebAddress(m_downloadUrls.value(row));
}

bool IosRecordPage::postRowRequest(const JobRequest& request, const std::function<void(const ServiceReply&)>& refusalBox)
{
    const ServiceReply reply(request.post(m_url), request.tag);
    if (reply.isSuccess())
        return true;
    if (refusalBox && !reply.isTransportFailure())
        refusalBox(reply);
    else
        errorBox(reply.message());
    return false;
}

void IosRecordPage::reloadAfterDelete()
{
    // Read before getList replaces m_curPage; empty text gives 0, raised to page 1.
    const int shown = qMax(1, m_curPage.toInt());
    clearRows();
    if (!getList(shown))
        return;
    // The last record of the last page went: show what is now the last page.
    const int last = m_totalPages.toInt();
    // Example: deleting the only record of page 3 brings back an empty page 3 and a count of 2, so
    // page 2 is loaded. This runs once, so a deletion costs at most two list posts.
    if (model()->rowCount() == 0 && shown > 1 && last >= 1 && last < shown)
        getList(last);
}
