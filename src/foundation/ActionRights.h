#pragma once

#include <initializer_list>

// The guard in front of an action that the account rights restrict (bits in
// foundation/LoginValues.h, namespace rights). Role 0 refuses with the notice
// "您的账号无权限执行此操作!"; role 2 needs every bit of `bits`, asked in order
// through checkPermission, and stops at the first one missing; any other role
// passes. Shows its boxes itself; GUI thread.
//
//     if (!guardRights({rights::AddChannel, rights::UploadVersion}))
//         return;
bool guardRights(std::initializer_list<int> bits);
