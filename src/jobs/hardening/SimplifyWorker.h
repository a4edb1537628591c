#pragma once

#include <QObject>
#include <QString>

// Runs the simplifier of fast mode (data/apkSimplify/Simplifier): mode "s"
// writes a simplified copy of a chosen APK beside it (simplifiedPath()),
// which is what gets uploaded; mode "r" rewrites a downloaded hardened APK in
// place before it is signed. The hardening page keeps one worker in the GUI
// thread; a run waits for the tool while the windows keep painting.
//
//     const SimplifyWorker::Result run = worker.startProcess(path, SimplifyWorker::kSimplify);
//     if (!run.ok) show(run.message); else upload(run.output);
class SimplifyWorker : public QObject
{
    Q_OBJECT

public:
    static const QString kSimplify; // "s"
    static const QString kRestore;  // "r"

    // A run that takes this long is taken for hung: the tool is killed.
    static constexpr int kToolTimeoutMs = 30 * 60 * 1000;

    struct Result {
        bool ok = false;
        // The file the run produced: the simplified copy ("s") or the
        // rewritten input ("r"); empty when the run failed.
        QString output;
        // Why the run failed, for the user.
        QString message;
    };

    explicit SimplifyWorker(QObject* parent = nullptr);

    QString toolPath() const { return m_toolPath; }
    void setToolTimeoutMs(int ms) { m_toolTimeoutMs = ms; }

    // Where "s" writes the simplified copy of `apk`: the file name split at
    // ".apk", then the first part + "_simplified" + the second part + ".apk",
    // in the same folder (.../game.apk gives .../game_simplified.apk).
    static QString simplifiedPath(const QString& apk);

    // Runs the tool once with [model, inapk] and waits for it. "s" succeeds
    // only when the tool ends with exit code 0 and has written a fresh copy
    // (a copy left by an earlier run is removed first); "r" only when it ends
    // with 0 and the file is still a readable archive.
    Result startProcess(QString inapk, QString model);

signals:
    // Declared for pages that listen; runs report through their Result.
    void process_state(int rownum, int state);

private:
    QString m_toolPath;
    int m_toolTimeoutMs = kToolTimeoutMs;
};
