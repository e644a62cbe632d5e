// The crash-report key refresh on a virtual clock: one request after the start delay, one per interval, a
// fresh one after each new start, and never two loops.
#include "ApplicationStore/Processes/UpdateCrashReportKeyProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

TEST(UpdateCrashReportKeyProcess, RequestsAtEachStartAndOncePerIntervalWithOneLoopAtMost) {
    auto clock = std::make_shared<VirtualClock>();
    std::mutex mutex;
    std::vector<Identifier> requests;
    auto count = [&] {
        std::lock_guard lock(mutex);
        return requests.size();
    };
    auto authentication = Authentication::Authentication::temporary();
    auto process = UpdateCrashReportKeyProcess::make(
        {.socket = nullptr,
         .secureStore = LocalEnvironment::SecureStore::inMemory(),
         .settings = LocalEnvironment::SettingsStore::fake(),
         .updateInterval = 24h,
         .requestCrashReportKey = [&](Models::CurrentDevice device, LocalEnvironment::SecureStore,
                                      std::shared_ptr<PhoenixClient::PhoenixClient>) -> Task<void> {
             std::lock_guard lock(mutex);
             requests.push_back(device.id);
             co_return;
         },
         .application = ApplicationClient::ApplicationClient::alwaysActive(),
         .authentication = authentication,
         .runningState = RunningState::noop(),
         .delay = []() -> Task<void> { co_return; },
         .clock = clock});

    // An account user: the request goes over the device the account case carries.
    const auto user = Testing::accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(quoril::testing::eventually([&] { return count() == 1; }));
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(24h - 1ns);
    EXPECT_EQ(count(), 1u);
    clock->advance(1ns);
    ASSERT_TRUE(quoril::testing::eventually([&] { return count() == 2; }));
    ASSERT_TRUE(clock->waitForPending(1));

    // A second start while the loop is stored starts nothing.
    MainLoop::runUntilComplete(process->update(user));
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(24h);
    ASSERT_TRUE(quoril::testing::eventually([&] { return count() == 3; }));
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_EQ(count(), 3u);

    // Signing out cancels the pause; the next sign-in (a device-only user) requests at once with its device.
    authentication.removeCurrentUser();
    ASSERT_TRUE(quoril::testing::eventually([&] {
        const auto kind = process->state()->status().kind;
        return kind == ProcessState::StatusKind::waitingForUser && clock->pendingCount() == 0;
    }));
    const auto stopped = count();
    clock->advance(48h);
    EXPECT_EQ(count(), stopped);
    const auto device = Testing::device("b3RoZXI");
    authentication.setCurrentDevice(device);
    ASSERT_TRUE(quoril::testing::eventually([&] { return count() == stopped + 1; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(requests.front(), user.device().id);
    EXPECT_EQ(requests.back(), device.id);
}

}  // namespace
}  // namespace quoril::ApplicationStore
