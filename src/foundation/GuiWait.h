#pragma once

#include <functional>

// Runs `work` in a thread of its own while the calling thread waits for it
// in a local event loop: called from the GUI thread, the windows keep
// painting and timers keep running, while user input is held back until the
// work has ended (so nothing the user does starts in the middle of it).
//
//     HelperToolResult run;
//     runWhileGuiWaits([&] { run = runHelperTool(program, arguments, timeoutMs); });
//
// Returns once `work` has returned. When the application quits during the
// wait, the work's thread is asked to stop (QThread::requestInterruption,
// which runHelperTool obeys) and waited for.
void runWhileGuiWaits(const std::function<void()>& work);
