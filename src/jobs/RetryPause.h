#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The pause before a download is tried again, so that retries ride out a
// fault of the network or the service instead of using themselves up within
// it. It never waits: start() returns at once and the next try runs from the
// event loop of the object's thread once the pause has passed, so that the
// poller or page that owns it goes on with its other rows meanwhile. A stop
// (cancel(), or the object going with its owner) ends it at once, and the
// try never runs.
//
//     m_pause.start(retryPauseMs, [this] { attempt(); });
//     ...
//     m_pause.cancel(); // the row's download is abandoned
class RetryPause : public QObject
{
    Q_OBJECT

public:
    explicit RetryPause(QObject* parent = nullptr);
    ~RetryPause() override;

    // Calls `next` once `ms` have passed. A pause under way is replaced:
    // its own `next` is never called.
    void start(int ms, std::function<void()> next);
    // Ends the pause under way; its `next` is never called.
    void cancel();
    bool isPending() const { return m_pending; }

    // Tests see every pause as it starts (from its own thread) and answer how
    // long it lasts: `hook(ms)` gets the length the caller asked for and
    // returns the one to use. An empty hook restores the lengths asked for.
    static void setLengthHookForTesting(std::function<int(int ms)> hook);
    // Pauses started and not over yet, in the whole program (any thread).
    static int pendingForTesting();

private:
    void setPending(bool pending);
    void elapse();

    QTimer m_timer;
    std::function<void()> m_next;
    bool m_pending = false;
};
