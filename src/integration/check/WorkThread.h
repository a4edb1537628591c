#pragma once

#include "integration/check/CheckItem.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// The check worker of the integration check page: every few seconds it
// looks at the head of g_checkQueue and runs its checker, CheckSdk for the
// APK kind and check_ipa otherwise, one check at a time. It reports by
// signals only and never touches the table:
//   start_check_item(ticket)         the check of that item begins
//   sdkTypeSig(type)                 CheckSdk's "type" ("1": no hot-update part)
//   delete_check_item(ok, ticket)    the check ended; ok is the checker's flag
// The page connects delete_check_item blocking-queued, so the finished item
// is gone before the worker looks again.
//
// stop() ends the loop and kills a checker that is still running; the
// destructor stops and waits.
class WorkThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkThread(QObject* parent = nullptr);
    ~WorkThread() override;

    // Ends the loop at once (a checker still running is killed). Any thread.
    void stop();

    // Held by the worker for the whole run of a checker, whose command line
    // points into the rule folder: the rule folder is replaced only by whoever
    // gets this lock without waiting.
    QMutex& ruleUseLock() { return m_ruleUse; }

    // One check, in the calling thread; true when the checker answered
    // (exit 0, one JSON object) with "flag" "sccess" (the checkers' spelling).
    bool runCheckSdk(const CheckItem& item);
    bool runCheckIpa(const QString& file);

    // The pause between passes (5000 ms) and a checker's limit
    // (1,800,000 ms); tests shorten them. 0 restores the default.
    static void setPollIntervalForTesting(int ms);
    static void setCheckLimitForTesting(int ms);
    static int pollIntervalMs();
    static int checkLimitMs();

signals:
    void delete_check_item(bool state, int ticket);
    void start_check_item(int ticket);
    void sdkTypeSig(QString type);

protected:
    void run() override;

private:
    bool waitForNextPass();

    QMutex m_waitLock;
    QWaitCondition m_wake;
    bool m_stopping = false;
    QMutex m_ruleUse;
};
