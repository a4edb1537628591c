/*
 * Works through a queue of re-sign jobs one at a time and reports each by its row number.
 * startProcess queues a job and drains the queue unless a call further up the stack is doing so
 * already. runJob decides whether signing is needed, gets credentials and keystore, and hands over
 * to runSignTool, which runs the external tool and judges its output. The queue and the running
 * flag have no lock, so startProcess must run in the worker's own thread.
 */
#include "integration/signing/SignWorker.h"

#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/ZipArchive.h"
#include "integration/signing/ApkSignature.h"
#include "integration/signing/SignCredentials.h"
#include "integration/signing/SignKeystore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

const QString kAlgorithm = QStringLiteral("SHA1withRSA");
// Positions of the keystore and alias passwords among the tool's arguments.
const QList<int> kPasswordArguments {2, 6};

// Compares absolute paths, so with /w as the working directory "a.apk" equals "/w/a.apk". This
// also works for an output that does not exist yet.
bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool stopRequested()
{
    QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

} // namespace

SignWorker::SignWorker(QObject* parent)
    : QObject(parent)
    , m_toolPath(helperToolPath(g_signToolPath))
{
}

// "/w/out/game.apk" becomes "/w/out/align_game.apk"; a relative path is resolved against the
// working directory first.
QString SignWorker::alignedOutputPath(const QString& outapk)
{
    const QFileInfo out(outapk);
    return out.absolutePath() + QStringLiteral("/align_") + out.fileName();
}

QString SignWorker::signedFile(const QString& outapk)
{
    // The plain output path wins when both files are there; a folder of that name does not count.
    if (QFileInfo(outapk).isFile())
        return QFileInfo(outapk).absoluteFilePath();
    const QString aligned = alignedOutputPath(outapk);
    return QFileInfo(aligned).isFile() ? aligned : QString();
}

void SignWorker::startProcess(QString inapk, QString outapk, int rownum, int chid)
{
    // Queued before the flag is tested: if job B arrives while A waits for its post, the nested
    // call only appends B and returns, and the outer loop starts B when A is done.
    m_pending.append(Job {inapk, outapk, rownum, QString::number(chid)});
    if (m_running)
        return; // the running job's loop below takes it next
    m_running = true;
    while (!m_pending.isEmpty()) {
        // Taken out as a copy, since a nested call may append to the list while the job runs.
        const Job job = m_pending.takeFirst();
        // Asked between jobs only: a running job goes to its end, and each waiting one is reported
        // Failed so that its row gets a final state.
        if (stopRequested()) {
            qDebug().noquote() << QStringLiteral("签名取消 (the page is closing): ") + job.inapk;
            emit process_state(job.row, Failed);
            continue;
        }
        runJob(job);
    }
    m_running = false;
}

void SignWorker::runJob(const Job& job)
{
    qDebug().noquote() << QStringLiteral("开始签名 startProcess") << job.inapk << job.outapk;

    qDebug().noquote() << QStringLiteral("------ check_sign start") << job.inapk;
    const bool simplified = job.inapk.contains(QLatin1String("_simplified"), Qt::CaseSensitive);
    if (!simplified && hasApkSignature(job.inapk)) {
        qDebug().noquote() << QStringLiteral("已签名, 不需要重新签名: ") + job.inapk;
        emit process_state(job.row, Signed);
        return;
    }
    if (simplified)
        qDebug().noquote() << QStringLiteral("inapk 带有  _simplified 需要 重新签名对齐");

    if (!QFileInfo(job.inapk).isFile()) {
        qDebug().noquote() << QStringLiteral("签名失败: the input does not exist: ") + job.inapk;
        emit process_state(job.row, Failed);
        return;
    }
    // runSignTool deletes both possible outputs before it starts the tool, which would destroy
    // such an input. With the output /w/game.apk, the input /w/align_game.apk is refused as well.
    if (sameFile(job.inapk, job.outapk) || sameFile(job.inapk, alignedOutputPath(job.outapk))) {
        qDebug().noquote() << QStringLiteral("签名失败: the output would replace the input: ") + job.outapk;
        emit process_state(job.row, Failed);
        return;
    }

    qDebug().noquote() << QStringLiteral("请求签名信息 本地重新签名");
    const SignCredentials answer = SignCredentials::fetch(g_urlMvtool, job.chid, QStringLiteral("GetSign"));
    switch (answer.outcome) {
    case SignCredentials::Outcome::Received:
        break;
    case SignCredentials::Outcome::TransportFailure:
        qDebug().noquote() << QStringLiteral("std::get<2>(return_code)  == 0") << answer.message;
        emit process_state(job.row, Failed);
        return;
    case SignCredentials::Outcome::Insecure:
    case SignCredentials::Outcome::Refused:
        qDebug().noquote() << QStringLiteral("std::get<2>(return_code)  code == 0 失败") << answer.message;
        emit process_state(job.row, Failed);
        return;
    }

    qDebug().noquote() << QStringLiteral("get_keyfile 重新签名") << answer.keystoreFile;
    // Stores the keystore where runSignTool looks for it: both derive the path from the same chid.
    if (!get_keyfile(answer.keystoreFile, job.chid, g_urlMvtool)) {
        qDebug().noquote() << QStringLiteral("get_keyfile 失败");
        emit process_state(job.row, Failed);
        return;
    }
    emit process_state(job.row, Started);

    // The verdict has been sent by the time this returns, so nothing more is reported here, even
    // if the input cannot be deleted.
    if (!runSignTool(job, answer))
        return;
    // Only now is the input of no further use: a failed signing keeps it for another try.
    if (!QFile::remove(job.inapk))
        qDebug().noquote() << QStringLiteral("签名成功, the input could not be deleted: ") + job.inapk;
}

bool SignWorker::runSignTool(const Job& job, const SignCredentials& credentials)
{
    const QString keystore = channelKeystorePath(job.chid);
    const QString aligned = alignedOutputPath(job.outapk);
    qDebug().noquote() << QStringLiteral("------ 重新签名") << job.inapk << job.outapk << m_toolPath;

    // What an earlier run left must not pass for this run's result.
    for (const QString& stale : {job.outapk, aligned}) {
        // Existence is asked first because remove() also returns false for a missing file, which
        // would fail every first run.
        if (QFileInfo::exists(stale) && !QFile::remove(stale)) {
            qDebug().noquote() << QStringLiteral("签名失败: cannot remove the earlier output ") + stale;
            emit process_state(job.row, Failed);
            return false;
        }
    }

    // The tool takes its arguments by position. Counted from 0, the passwords stand at 2 and 6, so
    // a change of this order must be carried over to kPasswordArguments, or the log line below
    // shows a password.
    const QStringList arguments {
        kAlgorithm,
        keystore,
        credentials.storePassword,
        job.outapk,
        job.inapk,
        credentials.keyAlias,
        credentials.keyPassword,
        QDir::currentPath(),
    };
    QStringList shown = arguments;
    for (int index : kPasswordArguments)
        shown[index] = QStringLiteral("***");
    qDebug().noquote() << QStringLiteral("------ arglist: ") + shown.join(QLatin1Char(' '));

    emit process_state(job.row, Started);
    const HelperToolResult run = runHelperTool(g_signToolPath, arguments, m_toolTimeoutMs, kPasswordArguments);
    bool success = false;
    if (run.status != HelperToolResult::Finished) {
        qDebug().noquote() << QStringLiteral("------ process_finished the tool did not finish (%1)").arg(int(run.status));
    } else {
        qDebug().noquote() << QStringLiteral("------ process_finished exit code %1").arg(run.exitCode);
        // Error output alone does not decide: a run that prints a warning but exits with 0 and
        // leaves a readable package reports Failed here and Signed at the end.
        if (!run.errorOutput.trimmed().isEmpty()) {
            qDebug().noquote() << QStringLiteral("------ process_finished ")
                                      + QString::fromLocal8Bit(run.errorOutput).trimmed();
            emit process_state(job.row, Failed);
        }
        const QString produced = signedFile(job.outapk);
        bool readable = false;
        if (!produced.isEmpty() && QFileInfo(produced).size() > 0)
            ZipArchive::entryNames(produced, &readable);
        // Both are needed: exit code 0 with an empty or missing file fails, and so does a readable
        // package with exit code 1.
        success = run.exitCode == 0 && readable;
        if (!success) {
            qDebug().noquote() << QStringLiteral("签名失败: exit code %1, %2")
                                      .arg(run.exitCode)
                                      .arg(produced.isEmpty() ? QStringLiteral("no signed file")
                                                              : QStringLiteral("unreadable file ") + produced);
        }
    }
    if (!success) {
        // Whatever a failed run left is no signed package: it must not pass for one.
        QFile::remove(job.outapk);
        QFile::remove(aligned);
    }
    emit process_state(job.row, success ? Signed : Failed);
    return success;
}
