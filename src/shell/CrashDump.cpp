/*
 * Turns a fatal signal into a text report and a notice, then lets the signal end the process.
 * installCrashHandlers() has to run first, because it fills the globals the handler reads: the
 * notice program's path and the UTC offset. The handler makes a time stamp that also names the
 * report, writes signal, time and backtrace, and passes the report's name to the notice program
 * through its environment. showCrashNotice() is the box for that second process.
 */
#include "shell/CrashDump.h"

#include <QMessageBox>
#include <QPushButton>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared here, before any crash: only
// async-signal-safe calls are made once a signal arrives.
char g_noticeProgram[4096];
// Read once at install time, because localtime_r is not async-signal-safe; stamps keep the offset
// of that moment.
long g_utcOffsetSeconds = 0;
volatile sig_atomic_t g_handling = 0;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Small fixed-buffer text builder; no allocation.
struct Text {
    // Holds at most 255 characters plus the terminator; longer input is cut off silently. The
    // array is not cleared, so it is readable only after the first add().
    char data[256];
    size_t size = 0;
    void add(const char* s)
    {
        while (*s && size + 1 < sizeof data)
            data[size++] = *s++;
        data[size] = '\0';
    }
    void addNumber(long long value, int width)
    {
        // Digits come out lowest first and are padded before being read backwards: 7 with width 3
        // is stored as 7, 0, 0 and added as 007.
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        while (n < width && n < 23)
            digits[n++] = '0';
        if (negative)
            add("-");
        while (n > 0) {
            char one[2] = {digits[--n], '\0'};
            add(one);
        }
    }
};

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    // Moves day zero to 0000-03-01, so that a leap day falls at the end of its year. For z = 0
    // this gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1, and the year
    // 1969 raised to 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// "yyyy-MM-dd-HH-mm-ss-zzz" of the local time.
void localStamp(Text& out)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds;
    long long days = local / 86400;
    long long rest = local % 86400;
    // Division truncates toward zero, so a time before 1970 needs correcting: -1 gives day 0 and
    // rest -1, which become day -1 and second 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    out.addNumber(y, 4);
    out.add("-");
    out.addNumber(m, 2);
    out.add("-");
    out.addNumber(d, 2);
    out.add("-");
    out.addNumber(rest / 3600, 2);
    out.add("-");
    out.addNumber(rest % 3600 / 60, 2);
    out.add("-");
    out.addNumber(rest % 60, 2);
    out.add("-");
    out.addNumber(now.tv_nsec / 1000000, 3);
}

void writeAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, strlen(text));
}

void onFatalSignal(int sig)
{
    // A second signal of the same kind ends the process directly, because SA_RESETHAND has
    // restored its default; this check catches a different fatal signal raised during the report.
    if (g_handling) {
        // A fault while reporting a fault: give up at once.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_handling = 1;

    Text stamp;
    localStamp(stamp);
    Text name = stamp;
    name.add(".dmp");

    const int fd = open(name.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeText(fd, "Movane console crash report\n");
        writeText(fd, "signal: ");
        writeText(fd, signalName(sig));
        Text number;
        number.add(" (");
        number.addNumber(sig, 1);
        number.add(")\n");
        writeText(fd, number.data);
        writeText(fd, "time: ");
        writeText(fd, stamp.data);
        writeText(fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }

    if (g_noticeProgram[0] != '\0') {
        const pid_t child = fork();
        if (child == 0) {
            // The notice inherits the environment (display, locale) plus the dump's name.
            static char variable[512];
            Text assignment;
            assignment.add(kCrashNoticeVariable);
            assignment.add("=");
            assignment.add(name.data);
            memcpy(variable, assignment.data, assignment.size + 1);
            static char* envp[512];
            size_t n = 0;
            // Stopping at 510 entries leaves the last two of the 512 slots for the added variable
            // and the closing null.
            for (char** e = environ; e && *e && n < 510; ++e)
                envp[n++] = *e;
            envp[n++] = variable;
            envp[n] = nullptr;
            char* const argv[] = {g_noticeProgram, nullptr};
            execve(g_noticeProgram, argv, envp);
            // Reached only when execve fails; _exit skips the exit handlers and stream flushing
            // inherited from the parent.
            _exit(127);
        }
        if (child > 0) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // With the default action back, the raised signal ends the process, so its parent sees the
    // real cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void installCrashHandlers(const QString& noticeProgram)
{
    const QByteArray program = noticeProgram.toLocal8Bit();
    const size_t size = qMin(static_cast<size_t>(program.size()), sizeof g_noticeProgram - 1);
    memcpy(g_noticeProgram, program.constData(), size);
    g_noticeProgram[size] = '\0';

    time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace() loads the unwinder; do it now, not inside a handler.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kFatalSignals)
        sigaction(sig, &action, nullptr);
}

void showCrashNotice()
{
    QMessageBox box(QMessageBox::Critical, QString(),
                    QStringLiteral("抱歉！程序异常终止!\n请在运行记录中查看详细情况或与我们联系！"),
                    QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("关闭"));
    box.exec();
    // Logged after the user has closed the box, since exec() blocks until then.
    qCritical("crash");
}
