#pragma once

#include <QJsonArray>
#include <QString>

// What an opener hands to a pick-list dialog: it writes the previous choice
// (and, for the lists the service sends, the choices) just before it builds
// the dialog, which reads them only in its constructor. Each keeps the last
// value written for the rest of the run.
//
// GUI thread only: openers and pickers are widgets, so no lock.

extern QString g_regionSelection;          // RegionWidget: regions joined by "+", or "全部"
extern QString g_androidVersionSelection;  // BlackListWidget: Android version names joined by "+"
extern QJsonArray g_phoneModelList;        // PhoneWidget: the phone models offered
extern QString g_phoneModelSelection;      // PhoneWidget: models joined by ","
extern QJsonArray g_serverList;            // ServerWidget: the game servers offered
extern QString g_serverSelection;          // ServerWidget: servers joined by "+"
extern QJsonArray g_excludedFileList;      // noUpdateFileDialog: the files never updated
