#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class PageControls;
class QStandardItemModel;

// The list replies of the service: "data" holds {"list": [...], "pagecount": n}.

// Puts the rows of a list reply's "data" into `model`: one row per entry of
// "list", column i showing the entry's member keys[i] (text as it is, numbers
// as digits, anything else empty). Rows beyond the list are removed. Returns
// the page count.
int fillModelFromList(QStandardItemModel* model, const QJsonObject& data, const QStringList& keys);

// The "pagecount" of a list reply's "data", at least 1.
int listPageCount(const QJsonObject& data);

// "%1/%2页": the page label of the list pages.
QString pageLabelText(int page, int pageCount);

// Posts a list request (blocking, encrypted) and shows the page it answers:
// its rows in `model`, page "pagecode" of the reply's page count in
// `paging` (when given). A failure shows the error box (Ok, 500 x 300) with
// its message and changes nothing. True when the list was shown. Model and
// paging may go away during the post; they are then left alone.
bool loadListPage(const QString& url, const QMap<QString, QString>& request, const QString& tag,
                  QStandardItemModel* model, const QStringList& keys, PageControls* paging = nullptr);
