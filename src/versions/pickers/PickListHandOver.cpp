/*
 * Defines the hand-over values, each empty until an opener writes it.
 */
#include "versions/pickers/PickListHandOver.h"

QString g_regionSelection;
QString g_androidVersionSelection;
QJsonArray g_phoneModelList;
QString g_phoneModelSelection;
QJsonArray g_serverList;
QString g_serverSelection;
QJsonArray g_excludedFileList;
