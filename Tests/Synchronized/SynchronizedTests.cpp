#include "Synchronized/Lock.hpp"
#include "Synchronized/Locked.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quoril {
namespace {

// Runs `probe` on another thread and returns its result (the calling thread waits for it).
template <typename Probe>
auto onOtherThread(Probe probe) {
    return std::async(std::launch::async, probe).get();
}

TEST(Lock, TryLockedReportsAHeldLockWithoutRunningTheBody) {
    Lock lock;
    bool ranInside = false;
    lock.locked([&] {
        bool acquired = onOtherThread([&] { return lock.tryLocked([&] { ranInside = true; }); });
        EXPECT_FALSE(acquired);
    });
    EXPECT_FALSE(ranInside);
    EXPECT_TRUE(lock.tryLocked([&] { ranInside = true; }));
    EXPECT_TRUE(ranInside);
}

TEST(Lock, AThrowingBodyReleasesTheLockAndPassesTheFailureOn) {
    Lock lock;
    EXPECT_THROW(lock.locked([]() -> int { throw std::runtime_error("body"); }), std::runtime_error);
    EXPECT_TRUE(onOtherThread([&] { return lock.tryLocked([] {}); }));
    EXPECT_THROW(lock.tryLocked([] { throw std::runtime_error("body"); }), std::runtime_error);
    EXPECT_EQ(onOtherThread([&] { return lock.locked([] { return 7; }); }), 7);
}

TEST(Lock, SerialisesConcurrentWriters) {
    Lock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) lock.locked([&] { ++counter; });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
}

TEST(RecursiveLock, TheOwnerReentersWhileOtherThreadsAreKeptOut) {
    RecursiveLock lock;
    int depth = lock.locked([&] {
        bool otherAcquired = onOtherThread([&] { return lock.tryLocked([] {}); });
        EXPECT_FALSE(otherAcquired);
        bool innerTry = lock.tryLocked([&] { EXPECT_EQ(lock.locked([] { return 3; }), 3); });
        EXPECT_TRUE(innerTry);
        // Still held once by the outer entry after the inner ones released.
        EXPECT_FALSE(onOtherThread([&] { return lock.tryLocked([] {}); }));
        return 1;
    });
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(onOtherThread([&] { return lock.tryLocked([] {}); }));
}

TEST(RecursiveLock, AThrowingBodyReleasesEveryEntry) {
    RecursiveLock lock;
    EXPECT_THROW(lock.locked([&] { lock.locked([] { throw std::runtime_error("inner"); }); }), std::runtime_error);
    EXPECT_TRUE(onOtherThread([&] { return lock.tryLocked([] {}); }));
}

TEST(Locked, CopiesShareTheValueButACopiedValueDoesNot) {
    std::vector<int> initial{1};
    Locked<std::vector<int>> first(initial);
    Locked<std::vector<int>> second = first;
    Locked<std::vector<int>> separate(initial);

    second.access([](std::vector<int>& value) { value.push_back(2); });
    EXPECT_EQ(first.access([](const std::vector<int>& value) { return value; }), (std::vector<int>{1, 2}));
    EXPECT_EQ(separate.access([](const std::vector<int>& value) { return value.size(); }), 1u);
    EXPECT_EQ(initial.size(), 1u);
}

TEST(Locked, ChangesBeforeAFailureStayAndTheLockIsFree) {
    Locked<int> value(1);
    EXPECT_THROW(value.access([](int& v) {
        v = 5;
        throw std::runtime_error("after the change");
    }),
                 std::runtime_error);
    EXPECT_EQ(onOtherThread([&] { return value.access([](int& v) { return v; }); }), 5);
}

TEST(Locked, SerialisesConcurrentAccess) {
    Locked<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([counter] {
            for (int i = 0; i < 10000; ++i) counter.access([](int& v) { ++v; });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.access([](int& v) { return v; }), 40000);
}

}  // namespace
}  // namespace quoril
