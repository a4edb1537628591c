// open_on_desktop <file>: the console's desktop opener alone, for
// scripts/check-run. It hands the file to the desktop as the console's pages
// do (openOnDesktop, as 打开 a result does) and then runs, as the console
// does, until it is ended. A file that the desktop could not take ends it
// with exit code 1.

#include "foundation/widgets/DesktopOpener.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: open_on_desktop <file>\n", stderr);
        return 2;
    }
    const QString file = arguments.at(1);
    if (!openOnDesktop(QUrl::fromLocalFile(file), NotOpenedKind::File, file))
        return 1;
    return QApplication::exec();
}
