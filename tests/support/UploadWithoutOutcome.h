#pragma once

#include <atomic>
#include <memory>

// While it lives, every upload that a runner starts ends without its outcome:
// its workers end before any piece is cut or sent, and nothing was reported
// (UploadThread::setWorkersForTesting). The runner then tells the page that
// the upload did not complete, as it would after workers that ended early.
//
//     UploadWithoutOutcome unfinished;
//     ... the page starts its upload ...
//     QTRY_VERIFY(unfinished.count() >= 2);
class UploadWithoutOutcome
{
public:
    UploadWithoutOutcome();
    // The real workers again (also when the test failed).
    ~UploadWithoutOutcome();
    UploadWithoutOutcome(const UploadWithoutOutcome&) = delete;
    UploadWithoutOutcome& operator=(const UploadWithoutOutcome&) = delete;

    // How many uploads ended so.
    int count() const { return m_count->load(); }

private:
    // Shared with the workers, which a runner may still run when this ends.
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};
