#pragma once

#include <QJsonValue>
#include <QString>

// What a successful self-update check offers, read from the reply's "data"
// (a text that holds a JSON object). A new console build wins over a tools
// archive that came with it.
struct ToolUpdateOffer {
    enum Kind { ConsoleBuild = 0, ToolsArchive = 1 };

    QString wexlorUrl;   // download page of a new console build
    QString wexlorFlag;  // for the build: 0 forced, anything else optional
    QString scriptUrl;   // the tools archive
    QString scriptFlag;
    QString scriptMd5;   // what the downloaded archive must hash to

    // The one thing to act on: wexlorUrl (kind ConsoleBuild, flag from
    // wexlorFlag) when given, otherwise scriptUrl (possibly empty).
    QString chosenUrl;
    int kind = ToolsArchive;
    int flag = 0;

    // "data" as the reply carries it. Anything but a text holding a JSON
    // object offers nothing.
    static ToolUpdateOffer fromData(const QJsonValue& data);

    // A member as text: a JSON string as it is, a whole number as its
    // digits ("wexlor_flag": 1 is "1"), anything else empty.
    static QString memberText(const QJsonValue& value);
    // A flag text as a number; empty or not a number is 0.
    static int flagValue(const QString& text);
};
