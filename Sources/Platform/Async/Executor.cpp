#include "Platform/Async/Executor.hpp"

#include "Platform/Async/Dispatch.hpp"

#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace quoril {
namespace {

class ThreadPool final : public Executor {
public:
    explicit ThreadPool(unsigned threads) : pool_(threads) {}

    void post(Work work) override { boost::asio::post(pool_, std::move(work)); }
    bool isCurrent() const override { return pool_.get_executor().running_in_this_thread(); }
    // From a thread of the pool, the work waits in that thread's own queue: no other thread is woken
    // for a task that only hands over to the next.
    void defer(Work work) override { boost::asio::defer(pool_, std::move(work)); }

    boost::asio::thread_pool::executor_type asioExecutor() { return pool_.get_executor(); }

private:
    mutable boost::asio::thread_pool pool_;
};

class SerialQueue final : public Executor {
public:
    SerialQueue(std::string label, boost::asio::thread_pool::executor_type pool)
        : label_(std::move(label)), strand_(boost::asio::make_strand(pool)) {}

    void post(Work work) override { boost::asio::post(strand_, std::move(work)); }
    bool isCurrent() const override { return strand_.running_in_this_thread(); }
    // Asio's strand runs the work at once when it is idle and the calling thread belongs to its pool; from
    // inside the strand it would run the work nested, ahead of queued items, so that case is the caller's
    // to exclude.
    void dispatch(Work work) { boost::asio::dispatch(strand_, std::move(work)); }

private:
    std::string label_;  // names the queue in a debugger
    boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
};

unsigned hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The pools live until the process ends: their threads may still run work while statics are destroyed.
const std::shared_ptr<ThreadPool>& taskThreads() {
    static auto* const pool =
        new std::shared_ptr<ThreadPool>(std::make_shared<ThreadPool>(std::max(4u, hardwareThreads())));
    return *pool;
}

}  // namespace

void dispatch(const std::shared_ptr<Executor>& executor, Executor::Work work) {
    auto* queue = dynamic_cast<SerialQueue*>(executor.get());
    if (queue == nullptr || queue->isCurrent()) return executor->post(std::move(work));
    queue->dispatch(std::move(work));
}

std::shared_ptr<Executor> taskPool() {
    return taskThreads();
}

std::shared_ptr<Executor> globalPool() {
    // Blocking work waits rather than computes, so this pool is larger than the task pool.
    static auto* const pool =
        new std::shared_ptr<Executor>(std::make_shared<ThreadPool>(std::max(8u, 2 * hardwareThreads())));
    return *pool;
}

std::shared_ptr<Executor> makeSerialQueue(std::string label, std::shared_ptr<Executor> target) {
    auto* pool = dynamic_cast<ThreadPool*>(target.get());
    if (!pool) throw std::invalid_argument("a serial queue runs over the task pool or the global pool");
    return std::make_shared<SerialQueue>(std::move(label), pool->asioExecutor());
}

}  // namespace quoril
