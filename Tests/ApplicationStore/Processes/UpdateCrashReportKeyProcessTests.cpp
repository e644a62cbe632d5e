// The crash-report key refresh on a virtual clock: one request after the start delay, one per interval, a
// fresh one after each new start, and never two loops.
#include "ApplicationStore/Processes/UpdateCrashReportKeyProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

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

// Runs the main thread's work until the condition holds; false when ten seconds pass without it.
bool untilOnMain(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        MainLoop::drain();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
}

// With the request the application makes: the key the server hands out on the device's channel is stored and
// crash reporting runs with it; a day later the server's new key replaces it.
TEST(UpdateCrashReportKeyProcess, TheServersKeyIsStoredStartedAndRefreshedADayLater) {
    quoril::testing::WebSocketPeer peer;
    const auto device = Testing::device("a2V5ZGV2aWNl");
    auto settings = LocalEnvironment::SettingsStore::fake();
    settings.websocketURL = [url = peer.url()] { return boost::urls::url(url); };
    settings.websocketSharedSecret = [] { return std::string("secret"); };
    auto socket = PhoenixClient::PhoenixClient::production();
    MainLoop::runUntilComplete(signInAndConnect(socket, device, settings));
    const std::string topic = "devices:" + device.id.base64URLEncodedString();
    const std::string first = "https://reports.example/first";
    const std::string second = "https://reports.example/second";
    peer.setReply(topic, "get_crash_report_key", "ok", R"({"key": ")" + first + R"("})");

    auto clock = std::make_shared<VirtualClock>();
    auto secureStore = LocalEnvironment::SecureStore::inMemory();
    auto authentication = Authentication::Authentication::temporary();
    auto process = UpdateCrashReportKeyProcess::make({.socket = socket,
                                                      .secureStore = secureStore,
                                                      .settings = settings,
                                                      .application = ApplicationClient::ApplicationClient::alwaysActive(),
                                                      .authentication = authentication,
                                                      .runningState = RunningState::noop(),
                                                      .delay = []() -> Task<void> { co_return; },
                                                      .clock = clock});
    authentication.setCurrentDevice(device);
    const auto started = [] { return CrashReporting::shared()->startedKey(); };
    ASSERT_TRUE(untilOnMain([&] { return started() == first; }));
    EXPECT_EQ(secureStore.crashReportKey(), first);

    peer.setReply(topic, "get_crash_report_key", "ok", R"({"key": ")" + second + R"("})");
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(std::chrono::hours(24) - std::chrono::nanoseconds(1));
    MainLoop::drain();
    EXPECT_EQ(started(), first);
    clock->advance(std::chrono::nanoseconds(1));
    ASSERT_TRUE(untilOnMain([&] { return started() == second; }));
    EXPECT_EQ(secureStore.crashReportKey(), second);

    authentication.removeCurrentUser();
    ASSERT_TRUE(quoril::testing::eventually([&] { return clock->pendingCount() == 0; }));
    MainLoop::runUntilComplete(socket->signOut());
}

}  // namespace
}  // namespace quoril::ApplicationStore
