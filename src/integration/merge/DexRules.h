#pragma once

#include <QString>

// The merge tool's dex rules, data/apkmerger/dexTool/dex/mainDexClasses.rules,
// kept as the service's tool script hands them out ("getDexConfig": "data"
// holds the file in base64).
//
// The file is replaced only by a reply with code "0" whose "data" decodes;
// it is written beside the target and put in place whole. Anything else
// keeps the rules in place.
class DexRules
{
public:
    static QString rulesPath();

    struct Outcome {
        bool written = false;
        bool transportFailed = false;
        QString message;   // why not, for the user
    };
    // Makes an empty rules file when there is none, asks the service
    // (blocking, tag "getDexConfig") and writes what it answered.
    static Outcome update(const QString& mainChid);
    // The part after the request: reads the reply body and writes the file.
    static Outcome apply(const QByteArray& replyBody);
};
