#pragma once

#include <QList>
#include <QModelIndex>
#include <QThread>
#include <QWidget>

class PackConfirmDelegate;
class PackMetaDelegate;
class PackModel;
class PackOrienDelegate;
class PackOverlayDelegate;
class PackPatternDelegate;
class PackWorker;
class QLabel;
class QMovie;
class QTableView;
class QTimer;
class ReadOnlyDelegate;
class SignWorker;
class pack_detail;

// The SDK auto-integration page (SDK集成 > 自动集成): the user adds game
// packages (APK or AAB) as rows, sets each row's options, confirms the rows
// and starts the integration. Two timers then feed the rows, one at a time,
// to the merge worker and, once merged, to the re-sign worker, each in a
// thread of its own. When the page is shown it also brings the SDK package
// and the dex rules up to date.
class PackWin : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumnCount = 14;
    static constexpr int kMergeIntervalMs = 10000;
    static constexpr int kSignIntervalMs = 10000;

    explicit PackWin(QWidget* parent = nullptr);
    ~PackWin() override;

    // Stores both, builds the page, its model, timers (not started) and the
    // two workers in their running threads; sends nothing.
    void init(int mainChid, int lvl);
    // Starts the merge timer and then the sign timer, each unless it runs.
    void startTimers();
    // Checks the SDK package ("customsdk", "Down_Sdk") and fetches a newer
    // one while the page shows its status, then the dex rules. Blocks in
    // local event loops until done.
    void startSDKApkUpdateQuery();
    // Brings data/apkmerger/dexTool/dex/mainDexClasses.rules up to date.
    void getDexConfig();

    PackModel* model() const { return m_model; }
    bool mergeTimerActive() const;
    bool signTimerActive() const;
    // Tests shorten both timers.
    void setTimerIntervals(int mergeMs, int signMs);
    // Ticks of each timer so far: tests count them instead of waiting.
    int mergeTicks() const { return m_mergeTicks; }
    int signTicks() const { return m_signTicks; }

signals:
    void operate(int, QString, QString, int, QList<int>, QString, QString, QString, QString, QString, QString,
                 QString, QString, QString);
    void sign(QString inapk, QString outapk, int rownum, int chid);

private slots:
    void on_packfilebtn_clicked();
    void on_timer_expires();
    void on_signtimer_expires();
    void handleResults(int rownum, int nstate);
    void handleSignResults(int rownum, int nstate);
    void on_overall_clicked();
    void on_allconfirm_clicked();
    void on_allmerger_clicked();
    void on_other_clicked();
    void slot_mv_version(QString);
    void slot_tooptip(QModelIndex);

private:
    void buildForm();
    void startWorkers();
    void setState(int row, int state);
    void showSdkStatus(const QString& text);
    void hideSdkStatus();
    // Fills the row's overlay folder from the template; the failure text, empty on success.
    QString refreshOverlay(int chid, const QString& clientChid);
    // Another row with the same package and ClientChID is being merged or
    // signed: this row's merge would replace the file under it.
    bool mergedPackageInUse(int row) const;

    int m_mainChid = 0;
    int m_lvl = 0;
    bool m_mergeBusy = false;
    bool m_signBusy = false;
    QString m_mvVersion;
    QString m_sdkMd5;

    PackModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_sdkState = nullptr;
    QLabel* m_loader = nullptr;
    QMovie* m_loaderMovie = nullptr;
    QTimer* m_mergeTimer = nullptr;
    QTimer* m_signTimer = nullptr;
    int m_mergeTicks = 0;
    int m_signTicks = 0;

    ReadOnlyDelegate* m_readOnlyDelegate = nullptr;
    PackMetaDelegate* m_metaDelegate = nullptr;
    PackOrienDelegate* m_orienDelegate = nullptr;
    PackOverlayDelegate* m_overlayDelegate = nullptr;
    PackPatternDelegate* m_patternDelegate = nullptr;
    PackConfirmDelegate* m_confirmDelegate = nullptr;
    pack_detail* m_detailDelegate = nullptr;

    PackWorker* m_packWorker = nullptr;
    SignWorker* m_signWorker = nullptr;
    QThread m_workerThread1;
    QThread m_workerThread2;
};
