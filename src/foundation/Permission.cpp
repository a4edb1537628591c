/*
 * Passes any non-zero value silently and answers zero with the caller's message in a box.
 */
#include "foundation/Permission.h"

#include "foundation/widgets/MsgDialog.h"

#include <QMessageBox>

bool checkPermission(int allowed, const QString& message)
{
    if (allowed != 0)
        return true;
    show_information_box(nullptr, QStringLiteral("提示"), message, QMessageBox::Ok);
    return false;
}
