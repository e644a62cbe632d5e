#include "Platform/Async/DispatchWorkItem.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/OperationQueue.hpp"
#include "Platform/Async/Sync.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;

// An executor the test runs by hand, one item at a time; an item's error is caught and kept.
class ManualExecutor final : public Executor {
public:
    void post(Work work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    bool isCurrent() const override { return false; }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Runs the oldest item; returns its error's message, if it threw.
    std::string runOne() {
        Work work;
        {
            std::lock_guard lock(mutex_);
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

private:
    std::mutex mutex_;
    std::deque<Work> queue_;
};

TEST(OperationQueue, StartsAtMostTheCountInOrderAndSkipsCancelledOperations) {
    auto underlying = std::make_shared<ManualExecutor>();
    auto queue = OperationQueue::make("app.velmora.tests.operations", 2, underlying);
    std::vector<int> ran;
    std::vector<std::shared_ptr<Operation>> operations;
    for (int i = 0; i < 5; ++i) operations.push_back(queue->addOperation([&, i] { ran.push_back(i); }));
    EXPECT_EQ(underlying->pending(), 2u);
    operations[2]->cancel();
    EXPECT_TRUE(operations[2]->isCancelled());
    underlying->runOne();  // 0 ends: 1 is running, 3 starts (2 was cancelled)
    EXPECT_EQ(underlying->pending(), 2u);
    queue->cancelAllOperations();  // 4 has not started
    while (underlying->pending() > 0) underlying->runOne();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3}));
    EXPECT_THROW(OperationQueue::make("app.velmora.tests.none", 0, underlying), std::invalid_argument);
}

TEST(OperationQueue, AThrowingOperationGivesItsSlotBack) {
    auto underlying = std::make_shared<ManualExecutor>();
    auto queue = OperationQueue::make("app.velmora.tests.serial-operations", 1, underlying);
    bool current = false;
    queue->post([] { throw std::runtime_error("operation broke"); });
    queue->post([&] { current = queue->isCurrent(); });
    EXPECT_EQ(underlying->pending(), 1u);
    EXPECT_EQ(underlying->runOne(), "operation broke");
    ASSERT_EQ(underlying->pending(), 1u);
    underlying->runOne();
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(Sync, RunsOnTheQueueAndReturnsItsValueOrError) {
    auto queue = makeSerialQueue("app.velmora.tests.sync");
    EXPECT_EQ(sync(queue, [&] { return queue->isCurrent() ? 42 : 0; }), 42);
    EXPECT_THROW(sync(queue, [] { throw std::runtime_error("broken"); }), std::runtime_error);
    // From the queue itself it would wait for itself.
    auto refused = sync(queue, [&] {
        try {
            sync(queue, [] {});
        } catch (const std::logic_error&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
}

TEST(Sync, OntoTheMainExecutorWhileItsLoopRuns) {
    std::string seen;
    std::thread caller([&] {
        seen = sync(mainExecutor(), [] { return std::string(mainExecutor()->isCurrent() ? "main" : "elsewhere"); });
        mainExecutor()->post([] { MainLoop::stop(); });
    });
    MainLoop::run();
    caller.join();
    EXPECT_EQ(seen, "main");
    mainExecutor()->post([] { EXPECT_THROW(sync(mainExecutor(), [] {}), std::logic_error); });
    EXPECT_EQ(MainLoop::drain(), 1u);
}

TEST(DispatchWorkItem, CancelledBeforeItsTimeItNeverRuns) {
    VirtualClock clock;
    int runs = 0;
    auto kept = DispatchWorkItem::make([&] { ++runs; });
    auto dropped = DispatchWorkItem::make([&] { runs += 100; });
    clock.schedule(clock.now() + 2s, mainExecutor(), kept->work());
    clock.schedule(clock.now() + 2s, mainExecutor(), dropped->work());
    dropped->cancel();
    clock.advance(2s);
    MainLoop::drain();
    EXPECT_EQ(runs, 1);
    kept->perform();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(kept->isCancelled());
    EXPECT_TRUE(dropped->isCancelled());
}

}  // namespace
}  // namespace quoril
