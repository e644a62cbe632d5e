#include "Platform/Async/Dispatch.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainExecutorBackend.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/Sync.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quoril {
namespace {

// Blocks until `count` arrivals, or gives up after a generous real-time limit (a cross-thread handoff).
class Rendezvous {
public:
    explicit Rendezvous(int count) : remaining_(count) {}
    bool arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--remaining_ == 0) changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return remaining_ <= 0; });
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return remaining_ <= 0; });
    }
    void arrive() {
        std::lock_guard lock(mutex_);
        if (--remaining_ == 0) changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int remaining_;
};

TEST(Executor, TaskPoolRunsAtLeastFourItemsAtOnce) {
    Rendezvous all(4);
    std::atomic<int> met{0};
    Rendezvous done(4);
    for (int i = 0; i < 4; ++i) {
        taskPool()->post([&] {
            if (all.arriveAndWait()) ++met;
            done.arrive();
        });
    }
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(met, 4);
}

TEST(Executor, IsCurrentOnlyWhileRunningItsOwnWork) {
    auto pool = taskPool();
    auto global = globalPool();
    EXPECT_FALSE(pool->isCurrent());
    EXPECT_FALSE(global->isCurrent());
    EXPECT_FALSE(mainExecutor()->isCurrent());

    std::atomic<bool> poolSeesPool{false}, poolSeesGlobal{true}, poolSeesMain{true}, globalSeesGlobal{false};
    Rendezvous done(2);
    pool->post([&] {
        poolSeesPool = pool->isCurrent();
        poolSeesGlobal = global->isCurrent();
        poolSeesMain = mainExecutor()->isCurrent();
        done.arrive();
    });
    global->post([&] {
        globalSeesGlobal = global->isCurrent();
        done.arrive();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(poolSeesPool);
    EXPECT_FALSE(poolSeesGlobal);
    EXPECT_FALSE(poolSeesMain);
    EXPECT_TRUE(globalSeesGlobal);
}

TEST(Executor, DeferredWorkOfAPoolThreadWaitsForTheCurrentItemToReturn) {
    std::atomic<bool> itemReturned{false}, sawReturned{false}, sameThread{false};
    Rendezvous done(1);
    taskPool()->post([&] {
        const auto thread = std::this_thread::get_id();
        taskPool()->defer([&, thread] {
            sawReturned = itemReturned.load();
            sameThread = std::this_thread::get_id() == thread;
            done.arrive();
        });
        // Long enough for another thread to have picked up posted work.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        itemReturned = true;
    });
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(sawReturned);
    EXPECT_TRUE(sameThread);
}

TEST(MainLoop, RunsWorkFromOtherThreadsOnTheLoopThreadUntilStopped) {
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> order;
    bool sawMainCurrent = false;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) mainExecutor()->post([&, i] { order.push_back(i); });
        mainExecutor()->post([&] {
            sawMainCurrent = mainExecutor()->isCurrent() && std::this_thread::get_id() == loopThread;
            // Work queued by work runs in the same loop; stop ends it after the current item.
            mainExecutor()->post([&] { order.push_back(99); });
            MainLoop::stop();
        });
    });
    MainLoop::run();
    poster.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(sawMainCurrent);
    EXPECT_FALSE(mainExecutor()->isCurrent());
    EXPECT_EQ(MainLoop::drain(), 1u);
    EXPECT_EQ(order.back(), 99);
    EXPECT_EQ(MainLoop::drain(), 0u);
}

TEST(SerialQueue, RunsItemsOneAtATimeInPostingOrderUnderContention) {
    auto queue = makeSerialQueue("app.velmora.tests.serial");
    constexpr int posters = 6;
    constexpr int perPoster = 2000;
    std::vector<std::vector<int>> seen(posters);  // only touched on the queue
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false}, notCurrent{false};
    Rendezvous start(posters);
    Rendezvous finished(1);
    std::atomic<int> remaining{posters * perPoster};

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&, p] {
            start.arriveAndWait();
            for (int i = 0; i < perPoster; ++i) {
                queue->post([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    if (!queue->isCurrent()) notCurrent = true;
                    seen[p].push_back(i);
                    inside.fetch_sub(1);
                    if (remaining.fetch_sub(1) == 1) finished.arrive();
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(finished.wait());
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(notCurrent);
    EXPECT_FALSE(queue->isCurrent());
    for (const auto& items : seen) {
        ASSERT_EQ(items.size(), static_cast<std::size_t>(perPoster));
        for (int i = 0; i < perPoster; ++i) ASSERT_EQ(items[i], i);
    }
}

TEST(SerialQueue, AnItemThatStartsATaskCanWaitForIt) {
    for (const auto& target : {taskPool(), globalPool()}) {
        auto queue = makeSerialQueue("app.velmora.tests.waiting", target);
        std::binary_semaphore taskRan(0);
        Rendezvous done(1);
        std::atomic<bool> acquired{false};
        queue->post([&] {
            startTask([&]() -> Task<void> {
                taskRan.release();
                co_return;
            });
            acquired = taskRan.try_acquire_for(std::chrono::seconds(10));
            done.arrive();
        });
        ASSERT_TRUE(done.wait());
        EXPECT_TRUE(acquired);
    }
    EXPECT_THROW(makeSerialQueue("app.velmora.tests.main", mainExecutor()), std::invalid_argument);
}

// dispatch runs the item in the call only where that keeps the queue's order: an idle queue, called from a
// thread of its pool. From another thread, from inside the queue, or behind a queued item, it is posted.
// An item that ran on the dispatching thread ran in the call: that thread waits in sync() until it has run.
TEST(SerialQueue, DispatchRunsInTheCallOnlyOnAnIdleQueueFromItsPool) {
    auto queue = makeSerialQueue("test.dispatch");

    std::promise<std::pair<bool, bool>> idle;  // ran on the caller's thread, and as the queue's item
    taskPool()->post([&] {
        const auto caller = std::this_thread::get_id();
        std::pair<bool, bool> outcome;
        dispatch(queue, [&] { outcome = {std::this_thread::get_id() == caller, queue->isCurrent()}; });
        sync(queue, [] {});
        idle.set_value(outcome);
    });
    EXPECT_EQ(idle.get_future().get(), std::make_pair(true, true));

    // Behind an item that is still queued: posted after it.
    std::vector<int> order;
    std::binary_semaphore hold(0);
    queue->post([&] { hold.acquire(); });
    queue->post([&] { order.push_back(1); });
    std::promise<bool> behind;
    taskPool()->post([&] {
        const auto caller = std::this_thread::get_id();
        bool onCaller = false;
        dispatch(queue, [&] {
            onCaller = std::this_thread::get_id() == caller;
            order.push_back(2);
        });
        hold.release();
        sync(queue, [] {});
        behind.set_value(onCaller);
    });
    EXPECT_FALSE(behind.get_future().get());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // From a thread outside the pool, and from the queue's own item: posted.
    bool onCaller = false;
    dispatch(queue, [&, caller = std::this_thread::get_id()] { onCaller = std::this_thread::get_id() == caller; });
    sync(queue, [] {});
    EXPECT_FALSE(onCaller);
    std::vector<int> nested;
    sync(queue, [&] {
        dispatch(queue, [&] { nested.push_back(2); });
        nested.push_back(1);
    });
    sync(queue, [] {});
    EXPECT_EQ(nested, (std::vector<int>{1, 2}));
}

TEST(MainLoop, AStopBeforeRunIsForgotten) {
    MainLoop::stop();
    bool ran = false;
    mainExecutor()->post([&] {
        ran = true;
        MainLoop::stop();
    });
    MainLoop::run();
    EXPECT_TRUE(ran);
}

TEST(MainExecutor, RunsOnAnInstalledBackendWhoseMainThreadIsCurrent) {
    struct FakeLoop {
        std::mutex mutex;
        std::deque<Executor::Work> queue;
        std::thread::id mainThread = std::this_thread::get_id();
    };
    auto loop = std::make_shared<FakeLoop>();
    setMainExecutorBackend(std::make_shared<const MainExecutorBackend>(
        MainExecutorBackend{[loop](Executor::Work work) {
                                std::lock_guard lock(loop->mutex);
                                loop->queue.push_back(std::move(work));
                            },
                            [loop] { return std::this_thread::get_id() == loop->mainThread; }}));
    EXPECT_TRUE(mainExecutor()->isCurrent());  // on the main thread, inside a work item or not
    bool currentElsewhere = true;
    std::thread([&] { currentElsewhere = mainExecutor()->isCurrent(); }).join();
    EXPECT_FALSE(currentElsewhere);
    int ran = 0;
    mainExecutor()->post([&] { ++ran; });
    EXPECT_EQ(MainLoop::drain(), 0u);  // nothing went to the headless loop
    ASSERT_EQ(loop->queue.size(), 1u);
    loop->queue.front()();
    EXPECT_EQ(ran, 1);

    setMainExecutorBackend(nullptr);
    EXPECT_FALSE(mainExecutor()->isCurrent());
    mainExecutor()->post([&] { ++ran; });
    EXPECT_EQ(MainLoop::drain(), 1u);
    EXPECT_EQ(ran, 2);
    EXPECT_THROW(setMainExecutorBackend(std::make_shared<const MainExecutorBackend>()), std::invalid_argument);
}

}  // namespace
}  // namespace quoril
