#pragma once

#include "foundation/check/FileTailMd5.h"
#include "foundation/check/HelperTool.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Probes of a package file: through the helper tools, or by reading the
// archive itself. Safe from any thread unless noted.

// The archive tester's verdict: true only when it answers {"flag": "True"}.
bool checkZipFile(const QString& path, int timeoutMs = kZipTestTimeoutMs);

// The probe's "apk_info" facts of an APK; a fact it leaves out gives empty
// text, or 0 for the two numbers. False when the probe gave no answer
// (FileCheckRules::probe: a tool that failed, or an error answer); every
// out-parameter is then empty or 0.
bool getApkInfo(const QString& path, QString& md5, QString& clientChIdMeta, QString& packageName, int& chid,
                int& versionCode, QString& obbMd5, QString& versionName, QString& appName, QString& sdkFlag,
                QString& isBig, QString& secid, QString& movaneVercode, int timeoutMs = kProbeTimeoutMs);

// At least one of the signature files is in the archive (exact names).
bool isApkSigned(const QString& path);

// The archive carries one of the carrier-payment libraries.
bool hasCarrierPayLibs(const QString& path);

// A name holds Chinese characters when it holds one from U+4E00 to U+9FA5.
bool hasChineseCharacters(const QString& text);

// One pair per archive, in the given order: the archive path and its entry
// names that hold Chinese characters, each written "\t<name>\t\n". Unreadable
// archives and archives without such names get an empty text.
QList<QPair<QString, QString>> findChineseZipEntries(const QStringList& archivePaths);

// getFileMd5 of the whole file, computed on a worker thread while the calling
// thread (the GUI thread) keeps handling its events.
QString getFileMd5Threaded(const QString& path);
