#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/Dispatch.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainExecutorBackend.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/Sync.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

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

// Work on a pool thread that wakes a task and then waits for it (an item of the pool, of a serial queue,
// or a task's step that blocks): the wake-up goes where a free thread of the task's executor takes it,
// never held back until the waiting work returns.
TEST(Executor, PoolWorkThatWakesATaskCanWaitForIt) {
    struct Case {
        std::string name;
        // Prepares a task that releases `woken` once woken; returns what wakes it.
        std::function<std::function<void()>(std::binary_semaphore& woken)> prepare;
    };
    const std::vector<Case> cases = {
        {"a task started that yields",
         [](std::binary_semaphore& woken) -> std::function<void()> {
             return [&woken] {
                 startTask([&woken]() -> Task<void> {
                     co_await Task<>::yield();
                     woken.release();
                 });
             };
         }},
        {"a value yielded into the stream a task awaits",
         [](std::binary_semaphore& woken) -> std::function<void()> {
             auto [stream, toStream] = AsyncStream<int>::makeStream();
             auto continuation = toStream;
             auto waiting = std::make_shared<std::binary_semaphore>(0);
             startTask(
                 [&woken, waiting](AsyncStream<int>::Iterator iterator) -> Task<void> {
                     waiting->release();
                     auto value = co_await iterator.next();
                     if (value == 1) woken.release();
                 },
                 stream.makeAsyncIterator());
             waiting->acquire();
             return [continuation] { continuation.yield(1); };
         }},
        {"a continuation resumed",
         [](std::binary_semaphore& woken) -> std::function<void()> {
             auto suspended = std::make_shared<std::promise<CheckedContinuation<void>>>();
             startTask([&woken, suspended]() -> Task<void> {
                 auto hand = [suspended](CheckedContinuation<void> continuation) {
                     suspended->set_value(continuation);
                 };
                 co_await withCheckedContinuation<void>(hand);
                 woken.release();
             });
             auto continuation = suspended->get_future().get();
             return [continuation] { continuation.resume(); };
         }},
        {"a sleeping task cancelled",
         [](std::binary_semaphore& woken) -> std::function<void()> {
             auto clock = std::make_shared<VirtualClock>();
             auto sleeper = startTask([&woken, clock]() -> Task<void> {
                 try {
                     co_await Task<>::sleep(std::chrono::hours(1), clock);
                 } catch (const CancellationError&) {
                     woken.release();
                 }
             });
             EXPECT_TRUE(clock->waitForPending(1));
             return [sleeper, clock] { sleeper.cancel(); };
         }},
    };
    const std::vector<std::pair<std::string, std::function<void(std::function<void()>)>>> wakers = {
        {"pool item", [](std::function<void()> work) { taskPool()->post(std::move(work)); }},
        {"serial queue item",
         [](std::function<void()> work) { makeSerialQueue("app.velmora.tests.waker")->post(std::move(work)); }},
        {"task step",
         [](std::function<void()> work) {
             startTask([work]() -> Task<void> {
                 work();
                 co_return;
             });
         }},
    };
    for (const auto& c : cases) {
        for (const auto& [where, run] : wakers) {
            std::binary_semaphore woken(0);
            auto wake = c.prepare(woken);
            std::atomic<bool> acquired{false};
            Rendezvous done(1);
            run([&] {
                wake();
                acquired = woken.try_acquire_for(std::chrono::seconds(10));
                done.arrive();
            });
            ASSERT_TRUE(done.wait()) << c.name << " from a " << where;
            EXPECT_TRUE(acquired) << c.name << " from a " << where;
        }
    }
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

// A task an item starts runs apart from it: it neither runs inside the item (where the item's lock would
// be held already and the queue would be current) nor needs the item to have returned before it starts.
TEST(SerialQueue, ATaskStartedByAnItemRunsApartFromIt) {
    auto queue = makeSerialQueue("app.velmora.tests.creator");
    std::mutex mutex;
    std::promise<TaskHandle<std::string>> started;
    queue->post([&] {
        std::lock_guard lock(mutex);
        started.set_value(startTask([&mutex, queue]() -> Task<std::string> {
            if (queue->isCurrent()) co_return "ran inside the item";
            { std::lock_guard lock(mutex); }
            auto onQueue = sync(queue, [queue] { return queue->isCurrent(); });
            co_return onQueue ? "locked, synced onto the queue" : "locked, synced elsewhere";
        }));
    });
    auto task = started.get_future().get();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(task)), "locked, synced onto the queue");
}

// Callers in sync() wait in line as items do and run their work in turn on their own threads, so a
// queue whose items are all such calls needs no free pool thread, however many callers there are.
TEST(SerialQueue, SyncFromEveryPoolThreadAtOnceRunsEachInTurn) {
    auto queue = makeSerialQueue("app.velmora.tests.crowded");
    constexpr int callers = 64;
    std::binary_semaphore hold(0);
    std::vector<int> order;  // only touched by the queue's items
    std::atomic<int> inside{0}, overlaps{0}, notCurrent{0};
    queue->post([&] {
        hold.acquire();
        order.push_back(-1);
    });
    Rendezvous done(callers);
    for (int i = 0; i < callers; ++i) {
        taskPool()->post([&, i] {
            sync(queue, [&, i] {
                if (++inside > 1) ++overlaps;
                if (!queue->isCurrent()) ++notCurrent;
                order.push_back(i);
                --inside;
            });
            done.arrive();
        });
    }
    hold.release();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(notCurrent, 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(callers + 1));
    EXPECT_EQ(order.front(), -1);  // the item posted before them ran first
    auto sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < callers; ++i) EXPECT_EQ(sorted[i + 1], i);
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
