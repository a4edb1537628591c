/*
 * Assembles a page of server records from the pieces common_widget offers and loads it through
 * loadListPage. The column list given to buildRecordPage sets both the table headers and the reply
 * keys, so loadPage relies on buildRecordPage having run first.
 */
#include "foundation/widgets/RecordListPage.h"

#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/PageControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

RecordListPage::RecordListPage(QStandardItemModel* model, QWidget* parent)
    : common_widget(model, parent)
{
    m_paging = new PageControls(this);
    m_refreshButton = new QPushButton(QStringLiteral("刷新"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
}

void RecordListPage::buildRecordPage(const QString& location, const QList<Column>& columns)
{
    QMap<QString, int> widths;
    QStringList headers;
    m_keys.clear();
    for (const Column& column : columns) {
        // Keys and headers grow together, so key i belongs to column i.
        m_keys.append(column.key);
        headers.append(column.header);
        // Widths are looked up by title: two columns with the same header would share the later
        // width.
        widths.insert(column.header, column.width);
    }

    auto* layout = new QVBoxLayout(this);
    if (!location.isEmpty())
        layout->addLayout(addLocationHeader(location));
    layout->addLayout(createButtonLayout({m_refreshButton}));
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    // The last column takes the space left over, whatever width it was given.
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    layout->addWidget(createPageBar(m_paging->widgets()));
}

bool RecordListPage::loadPage(const QString& url, const QMap<QString, QString>& request, const QString& tag)
{
    return loadListPage(url, request, tag, model(), m_keys, m_paging);
}
