#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The hot-update settings of one version as the "advanced" reply gives them,
// one member per reply key, kept as the service sent them. No widgets: the
// settings editor fills its rows from here, and the pick lists read their
// choices and previous selections from here.
//
// A missing key reads as empty text, 0 or an empty array. Index keys are
// read from a number or from integer text alike, since the service is not
// consistent about which it sends. A number out of its member's range makes
// the whole reply unreadable.
class HotUpdateSettings
{
public:
    // Reads the inner object of the reply ("data" parsed once more).
    static HotUpdateSettings fromData(const QJsonObject& data);

    // Row 26: the version list in force, the black list when there is one.
    QString versionList() const { return blackverstr.isEmpty() ? white_ver : blackverstr; }
    bool isBlackList() const { return !blackverstr.isEmpty(); }

    QString force;        // row 1 index, as text
    QString install;      // row 2
    int ntfymode = 0;     // row 6
    QString ntfyti;       // row 7
    QString ntfymsg;      // row 8
    QString pred;         // row 9
    int numode = 0;       // row 11
    int wfmode = 0;       // row 12
    int wnfmode = 0;      // row 13
    int npmode = 0;       // row 14
    int fnmode = 0;       // row 15
    QString modelmode;    // row 20
    QString wbmode_imei;  // row 22, also the IMEI mode a list is stored for
    QString dloadmax;     // row 5 (row 4 follows it)
    QString rtime;        // row 10
    QString verdesc;      // row 3
    QString androidver;   // row 16, the service's numbers joined by "+"
    QString area;         // row 17
    QJsonArray devdata;   // phone models offered by the picker
    QString modelstr;     // row 21
    QJsonArray serverdata;
    QString serverstr;    // row 24
    QJsonArray verdata;   // versions offered by the row 26 pop-up
    QString blackverstr;
    QString white_ver;

    bool hasImeiUrl = false;
    QString imeiurl;

    // The common-version block: rows 27 to 29.
    bool hasCommon = false;
    QJsonArray cpdata;
    QJsonArray svdata;
    QString cpstr;
    QString svstr;
    QString p_dirstr;

    // Files that are never updated: row 30 and the excluded-files list.
    bool hasOverlay = false;
    QString overlay;
    QStringList overlayList;

    // Keys whose numbers are too large for their member: the reply cannot
    // be read faithfully and is refused (isReadable() false).
    QStringList unreadable;
    bool isReadable() const { return unreadable.isEmpty(); }
};
