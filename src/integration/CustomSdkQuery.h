#pragma once

#include <QMap>
#include <QString>

// The tool script's "customsdk" question: is there an SDK package (or a set
// of integration-check rules) other than the one last downloaded for this
// account? The digest of what was last downloaded is kept in the main
// channel's downloading.ini ("sdkmd5", "rulemd5").
class CustomSdkQuery
{
public:
    enum Kind { SdkPackage, CheckRules };

    struct Outcome {
        bool answered = false;     // the service answered with code "0"
        bool transportFailed = false; // the request did not get through (message: why)
        QString code;              // the reply's "code" as text, empty when unreadable
        QString message;           // why not, for the page or the log
        bool newer = false;        // it names another digest, with an address
        QString md5;               // the digest it names
        QString url;               // where to fetch it
    };

    explicit CustomSdkQuery(Kind kind);

    // The operation tag: "Down_Sdk" or "Get_CheckRule".
    QString tag() const;
    // "sdkmd5"/"sdkurl" or "rulemd5"/"ruleurl".
    QString md5Key() const;
    QString urlKey() const;

    // working directory + data/apkmerger/sdkapk/downloading/<mainChid>/downloading.ini
    static QString downloadingIniPath(const QString& mainChid);
    // The digest stored there, empty when none was stored.
    QString storedMd5(const QString& mainChid) const;
    // The question names the SDK package held ("sdkmd5"), whichever is asked about.
    QMap<QString, QString> request(const QString& mainChid, const QString& storedSdkMd5) const;

    // Posts the question (blocking) and reads the answer. Another package is
    // due when its digest differs from the stored one (for the SDK package:
    // the one sdk.apk has) and neither the digest nor the address is empty.
    Outcome ask(const QString& mainChid) const;
    Outcome read(const QByteArray& replyBody, const QString& storedMd5) const;

private:
    Kind m_kind;
};
