#pragma once

#include "foundation/widgets/QueueFailureBox.h"
#include "integration/check/CheckRules.h"
#include "integration/check/WorkThread.h"

#include <QMap>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

class ComboxDelegate;
class QLabel;
class QMovie;
class QPushButton;
class QTableWidget;
class QTimer;

// The page 集成校验 (SDK集成): the user adds APK, AAB and IPA files, the probe
// tells each one's SDK type, version and orientation, and the rows are
// checked one at a time by the page's WorkThread with the external checkers.
//
// Rows carry a stable id (column 0, Qt::UserRole) and, while queued or
// checked, the ticket of their CheckItem (Qt::UserRole + 1): a verdict is
// written to the row whose ticket it carries, or dropped when that row was
// stopped or deleted meanwhile.
//
// The check rules are fetched by updateCheckRule() every time the page is
// chosen; see CheckRules for how they are kept on disk.
class CheckSDK : public QWidget
{
    Q_OBJECT

public:
    enum Column { FileColumn, VersionColumn, OrientationColumn, StateColumn, DetailColumn, StartColumn, TypeColumn };

    explicit CheckSDK(QWidget* parent = nullptr);
    // Ends the worker and a checker it runs before the page goes.
    ~CheckSDK() override;

    // Builds the page's chrome; the level changes nothing on this page.
    void init(int lvl);
    // Asks the service for newer check rules ("customsdk", "Get_CheckRule"),
    // fetches and puts them in place, then rescans them. Blocks in local
    // event loops; the page keeps painting.
    void updateCheckRule();
    // Unpacks the stored rule archive afresh when it is the one recorded.
    bool unpackCheckRules();
    // Refreshes ruleVersions from the rule folder.
    void scanCheckRules();

    // A checker's result file: APK kind, every non-blank line starts with
    // "@" (then the file is deleted); IPA kind, a JSON object whose
    // "check_flag" is "right". False when it cannot be opened.
    static bool readVerdict(const QString& path, bool apkKind);

    // SDK type -> its version folders.
    QMap<QString, QStringList> ruleVersions;

    QTableWidget* table() const { return m_table; }
    ComboxDelegate* delegate() const { return m_delegate; }
    CheckRules& rules() { return m_rules; }
    WorkThread& worker() { return m_workThread; }

    // The queue timer's period (3000 ms); tests shorten it before building a page.
    static void setQueueIntervalForTesting(int ms);

public slots:
    void on_pushButton_select_file_clicked();
    void on_batchCheckPushButton_clicked();
    void on_tableWidget_clicked(const QModelIndex& index);
    void on_time_for_uncheck();
    void start_check_item(int ticket);
    void on_work_thread(bool state, int ticket);
    void sdkTypeSlot(const QString& type);

private:
    void buildTable();
    // One selection's file; false ends the selection.
    bool addPackage(const QString& path, int insertAt);
    void insertRow(int at, const QString& path, const QString& version, const QString& orientation,
                   const QString& type);
    void setCell(int row, int column, const QString& text);
    void setState(int row, const QString& state, const QBrush& background);
    QString cellText(int row, int column) const;
    int rowId(int row) const;
    int rowOfTicket(int ticket) const;
    void showDetails(int row);
    enum class RuleSwap { NothingStaged, Done, Waiting, Failed };
    // Swaps staged rules in unless a check uses the rule folder right now.
    // Rules that had to wait are announced in the rule label once they are
    // in place (or could not be put there): the user is not interrupted by
    // a box when a check ends.
    RuleSwap commitStagedRules();
    // The rule label after an update: what waits for the running check, or nothing.
    void showWaitingRules();

    WorkThread m_workThread;
    CheckRules m_rules;
    // What a check's end tells, without waiting for the user.
    QueueFailureBox m_checkBoxes;
    QTimer* m_queueTimer = nullptr;
    ComboxDelegate* m_delegate = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_batchButton = nullptr;
    QLabel* m_ruleState = nullptr;
    QLabel* m_ruleLoader = nullptr;
    QMovie* m_loaderMovie = nullptr;
    bool m_updating = false;
    // Staged rules wait for a check to end; the label says so.
    bool m_rulesWaiting = false;
};
