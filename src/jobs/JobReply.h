#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The two readings that every job page makes of the job scripts' replies.
class JobReply
{
public:
    // Success: a JSON object whose "code" is 0 or "0" (ServiceReply). A
    // missing code, any other code, or a body that is no JSON object is a
    // failure, never a success with empty data.
    static bool isSuccess(const QByteArray& body);

    // The job script holds no job for the package asked about (never saved,
    // or its record was deleted): a state query refused with code 3.
    static bool isUnknownJob(const QByteArray& body);

    // A state field of a reply's data or of a record, as text: a string
    // unchanged, a whole number as its digits ("3" for 3), anything else
    // (missing included) empty.
    static QString stateText(const QJsonObject& object, const QString& key);
};
