#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace hestova {

// Pages passed from one thread to another through a queue of a few, so that making the next page
// (reading a table or a sheet) overlaps using the last one (writing it) with bounded memory. A failure
// on either side ends both: the other side's next put or take throws it.
template <class Page>
class PageHandoff {
public:
    explicit PageHandoff(std::size_t depth = 2) : depth_(depth) {}

    // Waits for room; false when the taking side stopped. Throws the taking side's failure.
    bool put(Page page) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pages_.size() < depth_ || ended_; });
        rethrow();
        if (ended_)
            return false;
        pages_.push_back(std::move(page));
        changed_.notify_all();
        return true;
    }

    // The next page; nullopt after the last. Throws the putting side's failure.
    std::optional<Page> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pages_.empty() || ended_; });
        rethrow();
        if (pages_.empty())
            return std::nullopt;
        Page page = std::move(pages_.front());
        pages_.pop_front();
        changed_.notify_all();
        return page;
    }

    // No more pages (and no more wanted): the waiting side goes on; with a failure, it throws it.
    void end(std::exception_ptr failure = nullptr) {
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = failure;
        ended_ = true;
        changed_.notify_all();
    }

    // Throws the failure that ended the handoff, if one did.
    void rethrowFailure() {
        std::lock_guard lock(mutex_);
        rethrow();
    }

private:
    void rethrow() {
        if (failure_)
            std::rethrow_exception(failure_);
    }

    std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Page> pages_;
    std::exception_ptr failure_;
    bool ended_ = false;
};

// Runs `work` on its own thread; its failure ends `handoff` with it. Ends the handoff (so that the
// thread stops waiting) and joins it when it goes out of scope.
template <class Page>
class PageThread {
public:
    PageThread(PageHandoff<Page>& handoff, std::function<void()> work)
        : handoff_(handoff), thread_([this, work = std::move(work)] {
              try {
                  work();
                  handoff_.end();
              } catch (...) {
                  handoff_.end(std::current_exception());
              }
          }) {}
    ~PageThread() {
        if (!thread_.joinable())
            return;
        handoff_.end();
        thread_.join();
    }
    // Tells the thread no more pages come, waits for it and throws its failure.
    void finish() {
        handoff_.end();
        thread_.join();
        handoff_.rethrowFailure();
    }
    PageThread(const PageThread&) = delete;
    PageThread& operator=(const PageThread&) = delete;

private:
    PageHandoff<Page>& handoff_;
    std::thread thread_;
};

} // namespace hestova
