/*
 * Decides from the account's role and rights whether an action may start; role 2 is judged bit by
 * bit, and checkPermission shows the refusal.
 */
#include "foundation/ActionRights.h"

#include "foundation/LoginValues.h"
#include "foundation/Permission.h"
#include "foundation/widgets/MsgDialog.h"

#include <QMessageBox>

bool guardRights(std::initializer_list<int> bits)
{
    if (g_userRole == 0) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("您的账号无权限执行此操作!"),
                             QMessageBox::Ok);
        return false;
    }
    if (g_userRole != 2)
        return true;
    // With rights 0x5, bit 0x4 gives 4 and passes, bit 0x2 gives 0 and ends the loop, so one box
    // is shown at most.
    for (const int bit : bits) {
        if (!checkPermission(g_userRights & bit, QStringLiteral("您的账号没有权限进行此项操作!")))
            return false;
    }
    return true;
}
