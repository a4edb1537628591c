/*
 * Sends one crash-log action to the server under a main channel id, shows any notice that comes
 * back and leaves the reply for the caller to judge. The other functions keep no state and prepare
 * what goes into or comes out of such a request.
 */
#include "reports/CrashLogRequest.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/MsgDialog.h"
#include "reports/ReportPageForm.h"

#include <QComboBox>
#include <QDate>
#include <QMessageBox>
#include <QSet>

ReportReply CrashLogRequest::post(int chid, const QJsonObject& fields, const QString& tag)
{
    QJsonObject request = fields;
    // insert() replaces an existing key, so a "chid" already in `fields` gives way to the
    // argument.
    request.insert(QStringLiteral("chid"), chid);
    const ReportReply reply = ReportReply::post(g_urlCrashLog, request, chid, tag);
    if (!reply.notice().isEmpty())
        show_information_box(nullptr, QStringLiteral("提示"), reply.notice(), QMessageBox::Ok);
    return reply;
}

qint64 CrashLogRequest::dateNumber(const QString& date)
{
    const QStringList parts = date.split(QLatin1Char('-'));
    bool ok = false;
    const qint64 number = parts.join(QString()).toLongLong(&ok);
    return ok ? number : 0;
}

bool CrashLogRequest::isRangeAccepted(const QString& sdate, const QString& edate)
{
    // Strictly less: a single day such as 2024-01-02 to 2024-01-02 compares 20240102 with itself
    // and is refused.
    return dateNumber(sdate) < dateNumber(edate);
}

QString CrashLogRequest::typeText(const QString& type)
{
    if (type == QLatin1String("0"))
        return QStringLiteral("Java");
    if (type == QLatin1String("1"))
        return QStringLiteral("Native");
    return QStringLiteral("其他");
}

QStringList CrashLogRequest::filterItems(const QJsonArray& values)
{
    QStringList items {QStringLiteral("ALL")};
    // Seeded with "ALL", so a value "ALL" from the server is not listed twice.
    QSet<QString> seen {items.first()};
    for (const QJsonValue& value : values) {
        const QString text = value.isString() ? value.toString() : QString();
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        items << text;
    }
    return items;
}

void CrashLogRequest::refill(QComboBox* box, const QJsonArray& values)
{
    // Read before clear() loses it; findText() gives -1 for a vanished value, which qMax turns
    // into row 0, "ALL".
    const QString chosen = box->currentText();
    box->clear();
    box->addItems(filterItems(values));
    box->setCurrentIndex(qMax(0, box->findText(chosen)));
    reportform::fitPopup(box);
}
