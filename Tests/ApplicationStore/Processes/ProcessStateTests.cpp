#include "ApplicationStore/Processes/ApplicationProcess.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {
namespace {

using Kind = ProcessState::StatusKind;
using Move = ProcessState::TransitionKind;

// Every rule of the status: a user (registered or not, or none) or a change of activity, from each status.
TEST(ProcessState, StatusRules) {
    const Models::CurrentUser user = Testing::accountUser();
    Models::CurrentDevice unregisteredDevice = Testing::device();
    unregisteredDevice.registrationState = Models::CurrentDevice::RegistrationState::unregistered();
    const Models::CurrentUser unregistered = Models::CurrentUser::device(unregisteredDevice);

    enum class Event { user, noUser, unregisteredUser, active, inactive };
    struct Case {
        Kind from;
        Event event;
        Kind to;
        Move move;
    };
    const std::vector<Case> cases{
        {Kind::waitingForUser, Event::user, Kind::waitingForStartDelay, Move::scheduleStartDelay},
        {Kind::inactiveAndSignedOut, Event::user, Kind::waitingForIsActive, Move::none},
        {Kind::waitingForIsActive, Event::user, Kind::waitingForIsActive, Move::none},
        {Kind::activeAndSignedIn, Event::user, Kind::activeAndSignedIn, Move::none},
        {Kind::waitingForStartDelay, Event::user, Kind::waitingForStartDelay, Move::none},
        {Kind::activeAndSignedIn, Event::noUser, Kind::waitingForUser, Move::stop},
        {Kind::waitingForStartDelay, Event::noUser, Kind::waitingForUser, Move::cancelStartDelay},
        {Kind::waitingForIsActive, Event::noUser, Kind::inactiveAndSignedOut, Move::none},
        {Kind::waitingForUser, Event::noUser, Kind::waitingForUser, Move::none},
        {Kind::waitingForUser, Event::unregisteredUser, Kind::waitingForUser, Move::none},
        {Kind::waitingForIsActive, Event::active, Kind::waitingForStartDelay, Move::scheduleStartDelay},
        {Kind::inactiveAndSignedOut, Event::active, Kind::waitingForUser, Move::none},
        {Kind::activeAndSignedIn, Event::active, Kind::activeAndSignedIn, Move::none},
        {Kind::activeAndSignedIn, Event::inactive, Kind::waitingForIsActive, Move::stop},
        {Kind::waitingForStartDelay, Event::inactive, Kind::waitingForIsActive, Move::cancelStartDelay},
        {Kind::waitingForUser, Event::inactive, Kind::inactiveAndSignedOut, Move::none},
        {Kind::inactiveAndSignedOut, Event::inactive, Kind::inactiveAndSignedOut, Move::none},
    };
    const auto reach = [&](ProcessState& state, Kind kind) {
        // The shortest way from the first status to each other one.
        switch (kind) {
            case Kind::inactiveAndSignedOut: return;
            case Kind::waitingForUser: state.activeChanged(true); return;
            case Kind::waitingForIsActive: state.userChanged(user); return;
            case Kind::waitingForStartDelay:
                state.activeChanged(true);
                state.userChanged(user);
                return;
            case Kind::activeAndSignedIn: {
                state.activeChanged(true);
                auto transition = state.userChanged(user);
                auto self = state.shared_from_this();
                ASSERT_EQ(testing::outcomeOf(startTask([self, transition] { return self->carryOut(transition); })),
                          "no value");
                ASSERT_TRUE(testing::eventually([&] { return state.status().kind == Kind::activeAndSignedIn; }));
                return;
            }
        }
    };
    for (const Case& c : cases) {
        auto state = ProcessState::make(ApplicationClient::ApplicationClient::alwaysActive(),
                                        Authentication::Authentication::temporary());
        reach(*state, c.from);
        ASSERT_EQ(state->status().kind, c.from);
        ProcessState::Transition transition;
        switch (c.event) {
            case Event::user: transition = state->userChanged(user); break;
            case Event::noUser: transition = state->userChanged(std::nullopt); break;
            case Event::unregisteredUser: transition = state->userChanged(unregistered); break;
            case Event::active: transition = state->activeChanged(true); break;
            case Event::inactive: transition = state->activeChanged(false); break;
        }
        EXPECT_EQ(state->status().kind, c.to) << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
        EXPECT_EQ(transition.kind, c.move) << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
        if (c.move == Move::scheduleStartDelay) {
            EXPECT_EQ(transition.user, user);
        }
    }
}

// Following the real sources: the start runs with the user once both hold; signing out stops it; an
// inactive application stops it too, and becoming active again starts it anew.
TEST(ProcessState, StartsOnceActiveAndSignedInAndStopsWhenEitherEnds) {
    auto [activity, activeContinuation] = AsyncStream<bool>::makeStream();
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.isActive = [activity = activity] { return activity; };
    auto authentication = Authentication::Authentication::temporary();
    auto state = ProcessState::make(application, authentication);

    auto events = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    const auto add = [events](std::string event) {
        std::lock_guard lock(events->first);
        events->second.push_back(std::move(event));
    };
    const auto seen = [events] {
        std::lock_guard lock(events->first);
        return events->second;
    };
    state->setHandlers(
        [add](Models::CurrentUser user) -> Task<void> {
            add("start " + user.id().base64URLEncodedString());
            co_return;
        },
        [add]() -> Task<void> {
            add("stop");
            co_return;
        },
        nullptr);
    state->follow();

    const Models::CurrentUser user = Testing::accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    EXPECT_TRUE(testing::eventually([&] { return state->status().kind == Kind::waitingForIsActive; }));
    EXPECT_TRUE(seen().empty());

    activeContinuation.yield(true);
    const std::string started = "start " + user.id().base64URLEncodedString();
    EXPECT_TRUE(testing::eventually([&] { return seen() == std::vector<std::string>{started}; }));
    EXPECT_EQ(state->status().kind, Kind::activeAndSignedIn);

    activeContinuation.yield(false);
    EXPECT_TRUE(testing::eventually([&] { return seen() == std::vector<std::string>{started, "stop"}; }));
    activeContinuation.yield(true);
    EXPECT_TRUE(testing::eventually([&] { return seen().size() == 3; }));

    authentication.removeCurrentUser();
    EXPECT_TRUE(testing::eventually([&] {
        return seen() == std::vector<std::string>{started, "stop", started, "stop"};
    }));
    EXPECT_EQ(state->status().kind, Kind::waitingForUser);
}

// Waits for the release (holding its thread, as a start slow between its steps does), then stores a task
// that sleeps an hour and records how it ended, then drops it if a stop came meanwhile.
Task<void> slowStart(std::shared_future<void> released, std::shared_ptr<AsyncExtensions::TaskStore> tasks,
                     std::shared_ptr<VirtualClock> clock, std::shared_ptr<std::atomic<int>> ended) {
    released.wait();
    tasks->storedTask("work", std::nullopt, [clock, ended]() -> Task<void> {
        try {
            Task<void> sleeping = Task<>::sleep(std::chrono::hours(1), clock);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
        }
        ++*ended;
    });
    ProcessState::cancelStoredIfStopped(*tasks, {"work"});
    co_return;
}

// A stop looks for the start's tasks while the start still runs and finds none; the start, cancelled by
// the stop, drops what it stores after that. A start no stop came to keeps its task.
TEST(ProcessState, AStartThatAStopOvertookDropsWhatItStoredAfterwards) {
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "not stopped");
        auto tasks = AsyncExtensions::TaskStore::make();
        auto clock = std::make_shared<VirtualClock>();
        auto ended = std::make_shared<std::atomic<int>>(0);
        std::promise<void> release;
        auto starting = startTask(slowStart, release.get_future().share(), tasks, clock, ended);
        if (stopped) {
            starting.cancel();
            tasks->cancel("work");
        }
        release.set_value();
        MainLoop::runUntilComplete(valueOf(starting));
        if (stopped) {
            EXPECT_TRUE(testing::eventually([&] { return ended->load() == 1; }));
        } else {
            ASSERT_TRUE(clock->waitForPending(1));
            EXPECT_EQ(ended->load(), 0);
            tasks->cancel("work");
            EXPECT_TRUE(testing::eventually([&] { return ended->load() == 1; }));
        }
    }
}

using namespace std::chrono_literals;

// The default start delay pauses the drawn number of milliseconds on the clock, no less and no more; the
// draw of the secure source stays within 500 to 1500; a cancelled pause ends early without failing.
TEST(ProcessState, DefaultStartDelayPausesTheDrawnMillisecondsOnTheClock) {
    for (std::int64_t drawn : {500, 1500, 937}) {
        auto clock = std::make_shared<VirtualClock>();
        auto delay = ProcessState::defaultStartDelay(clock, [drawn] { return drawn; });
        auto pausing = startTask([delay] { return delay(); });
        ASSERT_TRUE(clock->waitForPending(1));
        EXPECT_EQ(clock->nextDeadline(), clock->now() + std::chrono::milliseconds(drawn)) << drawn;
        clock->advance(std::chrono::milliseconds(drawn - 1));
        EXPECT_EQ(clock->pendingCount(), 1u) << drawn;
        clock->advance(1ms);
        EXPECT_EQ(testing::outcomeOf(pausing), "no value") << drawn;
    }
    for (int draw = 0; draw < 50; ++draw) {
        auto clock = std::make_shared<VirtualClock>();
        auto delay = ProcessState::defaultStartDelay(clock);
        auto pausing = startTask([delay] { return delay(); });
        ASSERT_TRUE(clock->waitForPending(1));
        const auto pause = *clock->nextDeadline() - clock->now();
        EXPECT_GE(pause, 500ms);
        EXPECT_LE(pause, 1500ms);
        pausing.cancel();
        EXPECT_EQ(testing::outcomeOf(pausing), "no value");
    }
}

// The pause before a start is made from the two switches: the start delay first, then the wait for the
// initial sync, each only when its switch is on.
TEST(ProcessState, ThePauseBeforeAStartFollowsTheTwoSwitches) {
    struct Case {
        bool withStartDelay;
        bool waitForInitialSync;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{{false, false, {"start"}},
                                  {true, false, {"delay", "start"}},
                                  {false, true, {"initial sync", "start"}},
                                  {true, true, {"delay", "initial sync", "start"}}};
    const Models::CurrentUser user = Testing::accountUser();
    for (const Case& c : cases) {
        auto events = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
        const auto add = [events](std::string event) -> Task<void> {
            std::lock_guard lock(events->first);
            events->second.push_back(std::move(event));
            co_return;
        };
        auto state = ProcessState::make(
            ApplicationClient::ApplicationClient::alwaysActive(), Authentication::Authentication::temporary(),
            [add] { return add("initial sync"); }, [add] { return add("delay"); });
        state->configure([add](Models::CurrentUser) { return add("start"); }, nullptr, c.withStartDelay,
                         c.waitForInitialSync);
        state->activeChanged(true);
        auto transition = state->userChanged(user);
        ASSERT_EQ(transition.kind, Move::scheduleStartDelay);
        EXPECT_EQ(testing::outcomeOf(startTask([state, transition] { return state->carryOut(transition); })),
                  "no value");
        ASSERT_TRUE(testing::eventually([&] {
            std::lock_guard lock(events->first);
            return events->second.size() == c.expected.size();
        }));
        std::lock_guard lock(events->first);
        EXPECT_EQ(events->second, c.expected);
    }
}

// Each day of the application reaches the callback while the application is active and a registered user
// is signed in; after a sign-out no day does, and a new sign-in follows the days again.
TEST(ApplicationProcess, HandsEachDayToTheCallbackWhileActiveAndSignedIn) {
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    auto days = std::make_shared<std::pair<std::mutex, std::vector<AsyncStream<ApplicationClient::DayDate>::Continuation>>>();
    auto endedStreams = std::make_shared<std::atomic<int>>(0);
    application.today = [days, endedStreams] {
        auto [stream, continuation] = AsyncStream<ApplicationClient::DayDate>::makeStream();
        continuation.setOnTermination([endedStreams](AsyncStreamTermination) { ++*endedStreams; });
        std::lock_guard lock(days->first);
        days->second.push_back(continuation);
        return stream;
    };
    const auto todayStreams = [days] {
        std::lock_guard lock(days->first);
        return days->second;
    };
    auto authentication = Authentication::Authentication::temporary();
    auto seen = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    const auto seenDays = [seen] {
        std::lock_guard lock(seen->first);
        return seen->second;
    };
    auto process = ApplicationProcess::make(application, authentication, [seen](Models::DayDate day) {
        std::lock_guard lock(seen->first);
        seen->second.push_back(day.stringValue());
    });

    const Models::CurrentUser user = Testing::accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(testing::eventually([&] { return todayStreams().size() == 1; }));
    const auto first = ApplicationClient::DayDate::fromString("2026-12-17");
    todayStreams().back().yield(first);
    ASSERT_TRUE(testing::eventually([&] { return seenDays().size() == 1; }));
    EXPECT_EQ(seenDays().front(), first.stringValue());

    authentication.removeCurrentUser();
    ASSERT_TRUE(testing::eventually(
        [&] { return process->state()->status().kind == ProcessState::StatusKind::waitingForUser; }));
    // The task that followed the days has ended: a later day reaches nobody.
    ASSERT_TRUE(testing::eventually([&] { return endedStreams->load() == 1; }));
    EXPECT_EQ(todayStreams().back().yield(ApplicationClient::DayDate::fromString("2026-12-18")),
              AsyncStreamYieldResult::terminated);
    EXPECT_EQ(seenDays().size(), 1u);

    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(testing::eventually([&] { return todayStreams().size() == 2; }));
    const auto next = ApplicationClient::DayDate::fromString("2026-12-19");
    todayStreams().back().yield(next);
    ASSERT_TRUE(testing::eventually([&] { return seenDays().size() == 2; }));
    EXPECT_EQ(seenDays().back(), next.stringValue());
}

}  // namespace
}  // namespace quoril::ApplicationStore
