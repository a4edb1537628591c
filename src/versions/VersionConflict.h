#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the service reports with code "180" to a release ("updatechannel"):
// the new package conflicts with versions it knows. The kind chooses the
// question put to the operator; the rest is shown to them.
class VersionConflict
{
public:
    enum Kind {
        DeletedSameCode, // a deleted base package had this versionCode (update_del)
        SameCode,        // a base package with this versionCode exists (update_up)
        Lacking,         // new versionCode; signature, libraries or permissions differ (update_lack)
        Unknown,         // a kind this console does not know: ask before confirming it
    };

    // Reads the reply's "data". Numbers may come as JSON numbers or as texts
    // of digits, and the delete flag as "1" or 1: the service is not strict
    // about its types, and a misread type would put the wrong question.
    static VersionConflict fromData(const QJsonObject& data);

    Kind kind() const { return m_kind; }
    int sameVersionCode() const { return m_sameVersionCode; }
    bool deleted() const { return m_deleted; }
    int signatureMatch() const { return m_signatureMatch; }
    QJsonArray libraries() const { return m_libraries; }
    QJsonArray permissions() const { return m_permissions; }
    // {libdiff, newperm}, as update_del and update_up take them.
    QList<QJsonArray> differences() const { return {m_libraries, m_permissions}; }
    // {signature note, libraries, permissions}, as update_lack takes them:
    // each library followed by "&", each permission upper-cased and followed by "&".
    QStringList lackNotes() const;

    static QString signatureNote(); // "与上一版本相比签名不同, 可能无法升级"
    // A whole number from a JSON number or a text of decimal digits; 0 otherwise.
    static int wholeNumber(const QJsonValue& value);

    // The grid texts of update_del and update_up: "缺少 " and the libraries
    // separated by tabs (upper-cased when `upper`), and "缺少 " and the
    // permissions each followed by " ," with the last character dropped.
    static QString libraryText(const QJsonArray& libraries, bool upper);
    static QString permissionText(const QJsonArray& permissions);

private:
    Kind m_kind = Lacking;
    int m_sameVersionCode = 0;
    bool m_deleted = false;
    int m_signatureMatch = 0;
    QJsonArray m_libraries;
    QJsonArray m_permissions;
};
