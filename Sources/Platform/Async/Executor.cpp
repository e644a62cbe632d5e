#include "Platform/Async/Executor.hpp"

#include "Platform/Async/Dispatch.hpp"
#include "Platform/Async/Sync.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quoril {
namespace {

class ThreadPool final : public Executor {
public:
    explicit ThreadPool(unsigned threads) : pool_(threads) {}

    void post(Work work) override { boost::asio::post(pool_, std::move(work)); }
    bool isCurrent() const override { return pool_.get_executor().running_in_this_thread(); }

private:
    mutable boost::asio::thread_pool pool_;
};

class SerialQueue;

// The serial queues whose items the calling thread runs now, innermost first: an item may run another
// queue's item in place (sync, dispatch).
struct RunningQueue {
    const SerialQueue* queue;
    const RunningQueue* outer;
};
thread_local const RunningQueue* runningQueues = nullptr;

class RunningItem {
public:
    explicit RunningItem(const SerialQueue* queue) : frame_{queue, runningQueues} { runningQueues = &frame_; }
    ~RunningItem() { runningQueues = frame_.outer; }
    RunningItem(const RunningItem&) = delete;
    RunningItem& operator=(const RunningItem&) = delete;

private:
    RunningQueue frame_;
};

// Runs one item at a time, in posting order. The right to run the queue's items (its turn) is held by one
// thread at a time: a pool thread draining the queue, or a thread in sync() or dispatch() that runs its
// own item in place. A thread in sync() waits in line as an item does and is handed the turn, so a queue
// whose items are all such waits never needs a free pool thread.
class SerialQueue final : public Executor, public std::enable_shared_from_this<SerialQueue> {
public:
    SerialQueue(std::string label, std::shared_ptr<ThreadPool> pool)
        : label_(std::move(label)), pool_(std::move(pool)) {}

    void post(Work work) override {
        {
            std::lock_guard lock(mutex_);
            items_.push_back({std::move(work), nullptr});
            if (turnTaken_) return;
            turnTaken_ = true;
        }
        scheduleDrain();
    }

    bool isCurrent() const override {
        for (auto* running = runningQueues; running; running = running->outer) {
            if (running->queue == this) return true;
        }
        return false;
    }

    // Runs the work on the calling thread as the queue's next item, waiting in line for its turn.
    void runInTurn(const Work& work) {
        {
            std::unique_lock lock(mutex_);
            if (turnTaken_) {
                Handover handover;
                items_.push_back({nullptr, &handover});
                handover.granted.wait(lock, [&] { return handover.isGranted; });
            }
            turnTaken_ = true;
        }
        runHoldingTurn(work);
    }

    // Runs the work in place when the queue is idle and the calling thread belongs to its pool; false
    // otherwise, having done nothing.
    bool runIfIdle(const Work& work) {
        if (!pool_->isCurrent() || isCurrent()) return false;
        {
            std::lock_guard lock(mutex_);
            if (turnTaken_) return false;
            turnTaken_ = true;
        }
        runHoldingTurn(work);
        return true;
    }

private:
    struct Handover {
        std::condition_variable granted;
        bool isGranted = false;
    };
    struct Item {
        Work work;
        Handover* handover;  // a thread in sync() waiting for the turn, instead of work
    };

    // Items run by one drain before it lets other work of the pool run.
    static constexpr int drainBatch = 64;

    void scheduleDrain() {
        pool_->post([self = shared_from_this()] { self->drain(); });
    }

    void drain() {
        RunningItem running(this);
        for (int ran = 0;; ++ran) {
            Work work;
            {
                std::unique_lock lock(mutex_);
                if (ran == drainBatch || items_.empty() || items_.front().handover) return passTurn(lock);
                work = std::move(items_.front().work);
                items_.pop_front();
            }
            runItem(work);
        }
    }

    void runHoldingTurn(const Work& work) {
        {
            RunningItem running(this);
            runItem(work);
        }
        std::unique_lock lock(mutex_);
        passTurn(lock);
    }

    // An item that throws (one run in place by dispatch) passes the turn on: the queue is never wedged.
    void runItem(const Work& work) {
        struct PassOnThrow {
            SerialQueue& queue;
            int exceptions = std::uncaught_exceptions();
            ~PassOnThrow() {
                if (std::uncaught_exceptions() == exceptions) return;
                std::unique_lock lock(queue.mutex_);
                queue.passTurn(lock);
            }
        } guard{*this};
        work();
    }

    // Gives up the turn: to the thread waiting in sync() at the front, to a new drain, or to nobody.
    void passTurn(std::unique_lock<std::mutex>& lock) {
        if (items_.empty()) {
            turnTaken_ = false;
            return;
        }
        if (auto* handover = items_.front().handover) {
            items_.pop_front();
            handover->isGranted = true;
            handover->granted.notify_one();
            return;
        }
        lock.unlock();
        scheduleDrain();
    }

    std::string label_;  // names the queue in a debugger
    const std::shared_ptr<ThreadPool> pool_;
    std::mutex mutex_;
    std::deque<Item> items_;
    bool turnTaken_ = false;
};

unsigned hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

void dispatch(const std::shared_ptr<Executor>& executor, Executor::Work work) {
    auto* queue = dynamic_cast<SerialQueue*>(executor.get());
    if (queue && queue->runIfIdle(work)) return;
    executor->post(std::move(work));
}

namespace detail {

bool runInTurn(const std::shared_ptr<Executor>& executor, const Executor::Work& work) {
    auto* queue = dynamic_cast<SerialQueue*>(executor.get());
    if (!queue) return false;
    queue->runInTurn(work);
    return true;
}

}  // namespace detail

std::shared_ptr<Executor> taskPool() {
    // The pools live until the process ends: their threads may still run work while statics are destroyed.
    static auto* const pool =
        new std::shared_ptr<Executor>(std::make_shared<ThreadPool>(std::max(4u, hardwareThreads())));
    return *pool;
}

std::shared_ptr<Executor> globalPool() {
    // Blocking work waits rather than computes, so this pool is larger than the task pool.
    static auto* const pool =
        new std::shared_ptr<Executor>(std::make_shared<ThreadPool>(std::max(8u, 2 * hardwareThreads())));
    return *pool;
}

std::shared_ptr<Executor> makeSerialQueue(std::string label, std::shared_ptr<Executor> target) {
    auto pool = std::dynamic_pointer_cast<ThreadPool>(std::move(target));
    if (!pool) throw std::invalid_argument("a serial queue runs over the task pool or the global pool");
    return std::make_shared<SerialQueue>(std::move(label), std::move(pool));
}

}  // namespace quoril
