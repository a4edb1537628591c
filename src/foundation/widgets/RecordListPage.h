#pragma once

#include "foundation/widgets/common_widget.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class PageControls;
class QPushButton;

// A list page of server records (job records, iOS channels): a refresh
// button, the table over the page's model and the paging bar, loaded a page
// at a time from a list reply. The pages build it in their constructor and
// wire the buttons when they are set up.
class RecordListPage : public common_widget
{
    Q_OBJECT

public:
    struct Column {
        QString key;      // member of a list entry
        QString header;   // column title
        int width;        // pixels
    };

    RecordListPage(QStandardItemModel* model, QWidget* parent = nullptr);

    PageControls* paging() const { return m_paging; }
    QPushButton* refreshButton() const { return m_refreshButton; }

protected:
    // Lays out the page: the location line (none when empty), the refresh
    // button, the table with `columns` and the paging bar.
    void buildRecordPage(const QString& location, const QList<Column>& columns);
    // Posts `request` to `url` and shows the page it answers (ListPage.h).
    bool loadPage(const QString& url, const QMap<QString, QString>& request, const QString& tag);

private:
    QStringList m_keys;
    PageControls* m_paging = nullptr;
    QPushButton* m_refreshButton = nullptr;
};
