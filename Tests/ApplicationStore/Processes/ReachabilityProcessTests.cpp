#include "ApplicationStore/Processes/ReachabilityProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/HandleEvents.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

// Only real changes are told, measured against the state at creation and the last one told, across a stop
// and a new start.
TEST(ReachabilityProcess, ReportsEachRealChangeOnceAcrossRestarts) {
    auto connected = CurrentValueSubject<bool, Never>::make(true);
    auto [activity, active] = AsyncStream<bool>::makeStream();
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.isActive = [activity = activity] { return activity; };
    auto authentication = Authentication::Authentication::temporary();
    auto told = std::make_shared<std::pair<std::mutex, std::vector<bool>>>();
    const auto reports = [told] {
        std::lock_guard lock(told->first);
        return told->second;
    };
    // The process's subscriptions to the connection, so that the test knows when a start or a stop has been
    // carried out (the status moves before either is).
    auto listening = std::make_shared<std::atomic<int>>(0);
    auto watched = AnyPublisher<bool, Never>(connected) |
                   handleEvents<bool, Never>({.receiveSubscription = [listening](const auto&) { ++*listening; },
                                              .receiveCancel = [listening] { --*listening; }});
    auto process = ReachabilityProcess::make(
        application, authentication,
        ReachabilityClient{.isConnected = [] { return true; }, .isConnectedPublisher = AnyPublisher<bool, Never>(watched)},
        [told](bool value) {
            std::lock_guard lock(told->first);
            told->second.push_back(value);
        });
    const auto user = Testing::accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    active.yield(true);
    using Kind = ProcessState::StatusKind;
    ASSERT_TRUE(quoril::testing::eventually([&] { return process->state()->status().kind == Kind::activeAndSignedIn; }));
    ASSERT_TRUE(quoril::testing::eventually([&] { return listening->load() == 1; }));

    connected->send(false);
    ASSERT_TRUE(quoril::testing::eventually([&] { return reports() == std::vector<bool>{false}; }));
    connected->send(true);
    ASSERT_TRUE(quoril::testing::eventually([&] { return reports() == (std::vector<bool>{false, true}); }));

    // Inactive meanwhile: a change back and forth while stopped is not told; the state on return equals the
    // last one told.
    active.yield(false);
    ASSERT_TRUE(quoril::testing::eventually([&] { return process->state()->status().kind == Kind::waitingForIsActive; }));
    ASSERT_TRUE(quoril::testing::eventually([&] { return listening->load() == 0; }));
    connected->send(false);
    connected->send(true);
    active.yield(true);
    ASSERT_TRUE(quoril::testing::eventually([&] { return process->state()->status().kind == Kind::activeAndSignedIn; }));
    ASSERT_TRUE(quoril::testing::eventually([&] { return listening->load() == 1; }));
    connected->send(false);
    ASSERT_TRUE(quoril::testing::eventually([&] { return reports().size() == 3; }));
    EXPECT_EQ(reports(), (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace quoril::ApplicationStore
