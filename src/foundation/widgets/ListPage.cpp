/*
 * Turns a list reply of the service into table rows and a page position. loadListPage posts the
 * request and passes the reply's data object to fillModelFromList, whose returned page count goes
 * on to the paging control. Cells and page count share one conversion from JSON to text, so a
 * count sent as "7" and one sent as 7 read the same.
 */
#include "foundation/widgets/ListPage.h"

#include "foundation/Helpers.h"

#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

QString cellText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // Whole numbers are tried first because QString::number prints a double with six significant
    // digits: 1234567 would come out as 1.23457e+06.
    qint64 whole = 0;
    if (jsonWholeNumber(value, &whole))
        return QString::number(whole);
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QString();
}

} // namespace

int fillModelFromList(QStandardItemModel* model, const QJsonObject& data, const QStringList& keys)
{
    // A missing "list" gives an empty array, so the model is emptied rather than left with old
    // rows.
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    if (model) {
        model->removeRows(0, model->rowCount());
        for (const QJsonValue& entry : list) {
            const QJsonObject row = entry.toObject();
            QList<QStandardItem*> items;
            for (const QString& key : keys) {
                // A member the entry lacks still gets an empty item, so the later keys keep their
                // columns.
                auto* item = new QStandardItem(cellText(row.value(key)));
                item->setTextAlignment(Qt::AlignCenter);
                item->setEditable(false);
                items.append(item);
            }
            model->appendRow(items);
        }
    }
    return listPageCount(data);
}

int listPageCount(const QJsonObject& data)
{
    // Empty or unreadable text converts to 0, which the next line raises to 1.
    const int pageCount = cellText(data.value(QLatin1String("pagecount"))).toInt();
    return pageCount > 0 ? pageCount : 1;
}

QString pageLabelText(int page, int pageCount)
{
    return QStringLiteral("%1/%2页").arg(page).arg(pageCount);
}

bool loadListPage(const QString& url, const QMap<QString, QString>& request, const QString& tag,
                  QStandardItemModel* model, const QStringList& keys, PageControls* paging)
{
    QPointer<QStandardItemModel> liveModel(model);
    QPointer<PageControls> livePaging(paging);
    const ServiceReply reply(Http::Post(url, request, tag, false), tag);
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    const int pageCount = fillModelFromList(liveModel.data(), reply.dataObject(), keys);
    // A request without a numeric "pagecode" counts as page 1, since toInt gives 0 for it.
    if (livePaging)
        livePaging->setPage(qMax(1, request.value(QStringLiteral("pagecode")).toInt()), pageCount);
    return true;
}
