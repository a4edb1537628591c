#pragma once

#include <QString>

class QWidget;

// Pictures of widgets for looking at what a test built: grabToPng lays the
// widget out, renders it (shown or not) and writes <build>/grabs/<name>.png.
// Returns the file path, empty when the file could not be written.
namespace grabs {

QString folder();
QString grabToPng(QWidget* widget, const QString& name);

} // namespace grabs
