// The sanitizers' options that every program of the sanitized build starts
// with, also where no ASAN_OPTIONS / UBSAN_OPTIONS reach it: a program that
// the build runs (the overlay template's images), one started by hand, a
// child given an environment of its own. The environment's options come on
// top of these (CTest's send the reports to build-asan/sanitizer-reports).

// detect_leaks=0: Qt keeps allocations of its own until exit (the platform
// plugin's screens, the font database, metatypes); they are no fault of ours.
// verify_asan_link_order=0: tst_startup preloads libfaketime into the
// console, ahead of the sanitizer's runtime.
// abort_on_error=1: a report ends the process by SIGABRT, which a test that
// waits for a normal exit sees as a crash, not as an exit status it may take
// for one of the program's own.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1:verify_asan_link_order=0";
}

// A report of undefined behaviour ends the program (it is built with
// -fno-sanitize-recover), with the whole stack.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}
