#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The standard file and colour dialogs as the pages open them, with a hook
// through which tests choose without a dialog. GUI thread.
namespace choosers {

// QFileDialog::getOpenFileNames / getOpenFileName; empty when cancelled.
QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

// QColorDialog::getColor starting from `initial` (white when it is not
// valid); an invalid colour when the dialog was cancelled.
QColor color(const QColor& initial, QWidget* parent = nullptr, const QString& title = QString());

// Tests answer instead of the dialogs: the file hook gets the caption and the
// filter and returns the chosen paths (none: cancelled); the colour hook gets
// the starting colour and returns the choice (invalid: cancelled). An empty
// function brings the dialogs back.
using FileChooserHook = std::function<QStringList(const QString& caption, const QString& filter)>;
using ColorChooserHook = std::function<QColor(const QColor& initial)>;
void setFileChooserHookForTesting(FileChooserHook hook);
void setColorChooserHookForTesting(ColorChooserHook hook);

} // namespace choosers
