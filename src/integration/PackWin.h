#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QStandardItemModel;
class QTableView;

// The SDK auto-integration page: merges the SDK into games' APKs. This holds
// what the main window needs (set-up, its timers, and the SDK package check
// made each time the page is opened); the merge and re-sign work and the
// page's form come with the SDK integration.
class PackWin : public QWidget
{
    Q_OBJECT

public:
    explicit PackWin(QWidget* parent = nullptr);

    // Stores both and builds the page (its 14-column table, timers not
    // started); sends nothing.
    void init(int mainChid, int lvl);
    // Starts the merge timer and the sign timer, each unless it runs already.
    void startTimers();
    // Asks whether there is another SDK package ("customsdk", "Down_Sdk")
    // and shows the outcome on the page.
    void startSDKApkUpdateQuery();

    static constexpr int kColumnCount = 14;
    static constexpr int kMergeIntervalMs = 5000;
    static constexpr int kSignIntervalMs = 5000;

    bool mergeTimerActive() const { return m_mergeTimer.isActive(); }
    bool signTimerActive() const { return m_signTimer.isActive(); }

private:
    int m_mainChid = 0;
    int m_lvl = 0;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_sdkState = nullptr;
    QTimer m_mergeTimer;
    QTimer m_signTimer;
};
