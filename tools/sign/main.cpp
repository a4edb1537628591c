// Sign <algorithm> <keystore> <storepass> <out.apk> <in.apk> <alias> <aliaspass> <workdir>
//
// Our stand-in of the closed re-sign tool: aligns the input with zipalign,
// then signs the aligned copy with apksigner into <out folder>/align_<out name>.
// The two passwords reach apksigner through its environment form
// (--ks-pass env:NAME), never on its command line, where any user of the
// machine could read them. Each run writes a dated log, without passwords,
// to <workdir>/SystemLog/Sign_log/. Exit 0 on success; on failure a line on
// standard error and exit 1 (2 for wrong usage). Nothing is left at the
// result's path unless the whole signing succeeded.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

// These names are used twice: main sets the variables in the child environment and also passes
// them to apksigner as env:NAME, so both places must use the same constants.
const char* const kStorePassVariable = "MOVANE_SIGN_STORE_PASS";
const char* const kKeyPassVariable = "MOVANE_SIGN_KEY_PASS";

// Logging is best effort: when the folder or the file cannot be created, m_file stays closed,
// line() does nothing and the signing goes on without a log.
class RunLog
{
public:
    explicit RunLog(const QString& workDir)
    {
        const QString dir = workDir + QStringLiteral("/SystemLog/Sign_log");
        if (!QDir().mkpath(dir))
            return;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
        // The milliseconds and the process id keep runs started at the same moment in separate
        // files.
        m_file.setFileName(dir + QStringLiteral("/Sign_%1_%2.log").arg(stamp).arg(QCoreApplication::applicationPid()));
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

    void line(const QString& text)
    {
        if (!m_file.isOpen())
            return;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        m_file.write(QStringLiteral("[%1] %2\n").arg(stamp, text).toUtf8());
        // Flushed after each line, so the log already shows the running step while a tool works,
        // or if this process is killed.
        m_file.flush();
    }

private:
    QFile m_file;
};

// Returns the exit code 1, so that main can log, report and leave in one return statement.
int fail(RunLog& log, const QString& message)
{
    log.line(QStringLiteral("FAILED: ") + message);
    const QByteArray text = (QStringLiteral("Sign: ") + message + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return 1;
}

// Runs one tool to its end; its output goes to the log. False with *why set
// when it did not start or did not exit with 0.
bool runStep(RunLog& log, const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             QString* why)
{
    // The arguments are logged as they are, so a caller must never put a password among them;
    // secrets belong in env, which is not logged.
    log.line(QStringLiteral("run: %1 %2").arg(program, arguments.join(QLatin1Char(' '))));
    QProcess process;
    process.setProcessEnvironment(env);
    // Error output joins standard output, so the log and the last line quoted in *why cover both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With an empty standard input, a tool that prompts reads end of file instead of waiting for
    // an answer; the waits below have no time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        *why = QStringLiteral("%1 did not start: %2").arg(QFileInfo(program).fileName(), process.errorString());
        return false;
    }
    // QProcess buffers the output while it waits, so readAll() below gets all of it once the tool
    // has ended.
    process.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (!output.isEmpty())
        log.line(output);
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The last output line serves as the reason, e.g. "apksigner failed (exit 1): <last
        // line>"; without output the part after the bracket is dropped.
        const QString lastLine = output.section(QLatin1Char('\n'), -1).trimmed();
        *why = QStringLiteral("%1 failed (exit %2)%3")
                   .arg(QFileInfo(program).fileName())
                   .arg(process.exitCode())
                   .arg(lastLine.isEmpty() ? QString() : QStringLiteral(": ") + lastLine);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so the eight arguments have the indexes 0 to 7.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 8) {
        std::fputs("usage: Sign <algorithm> <keystore> <storepass> <out.apk> <in.apk> <alias> <aliaspass> <workdir>\n",
                   stderr);
        return 2;
    }
    const QString algorithm = arguments.at(0);
    const QString keystore = arguments.at(1);
    const QString storePass = arguments.at(2);
    const QString outApk = QFileInfo(arguments.at(3)).absoluteFilePath();
    const QString inApk = QFileInfo(arguments.at(4)).absoluteFilePath();
    const QString alias = arguments.at(5);
    const QString keyPass = arguments.at(6);
    const QString workDir = arguments.at(7);

    // Opened before the checks, so that a refused input is logged too.
    RunLog log(workDir);
    log.line(QStringLiteral("Sign started: algorithm %1").arg(algorithm));
    log.line(QStringLiteral("keystore: ") + keystore);
    log.line(QStringLiteral("alias: ") + alias);
    log.line(QStringLiteral("input: ") + inApk);

    if (!QFileInfo(inApk).isFile())
        return fail(log, QStringLiteral("input file not found: ") + inApk);
    if (!QFileInfo(keystore).isFile())
        return fail(log, QStringLiteral("keystore not found: ") + keystore);
    // An empty key password is accepted here, because the keystore password then takes its place
    // below.
    if (alias.isEmpty() || storePass.isEmpty())
        return fail(log, QStringLiteral("the key alias and the keystore password are needed"));

    const QString zipalign = QStandardPaths::findExecutable(QStringLiteral("zipalign"));
    const QString apksigner = QStandardPaths::findExecutable(QStringLiteral("apksigner"));
    if (zipalign.isEmpty() || apksigner.isEmpty())
        return fail(log, QStringLiteral("zipalign and apksigner must be installed (scripts/install-deps)"));

    const QFileInfo out(outApk);
    // For /out/game.apk and process id 4321 the result is /out/align_game.apk, and the working
    // files are /out/.game.apk.aligned-4321 and /out/.game.apk.signed-4321. Sharing the result's
    // folder lets the final step be a plain rename.
    const QString result = out.absolutePath() + QStringLiteral("/align_") + out.fileName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString aligned = out.absolutePath() + QStringLiteral("/.") + out.fileName() + QStringLiteral(".aligned-") + pid;
    const QString signedTemp = out.absolutePath() + QStringLiteral("/.") + out.fileName() + QStringLiteral(".signed-") + pid;
    log.line(QStringLiteral("output: ") + result);

    // The destructor removes the working files on every return below. After success signedTemp has
    // already been renamed, so removing its old name does nothing.
    struct Cleanup {
        QStringList paths;
        ~Cleanup()
        {
            for (const QString& path : paths)
                QFile::remove(path);
        }
    } cleanup {{aligned, signedTemp, signedTemp + QStringLiteral(".idsig")}};

    // zipalign runs with this environment before the passwords are added, so only apksigner
    // receives them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString why;
    // Aligning must come before signing, since moving entries afterwards would break an APK
    // signature that covers the whole file. -f overwrites an existing output, -p page-aligns
    // uncompressed .so files and 4 is the byte alignment for the other uncompressed entries.
    if (!runStep(log, zipalign, {QStringLiteral("-f"), QStringLiteral("-p"), QStringLiteral("4"), inApk, aligned}, env,
                 &why))
        return fail(log, why);

    env.insert(QLatin1String(kStorePassVariable), storePass);
    env.insert(QLatin1String(kKeyPassVariable), keyPass.isEmpty() ? storePass : keyPass);
    const QStringList signArguments {
        QStringLiteral("sign"),
        QStringLiteral("--ks"), keystore,
        QStringLiteral("--ks-key-alias"), alias,
        QStringLiteral("--ks-pass"), QStringLiteral("env:") + QLatin1String(kStorePassVariable),
        QStringLiteral("--key-pass"), QStringLiteral("env:") + QLatin1String(kKeyPassVariable),
        QStringLiteral("--v4-signing-enabled"), QStringLiteral("false"),
        QStringLiteral("--out"), signedTemp,
        aligned,
    };
    // Signs into signedTemp rather than the final name, so a failed or interrupted apksigner
    // leaves no partial file at the result's path.
    if (!runStep(log, apksigner, signArguments, env, &why))
        return fail(log, why);

    // QFile::rename does not overwrite, so a result from an earlier run has to go first.
    QFile::remove(result);
    if (!QFile::rename(signedTemp, result))
        return fail(log, QStringLiteral("cannot write ") + result);
    log.line(QStringLiteral("signed: ") + result);
    return 0;
}
