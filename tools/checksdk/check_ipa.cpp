// Stand-in of the closed integration checker for IPA packages:
//
//   check_ipa PACKAGE CHID
//
// Reads Payload/<name>.app/Info.plist and writes beside the package
// <file name up to its first dot>_compare_result.txt holding
// {"check_flag":"right"} when "MOVANE_APPID" is CHID and "Movane_secid" is
// not empty, else {"check_flag":"wrong","msg":...}. Prints {"flag":"sccess"}
// (the checker's spelling); a package that cannot be read prints
// {"flag":"fail","msg":...}. Exit 0.
//
// Switches for tests (environment):
//   MOVANE_CHECKIPA_RECORD=FILE   append the arguments as one JSON array line to FILE
//   MOVANE_CHECKIPA_SLEEP_MS=N    wait N ms before the work
//   MOVANE_CHECKIPA_FLAG=TEXT     print TEXT as "flag" after the work
//   MOVANE_CHECKIPA_SILENT=1      print nothing
//   MOVANE_CHECKIPA_EXIT=N        exit with N after a check that succeeded

#include "../py_script/PlistReader.h"

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QVariantMap>

#include <cstdio>

namespace {

void print(QJsonObject reply)
{
    if (qEnvironmentVariableIsSet("MOVANE_CHECKIPA_FLAG"))
        reply.insert(QStringLiteral("flag"), qEnvironmentVariable("MOVANE_CHECKIPA_FLAG"));
    if (qEnvironmentVariableIntValue("MOVANE_CHECKIPA_SILENT") == 1)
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
    const QString path = qEnvironmentVariable("MOVANE_CHECKIPA_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
}

QString plistText(const QVariantMap& plist, const char* key)
{
    const QVariant value = plist.value(QLatin1String(key));
    return value.isValid() ? value.toString().trimmed() : QString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    record(arguments);
    if (arguments.size() != 2)
        return fail(QStringLiteral("usage: check_ipa PACKAGE CHID"));
    const int sleepMs = qEnvironmentVariableIntValue("MOVANE_CHECKIPA_SLEEP_MS");
    if (sleepMs > 0)
        QThread::msleep(ulong(sleepMs));

    const QString package = arguments.at(0);
    bool readable = false;
    const QStringList entries = ZipArchive::entryNames(package, &readable);
    if (!readable)
        return fail(QStringLiteral("cannot read the archive %1").arg(package));
    static const QRegularExpression infoPlist(QStringLiteral("^Payload/[^/]+\\.app/Info\\.plist$"));
    QString entry;
    for (const QString& name : entries) {
        if (infoPlist.match(name).hasMatch()) {
            entry = name;
            break;
        }
    }
    QByteArray bytes;
    if (entry.isEmpty() || !ZipArchive::readEntry(package, entry, &bytes))
        return fail(QStringLiteral("no readable Payload/*.app/Info.plist in %1").arg(package));
    QString error;
    const QVariantMap plist = PlistReader::read(bytes, &error).toMap();

    QJsonObject verdict;
    if (plistText(plist, "MOVANE_APPID") != arguments.at(1)) {
        verdict = {{QStringLiteral("check_flag"), QStringLiteral("wrong")},
                   {QStringLiteral("msg"), QStringLiteral("MOVANE_APPID is not %1").arg(arguments.at(1))}};
    } else if (plistText(plist, "Movane_secid").isEmpty()) {
        verdict = {{QStringLiteral("check_flag"), QStringLiteral("wrong")},
                   {QStringLiteral("msg"), QStringLiteral("Movane_secid is missing")}};
    } else {
        verdict = {{QStringLiteral("check_flag"), QStringLiteral("right")}};
    }
    const QFileInfo info(package);
    QFile out(info.absolutePath() + QLatin1Char('/') + info.fileName().section(QLatin1Char('.'), 0, 0)
              + QStringLiteral("_compare_result.txt"));
    const QByteArray text = QJsonDocument(verdict).toJson(QJsonDocument::Compact) + '\n';
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    print({{QStringLiteral("flag"), QStringLiteral("sccess")}});
    return qEnvironmentVariableIntValue("MOVANE_CHECKIPA_EXIT");
}
