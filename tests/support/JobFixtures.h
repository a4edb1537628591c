#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class DevService;

// The stand-in's job engine (devservice/lib/jobs.php) from a test: packages
// to upload, packages registered as uploaded without the piece upload, and
// the planned outcome of the jobs to come.
namespace jobfixtures {

// An APK (aapt, ApkFixtureBuilder) that carries the SDK for `mainChid` and
// `secid`, with `assets` (name below assets/, size in bytes) of repeatable
// content. False with *error set when it could not be built.
bool buildPackage(const QString& path, const QString& mainChid, const QString& secid,
                  const QList<QPair<QString, int>>& assets, QString* error = nullptr,
                  const QString& packageName = QStringLiteral("com.movane.fixture"));

// Registers `path` as a file that uploadfile.php took with `part` for the
// account `accountId` (copied into the state folder, a row of uploads) and
// returns its file id; empty on failure.
QString registerUpload(const DevService& service, const QString& path, const QString& part,
                       int accountId = 80001);

// devservice/admin job SCRIPT MD5 PLAN: how the jobs of `script` ("*" every
// script) for `md5` ("*" every package) are to go, e.g. {"queries": 0},
// {"outcome": "fail", "note": "…"}, {"smd5": "upper"}, {"download_failures": 3}
// (devservice/README.md, "Jobs").
bool plan(const DevService& service, const QString& script, const QString& md5, const QJsonObject& plan);

// The job row of the stand-in (states as a JSON object), empty when none.
QJsonObject job(const DevService& service, const QString& script, const QString& md5);

// The files in the folder of `resultPath` whose name is the result's followed
// by more (download_app.apk.1a2b3c4d.part), or the result's with a mark of
// eight hexadecimal digits before its extension (download_app.1a2b3c4d.apk, a
// result kept under a name of its own), the result itself not counted: what
// fetches of the result left beside it. Full paths, sorted.
QStringList filesBeside(const QString& resultPath);

} // namespace jobfixtures
