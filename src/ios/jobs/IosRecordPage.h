#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "jobs/JobRequest.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class ServiceReply;
class progressbar;

// What the iOS subpackage and compression records pages share: the records
// of one iOS job script, twenty a page, with the refresh and jump buttons,
// the download links of the rows, and the row requests that reload the list
// when the service took them.
class IosRecordPage : public RecordListPage
{
    Q_OBJECT

public:
    // Loads that page of the records; false when the list could not be had
    // (told in the error box; the rows stay as they were).
    bool getList(int page);

    QString scriptUrl() const { return m_url; }
    // The page the last list reply named ("pagecode"), and its page count.
    QString curPage() const { return m_curPage; }
    QString totalPages() const { return m_totalPages; }
    QString downloadUrl(int row) const { return m_downloadUrls.value(row); }

public slots:
    // Refresh and jump: the page in the box, page 1 when the box names no
    // page of the last list.
    void slot_get_list();
    void slot_jump();

protected:
    IosRecordPage(QString url, int mainChid, QStandardItemModel* model, QWidget* parent);

    // Lays out the page and draws the buttons of `roles` (progressbar role to column).
    void buildPage(const QString& location, const QList<Column>& columns, const QMap<int, int>& roles);

    virtual JobRequest listRequest(int page) const = 0;
    // Puts the cells of one record into `row`.
    virtual void fillRow(int row, const QJsonObject& record) = 0;

    QString chidText() const { return m_chid; }
    QString cell(int row, int column) const;
    void clearRows();
    // The row's link, opened in the browser only when it is a web address.
    void openDownload(int row);
    // Posts a row request; the transport failure or the refusal is shown
    // with the error box unless `refusalBox` shows the refusal. True when
    // the service took it.
    bool postRowRequest(const JobRequest& request,
                        const std::function<void(const ServiceReply&)>& refusalBox = nullptr);
    // After a deletion: the page shown, or the new last page when the
    // deletion emptied it.
    void reloadAfterDelete();
    // Whether refresh and jump put 1 into the box before they load page 1.
    void setBoxFollowsFallback(bool follows) { m_boxFollowsFallback = follows; }

private:
    void fillList(const QJsonObject& data);
    void reload();

    QString m_url;
    QString m_chid;
    QMap<int, QString> m_downloadUrls;
    QString m_totalPages;
    QString m_curPage;
    bool m_boxFollowsFallback = false;
    progressbar* m_delegate = nullptr;
};
