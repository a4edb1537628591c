/*
 * Waits on a condition variable that the destructor wakes, so a rescue no longer needed ends
 * without sitting out its time.
 */
#include "support/Rescue.h"

#include <chrono>

Rescue::Rescue(int ms, std::function<void()> act)
{
    m_thread = std::thread([this, ms, act = std::move(act)] {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_gone; }))
            return;
        m_fired = true;
        // Lets the destructor set m_gone during the action; join() still waits for it.
        lock.unlock();
        if (act)
            act();
    });
}

Rescue::~Rescue()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_gone = true;
    }
    m_wake.notify_all();
    m_thread.join();
}
