#pragma once

#include <QMap>
#include <QString>

// The release options of one new Android version as the version upload
// dialog holds them, and the "updatechannel" request built from them.
struct ReleaseForm {
    int nosdk = 0;           // the last APK check's verdict: 1 when it lacks the SDK for this channel
    int mainChid = 0;        // the account's main channel id
    QString subChid;
    int force = 0;           // 0 "非强制升级", 1 "强制升级"
    int install = 0;         // 0 "否", 1 "是"
    int notifyMode = 0;      // 0 "无提示", 1 "提示"
    QString notifyTitle;
    QString notifyText;
    QString subchstr;        // channels that may upgrade
    QString startver;        // the version from which devices may upgrade
    QString releaseTime;     // "yyyy-MM-dd hh:mm:ss" or empty
    QString remark;
    QString apkFileId;
    QString obbFileId;
};

class UpdateRequest
{
public:
    // The "updatechannel" map; `checked` is "0" for the first post and "1"
    // for a post that confirms a conflict. The notification texts go only
    // with notification mode 1.
    static QMap<QString, QString> params(const ReleaseForm& form, const QString& checked);

    // Why the form cannot be released as it stands (for the operator); empty
    // when it can. A notice without a title or text would reach the players'
    // status bar empty.
    static QString refusal(const ReleaseForm& form);
};
