#pragma once

#include "reports/ReportReply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QComboBox;

// What the two crash pages share: their request to crashlog.php with its
// notices, the date check, the crash kind's text and the filter lists.
class CrashLogRequest
{
public:
    // Posts `fields` (with "chid" the main channel id, a JSON number) to the
    // crash-log script; a failure shows the reply's notice under "提示".
    static ReportReply post(int chid, const QJsonObject& fields, const QString& tag);

    // "yyyy-MM-dd" read as the number yyyyMMdd (the parts between the dashes
    // joined); 0 when it is no such date.
    static qint64 dateNumber(const QString& date);
    // The pages ask only for a start day earlier than the end day.
    static bool isRangeAccepted(const QString& sdate, const QString& edate);
    // "0" Java, "1" Native, anything else "其他".
    static QString typeText(const QString& type);

    // "ALL" followed by each text of `values` once, in their order (empty
    // texts and anything that is not a text left out).
    static QStringList filterItems(const QJsonArray& values);
    // Replaces the items of a filter list with filterItems(values), keeping
    // the chosen value when it is still offered (else "ALL").
    static void refill(QComboBox* box, const QJsonArray& values);
};
