/*
 * Asks the job script for the state of each package in a map of chains and emits each answer
 * together with the chain's option. slot_get_state runs the keys through m_turns, which has a key
 * either asked within the pass or sent through askAside. Both ways report how the query ended to
 * m_turns.
 */
#include "jobs/smallpackage/Link_GetState.h"

#include "foundation/LoginValues.h"
#include "jobs/TrialScript.h"

#include <QElapsedTimer>

Link_GetState::Link_GetState(QString url, int pollIntervalMs, QObject* parent)
    : QObject(parent)
    , url(std::move(url))
    , m_turns(pollIntervalMs)
{
}

void Link_GetState::slot_get_state(QMap<QString, Core::QUEUE> jobs)
{
    // A map that arrives during a pass is dropped, not queued, so m_jobs stays that of the running
    // pass.
    if (m_busy || m_stop)
        return;
    m_busy = true;
    // Kept beyond the pass, because answers to aside queries look their chain up here when they
    // arrive.
    m_jobs = jobs;
    const QStringList keys = jobs.keys();
    m_turns.pass(
        keys,
        [this, &keys, &jobs](int index, int limitMs) {
            if (m_stop)
                return StateQueryTurns::Stop;
            const QString& md5 = keys.at(index);
            const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), md5);
            QElapsedTimer clock;
            clock.start();
            const PostResult result = request.post(url, limitMs);
            // A stop may come while the post waits; its answer is then dropped without a signal.
            if (m_stop)
                return StateQueryTurns::Stop;
            const StateQueryTurns::Asked end = m_turns.ended(result, clock.elapsed());
            emit signal_get_state(result.body, result.errorText, result.errorCode, md5, jobs.value(md5).option);
            return end;
        },
        [this, &keys](int index, int limitMs) { askAside(keys.at(index), limitMs); });
    m_busy = false;
    emit passEnded();
    // Comes last, so listeners hear passEnded before the answers handed over here.
    m_aside.handOver();
}

void Link_GetState::askAside(const QString& md5, int limitMs)
{
    const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), md5);
    const QString address = url;
    // The sending lambda holds copies and not `this`, so it needs nothing of this object while it
    // posts.
    m_aside.send(
        [request, address, limitMs](const std::atomic<bool>* stop) { return request.post(address, limitMs, stop); },
        [this, md5](const PostResult& result, qint64 elapsedMs) {
            const StateQueryTurns::Asked end = m_turns.ended(result, elapsedMs);
            m_turns.asked(md5, end);
            // A chain that left the page (deleted, ended) is told nothing.
            if (!m_jobs.contains(md5))
                return;
            emit signal_get_state(result.body, result.errorText, result.errorCode, md5, m_jobs.value(md5).option);
            // Failed for want of an answer: asked again at once, aside.
            if (m_turns.asksAgainAtOnce(end, elapsedMs)) {
                m_turns.sentAside(md5);
                askAside(md5, m_turns.limitMs());
            }
        });
}
