#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations()
{
    // Qt's own folder, then a "translations" folder beside the program (where
    // a deployed console carries them).
    const QStringList folders {QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // "qt_zh_CN" gathers the catalogues of the modules (qtbase and the others).
        if (translator->load(QStringLiteral("qt_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    qWarning() << "Qt's Chinese translations were not found; its own texts stay English";
    return false;
}
