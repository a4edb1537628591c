#pragma once

#include <QList>
#include <QObject>
#include <QString>

class SignCredentials;

// Signs a finished APK again with the account's own keystore. A page owns one
// worker in a thread of its own, sends it jobs with a queued signal connected
// to startProcess and hears each job's state through process_state:
//
//     auto* worker = new SignWorker;
//     worker->moveToThread(&m_signThread);
//     connect(this, &Page::sign, worker, &SignWorker::startProcess);
//     connect(worker, &SignWorker::process_state, this, &Page::handleSignResults);
//     connect(&m_signThread, &QThread::finished, worker, &QObject::deleteLater);
//     m_signThread.start();
//     ...
//     m_signThread.requestInterruption(); m_signThread.quit(); m_signThread.wait();
//
// A job: the signed test, then (unless the input is signed already) the
// account's credentials ("getSign"), its keystore (get_keyfile) and the re-sign
// tool data/tools/apktools/Sign with its eight arguments. The tool writes the
// output path or "align_" + its name beside it (signedFile()). The input is
// deleted only after a signing that verifiably succeeded; a failure keeps
// input and keystore.
class SignWorker : public QObject
{
    Q_OBJECT

public:
    // States of process_state.
    enum State { Started = 0, Signed = 1, Failed = 2 };

    // A signing that runs this long is taken for hung: the tool is killed and
    // the job fails.
    static constexpr int kToolTimeoutMs = 30 * 60 * 1000;

    explicit SignWorker(QObject* parent = nullptr);

    // The tool's program: working directory + data/tools/apktools/Sign, with
    // the platform's suffix or inside its macOS bundle.
    QString toolPath() const { return m_toolPath; }
    void setToolTimeoutMs(int ms) { m_toolTimeoutMs = ms; }

    // "align_" + the output's name, in the output's folder.
    static QString alignedOutputPath(const QString& outapk);
    // What a signed job left: the output path, else the align_ file; empty
    // when neither exists.
    static QString signedFile(const QString& outapk);

public slots:
    // Runs the job to its end in the worker's thread. A job that arrives
    // while one runs (the blocking posts keep the thread's events going)
    // waits for it; jobs run in the order they came.
    void startProcess(QString inapk, QString outapk, int rownum, int chid);

signals:
    // Started (credentials ready, then the tool started), then Signed or
    // Failed; an input signed already reports Signed alone, a failure before
    // the tool Failed alone. When the tool wrote to its error output, Failed
    // comes before the verdict. The last report decides the row.
    void process_state(int rownum, int state);

private:
    struct Job {
        QString inapk;
        QString outapk;
        int row = 0;
        QString chid;
    };

    void runJob(const Job& job);
    // True when the tool ran and its output verifiably is a signed package.
    bool runSignTool(const Job& job, const SignCredentials& credentials);

    QString m_toolPath;
    int m_toolTimeoutMs = kToolTimeoutMs;
    QList<Job> m_pending;
    bool m_running = false;
};
