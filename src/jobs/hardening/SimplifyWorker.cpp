/*
 * Runs the external simplifier on one APK and turns its ending into a Result. startProcess()
 * checks the input, clears an old copy, runs the tool through runWhileGuiWaits(), then judges
 * status, exit code and output file in that order. Each failure returns early with a message, so
 * ok and output are set only after the last check. simplifiedPath() names the copy that the "s"
 * mode is expected to write.
 */
#include "jobs/hardening/SimplifyWorker.h"

#include "foundation/GuiWait.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/ZipArchive.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

const QString SimplifyWorker::kSimplify = QStringLiteral("s");
const QString SimplifyWorker::kRestore = QStringLiteral("r");

namespace {

QString firstLine(const QByteArray& output)
{
    // Trimming the whole text first skips leading blank lines; the second trim drops the CR that a
    // CR LF ending leaves. "\r\nbad file\r\nmore" gives "bad file".
    const QString text = QString::fromLocal8Bit(output).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool isNonEmptyFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

} // namespace

SimplifyWorker::SimplifyWorker(QObject* parent)
    : QObject(parent)
    , m_toolPath(helperToolPath(g_simplifierPath))
{
    qDebug().noquote() << QStringLiteral("******* 简化 apk 的名字:") << m_toolPath;
}

QString SimplifyWorker::simplifiedPath(const QString& apk)
{
    const QFileInfo info(apk);
    // Only the file name is split: a folder whose name holds ".apk" stays as it is.
    const QStringList parts = info.fileName().split(QStringLiteral(".apk"));
    // Split parts after the second are dropped and the match is case-sensitive: "a.apk.1" gives
    // "a_simplified.1.apk", while "A.APK" gives "A.APK_simplified.apk".
    const QString second = parts.size() > 1 ? parts.at(1) : QString();
    const QString name = parts.first() + QStringLiteral("_simplified") + second + QStringLiteral(".apk");
    const int slash = apk.lastIndexOf(QLatin1Char('/'));
    // A path without a slash gives a bare name, so the result stays relative like the input.
    return slash < 0 ? name : apk.left(slash + 1) + name;
}

SimplifyWorker::Result SimplifyWorker::startProcess(QString inapk, QString model)
{
    qDebug().noquote() << QStringLiteral(" * ******SimplifyWorker:") << inapk;
    // Resolved again on each run, so toolPath() and the messages follow the current
    // g_simplifierPath.
    m_toolPath = helperToolPath(g_simplifierPath);
    qDebug().noquote() << QStringLiteral("******* 简化 apk 的名字:") << m_toolPath;

    Result result;
    const QString name = QFileInfo(inapk).fileName();
    const bool simplify = model == kSimplify;
    // Any mode other than "s" counts as an in-place rewrite, with the input as its output.
    const QString output = simplify ? simplifiedPath(inapk) : inapk;
    if (!isNonEmptyFile(inapk)) {
        result.message = QStringLiteral("文件 %1 不存在或为空，无法简化").arg(inapk);
        return result;
    }
    // A copy that an earlier run left must not pass for this run's output.
    if (simplify && QFileInfo::exists(output) && !QFile::remove(output)) {
        result.message = QStringLiteral("无法删除上次简化留下的文件 %1").arg(output);
        return result;
    }

    HelperToolResult run;
    // Copied before the wait, so a setToolTimeoutMs() call during the run affects only the next
    // one.
    const int timeoutMs = m_toolTimeoutMs;
    // The lambda refers to locals of this function, so runWhileGuiWaits() must not return before
    // the lambda has ended.
    runWhileGuiWaits([&run, &model, &inapk, timeoutMs] {
        run = runHelperTool(g_simplifierPath, {model, inapk}, timeoutMs);
    });

    switch (run.status) {
    case HelperToolResult::Finished:
        break;
    case HelperToolResult::FailedToStart:
        result.message = QStringLiteral("简化工具无法运行：%1").arg(m_toolPath);
        return result;
    case HelperToolResult::TimedOut:
        result.message = QStringLiteral("文件 %1 简化超时，简化工具已停止").arg(name);
        return result;
    case HelperToolResult::Crashed:
    case HelperToolResult::Interrupted:
        result.message = QStringLiteral("文件 %1 简化失败：简化工具异常退出").arg(name);
        return result;
    }
    if (run.exitCode != 0) {
        const QString why = firstLine(run.errorOutput);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the file name is
        // not replaced by the reason.
        result.message = QStringLiteral("文件 %1 简化失败：%2")
                             .arg(name, why.isEmpty() ? QStringLiteral("简化工具退出码 %1").arg(run.exitCode) : why);
        if (simplify)
            QFile::remove(output); // whatever a failed run left is no simplified package
        return result;
    }
    // Stays false for a missing or empty output; the entry names are not used, only whether the
    // archive could be read.
    bool readable = false;
    if (isNonEmptyFile(output))
        ZipArchive::entryNames(output, &readable);
    if (!readable) {
        result.message = simplify ? QStringLiteral("文件 %1 简化失败：没有生成可用的 %2")
                                        .arg(name, QFileInfo(output).fileName())
                                  : QStringLiteral("文件 %1 简化失败：处理后的文件无法读取").arg(name);
        // In the in-place mode the output is the caller's own file, so it is left where it is.
        if (simplify)
            QFile::remove(output);
        return result;
    }
    result.ok = true;
    result.output = output;
    return result;
}
