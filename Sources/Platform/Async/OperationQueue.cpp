#include "Platform/Async/OperationQueue.hpp"

#include <stdexcept>
#include <utility>

namespace quoril {

namespace {
thread_local const OperationQueue* currentQueue = nullptr;
}  // namespace

void Operation::cancel() {
    Executor::Work dropped;
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    dropped = std::move(work_);
}

bool Operation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

Executor::Work Operation::start() {
    std::lock_guard lock(mutex_);
    return std::exchange(work_, nullptr);
}

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name, std::size_t maxConcurrentOperationCount,
                                                     std::shared_ptr<Executor> underlyingQueue) {
    if (maxConcurrentOperationCount == 0) throw std::invalid_argument("an operation queue runs at least one operation");
    return std::shared_ptr<OperationQueue>(
        new OperationQueue(std::move(name), maxConcurrentOperationCount, std::move(underlyingQueue)));
}

OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrentOperationCount,
                               std::shared_ptr<Executor> underlyingQueue)
    : name_(std::move(name)),
      maxConcurrentOperationCount_(maxConcurrentOperationCount),
      underlyingQueue_(std::move(underlyingQueue)) {}

std::shared_ptr<Operation> OperationQueue::addOperation(Executor::Work work) {
    auto operation = std::make_shared<Operation>(std::move(work));
    std::unique_lock lock(mutex_);
    waiting_.push_back(operation);
    startNext(lock);
    return operation;
}

void OperationQueue::cancelAllOperations() {
    std::deque<std::shared_ptr<Operation>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = waiting_;
    }
    for (const auto& operation : waiting) operation->cancel();
}

void OperationQueue::post(Work work) {
    addOperation(std::move(work));
}

bool OperationQueue::isCurrent() const {
    return currentQueue == this;
}

// Under the lock, which it gives up when it starts an operation.
void OperationQueue::startNext(std::unique_lock<std::mutex>& lock) {
    while (running_ < maxConcurrentOperationCount_ && !waiting_.empty()) {
        auto operation = std::move(waiting_.front());
        waiting_.pop_front();
        auto work = operation->start();
        if (!work) continue;  // cancelled
        ++running_;
        lock.unlock();
        underlyingQueue_->post(
            [self = shared_from_this(), work = std::move(work)]() mutable { self->run(std::move(work)); });
        lock.lock();
    }
}

void OperationQueue::run(Work work) {
    // However the operation ends, even by throwing, its slot is given back and the next one starts.
    struct Finish {
        OperationQueue& queue;
        const OperationQueue* previous = std::exchange(currentQueue, &queue);
        ~Finish() {
            currentQueue = previous;
            std::unique_lock lock(queue.mutex_);
            --queue.running_;
            queue.startNext(lock);
        }
    } finish{*this};
    // Destroyed before the slot is given back: what the work captured goes before the next one starts.
    const Work running = std::move(work);
    running();
}

}  // namespace quoril
