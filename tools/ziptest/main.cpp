// ziptest <package>: tests every entry of a zip archive (APK, AAB, IPA, OBB)
// and answers on stdout: {"flag":"True"} with exit code 0 for a sound archive,
// {"flag":"False","error":...} with exit code 1 otherwise, as real testers
// may. A call it cannot serve (wrong arguments) answers nothing: usage on
// stderr, exit code 2.

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: ziptest <package>\n", stderr);
        return 2;
    }

    QJsonObject answer;
    QString problem;
    const bool sound = ZipArchive::testEntries(arguments.at(1), &problem);
    if (!sound)
        answer.insert(QStringLiteral("error"), problem);
    answer.insert(QStringLiteral("flag"), sound ? QStringLiteral("True") : QStringLiteral("False"));

    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return sound ? 0 : 1;
}
