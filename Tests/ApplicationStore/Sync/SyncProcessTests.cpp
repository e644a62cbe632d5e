#include "ApplicationStore/Sync/SyncProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Live heap blocks of the whole test program, counted across threads, so that a test can tell whether
// finished work left something behind.
namespace {
std::atomic<long long> liveAllocations{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!block) throw std::bad_alloc();
    liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void release(void* block) noexcept {
    if (!block) return;
    liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    release(block);
}

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// What the process asked of its collaborators, in order.
struct Calls {
    std::mutex mutex;
    std::vector<std::string> names;

    void add(std::string name) {
        std::lock_guard lock(mutex);
        names.push_back(std::move(name));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return names;
    }
    bool contains(const std::string& name) {
        auto seen = all();
        return std::find(seen.begin(), seen.end(), name) != seen.end();
    }
};

Task<void> recorded(std::shared_ptr<Calls> calls, std::string name) {
    calls->add(std::move(name));
    co_return;
}

// Recorded, then waits for cancellation, as the long-running operations do; the end is recorded too.
Task<void> recordedUntilCancelled(std::shared_ptr<Calls> calls, std::string name) {
    calls->add(name);
    try {
        for (;;) {
            Task<void> waiting = TaskBase::sleep(24h);
            co_await std::move(waiting);
        }
    } catch (const CancellationError&) {
        calls->add("ended " + name);
    }
}

using Testing::accountUser;
using Testing::deviceUser;

class SyncProcessTest : public Testing::WorkflowFixture {
protected:
    SyncClient syncClient() {
        SyncClient client;
        client.connect = [calls = calls](Models::CurrentUser) { return recorded(calls, "connect"); };
        client.disconnect = [calls = calls] { return recorded(calls, "disconnect"); };
        client.signOut = [calls = calls] { return recorded(calls, "signOut"); };
        client.reconnections = [reconnections =
                                    reconnections]() -> Task<AnyPublisher<SyncClientLive::Reconnection, Never>> {
            co_return eraseToAnyPublisher(reconnections);
        };
        client.syncUserActivities = [calls = calls](Models::CurrentUser) {
            return recorded(calls, "syncUserActivities");
        };
        client.syncTimelineActivities = [calls = calls] { return recorded(calls, "syncTimelineActivities"); };
        client.startSendingOutgoingActivities = [calls = calls] { return recordedUntilCancelled(calls, "outgoing"); };
        client.startRealtimeForAccount = [calls = calls](Identifier id) {
            return recordedUntilCancelled(calls, "accounts:" + id.base64URLEncodedString());
        };
        client.startRealtimeForDevice = [calls = calls](Identifier id) {
            return recordedUntilCancelled(calls, "devices:" + id.base64URLEncodedString());
        };
        client.startRealtimeForTimeline = [calls = calls](Identifier id) {
            return recordedUntilCancelled(calls, "timelines:" + id.base64URLEncodedString());
        };
        client.getMaxActivityRowID = [] { return std::optional<std::int64_t>(7); };
        return client;
    }

    ActivitiesClient activitiesClient() {
        ActivitiesClient client;
        client.processUnknownActivities = [calls = calls] { return recorded(calls, "processUnknownActivities"); };
        client.processUserActivities = [calls = calls](Models::CurrentUser) {
            return recorded(calls, "processUserActivities");
        };
        client.processTimelineActivities = [calls = calls](Models::CurrentUser, std::int64_t maxRowID) {
            return recorded(calls, "processTimelineActivities " + std::to_string(maxRowID));
        };
        client.startProcessingAllActivities = [calls = calls](Models::CurrentUser) {
            return recordedUntilCancelled(calls, "continuous-processing");
        };
        client.getUnprocessedActivityCount = [] { return std::int64_t{0}; };
        return client;
    }

    ApplicationClient::ApplicationClient application() {
        auto client = ApplicationClient::ApplicationClient::alwaysActive();
        client.setIdleTimerDisabled = [calls = calls](bool disabled) {
            return recorded(calls, disabled ? "idleTimerDisabled" : "idleTimerEnabled");
        };
        return client;
    }

    std::shared_ptr<SyncProcess> makeProcess(SyncClient client) {
        SyncProcess::InitialSyncFlag flag{[completed = completed] { return completed->load(); },
                                          [completed = completed](bool value) { completed->store(value); }};
        return SyncProcess::make(
            std::move(client), activitiesClient(), application(), authentication, database, std::move(flag),
            [](const std::string&, bool) {}, clock);
    }

    // Runs the start to its end on the task pool.
    std::string start(const std::shared_ptr<SyncProcess>& process, Models::CurrentUser user) {
        return testing::outcomeOf(startTask([process, user] { return process->update(user); }));
    }

    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<PassthroughSubject<SyncClientLive::Reconnection, Never>> reconnections =
        PassthroughSubject<SyncClientLive::Reconnection, Never>::make();
    std::shared_ptr<std::atomic<bool>> completed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
};

// Ten thousand time-outs in a row: each retry pauses 1 s on the clock and starts over, and the attempts
// before leave nothing behind, so the heap holds as many blocks after the last as after the first few.
TEST_F(SyncProcessTest, InitialSyncRetriesTimeOutsInALoopThatHoldsNothingOfEarlierAttempts) {
    constexpr int timeOuts = 10'000;
    auto attempts = std::make_shared<std::atomic<int>>(0);
    SyncClient client = syncClient();
    client.syncUserActivities = [attempts](Models::CurrentUser) -> Task<void> {
        if (attempts->fetch_add(1) < timeOuts) throw TimeoutError();
        co_return;
    };
    auto process = makeProcess(client);
    auto starting = startTask([process, user = accountUser()] { return process->update(user); });

    long long liveAfterWarmUp = 0;
    long long liveAtLastPause = 0;
    for (int pause = 0; pause < timeOuts; ++pause) {
        ASSERT_TRUE(clock->waitForPending(1)) << "pause " << pause;
        ASSERT_EQ(clock->nextDeadline(), clock->now() + 1s);
        ASSERT_EQ(attempts->load(), pause + 1);
        if (pause == 100) liveAfterWarmUp = liveAllocations.load();
        if (pause == timeOuts - 1) liveAtLastPause = liveAllocations.load();
        clock->advance(1s);
    }
    // A nested retry keeps at least one frame per attempt alive: 9,899 more blocks at the least.
    EXPECT_LT(liveAtLastPause - liveAfterWarmUp, 1'000);

    EXPECT_EQ(testing::outcomeOf(starting), "no value");
    EXPECT_GE(attempts->load(), timeOuts + 1);
    EXPECT_TRUE(completed->load());
    EXPECT_TRUE(calls->contains("processTimelineActivities 7"));
}

// How each failure of an attempt is sorted: time-outs and refused joins start over after the pause,
// anything else ends the start with the idle timer enabled again and nothing more started.
TEST_F(SyncProcessTest, InitialSyncRetriesTimeOutsAndRefusedJoinsAndGivesUpOnOtherErrors) {
    struct Case {
        std::function<void()> fail;
        const char* logged;
        bool retried;
    };
    const std::vector<Case> cases{
        {[] { throw TimeoutError(); }, "initial sync time out", true},
        {[] { throw SyncClientError::couldNotJoinChannel("timelines:abc"); }, "initial sync could not join channel",
         true},
        {[] { throw SyncClientError::invalidSyncResult(); }, "initial sync failed error=", false},
        {[] { throw CocoaError::make(CocoaError::Code::fileWriteUnknown); }, "initial sync failed error=", false},
    };
    for (const Case& c : cases) {
        calls = std::make_shared<Calls>();
        completed->store(false);
        LogCapture capture;
        auto failures = std::make_shared<std::atomic<int>>(0);
        SyncClient client = syncClient();
        client.syncTimelineActivities = [failures, fail = c.fail]() -> Task<void> {
            if (failures->fetch_add(1) == 0) fail();
            co_return;
        };
        auto process = makeProcess(client);
        auto starting = startTask([process, user = accountUser()] { return process->update(user); });
        if (c.retried) {
            // The clock may still hold a timer of the previous case's process, which ends on its own task:
            // the retry's pause is the one a second away.
            ASSERT_TRUE(testing::eventually([&] { return clock->nextDeadline() == clock->now() + 1s; })) << c.logged;
            clock->advance(1s);
        }
        EXPECT_EQ(testing::outcomeOf(starting), "no value") << c.logged;
        EXPECT_TRUE(capture.contains(c.logged)) << c.logged;
        EXPECT_EQ(completed->load(), c.retried) << c.logged;
        // Once retried, the periodic sync may pull the timelines once more.
        EXPECT_EQ(failures->load() >= 2, c.retried) << c.logged;

        const auto seen = calls->all();
        const auto userPulls = std::count(seen.begin(), seen.end(), "syncUserActivities");
        // The periodic sync, started after a success, pulls the user's log once more.
        EXPECT_GE(userPulls, c.retried ? 2 : 1) << "a retry starts over from the user's log: " << c.logged;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "idleTimerDisabled"), 1) << c.logged;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "idleTimerEnabled"), 1) << c.logged;
        // Stored tasks start on the task pool; a task never stored never runs.
        const auto seenRunning = [&](const char* name) {
            return testing::eventually([&] { return calls->contains(name); });
        };
        EXPECT_TRUE(seenRunning("outgoing")) << c.logged;
        if (c.retried) {
            EXPECT_TRUE(seenRunning("continuous-processing")) << c.logged;
        } else {
            EXPECT_FALSE(calls->contains("continuous-processing")) << c.logged;
        }
        EXPECT_TRUE(testing::outcomeOf(startTask([process] { return process->stop(); })) == "no value");
    }
}

// With the initial sync done before, a start goes straight on: nothing touches the idle timer, and every
// long-running task is running, the periodic sync's first cycle at once. A second start adds nothing; a
// stop ends them all and disconnects, or signs out once nobody is signed in.
TEST_F(SyncProcessTest, StartAfterAnEarlierInitialSyncRunsEveryTaskOnceAndStopEndsThem) {
    struct Case {
        Models::CurrentUser user;
        bool signedInAtStop;
        std::vector<std::string> realtime;
        const char* leaving;
    };
    const Models::CurrentUser account = accountUser();
    const Models::CurrentUser device = deviceUser();
    const std::string deviceTopic = "devices:" + device.device().id.base64URLEncodedString();
    const std::string accountTopic = "accounts:" + account.account()->id.base64URLEncodedString();
    const std::vector<Case> cases{{account, true, {accountTopic, deviceTopic}, "disconnect"},
                                  {device, false, {deviceTopic}, "signOut"}};
    for (const Case& c : cases) {
        calls = std::make_shared<Calls>();
        completed->store(true);
        if (c.signedInAtStop) {
            authentication.setCurrentDevice(c.user.device());
        } else {
            authentication.removeCurrentUser();
        }
        auto process = makeProcess(syncClient());
        EXPECT_EQ(start(process, c.user), "no value");
        EXPECT_EQ(start(process, c.user), "no value");
        std::vector<std::string> running{"outgoing", "continuous-processing", "syncUserActivities",
                                         "syncTimelineActivities"};
        running.insert(running.end(), c.realtime.begin(), c.realtime.end());
        for (const std::string& name : running) {
            EXPECT_TRUE(testing::eventually([&] { return calls->contains(name); })) << name;
        }
        // A second task under a key may begin before the store turns it away; it ends at once.
        const auto live = [&](const std::string& name) {
            const auto seen = calls->all();
            return std::count(seen.begin(), seen.end(), name) - std::count(seen.begin(), seen.end(), "ended " + name);
        };
        for (const std::string& name :
             {std::string("outgoing"), std::string("continuous-processing"), c.realtime.front()}) {
            EXPECT_TRUE(testing::eventually([&] { return live(name) == 1; })) << "one task per key: " << name;
        }
        const auto seen = calls->all();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "connect"), 2);
        EXPECT_FALSE(calls->contains("idleTimerDisabled"));
        if (!c.user.account()) {
            EXPECT_FALSE(calls->contains(accountTopic)) << "a device-only user has no account log";
        }

        EXPECT_EQ(testing::outcomeOf(startTask([process] { return process->stop(); })), "no value");
        EXPECT_TRUE(calls->contains(c.leaving));
        EXPECT_FALSE(calls->contains(c.signedInAtStop ? "signOut" : "disconnect"));
        EXPECT_TRUE(calls->contains("idleTimerEnabled"));
        for (const std::string& name :
             {std::string("outgoing"), std::string("continuous-processing"), c.realtime.front()}) {
            EXPECT_TRUE(testing::eventually([&] { return live(name) == 0; })) << name;
        }
    }
}

// Only the ten joined timelines with the newest activity are followed; a timeline that leaves the ten has
// its task ended and the next one in line is followed instead.
TEST_F(SyncProcessTest, FollowsTheTenJoinedTimelinesAsTheyChange) {
    const Models::CurrentUser user = accountUser();
    // Each space made here comes with its timeline, local until the server has it.
    for (int index = 0; index < 12; ++index) space(user);
    database->write("UPDATE timelines SET is_local_only=0, is_joined=1;");
    std::vector<Identifier> timelines;
    for (const auto& row : database->read("SELECT id FROM timelines ORDER BY id;")) {
        timelines.push_back(Identifier::fromBase64URLEncoded(*row.at("id").stringValue()));
    }
    ASSERT_EQ(timelines.size(), 12u);
    const auto key = [](const Identifier& id) { return "timelines:" + id.base64URLEncodedString(); };

    completed->store(true);
    auto process = makeProcess(syncClient());
    EXPECT_EQ(start(process, user), "no value");
    for (int index = 0; index < 10; ++index) {
        EXPECT_TRUE(testing::eventually([&] { return calls->contains(key(timelines[index])); })) << index;
    }

    database->write("UPDATE timelines SET is_joined=0 WHERE id='" + timelines[3].base64URLEncodedString() + "';");
    EXPECT_TRUE(testing::eventually([&] { return calls->contains("ended " + key(timelines[3])); }));
    EXPECT_TRUE(testing::eventually([&] { return calls->contains(key(timelines[10])); }));
    EXPECT_FALSE(calls->contains(key(timelines[11])));
    // A second task offered under a followed key may begin before it is turned away, and ends at once.
    const auto live = [&](const std::string& name) {
        const auto seen = calls->all();
        return std::count(seen.begin(), seen.end(), name) - std::count(seen.begin(), seen.end(), "ended " + name);
    };
    EXPECT_TRUE(testing::eventually([&] { return live(key(timelines[0])) == 1; }))
        << "a followed timeline keeps its task";
    EXPECT_EQ(live(key(timelines[3])), 0);
}

// The periodic pulls: one cycle at once, then at most one per 10 s, whatever triggers it. Two
// reconnections 3 s apart give one cycle; the timer's tick then gives the next. The second reconnection
// comes while the cycle of the first still runs, so the loop takes it with the clock still 3 s on.
TEST_F(SyncProcessTest, PeriodicSyncRunsAtOnceThenOnReconnectionsAndTicksNoMoreThanOnceInTenSeconds) {
    using Gate = AsyncStream<int>;
    auto [gateStream, gate] = Gate::makeStream();
    auto cycles = std::make_shared<Calls>();
    auto syncing = std::make_shared<Calls>();
    SyncClient client = syncClient();
    client.syncUserActivities = [cycles, clock = clock, gateStream = gateStream](Models::CurrentUser) -> Task<void> {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock->now() - Clock::Instant{});
        cycles->add(std::to_string(seconds.count()));
        if (seconds.count() == 20) {
            auto iterator = gateStream.makeAsyncIterator();
            auto released = co_await iterator.next();
            (void)released;
        }
    };
    completed->store(true);
    SyncProcess::InitialSyncFlag flag{[] { return true; }, [](bool) {}};
    auto process = SyncProcess::make(
        client, activitiesClient(), application(), authentication, database, flag,
        [syncing](const std::string& key, bool value) { syncing->add(key + (value ? " on" : " off")); }, clock);
    EXPECT_EQ(start(process, accountUser()), "no value");
    const auto ended = [&](long count) {
        return testing::eventually([&] {
            const auto seen = syncing->all();
            return std::count(seen.begin(), seen.end(), "periodic-sync off") == count;
        });
    };
    ASSERT_TRUE(ended(1));
    // The timer waits for its first tick, 60 s after the start.
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_EQ(clock->nextDeadline(), Clock::Instant{} + 60s);

    clock->advance(20s);
    reconnections->send(SyncClientLive::Reconnection{});
    ASSERT_TRUE(testing::eventually([&] { return cycles->all().size() == 2; }));
    clock->advance(3s);
    reconnections->send(SyncClientLive::Reconnection{});
    gate.yield(1);
    ASSERT_TRUE(ended(2));

    clock->advance(37s);  // the timer's first tick, 60 s after the start
    ASSERT_TRUE(ended(3));
    EXPECT_EQ(cycles->all(), (std::vector<std::string>{"0", "20", "60"}));
    EXPECT_EQ(syncing->all().front(), "periodic-sync on");
}

// A connection that goes on only when the test lets it, whatever happens to the task meanwhile, as a
// socket's connection attempt does.
struct HeldConnection {
    std::mutex mutex;
    std::optional<CheckedContinuation<void>> waiting;
    bool released = false;

    void hold(CheckedContinuation<void> continuation) {
        std::unique_lock lock(mutex);
        if (released) {
            lock.unlock();
            continuation.resume();
            return;
        }
        waiting = continuation;
    }
    void release() {
        std::unique_lock lock(mutex);
        released = true;
        auto continuation = std::exchange(waiting, std::nullopt);
        lock.unlock();
        if (continuation) continuation->resume();
    }
};

Task<void> heldConnect(std::shared_ptr<Calls> calls, std::shared_ptr<HeldConnection> held) {
    calls->add("connect");
    auto body = [held](CheckedContinuation<void> continuation) { held->hold(continuation); };
    co_await withCheckedContinuation<void>(body);
}

// The process follows the user through its lifecycle: every sign-in starts it, every sign-out stops it and
// signs the realtime client out. A sign-out while the start still waits for its connection leaves nothing
// running once that start ends: the start stores no task after the stop.
TEST_F(SyncProcessTest, FollowsSignInsAndSignOutsAndAStartOvertakenByTheStopLeavesNoTask) {
    const Models::CurrentUser user = deviceUser();
    const std::string deviceKey = "devices:" + user.device().id.base64URLEncodedString();
    auto held = std::make_shared<std::shared_ptr<HeldConnection>>();
    SyncClient client = syncClient();
    client.connect = [calls = calls, held](Models::CurrentUser) {
        return heldConnect(calls, std::atomic_load(held.get()));
    };
    SyncProcess::InitialSyncFlag flag{[completed = completed] { return completed->load(); },
                                      [completed = completed](bool value) { completed->store(value); }};
    auto process = SyncProcess::make(client, activitiesClient(), application(), authentication, database,
                                     std::move(flag), [](const std::string&, bool) {}, clock);
    process->follow();

    const auto number = [&](const std::string& name) {
        const auto seen = calls->all();
        return std::count(seen.begin(), seen.end(), name);
    };
    const auto live = [&](const std::string& name) { return number(name) - number("ended " + name); };
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const bool overtaken = round % 2 == 0;
        auto connection = std::make_shared<HeldConnection>();
        if (!overtaken) connection->release();
        std::atomic_store(held.get(), connection);
        completed->store(!overtaken);
        const auto connects = number("connect");
        const auto signOuts = number("signOut");
        const auto enabled = number("idleTimerEnabled");

        authentication.setCurrentDevice(user.device());
        ASSERT_TRUE(testing::eventually([&] { return number("connect") == connects + 1; }));
        if (!overtaken) {
            ASSERT_TRUE(testing::eventually([&] { return live("outgoing") == 1 && live(deviceKey) == 1; }));
        }
        authentication.removeCurrentUser();
        ASSERT_TRUE(testing::eventually([&] { return number("signOut") == signOuts + 1; }));
        if (overtaken) {
            // The start goes on now, cancelled: its initial sync fails at once and the idle timer is enabled
            // again after the stop's own enabling.
            connection->release();
            ASSERT_TRUE(testing::eventually([&] { return number("idleTimerEnabled") == enabled + 2; }));
        }
        // A task cancelled before it began still begins, and then ends at once.
        ASSERT_TRUE(testing::eventually([&] {
            return live("outgoing") == 0 && live(deviceKey) == 0 && live("continuous-processing") == 0;
        }));
        EXPECT_EQ(process->state()->status().kind, ProcessState::StatusKind::waitingForUser);
    }
    EXPECT_EQ(number("outgoing"), rounds / 2);
}

}  // namespace
}  // namespace quoril::ApplicationStore
