#include "Platform/Async/MainLoop.hpp"

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainExecutorBackend.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quoril {
namespace {

// How many main-loop items the calling thread is running right now (nested drains count too).
thread_local int runningMainWork = 0;

class MainExecutor final : public Executor, public std::enable_shared_from_this<MainExecutor> {
public:
    void post(Work work) override {
        if (const auto* backend = backend_.load(std::memory_order_acquire)) return backend->post(std::move(work));
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    bool isCurrent() const override {
        if (const auto* backend = backend_.load(std::memory_order_acquire)) return backend->isCurrent();
        return runningMainWork > 0;
    }

    void setBackend(std::shared_ptr<const MainExecutorBackend> backend) {
        std::lock_guard lock(mutex_);
        backend_.store(backend.get(), std::memory_order_release);
        // Kept for good: a post or isCurrent on another thread may still be reading an earlier one.
        if (backend) installed_.push_back(std::move(backend));
    }

    enum class Wait { no, forWorkOrStop, forWork };

    // Takes the next item, waiting for one as asked. Empty when there is none or the loop is stopped.
    Work take(Wait wait) {
        std::unique_lock lock(mutex_);
        if (wait == Wait::forWorkOrStop) {
            wake_.wait(lock, [this] { return stopRequested_ || !queue_.empty(); });
            if (stopRequested_) {
                stopRequested_ = false;
                return {};
            }
        } else if (wait == Wait::forWork) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
        }
        if (queue_.empty()) return {};
        Work work = std::move(queue_.front());
        queue_.pop_front();
        return work;
    }

    // A stop asked for while no loop ran is forgotten: it would end the next run at once.
    void forgetStop() {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool stopRequested_ = false;
    std::atomic<const MainExecutorBackend*> backend_{nullptr};
    std::vector<std::shared_ptr<const MainExecutorBackend>> installed_;
};

MainExecutor& mainLoopExecutor() {
    // Lives until the process ends: other threads may post to it while statics are destroyed.
    static auto* const executor = new std::shared_ptr<MainExecutor>(std::make_shared<MainExecutor>());
    return **executor;
}

void runItem(Executor::Work& work) {
    struct Running {
        Running() { ++runningMainWork; }
        ~Running() { --runningMainWork; }
    } running;
    work();
}

}  // namespace

std::shared_ptr<Executor> mainExecutor() {
    static auto* const executor = new std::shared_ptr<Executor>(mainLoopExecutor().shared_from_this());
    return *executor;
}

void setMainExecutorBackend(std::shared_ptr<const MainExecutorBackend> backend) {
    if (backend && (!backend->post || !backend->isCurrent)) {
        throw std::invalid_argument("a main executor backend needs both post and isCurrent");
    }
    mainLoopExecutor().setBackend(std::move(backend));
}

std::size_t MainLoop::drain() {
    std::size_t count = 0;
    while (auto work = mainLoopExecutor().take(MainExecutor::Wait::no)) {
        runItem(work);
        ++count;
    }
    return count;
}

void MainLoop::run() {
    mainLoopExecutor().forgetStop();
    while (auto work = mainLoopExecutor().take(MainExecutor::Wait::forWorkOrStop)) runItem(work);
}

void MainLoop::runUntil(const std::atomic<bool>& done) {
    while (!done.load(std::memory_order_acquire)) {
        auto work = mainLoopExecutor().take(MainExecutor::Wait::forWork);
        runItem(work);
    }
}

void MainLoop::stop() {
    mainLoopExecutor().stop();
}

}  // namespace quoril
