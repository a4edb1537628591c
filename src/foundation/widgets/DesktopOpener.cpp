#include "foundation/widgets/DesktopOpener.h"

#include "foundation/Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// xdg-open returns within moments when it cannot open a thing; one still
// running after this has started a program that shows it.
constexpr int kOpenerVerdictWindowMs = 15000;
int g_openerVerdictWindowMs = 0; // GUI thread

int openerVerdictWindowMs()
{
    return g_openerVerdictWindowMs > 0 ? g_openerVerdictWindowMs : kOpenerVerdictWindowMs;
}

void tellNotOpened(NotOpenedKind kind, const QString& target, const QString& why)
{
    qWarning().noquote() << "the desktop could not open" << target << ":" << why;
    // From the event loop, not from inside the process's signal; and without
    // waiting, since it opens inside whatever waits then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [kind, target] { handOverNotOpenedBox(kind, target); }, Qt::QueuedConnection);
}

// The mark that scripts/run sets in the console's environment, and so in that
// of every program the console starts: when the run ends, it ends what carries
// the mark (the checkers, the merger, the signer, wherever they went).
constexpr char kRunMark[] = "MOVANE_CONSOLE_RUN";

// What the desktop opens for the user (a browser, a file manager, an editor,
// and what the user starts from them) is the user's, not the console's: the
// opener runs in a session of its own, which a Ctrl-C or a hang-up of the
// console's terminal does not reach, and without the run's mark.
class UsersOpener : public QProcess
{
protected:
#ifdef Q_OS_UNIX
    void setupChildProcess() override { ::setsid(); }
#endif
};

void runOpener(const QString& program, const QString& argument, NotOpenedKind kind, const QString& target)
{
    // No parent: an opener still running when the console ends is left to run.
    auto* process = new UsersOpener;
    process->setProgram(program);
    process->setArguments({argument});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(kRunMark));
    process->setProcessEnvironment(environment);
    // The opened program may inherit these: a pipe that nobody reads would stall it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto clock = std::make_shared<QElapsedTimer>();
    const int window = openerVerdictWindowMs();
    const auto judge = [process, kind, target, clock, window](const QString& failure) {
        process->deleteLater();
        if (failure.isEmpty())
            return;
        if (clock->elapsed() > window) {
            qDebug().noquote() << "the desktop's opener ended late, after showing" << target << ":" << failure;
            return;
        }
        tellNotOpened(kind, target, failure);
    };
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [judge](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             judge(QStringLiteral("xdg-open crashed"));
                         else
                             judge(exitCode == 0 ? QString() : QStringLiteral("xdg-open exited with %1").arg(exitCode));
                     });
    // A process that never started sends no finished().
    QObject::connect(process, &QProcess::errorOccurred, process, [judge, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            judge(QStringLiteral("xdg-open could not be started: ") + process->errorString());
    });
    clock->start();
    process->start();
}

} // namespace

void setOpenerVerdictWindowForTesting(int ms)
{
    g_openerVerdictWindowMs = ms > 0 ? ms : 0;
}

bool openOnDesktop(const QUrl& url, NotOpenedKind kind, const QString& target)
{
    const QString kernel = platform::kernelType();
    if (kernel == QLatin1String("winnt") || kernel == QLatin1String("darwin"))
        return QDesktopServices::openUrl(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    runOpener(opener, url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded), kind, target);
    return true;
}
