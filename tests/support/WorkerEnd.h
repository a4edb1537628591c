#pragma once

#include <QString>

#include <memory>

class QObject;
class QThread;

// Sees where a worker that lives in a thread of its own is destroyed. A
// worker destroyed while an event loop of its thread runs may be destroyed
// under a call of its own that waits in a nested loop (a post), which then
// goes on in freed memory; one destroyed in another thread while its own
// still runs is used by both. Make it while the worker lives:
//
//     WorkerEnd end(page->poller());
//     page.reset();
//     QVERIFY2(end.safe(), qPrintable(end.description()));
class WorkerEnd
{
public:
    explicit WorkerEnd(QObject* worker);
    WorkerEnd(const WorkerEnd&) = delete;
    WorkerEnd& operator=(const WorkerEnd&) = delete;

    bool destroyed() const;
    // Destroyed once no event loop of its thread could run any more: in its
    // own thread with none running, or elsewhere once that thread had finished.
    bool safe() const;
    // "destroyed in its own thread inside 2 event loops", for a failure.
    QString description() const;

private:
    struct Seen {
        bool destroyed = false;
        bool inOwnThread = false;
        int loopLevel = 0;
        bool ownThreadFinished = false;
    };
    struct Shared;
    Seen seen() const;

    // Shared with the connection, which may outlive this object.
    std::shared_ptr<Shared> m_shared;
};
