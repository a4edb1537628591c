#include "support/WidgetGrab.h"

#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

QString saveWidgetGrab(QWidget* widget, const QString& name)
{
    if (!widget)
        return QString();
    widget->show();
    QApplication::processEvents();
    const QString dir = testpaths::binaryDir() + QStringLiteral("/grabs");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}
