// ziptest <package>: tests every entry of a zip archive (APK, AAB, IPA, OBB)
// and prints {"flag":"True"} for a sound archive, {"flag":"False","error":...}
// otherwise, with exit code 0 either way: the verdict is its answer. Only a
// call it cannot serve (wrong arguments) exits 2.

#include "foundation/check/ZipArchive.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();

    QJsonObject answer;
    bool sound = false;
    const bool usable = arguments.size() == 2;
    if (!usable) {
        answer.insert(QStringLiteral("error"), QStringLiteral("usage: ziptest <package>"));
    } else {
        QString problem;
        sound = ZipArchive::testEntries(arguments.at(1), &problem);
        if (!sound)
            answer.insert(QStringLiteral("error"), problem);
    }
    answer.insert(QStringLiteral("flag"), sound ? QStringLiteral("True") : QStringLiteral("False"));

    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return usable ? 0 : 2;
}
