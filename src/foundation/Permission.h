#pragma once

#include <QString>

// The rights check of the guarded actions: true when `allowed` is not 0;
// otherwise shows `message` in the information box ("提示", OK), waits until
// it is closed and returns false. Outside the GUI thread the box is handed to
// the GUI thread and the call returns false at once.
bool checkPermission(int allowed, const QString& message);
