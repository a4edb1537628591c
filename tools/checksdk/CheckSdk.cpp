// Stand-in of the closed integration checker for APK and AAB packages:
//
//   CheckSdk PACKAGE JSON XML RES VERSION WORKDIR SDKAPK SECID CHID
//
// JSON is the rule set's file-comparison list, a JSON object:
//   {"files": ["classes.dex", "assets/movane/sdk.properties", ...],
//    "hotupdate": ["assets/movane/hotupdate.properties", ...]}
// Every name of "files" is looked up among the package's entries (a bundle's
// base module as the APK made from it would hold it: base/dex/classes.dex is
// classes.dex, base/assets/x is assets/x) and written to the result file beside the
// package, <file name up to its first dot>_compare_result.txt, one per line:
// "@name" when the package has it, "name" when it is missing. "type" is "1"
// when any "hotupdate" name is missing (the package has no hot-update part),
// else "0". XML and RES must exist (their content is not compared here).
// Prints {"flag":"sccess","type":...} (the checker's spelling); a missing or
// unreadable rule set or package prints {"flag":"fail","msg":...}. A dated
// log (yyyy_MM_dd_...) goes to WORKDIR/data/checksdk/check_log/. Exit 0.
//
// Switches for tests (environment):
//   MOVANE_CHECKSDK_RECORD=FILE   append the arguments as one JSON array line to FILE
//   MOVANE_CHECKSDK_SLEEP_MS=N    wait N ms before the work
//   MOVANE_CHECKSDK_FLAG=TEXT     print TEXT as "flag" after the work
//   MOVANE_CHECKSDK_SILENT=1      print nothing
//   MOVANE_CHECKSDK_EXIT=N        exit with N after a check that succeeded

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <cstdio>

namespace {

QFile* g_log = nullptr;

void logLine(const QString& text)
{
    if (g_log)
        g_log->write(text.toUtf8() + '\n');
}

void print(QJsonObject reply)
{
    if (qEnvironmentVariableIsSet("MOVANE_CHECKSDK_FLAG"))
        reply.insert(QStringLiteral("flag"), qEnvironmentVariable("MOVANE_CHECKSDK_FLAG"));
    logLine(QStringLiteral("reply: ") + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    if (qEnvironmentVariableIntValue("MOVANE_CHECKSDK_SILENT") == 1)
        return;
    const QByteArray line = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

int fail(const QString& why)
{
    print({{QStringLiteral("flag"), QStringLiteral("fail")}, {QStringLiteral("msg"), why}});
    return 0;
}

void record(const QStringList& arguments)
{
    const QString path = qEnvironmentVariable("MOVANE_CHECKSDK_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
}

QString resultPath(const QString& package)
{
    const QFileInfo info(package);
    return info.absolutePath() + QLatin1Char('/') + info.fileName().section(QLatin1Char('.'), 0, 0)
        + QStringLiteral("_compare_result.txt");
}

// Where an entry of a bundle's base module lies in the APK made from it.
QString apkName(const QString& entry)
{
    if (!entry.startsWith(QLatin1String("base/")))
        return entry;
    const QString inModule = entry.mid(5);
    for (const char* folder : {"dex/", "root/", "manifest/"}) {
        if (inModule.startsWith(QLatin1String(folder)))
            return inModule.mid(int(qstrlen(folder)));
    }
    return inModule;
}

QStringList names(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& name : value.toArray())
        list << name.toString();
    return list;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    record(arguments);
    if (arguments.size() != 9)
        return fail(QStringLiteral("usage: CheckSdk PACKAGE JSON XML RES VERSION WORKDIR SDKAPK SECID CHID"));

    const QString package = arguments.at(0);
    const QString json = arguments.at(1);
    const QString workDir = arguments.at(5);
    QFile log;
    if (QDir().mkpath(workDir + QStringLiteral("/data/checksdk/check_log"))) {
        log.setFileName(workDir + QStringLiteral("/data/checksdk/check_log/")
                        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HHmmss_zzz"))
                        + QStringLiteral("_checksdk.log"));
        if (log.open(QIODevice::WriteOnly))
            g_log = &log;
    }
    logLine(QStringLiteral("package: ") + package);
    logLine(QStringLiteral("rules: ") + json);
    logLine(QStringLiteral("version: ") + arguments.at(4));

    const int sleepMs = qEnvironmentVariableIntValue("MOVANE_CHECKSDK_SLEEP_MS");
    if (sleepMs > 0)
        QThread::msleep(ulong(sleepMs));

    if (json.isEmpty())
        return fail(QStringLiteral("no rule set: the account has neither subpackaging nor hot update"));
    QFile rules(json);
    if (!rules.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the rule set %1").arg(json));
    const QJsonObject list = QJsonDocument::fromJson(rules.readAll()).object();
    if (list.isEmpty())
        return fail(QStringLiteral("the rule set %1 is no JSON object").arg(json));
    if (!QFileInfo(arguments.at(2)).isFile() || !QFileInfo(arguments.at(3)).isDir())
        return fail(QStringLiteral("the rule set's content file or resource folder is missing"));

    bool readable = false;
    const QStringList entries = ZipArchive::entryNames(package, &readable);
    if (!readable)
        return fail(QStringLiteral("cannot read the package %1").arg(package));
    QSet<QString> present;
    for (const QString& entry : entries)
        present.insert(apkName(entry));

    QByteArray result;
    for (const QString& name : names(list.value(QStringLiteral("files"))))
        result += (present.contains(name) ? "@" : "") + name.toUtf8() + '\n';
    bool hotUpdate = true;
    for (const QString& name : names(list.value(QStringLiteral("hotupdate"))))
        hotUpdate = hotUpdate && present.contains(name);

    QFile out(resultPath(package));
    if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size())
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    out.close();
    logLine(QStringLiteral("result: ") + out.fileName());
    print({{QStringLiteral("flag"), QStringLiteral("sccess")},
           {QStringLiteral("type"), hotUpdate ? QStringLiteral("0") : QStringLiteral("1")}});
    return qEnvironmentVariableIntValue("MOVANE_CHECKSDK_EXIT");
}
