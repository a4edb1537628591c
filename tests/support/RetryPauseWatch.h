#pragma once

// Sees every pause between retries (jobs/RetryPause.h) while it lives: how
// long each was asked to last, in the order they started, from any thread.
// Only for tests that link the jobs library.
//
//     RetryPauseWatch pauses;                       // pauses last as asked
//     RetryPauseWatch pauses(RetryPauseWatch::kAtOnce); // every pause ends at once
//     ...
//     QTRY_COMPARE(pauses.started(), 1);
//     QCOMPARE(pauses.lengths(), QList<int> {3000});
//     QCOMPARE(RetryPause::pendingForTesting(), 0);   // none is under way

#include "jobs/RetryPause.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

class RetryPauseWatch
{
public:
    // The length every pause lasts instead of the one asked for; kAsAsked
    // keeps what the caller asked for.
    static constexpr int kAsAsked = -1;
    static constexpr int kAtOnce = 0;

    explicit RetryPauseWatch(int lastsMs = kAsAsked)
    {
        RetryPause::setLengthHookForTesting([this, lastsMs](int ms) {
            QMutexLocker locker(&m_lock);
            m_lengths << ms;
            return lastsMs == kAsAsked ? ms : lastsMs;
        });
    }
    ~RetryPauseWatch() { RetryPause::setLengthHookForTesting({}); }

    RetryPauseWatch(const RetryPauseWatch&) = delete;
    RetryPauseWatch& operator=(const RetryPauseWatch&) = delete;

    // The lengths asked for, in the order the pauses started.
    QList<int> lengths() const
    {
        QMutexLocker locker(&m_lock);
        return m_lengths;
    }
    int started() const { return lengths().size(); }

private:
    mutable QMutex m_lock;
    QList<int> m_lengths;
};
