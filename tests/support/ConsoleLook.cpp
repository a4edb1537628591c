/*
 * Gives the running QApplication the console's fonts and style sheet; a sheet that cannot be
 * opened is passed over silently.
 */
#include "support/ConsoleLook.h"

#include "foundation/widgets/UiFonts.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>

void applyConsoleLook()
{
    installFontSubstitutions();
    QFile sheet(testpaths::sourceDir() + QStringLiteral("/resources/qss/white.css"));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
}
