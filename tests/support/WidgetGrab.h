#pragma once

#include <QString>

class QWidget;

// Saves a picture of `widget` (shown and laid out first) as
// <build>/grabs/<name>.png, for a person to look at. The path written, or an
// empty text when saving failed.
QString saveWidgetGrab(QWidget* widget, const QString& name);
