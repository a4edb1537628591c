/*
 * Renders a widget to a PNG in a grabs folder under the test binary directory, once its style and
 * layout are settled.
 */
#include "support/WidgetGrab.h"

#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace grabs {

QString folder()
{
    const QString path = testpaths::binaryDir() + QStringLiteral("/grabs");
    QDir().mkpath(path);
    return path;
}

QString grabToPng(QWidget* widget, const QString& name)
{
    if (!widget)
        return QString();
    widget->ensurePolished();
    if (QLayout* layout = widget->layout())
        layout->activate();
    // Delivers events already posted, such as pending layout requests, so the picture includes
    // their effect.
    QApplication::sendPostedEvents();
    const QString path = folder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

} // namespace grabs
