#pragma once

#include <QJsonObject>
#include <QString>

// How the iOS records pages read the records of the iOS job scripts'
// "getList" (sdktrialios.php, sdkcomios.php): every record member is a JSON
// string, "pagebar" carries "totalpage" as a number and "pagecode" as text.
class IosJobRecords
{
public:
    static const QString kDoneText;   // "已完成"
    static const QString kFailedText; // "失败"

    // A member of a record: a JSON string as it is, anything else empty.
    static QString field(const QJsonObject& record, const QString& key);

    // The state column: "1" `runningText`, "3" "已完成", anything else
    // (empty and missing included) "失败".
    static QString stateText(const QString& state, const QString& runningText);

    // "1.50M": a size in bytes, decimal text, in MiB with two decimals. Any
    // size a package can have is read (also above 4 GiB); text that is no
    // decimal number of bytes shows "0.00M".
    static QString sizeText(const QString& bytes);

    // "totalpage" of a reply's pagebar as decimal text: a whole JSON number,
    // anything else (text included) "0".
    static QString totalPageText(const QJsonObject& pagebar);
    // "pagecode" of a reply's pagebar: a JSON string, anything else empty.
    static QString pageCodeText(const QJsonObject& pagebar);
};
