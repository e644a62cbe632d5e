#include "ApplicationStore/Processes/ProcessState.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/AsyncStream.hpp"

#include <gtest/gtest.h>

#include <atomic>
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
        if (c.move == Move::scheduleStartDelay) EXPECT_EQ(transition.user, user);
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

}  // namespace
}  // namespace quoril::ApplicationStore
