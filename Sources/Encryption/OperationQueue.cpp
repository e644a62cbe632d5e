#include "Encryption/OperationQueue.hpp"

namespace quoril::Encryption {

namespace {
thread_local const OperationQueue* currentQueue = nullptr;
}  // namespace

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name, std::size_t maxConcurrentOperationCount,
                                                     std::shared_ptr<Executor> underlyingQueue) {
    return std::shared_ptr<OperationQueue>(
        new OperationQueue(std::move(name), maxConcurrentOperationCount, std::move(underlyingQueue)));
}

OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrentOperationCount,
                               std::shared_ptr<Executor> underlyingQueue)
    : name_(std::move(name)),
      maxConcurrentOperationCount_(maxConcurrentOperationCount),
      underlyingQueue_(std::move(underlyingQueue)) {}

void OperationQueue::post(Work work) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(std::move(work));
    startNext(lock);
}

bool OperationQueue::isCurrent() const {
    return currentQueue == this;
}

void OperationQueue::startNext(std::unique_lock<std::mutex>& lock) {
    if (running_ >= maxConcurrentOperationCount_ || waiting_.empty()) return;
    ++running_;
    Work work = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    underlyingQueue_->post(
        [self = shared_from_this(), work = std::move(work)]() mutable { self->run(std::move(work)); });
}

void OperationQueue::run(Work work) {
    const OperationQueue* previous = std::exchange(currentQueue, this);
    work();
    work = nullptr;  // what the work captured goes before the next item may start
    currentQueue = previous;
    std::unique_lock lock(mutex_);
    --running_;
    startNext(lock);
}

std::shared_ptr<Executor> discreteEncryptionQueue() {
    static auto* const queue =
        new std::shared_ptr<Executor>(OperationQueue::make("app.velmora.encryption.discrete", 2, globalPool()));
    return *queue;
}

}  // namespace quoril::Encryption
