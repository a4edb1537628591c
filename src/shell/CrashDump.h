#pragma once

#include <QString>

// Crash dumps. On Windows the console wrote a minidump from its unhandled-
// exception filter; here fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) write a text report named <yyyy-MM-dd-HH-mm-ss-zzz>.dmp into the
// current directory: the signal, the local time and a backtrace.
//
// A signal handler cannot show a Qt dialog, so the crash notice is shown by a
// fresh process: the handler starts `noticeProgram` (normally the console
// itself) with kCrashNoticeVariable set to the dump's path, waits for it, and
// then lets the signal end the process. An empty `noticeProgram` shows nothing.
void installCrashHandlers(const QString& noticeProgram);

// Set in the environment of the notice process.
inline constexpr char kCrashNoticeVariable[] = "MOVANE_CRASH_NOTICE";

// The notice of a crashed console: a modal box with the crash text and one
// "关闭" button. Needs a QApplication.
void showCrashNotice();
