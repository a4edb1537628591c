#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// What the batch edit dialog's editors hold when "保存" is pressed.
struct BatchEditValues {
    int forceIndex = 0;          // 0 非强制升级, 1 强制升级
    int installIndex = 0;        // 0 否, 1 是
    QString area = QStringLiteral("全部");
    QString count;               // the update count field as typed
    int noticeIndex = 0;         // 0 无提示, 1 提示
    QString noticeTitle;
    QString noticeText;
    int preDownloadIndex = 0;    // 0 否, 1 是
    QString time;                // "yyyy-MM-dd hh:mm:ss" or empty
    QString description;
    QString mobileNetwork = QStringLiteral("允许");     // 允许 / 不允许
    QString forcedWifiNotice = QStringLiteral("提示");  // 提示 / 不提示
    int optionalWifiNoticeIndex = 0;                    // 0 不提示, 1 提示
    QString mobileNotice = QStringLiteral("提示");      // 提示 / 不提示
    int afterUpdateIndex = 0;                           // 0 不提示, 1 提示
    QString online = QStringLiteral("上线");            // 上线 / 下线
};

// The "multiconfig" request of the batch edit dialog: the ticked functions,
// in the service's order, with the keys of each.
class BatchEditRequest
{
public:
    // The functions and their ids ("m_function").
    enum Function {
        Force = 4,
        Install = 12,
        Region = 14,
        Limit = 5,
        Notice = 9,
        PreDownload = 13,
        Schedule = 15,
        Description = 8,
        UpdateControl = 20,
        Online = 50,
    };
    // The order in which the functions are sent.
    static const QList<Function>& order();

    // The update count field holds digits only (an empty one passes).
    static bool countIsValid(const QString& count);
    // "dloadmax": the count as a decimal number, "0" when empty or beyond
    // the 32-bit range.
    static QString countValue(const QString& count);

    // The request; "m_function" lists the ticked ids in order() joined by
    // "+". Empty when nothing is ticked.
    static QMap<QString, QString> build(const QString& chid, const QString& subchids, const QSet<Function>& ticked,
                                        const BatchEditValues& values);
};
