/*
 * Turns one row's options into a command line for an external merge tool, runs it as an
 * asynchronous QProcess and reports the row's state by signal. startProcess records each process
 * with its row and output path in m_jobs, and the handlers of the process's signals find their row
 * there through sender(). endJob removes the entry once the result is known and stop empties the
 * table without reporting, so a signal from a process without an entry is ignored.
 */
#include "integration/merge/PackWorker.h"

#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "integration/merge/PackRow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

PackWorker::PackWorker(QObject* parent)
    : QObject(parent)
{
}

PackWorker::~PackWorker()
{
    // The processes have no parent, so those still in m_jobs would leak and run on without this.
    stop();
}

QString PackWorker::outputPathFor(int chid, const QString& clientChid, const QString& inapk)
{
    // For chid 7, client "ab" and /in/game.apk the result is /in/7_ab_packed_game.apk. A relative
    // inapk is resolved against the current directory.
    const QFileInfo input(inapk);
    return input.absolutePath() + QLatin1Char('/') + QString::number(chid) + QLatin1Char('_') + clientChid
        + QStringLiteral("_packed_") + input.fileName();
}

QString PackWorker::signedOutputPathFor(int chid, const QString& clientChid, const QString& inapk)
{
    // Builds on outputPathFor, so a change to the merged name carries over: /in/game.apk gives
    // /in/signed_7_ab_packed_game.apk.
    const QFileInfo merged(outputPathFor(chid, clientChid, inapk));
    return merged.absolutePath() + QStringLiteral("/signed_") + merged.fileName();
}

QStringList PackWorker::mergeArguments(const Options& o)
{
    const QString chid = QString::number(o.chid);
    const QString sdkPackage = QStringLiteral("sdkapk/downloading/") + chid + QStringLiteral("/sdk.apk");
    const QString overlay = QStringLiteral("overlay/") + chid + QLatin1Char('/') + o.clientChid;
    // The tool tells an AAB from an APK by the slot it stands in; the other
    // slot holds a single blank. Only a lower-case "aab" suffix is an AAB.
    const bool aab = QFileInfo(o.inapk).suffix() == QLatin1String("aab");
    // game.aab leaves this slot blank and fills the one after the SDK package; game.apk, and also
    // game.AAB, does the reverse.
    const QString apkSlot = aab ? QStringLiteral(" ") : o.inapk;
    const QString aabSlot = aab ? o.inapk : QStringLiteral(" ");
    // A list with fewer than three codes is filled up with 0 instead of being read out of range:
    // codes {2, 1} give -d 2, -e 1, -g 0.
    const auto code = [&o](int i) { return QString::number(o.codes.value(i, 0)); };

    return {QStringLiteral("-c"), QStringLiteral("ApkMerger.cfg"),
            QStringLiteral("-o"), outputPathFor(o.chid, o.clientChid, o.inapk),
            QStringLiteral("-l"), overlay,
            apkSlot, sdkPackage, aabSlot,
            QStringLiteral("-d"), code(0),
            QStringLiteral("-e"), code(1),
            QStringLiteral("-g"), code(2),
            // "-j" carries the bar's background colour, "-k" the bar's own.
            QStringLiteral("-j"), o.colorBarBackground,
            QStringLiteral("-k"), o.colorBar,
            QStringLiteral("-m"), o.version,
            QStringLiteral("-n"), o.secid,
            QStringLiteral("-a"), chid,
            QStringLiteral("-z"), o.clientChid,
            QStringLiteral("-p"), o.showMode,
            QStringLiteral("-r"), o.showLog,
            QStringLiteral("-t"), o.toolFolder,
            QStringLiteral("-bcgs"), o.backgroundStart,
            QStringLiteral("-bcge"), o.backgroundEnd,
            QStringLiteral("-pcgs"), o.processStart,
            QStringLiteral("-pcge"), o.processEnd};
}

void PackWorker::startProcess(int chid, QString apkmeta, QString inapk, int rownum, QList<int> state,
                              QString m_color_bar, QString m_color_bar_bgd, QString mv_version, QString show_mode,
                              QString show_log, QString color_bar_background_start,
                              QString color_bar_background_end, QString color_bar_process_start,
                              QString color_bar_process_end)
{
    Options options;
    options.chid = chid;
    options.clientChid = apkmeta;
    options.inapk = inapk;
    options.codes = state;
    options.colorBar = m_color_bar;
    options.colorBarBackground = m_color_bar_bgd;
    options.version = mv_version;
    options.showMode = show_mode;
    options.showLog = show_log;
    options.backgroundStart = color_bar_background_start;
    options.backgroundEnd = color_bar_background_end;
    options.processStart = color_bar_process_start;
    options.processEnd = color_bar_process_end;
    options.secid = loginValue(QStringLiteral("secid"));
    options.toolFolder = QDir::currentPath() + QStringLiteral("/data/apkmerger");

    Job job;
    job.row = rownum;
    // Made from the same values as the -o argument, so process_finished checks the very file the
    // tool was told to write.
    job.outputPath = outputPathFor(chid, apkmeta, inapk);

    // A package left at the output path by an earlier run must not pass for
    // this run's work: the row is merged only when this tool wrote it.
    if (QFileInfo::exists(job.outputPath) && !QFile::remove(job.outputPath)) {
        qWarning().noquote() << "Merger: the earlier output cannot be removed:" << job.outputPath;
        emit process_state(rownum, PackState::MergeFailed);
        return;
    }

    const QStringList arguments = mergeArguments(options);
    const QString program = helperToolPath(g_mergerPath);
    qDebug().noquote()
        << "\n\n********************************Merger Argumentt*********************************\n";
    qDebug().noquote() << arguments.join(QLatin1Char(' '));
    qDebug().noquote()
        << "\n\n********************************Merger Argumentt*********************************\n";
    qDebug().noquote() << program;

    auto* process = new QProcess;
    // Must come before start(), which can emit started or errorOccurred before it returns: without
    // the entry the handlers would drop the signal and the row would miss its state.
    m_jobs.insert(process, job);
    connect(process, &QProcess::started, this, &PackWorker::process_start);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &PackWorker::process_finished);
    connect(process, &QProcess::errorOccurred, this, &PackWorker::process_error);
    process->start(program, arguments, QIODevice::ReadWrite);
}

void PackWorker::process_start()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (m_jobs.contains(process))
        emit process_state(m_jobs.value(process).row, PackState::Merging);
}

void PackWorker::process_finished(int exitcode, QProcess::ExitStatus exitstatus)
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!m_jobs.contains(process))
        return;
    qDebug().noquote() << QString::fromLocal8Bit(process->readAllStandardOutput());
    const Job job = m_jobs.value(process);
    // Exit code 0 alone is not enough: a tool that ends with 0 but leaves no file gives
    // MergeFailed. The code means nothing after a crash, hence the NormalExit test.
    const bool merged = exitstatus == QProcess::NormalExit && exitcode == 0 && QFileInfo(job.outputPath).isFile();
    if (!merged)
        qWarning().noquote() << "Merger ended with" << exitcode << (exitstatus == QProcess::CrashExit ? "(crash)" : "")
                             << "output" << (QFileInfo::exists(job.outputPath) ? "written" : "missing");
    endJob(process, merged ? PackState::Merged : PackState::MergeFailed);
}

// On a crash QProcess emits errorOccurred before finished, so the job ends here and
// process_finished no longer runs for it. A tool that fails to start emits no finished at all, so
// its row gets its result here.
void PackWorker::process_error(QProcess::ProcessError error)
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!m_jobs.contains(process))
        return;
    qWarning().noquote() << "******************************Merger Error************************";
    qWarning().noquote() << "错误代码:" << int(error);
    qWarning().noquote() << "错误信息" << QString::fromLocal8Bit(process->readAllStandardError());
    qWarning().noquote() << "******************************Merger Error************************";
    // Only a tool that never ran or died has ended; after a read or write
    // error it still runs, and its end decides.
    if (error == QProcess::FailedToStart || error == QProcess::Crashed)
        endJob(process, PackState::MergeFailed);
}

void PackWorker::endJob(QProcess* process, int result)
{
    const Job job = m_jobs.take(process);
    process->disconnect(this);
    // Deferred because this runs inside a signal of the same process, possibly still within its
    // start().
    process->deleteLater();
    emit process_state(job.row, result);
}

void PackWorker::stop()
{
    const QList<QProcess*> running = m_jobs.keys();
    // The table is emptied and each process disconnected before the kill, whose crash and finish
    // signals would otherwise report the row as failed. A second call, such as the destructor's,
    // finds nothing to do.
    m_jobs.clear();
    for (QProcess* process : running) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Bounds the wait for each tool. They are waited for one after another, so two that do
            // not end take at least 10 seconds.
            process->waitForFinished(5000);
        }
        delete process;
    }
}
