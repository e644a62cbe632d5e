#pragma once

#include "Platform/Async/Executor.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quoril {

// One piece of work added to an OperationQueue. Cancelling it before it starts means it never runs (and
// what it captured is let go at once); once it runs, it runs to its end.
class Operation {
public:
    explicit Operation(Executor::Work work) : work_(std::move(work)) {}
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    void cancel();
    bool isCancelled() const;

private:
    friend class OperationQueue;
    // The work, unless cancelled; an operation starts once.
    Executor::Work start();

    mutable std::mutex mutex_;
    Executor::Work work_;
    bool cancelled_ = false;
};

// A named queue that starts its operations first in, first out on an underlying executor, at most
// `maxConcurrentOperationCount` at the same time (one: a serial queue over any executor).
class OperationQueue final : public Executor, public std::enable_shared_from_this<OperationQueue> {
public:
    // Throws std::invalid_argument for a count of zero.
    static std::shared_ptr<OperationQueue> make(std::string name, std::size_t maxConcurrentOperationCount,
                                                std::shared_ptr<Executor> underlyingQueue);

    std::shared_ptr<Operation> addOperation(Executor::Work work);
    // Cancels every operation that has not started yet.
    void cancelAllOperations();

    void post(Work work) override;
    // True while the calling thread runs an operation of this queue.
    bool isCurrent() const override;

    const std::string& name() const { return name_; }

private:
    OperationQueue(std::string name, std::size_t maxConcurrentOperationCount,
                   std::shared_ptr<Executor> underlyingQueue);
    void startNext(std::unique_lock<std::mutex>& lock);
    void run(Work work);

    const std::string name_;
    const std::size_t maxConcurrentOperationCount_;
    const std::shared_ptr<Executor> underlyingQueue_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::size_t running_ = 0;
};

}  // namespace quoril
