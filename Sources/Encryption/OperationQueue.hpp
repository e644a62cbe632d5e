#pragma once

#include "Platform/Async/Executor.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quoril::Encryption {

// A named queue that runs its work items first in, first out on an underlying executor, at most
// `maxConcurrentOperationCount` at the same time.
class OperationQueue final : public Executor, public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> make(std::string name, std::size_t maxConcurrentOperationCount,
                                                std::shared_ptr<Executor> underlyingQueue);

    void post(Work work) override;
    bool isCurrent() const override;

    const std::string& name() const { return name_; }

private:
    OperationQueue(std::string name, std::size_t maxConcurrentOperationCount,
                   std::shared_ptr<Executor> underlyingQueue);
    void startNext(std::unique_lock<std::mutex>& lock);
    void run(Work work);

    std::string name_;
    std::size_t maxConcurrentOperationCount_;
    std::shared_ptr<Executor> underlyingQueue_;
    std::mutex mutex_;
    std::deque<Work> waiting_;
    std::size_t running_ = 0;
};

// The process-wide queue of the asynchronous twins, "app.velmora.encryption.discrete": two operations at
// once on the global pool. Made on first use, never torn down.
std::shared_ptr<Executor> discreteEncryptionQueue();

}  // namespace quoril::Encryption
