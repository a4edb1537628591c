/*
 * Runs a package builder and then jarsigner in a thread of its own and emits one result at the end
 * of every run. startExclusive claims the process-wide flag g_running before it starts the thread,
 * and run gives it back just before the result goes out. Both programs are waited for through
 * finishUnlessInterrupted, so that quitting the application can stop them. Paths are built from
 * the current directory on each call, so it must not change during a run.
 */
#include "integration/merge/PreviewThread.h"

#include "foundation/Platform.h"
#include "foundation/SignConfig.h"
#include "foundation/WorkingPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

namespace {

std::atomic<bool> g_running {false};

constexpr int kStopCheckMs = 100;

// Waits for `process` in short slices, so that the console's end stops it
// (killed, false) instead of leaving it to run on without the console.
bool finishUnlessInterrupted(QThread* thread, QProcess& process, int limitMs)
{
    // A limit of -1 never expires, so then only an interruption cuts the wait short.
    const QDeadlineTimer deadline(limitMs);
    while (!process.waitForFinished(kStopCheckMs)) {
        // waitForFinished also returns false for a process that ended before the call, for example
        // during waitForStarted. Without this test the loop would go on to the deadline and count
        // it as a failure.
        if (process.state() == QProcess::NotRunning)
            return true;
        if (thread->isInterruptionRequested() || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
    }
    return true;
}

QString pathListSeparator()
{
    return platform::kernelType() == QLatin1String("winnt") ? QStringLiteral(";") : QStringLiteral(":");
}

} // namespace

const char* const PreviewThread::kStorePassVariable = "MOVANE_PREVIEW_STOREPASS";
const char* const PreviewThread::kKeyPassVariable = "MOVANE_PREVIEW_KEYPASS";

PreviewThread::PreviewThread(const QString& drawableDir, int chid, QObject* parent)
    : QThread(parent)
    , m_drawable_dir(drawableDir)
    , m_chid(chid)
{
}

PreviewThread::~PreviewThread()
{
    // Destroying a QThread that still runs is fatal. No interruption is requested here, so the
    // caller blocks until run() returns.
    wait();
}

bool PreviewThread::running()
{
    return g_running.load();
}

bool PreviewThread::startExclusive()
{
    bool expected = false;
    // Tests and sets in one step, so of two callers at the same moment only one gets the run.
    if (!g_running.compare_exchange_strong(expected, true))
        return false;
    // Set before start() so that run() sees it. A thread started by plain start() leaves it false
    // and so does not clear a claim held by another.
    m_claimed = true;
    // Nothing owns a run but the console itself: its end stops the builder
    // or jarsigner and waits for the thread.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // The wait loop notices this within about 100 ms, kills the program and lets run() return;
        // wait() alone would sit out the whole run.
        requestInterruption();
        wait();
    });
    start(QThread::InheritPriority);
    return true;
}

QString PreviewThread::builderPath()
{
    return QDir::currentPath() + QStringLiteral("/data/demo/preview_demo") + platform::programSuffix();
}

QString PreviewThread::unsignedPath()
{
    return QDir::currentPath() + QStringLiteral("/data/demo/install_demo.apk");
}

QString PreviewThread::signedPath()
{
    return QDir::currentPath() + QStringLiteral("/data/demo/signed_install_demo.apk");
}

QString PreviewThread::jarsignerPath()
{
    // g_toolsDir is joined without separators, so it must begin and end with a slash.
    return QDir::currentPath() + g_toolsDir + QStringLiteral("jre/bin/jarsigner") + platform::programSuffix();
}

QStringList PreviewThread::jarsignerArguments(const QString& keystore, const QString& alias)
{
    // The two :env options take variable names, which must be the ones jarsignerEnvironment fills
    // in. -signedjar names a separate output, so the unsigned package stays as it was.
    return {QStringLiteral("-digestalg"), QStringLiteral("SHA1"),
            QStringLiteral("-sigalg"), QStringLiteral("SHA1withRSA"),
            QStringLiteral("-keystore"), keystore,
            QStringLiteral("-storepass:env"), QString::fromLatin1(kStorePassVariable),
            QStringLiteral("-signedjar"), signedPath(),
            unsignedPath(), alias,
            QStringLiteral("-keypass:env"), QString::fromLatin1(kKeyPassVariable)};
}

QProcessEnvironment PreviewThread::jarsignerEnvironment(const QProcessEnvironment& base, const QString& storePass,
                                                        const QString& keyPass)
{
    QProcessEnvironment environment = base;
    const QString separator = pathListSeparator();
    const QString javaHome = QDir::currentPath() + g_toolsDir + QStringLiteral("jre/");
    environment.insert(QStringLiteral("JAVA_HOME"), javaHome);
    environment.insert(QStringLiteral("CLASSPATH"), QStringLiteral(".") + separator + javaHome
                                                        + QStringLiteral("lib/dt.jar") + separator + javaHome
                                                        + QStringLiteral("lib/tools.jar"));
    // Putting bin/ first lets the bundled Java win over an installed one. Without the test, a
    // missing PATH would leave a trailing separator.
    if (base.contains(QStringLiteral("PATH")))
        environment.insert(QStringLiteral("PATH"),
                           javaHome + QStringLiteral("bin/") + separator + base.value(QStringLiteral("PATH")));
    environment.insert(QString::fromLatin1(kStorePassVariable), storePass);
    environment.insert(QString::fromLatin1(kKeyPassVariable), keyPass);
    return environment;
}

void PreviewThread::run()
{
    // Whatever an earlier run left must not pass for this run's result.
    QFile::remove(unsignedPath());
    QFile::remove(signedPath());

    bool result = false;
    // Created inside run() so that it belongs to the thread that waits for it. No event loop runs
    // here, hence the blocking waitFor calls.
    QProcess builder;
    builder.start(builderPath(), {m_drawable_dir}, QIODevice::ReadWrite);
    if (!builder.waitForStarted()) {
        qWarning().noquote() << "preview builder cannot start:" << builder.errorString();
    } else if (!finishUnlessInterrupted(this, builder, kBuilderTimeoutMs)) {
        qWarning() << (isInterruptionRequested() ? "preview builder stopped: the console is ending"
                                                 : "preview builder did not finish in time");
    } else if (builder.exitStatus() != QProcess::NormalExit || builder.exitCode() != 0) {
        qWarning() << "preview builder failed with" << builder.exitCode();
    } else if (!QFileInfo(unsignedPath()).isFile()) {
        qWarning() << "preview builder left no package";
    } else {
        result = signPreview();
    }
    // Released before the signal, so a receiver of resultReady already finds its claim gone from
    // running().
    if (m_claimed)
        g_running = false;
    emit resultReady(result);
}

bool PreviewThread::signPreview()
{
    QString store;
    QString alias;
    QString storePass;
    QString keyPass;
    if (!readSignConfig(store, alias, storePass, keyPass, m_chid)) {
        qWarning() << "preview: no signing settings for channel" << m_chid;
        return false;
    }
    QProcess jarsigner;
    jarsigner.setProcessEnvironment(
        jarsignerEnvironment(QProcessEnvironment::systemEnvironment(), storePass, keyPass));
    jarsigner.start(jarsignerPath(), jarsignerArguments(store, alias), QIODevice::ReadWrite);
    if (!jarsigner.waitForStarted()) {
        qWarning().noquote() << "jarsigner cannot start:" << jarsigner.errorString();
        return false;
    }
    // Signing has no time limit, so false here can only mean an interruption.
    if (!finishUnlessInterrupted(this, jarsigner, -1)) {
        qWarning() << "jarsigner stopped: the console is ending";
        return false;
    }
    const bool signedOk = jarsigner.exitStatus() == QProcess::NormalExit && jarsigner.exitCode() == 0
        && QFileInfo(signedPath()).isFile();
    if (!signedOk)
        qWarning().noquote() << "jarsigner failed:" << QString::fromLocal8Bit(jarsigner.readAllStandardError());
    return signedOk;
}
