// The sanitizers' options that every program of the sanitized build starts
// with, also where no ASAN_OPTIONS / UBSAN_OPTIONS reach it: a program that
// the build runs (the overlay template's images), one started by hand, a
// child given an environment of its own. The environment's options come on
// top of these (CTest's send the reports to build-asan/sanitizer-reports).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// GCC's runtime of both sanitizers writes a report of undefined behaviour to
// stderr only, whatever UBSAN_OPTIONS' log_path says: a helper tool or the
// console started by a test would then end with it unseen whenever the test
// takes any failure of that child. The runtime calls this hook for every
// report; it adds a line to "<log_path>.<program>.<pid>", next to
// AddressSanitizer's reports, where scripts/test-sanitized looks. Appended,
// not truncated: a later process given the same id adds to the file.
extern "C" void __ubsan_get_current_report_data(const char** kind, const char** message, const char** file,
                                                unsigned* line, unsigned* column, char** address);

extern "C" void __ubsan_on_report()
{
    const char* options = std::getenv("UBSAN_OPTIONS");
    const char* path = options ? std::strstr(options, "log_path=") : nullptr;
    if (!path)
        return; // started by hand: stderr is where its user looks
    path += std::strlen("log_path=");
    const size_t pathLength = std::strcspn(path, ":");

    const char* kind = "";
    const char* message = "";
    const char* file = "";
    unsigned line = 0;
    unsigned column = 0;
    char* address = nullptr;
    __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);

    char name[4096];
    if (std::snprintf(name, sizeof name, "%.*s.%s.%d", int(pathLength), path, program_invocation_short_name,
                      int(getpid()))
        >= int(sizeof name))
        return;
    const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[8192];
    const int length = std::snprintf(text, sizeof text, "UndefinedBehaviorSanitizer: %s at %s:%u:%u: %s\n", kind,
                                     file ? file : "?", line, column, message ? message : "");
    if (length > 0) {
        const ssize_t written = write(fd, text, std::min(size_t(length), sizeof text - 1));
        (void)written;
    }
    close(fd);
}
