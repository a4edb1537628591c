#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Lets go of what the console must not wait for (a held request, a hanging
// tool), from a thread of its own, once `ms` have passed, unless the object
// has gone before. A check that something ends at once then reads an order
// of events instead of a time:
//
//     HeldRequest held(service, "uploadfile.php", "piece");
//     ...
//     Rescue rescue(kPatienceMs, [&held] { held.release(); });
//     page.reset();                       // must not wait for the held piece
//     QVERIFY2(!rescue.fired(), "closing waited for its held request");
//
// A console that does wait comes back after the rescue and fails the check,
// instead of blocking the test until CTest's limit. Any time limit of the
// console that could end the same wait must be longer than `ms`.
class Rescue
{
public:
    Rescue(int ms, std::function<void()> act);
    // Afterwards the action no longer runs; one under way ends first.
    ~Rescue();

    Rescue(const Rescue&) = delete;
    Rescue& operator=(const Rescue&) = delete;

    // The time ran out: the action ran (or is running).
    bool fired() const { return m_fired; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_gone = false;
    std::atomic<bool> m_fired {false};
    std::thread m_thread;
};
