/*
 * Loads the white theme from the base directory and applies it to the whole application.
 */
#include "shell/StyleSheet.h"

#include "foundation/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>

bool loadStyleSheet()
{
    const QString base = platform::isDarwin() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Runs before the file is opened, so the directory changes even when false is returned.
    QDir::setCurrent(base);

    QFile file(base + QStringLiteral("/data/qss/white.css"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    qApp->setStyleSheet(QString::fromLatin1(bytes));
    return true;
}
