#pragma once

#include <QTimer>
#include <QWidget>

class QStandardItemModel;
class QTableView;

// The hardening page: uploads APKs to be hardened, polls their jobs and
// downloads the results. This holds what the main window needs (set-up and
// its three timers); the uploads, the workers and the polling come with the
// server-side jobs.
class FastenWin : public QWidget
{
    Q_OBJECT

public:
    explicit FastenWin(QWidget* parent = nullptr);

    // Stores the main channel id and builds the page; sends nothing.
    void initWinData(int mainChid);
    // Starts the upload, state and sign timers.
    void startTimers();

    static constexpr int kUploadIntervalMs = 5000;
    static constexpr int kStateIntervalMs = 30000;
    static constexpr int kSignIntervalMs = 5000;

    bool timersActive() const
    {
        return m_uploadTimer.isActive() && m_stateTimer.isActive() && m_signTimer.isActive();
    }

private:
    int m_mainChid = 0;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QTimer m_uploadTimer;
    QTimer m_stateTimer;
    QTimer m_signTimer;
};
