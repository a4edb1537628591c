#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the merge tool (data/apkmerger/Merger) for one row of the integration
// page: builds its command line from the row's options, starts it and reports
// the row's state from the process's own signals (it does not wait):
// 2 when the tool has started, then 3 when it ended normally with exit code 0
// and wrote the package, else 4.
//
// The page moves the worker to a thread of its own and drives it by queued
// signals only, one merge at a time.
class PackWorker : public QObject
{
    Q_OBJECT

public:
    explicit PackWorker(QObject* parent = nullptr);
    // A tool still running is killed.
    ~PackWorker() override;

    // <folder of inapk>/<chid>_<ClientChID>_packed_<file name of inapk>: the
    // same package may be added for several channels, and each row's merge
    // must leave a file of its own.
    static QString outputPathFor(int chid, const QString& clientChid, const QString& inapk);
    // What the re-signing of that output writes: "signed_" + its file name,
    // beside it.
    static QString signedOutputPathFor(int chid, const QString& clientChid, const QString& inapk);

    struct Options {
        int chid = 0;
        QString clientChid;
        QString inapk;
        QList<int> codes;          // region, type, orientation
        QString colorBar;
        QString colorBarBackground;
        QString version;
        QString showMode;
        QString showLog;
        QString backgroundStart;
        QString backgroundEnd;
        QString processStart;
        QString processEnd;
        QString secid;
        QString toolFolder;        // <cwd>/data/apkmerger
    };
    // The tool's 41 arguments, each a separate process argument. The SDK
    // package and the overlay folder are given relative to the tool folder.
    static QStringList mergeArguments(const Options& options);

public slots:
    void startProcess(int chid, QString apkmeta, QString inapk, int rownum, QList<int> state, QString m_color_bar,
                      QString m_color_bar_bgd, QString mv_version, QString show_mode, QString show_log,
                      QString color_bar_background_start, QString color_bar_background_end,
                      QString color_bar_process_start, QString color_bar_process_end);
    // Kills every tool still running, in the worker's thread; the page calls
    // it before it stops the thread.
    void stop();

signals:
    void process_state(int rownum, int state);

private slots:
    void process_start();
    void process_finished(int exitcode, QProcess::ExitStatus exitstatus);
    void process_error(QProcess::ProcessError error);

private:
    struct Job {
        int row = -1;
        QString outputPath;
    };
    // Reports the job's result once and lets its process go.
    void endJob(QProcess* process, int result);

    QHash<QProcess*, Job> m_jobs;
};
