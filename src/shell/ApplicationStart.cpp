#include "shell/ApplicationStart.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/UiFonts.h"
#include "shell/QtTranslations.h"
#include "shell/StyleSheet.h"
#include "shell/TerminationSignals.h"

#include <QDebug>
#include <QFont>

void prepareApplication()
{
    TerminationSignals::install();
    const bool chinese = installQtTranslations();
    installFontSubstitutions();
    const bool styled = loadStyleSheet();
    // The service's addresses (data/console.ini), before anything asks the service.
    loadServerSettings();
    // What the start-up made of the machine, for a support request.
    qDebug().noquote() << QStringLiteral("start-up: Qt texts %1, font 微软雅黑 as %2, style sheet %3, service %4")
                              .arg(chinese ? QStringLiteral("zh_CN") : QStringLiteral("English"),
                                   QFont::substitutes(QStringLiteral("微软雅黑")).join(QLatin1Char('/')),
                                   styled ? QStringLiteral("data/qss/white.css") : QStringLiteral("none"),
                                   serverBases().apiDefault);
}
