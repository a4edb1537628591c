#pragma once

#include <QString>

// Fragments of the paths below the working directory. Each begins with "/" and
// is appended, as it stands, to QDir::currentPath() (or to a folder built from
// it) at the moment of use; nothing is inserted between the pieces. Folder
// fragments that end in "/" take their next piece without a leading "/".

inline const QString g_batchUpdateDir = QStringLiteral("/data/batchupdate/");
inline const QString g_apkToolsDir = QStringLiteral("/data/tools/apktools");
inline const QString g_toolsDir = QStringLiteral("/data/tools/");
inline const QString g_dexToolDir = QStringLiteral("/data/apkmerger/dexTool/dex/");
inline const QString g_apkMergeIni = QStringLiteral("/apkmerge.ini");
inline const QString g_overlayDir = QStringLiteral("/data/apkmerger/overlay/");
inline const QString g_overlayMainBackground =
    QStringLiteral("/res/drawable-nodpi/movane_main_background_normal.jpg");
inline const QString g_sdkApkDownloadingDir = QStringLiteral("/data/apkmerger/sdkapk/downloading/");
inline const QString g_downloadingIni = QStringLiteral("/downloading.ini");
inline const QString g_signCfgDir = QStringLiteral("/data/signcfg/");
inline const QString g_signIni = QStringLiteral("/sign.ini");
inline const QString g_overlayCheckboxNormal =
    QStringLiteral("/res/drawable-nodpi/movane_checkbox_bg_normal.png");
inline const QString g_overlayCheckboxChecked =
    QStringLiteral("/res/drawable-nodpi/movane_checkbox_bg_checked.png");
inline const QString g_overlayCenter = QStringLiteral("/res/drawable-nodpi/movane_center.png");
inline const QString g_overlayPositiveNormal =
    QStringLiteral("/res/drawable-nodpi/movane_btn_positive_normal.png");
inline const QString g_overlayPositivePressed =
    QStringLiteral("/res/drawable-nodpi/movane_btn_positive_pressed.png");
inline const QString g_overlayFooter = QStringLiteral("/res/drawable-nodpi/movane_footer.png");
inline const QString g_overlayDownCenter = QStringLiteral("/res/drawable-nodpi/movane_down_center.png");
inline const QString g_overlayNegativeNormal =
    QStringLiteral("/res/drawable-nodpi/movane_btn_negative_normal.png");
inline const QString g_overlayNegativePressed =
    QStringLiteral("/res/drawable-nodpi/movane_btn_negative_pressed.png");
inline const QString g_overlayHeader = QStringLiteral("/res/drawable-nodpi/movane_header.png");

// Helper tools, without a program suffix (see platform::programSuffix()).
inline const QString g_pyScriptPath = QStringLiteral("/data/CheckApk/py_script");
inline const QString g_zipTestPath = QStringLiteral("/data/CheckApk/ziptest");
inline const QString g_checkIpaPath = QStringLiteral("/data/checksdk/check_ipa");
inline const QString g_checkSdkPath = QStringLiteral("/data/checksdk/CheckSdk");
inline const QString g_mergerPath = QStringLiteral("/data/apkmerger/Merger");
inline const QString g_signToolPath = QStringLiteral("/data/tools/apktools/Sign");
inline const QString g_simplifierPath = QStringLiteral("/data/apkSimplify/Simplifier");
