#pragma once

#include <QString>

#include <atomic>
#include <memory>

// Changes a file after a page has handed it to its upload runner and before
// the runner reads it (UploadThread::setBeforeReadingHookForTesting), once,
// while it lives: what a user does to a queued file while the queue runs.
//
//     RunnerFileChange change(path, RunnerFileChange::Emptied);
//     ... the page starts the upload of `path` ...
//     QCOMPARE(change.count(), 1);
class RunnerFileChange
{
public:
    enum Change {
        Deleted,
        Emptied,
        // Bytes appended: readable, but not the size the page measured.
        Grown,
        // Other bytes in place: the size the page measured, the modification
        // time a minute later (uploadedfiles::rewriteInPlace).
        Rewritten,
        // Its read permission taken away: the same file, which this machine
        // can no longer read (root can: make a FileModesObeyed before the
        // runner).
        Unreadable,
    };

    RunnerFileChange(const QString& path, Change change);
    // Takes the hook away (also when the test failed).
    ~RunnerFileChange();
    RunnerFileChange(const RunnerFileChange&) = delete;
    RunnerFileChange& operator=(const RunnerFileChange&) = delete;

    // How often a runner took `path` (the change is made the first time).
    int count() const { return m_state->count.load(); }
    // Whether the change was made as asked.
    bool changed() const { return m_state->changed.load(); }

private:
    // Shared with the hook, which a runner may still hold when this ends.
    struct State {
        std::atomic<int> count {0};
        std::atomic<bool> changed {false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
