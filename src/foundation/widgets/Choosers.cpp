/*
 * Passes each request for files or a colour to a test hook when one is set, and to the Qt dialog
 * otherwise. Both file functions share one hook, and each call looks at it anew, so a change
 * counts from the next call.
 */
#include "foundation/widgets/Choosers.h"

#include <QColorDialog>
#include <QFileDialog>

namespace {

choosers::FileChooserHook& fileHook()
{
    static choosers::FileChooserHook hook;
    return hook;
}

choosers::ColorChooserHook& colorHook()
{
    static choosers::ColorChooserHook hook;
    return hook;
}

} // namespace

namespace choosers {

void setFileChooserHookForTesting(FileChooserHook hook)
{
    fileHook() = std::move(hook);
}

void setColorChooserHookForTesting(ColorChooserHook hook)
{
    colorHook() = std::move(hook);
}

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (fileHook())
        return fileHook()(caption, filter);
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    // The first path is the choice; an empty list gives an empty string, as a cancelled dialog
    // does.
    if (fileHook())
        return fileHook()(caption, filter).value(0);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QColor color(const QColor& initial, QWidget* parent, const QString& title)
{
    // Settled before the hook is asked, so hook and dialog start from the same colour.
    const QColor start = initial.isValid() ? initial : QColor(Qt::white);
    if (colorHook())
        return colorHook()(start);
    return QColorDialog::getColor(start, parent, title);
}

} // namespace choosers
