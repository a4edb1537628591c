#pragma once

#include "jobs/StateQueryAside.h"
#include "jobs/StateQueryTurns.h"
#include "jobs/smallpackage/Core_QUEUE.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

// The poller of the small-package records page: for every chain ordered on
// a package it asks the small-package script for the package's state and
// hands the reply to the page. A query not answered within a few of the
// page's ticks (StateQueryWait) is handed over as a failed one, and the next
// chain is asked; that chain is asked aside from then on, beside the passes,
// while it is followed (StateQueryTurns), as is one answered only after a
// tick, and its answers
// are handed over as they come. Lives in a thread of its own; a tick that
// arrives while a pass runs (its posts wait in local event loops of this
// thread) is dropped. Every pass that ran ends with passEnded(), after the
// answers it handed over.
class Link_GetState : public QObject
{
    Q_OBJECT

public:
    // `pollIntervalMs`: the page's poll tick.
    Link_GetState(QString url, int pollIntervalMs, QObject* parent = nullptr);

    QString url;

    // Ends the pass under way before its next request, and the queries
    // aside at once (any thread).
    void stop()
    {
        m_stop = true;
        m_aside.stop();
    }

    // How long a state query of a chain waits: a few of the page's ticks.
    int queryLimitMs() const { return m_turns.limitMs(); }
    // State queries sent aside whose answers have not been taken yet.
    int queriesAside() const { return m_aside.pending(); }

public slots:
    void slot_get_state(QMap<QString, Core::QUEUE> jobs);

signals:
    // The reply body, the post's error text and code, the package and its option.
    void signal_get_state(QByteArray array, QString error, int error_code, QString md5, QString option);
    void passEnded();

private:
    void askAside(const QString& md5, int limitMs);

    StateQueryTurns m_turns;
    bool m_busy = false;
    std::atomic<bool> m_stop {false};
    // The chains of the last tick.
    QMap<QString, Core::QUEUE> m_jobs;
    // Declared last: it goes first, and with it every answer still to come.
    StateQueryAside m_aside {[this] { return m_busy; }, this};
};
