#pragma once

#include <QMetaType>
#include <QString>

// One game package on the integration page: the package, the options the
// merge tool gets for it, and how far it has come. A plain value; the table
// model (PackModel) keeps them in table order.
struct PackRow {
    QString filePath;        // absolute path of the APK or AAB
    QString fileName;        // text of the 文件名 column: the same path
    QString clientChid;      // letters, digits and "_"
    qint8 orientation = 0;   // 0 landscape (横屏), 1 portrait (竖屏)
    qint8 overlay = 0;       // 1 once the update dialog's overlay was configured
    qint8 state = 0;         // PackState
    int chid = 0;            // the account's main channel id
    QString region;          // "国内", "大陆以外-其他地区", "大陆以外-台湾地区"
    QString type;            // "unity分包", "cocos分包", "UE4虚幻", "大包" or empty
    QString version;         // MOVANE_VERCODE for the SDK, may be empty
    QString typeCode;        // what the merge tool gets for the type: "1", "0" or empty (0)
    QString chineseNames;    // archive entries with Chinese names, each "\t<name>\t\n"
    QString showMode;        // scale mode of the dialog's background: "0", "1", "2" or empty
    QString crashLog = QStringLiteral("是");   // crash-log reporting: "是" or "否"
    bool hasChinese = false; // chineseNames is not empty

    // A row as the page adds it for a chosen package. The region follows the
    // account (overseas accounts have main channel ids from 800000 on), the
    // type the account's switches: subpackaging first, then hot update.
    static PackRow added(const QString& path, const QString& chineseNames, int mainChid, const QString& subpack,
                         const QString& mhot);
};

// Row states: what the 状态 column draws and what moves a row on.
namespace PackState {
constexpr int Unconfirmed = 0;   // 开始集成: options may still change
constexpr int Waiting = 1;       // 等待集成: the merge timer takes it
constexpr int Merging = 2;       // 集成中
constexpr int Merged = 3;        // 集成完成: the sign timer takes it
constexpr int MergeFailed = 4;   // 集成失败
constexpr int Signing = 5;       // 签名中
constexpr int Signed = 6;        // 签名成功
constexpr int SignFailed = 7;    // 签名失败
constexpr int Forbidden = 8;     // 禁止集成
} // namespace PackState

// Columns of the integration table.
namespace PackColumn {
constexpr int Chid = 0;
constexpr int FileName = 1;
constexpr int ClientChid = 2;
constexpr int CrashLog = 3;
constexpr int Region = 4;
constexpr int Type = 5;
constexpr int Version = 6;
constexpr int Orientation = 7;
constexpr int Overlay = 8;
constexpr int HasChinese = 9;
constexpr int State = 10;
constexpr int Detail = 11;
constexpr int ChineseNames = 12;
constexpr int ShowMode = 13;
constexpr int Count = 14;
} // namespace PackColumn

// Region and type texts that carry meaning beyond display.
namespace PackTexts {
inline const QString Domestic = QStringLiteral("国内");
inline const QString Overseas = QStringLiteral("大陆以外-其他地区");
inline const QString Taiwan = QStringLiteral("大陆以外-台湾地区");
inline const QString CrashLogNo = QStringLiteral("否");
// Main channel ids from here on are overseas accounts.
constexpr int OverseasChidFrom = 800000;
} // namespace PackTexts

Q_DECLARE_METATYPE(PackRow)
