#pragma once

#include "foundation/net/PostResult.h"

#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>

// State queries that a poller sends without waiting for them: those of rows
// whose last query the service held (StateQueryTurns), and those after a
// result that did not match. Each blocking post runs in a thread of this
// object's own pool, so that the service's hold on one of them never holds
// the poller's passes over its other rows.
//
// Answers are handed to the poller in this object's thread (the poller's),
// from its event loop, and never while the poller is busy: a pass, or
// another post that waits in a local event loop of that thread. Those wait
// until the poller says that it is done (handOver()). stop() aborts every
// query out at once, from any thread; nothing is handed over after it. The
// destructor stops and waits only for the aborts.
//
//     m_aside.send([request, url, limitMs](const std::atomic<bool>* stop) { return request.post(url, limitMs, stop); },
//                  [this, md5](const PostResult& posted, qint64 elapsedMs) { answered(md5, posted, elapsedMs); });
class StateQueryAside : public QObject
{
    Q_OBJECT

public:
    // Runs in a thread of the pool; `stop` aborts it.
    using Post = std::function<PostResult(const std::atomic<bool>* stop)>;
    // `elapsedMs`: how long the post took.
    using Answer = std::function<void(const PostResult& posted, qint64 elapsedMs)>;

    // `busy`: whether the poller is busy now (its thread).
    explicit StateQueryAside(std::function<bool()> busy, QObject* parent = nullptr);
    ~StateQueryAside() override;

    // Sends a query; `answer` gets its result (this object's thread).
    void send(Post post, Answer answer);
    // The poller's busy stretch is over: the answers that came meanwhile are
    // handed over from the event loop.
    void handOver();
    // Any thread.
    void stop();

    // Queries sent whose answers have not been handed over yet.
    int pending() const { return m_pending; }
    // Answers that came while the poller was busy.
    int waiting() const { return m_waiting.size(); }

private:
    struct Arrived {
        Answer answer;
        PostResult posted;
        qint64 elapsedMs = 0;
    };

    void arrived(const Arrived& answer);
    void handOverNow();

    std::function<bool()> m_busy;
    std::atomic<bool> m_stop {false};
    QThreadPool m_pool;
    // Answers that came while the poller was busy, in the order they came.
    QList<Arrived> m_waiting;
    bool m_handOverQueued = false;
    int m_pending = 0;
};
