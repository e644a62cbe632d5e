#include "ReachabilityClient/ReachabilityClient.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "ReachabilityClient/NetworkPath.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quoril {
namespace {

using namespace std::chrono_literals;
using reachability::Link;
using reachability::NetworkPath;
using reachability::Route;

TEST(NetworkPath, SatisfiedNeedsADefaultRouteThroughAnUpNonLoopbackLink) {
    const Link up{2, true, false};
    const Link down{3, false, false};
    const Link loopback{1, true, true};
    struct Case {
        const char* name;
        NetworkPath path;
        bool satisfied;
    };
    const Case cases[] = {
        {"default via up link", {{loopback, up}, {{true, {2}}}}, true},
        {"default via down link", {{loopback, down}, {{true, {3}}}}, false},
        {"default via loopback", {{loopback}, {{true, {1}}}}, false},
        {"only a subnet route", {{up}, {{false, {2}}}}, false},
        {"default via unknown link", {{up}, {{true, {9}}}}, false},
        {"multipath with one usable hop", {{down, up}, {{true, {3, 2}}}}, true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(reachability::isSatisfied(c.path), c.satisfied) << c.name;
}

// Collects the published answers.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> values;

    void add(bool value) {
        std::lock_guard lock(mutex);
        values.push_back(value);
        changed.notify_all();
    }
    // Waits until the latest answer is `value`.
    bool waitForLatest(bool value) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return !values.empty() && values.back() == value; });
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return values.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return values.size();
    }
};

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ReachabilityClient, FollowsTheDefaultRouteInsideANetworkNamespace) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a network namespace needs root";
    std::string skipReason;
    std::vector<bool> received;
    bool connected = false;
    bool repeated = false;
    bool lost = false;
    bool isConnectedAfterLoss = true;
    // The namespace belongs to this thread; the client's watcher thread, started from it, shares it.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipReason = "cannot make a network namespace";
            return;
        }
        if (!run("ip link add q0 type veth peer name q1") || !run("ip link set q0 up") || !run("ip link set q1 up") ||
            !run("ip addr add 10.77.0.1/24 dev q0") || !run("ip route add default via 10.77.0.2 dev q0")) {
            skipReason = "cannot set up a veth link with the ip tool";
            return;
        }
        auto client = ReachabilityClient::production();
        Answers answers;
        auto token = client.isConnectedPublisher | sink([&](bool value) { answers.add(value); });
        connected = answers.waitForLatest(true) && client.isConnected();
        // Another change that leaves the path usable is reported again, as true.
        std::size_t before = answers.count();
        run("ip addr add 10.78.0.1/24 dev q0");
        repeated = answers.waitForCount(before + 1) && answers.waitForLatest(true);
        run("ip route del default");
        lost = answers.waitForLatest(false);
        isConnectedAfterLoss = client.isConnected();
        token.cancel();
        std::lock_guard lock(answers.mutex);
        received = answers.values;
    }).join();
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;

    EXPECT_TRUE(connected);
    EXPECT_TRUE(repeated);
    EXPECT_TRUE(lost);
    EXPECT_FALSE(isConnectedAfterLoss);
    EXPECT_GE(std::count(received.begin(), received.end(), true), 2);
}

TEST(ReachabilityClient, NamespaceWithoutRoutesIsNotConnected) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a network namespace needs root";
    bool skipped = false;
    bool sawFalse = false;
    bool isConnected = true;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = true;
            return;
        }
        run("ip link set lo up");  // a loopback link alone is no path
        auto client = ReachabilityClient::production();
        Answers answers;
        auto token = client.isConnectedPublisher | sink([&](bool value) { answers.add(value); });
        sawFalse = answers.waitForLatest(false);
        isConnected = client.isConnected();
    }).join();
    if (skipped) GTEST_SKIP() << "cannot make a network namespace";
    EXPECT_TRUE(sawFalse);
    EXPECT_FALSE(isConnected);
}

// A client over a subject the test drives; counts the live subscriptions of connected().
struct DrivenClient {
    std::shared_ptr<CurrentValueSubject<bool, Never>> path = CurrentValueSubject<bool, Never>::make(false);
    std::shared_ptr<std::atomic<int>> subscriptions = std::make_shared<std::atomic<int>>(0);
    ReachabilityClient client = makeClient(path, subscriptions);

    static ReachabilityClient makeClient(std::shared_ptr<CurrentValueSubject<bool, Never>> path,
                                         std::shared_ptr<std::atomic<int>> count) {
        EventHandlers<bool, Never> events;
        events.receiveSubscription = [count](const auto&) { ++*count; };
        events.receiveCancel = [count] { --*count; };
        return ReachabilityClient{[path] { return path->value(); },
                                  AnyPublisher<bool, Never>(path) | handleEvents(events)};
    }
};

Task<void> waitFor(ReachabilityClient client, std::optional<double> timeout, std::shared_ptr<Clock> clock,
                   std::shared_ptr<std::atomic<bool>> done) {
    auto wait = client.connected(timeout, std::move(clock));
    co_await std::move(wait);
    done->store(true);
}

TEST(ReachabilityClient, ConnectedReturnsAtOnceWhenConnectedAndOtherwiseOnTheFirstSatisfiedPath) {
    auto clock = std::make_shared<VirtualClock>();
    DrivenClient connectedNow;
    connectedNow.path->setValue(true);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto immediate = testing::startOnMain(waitFor, connectedNow.client, std::optional<double>(), clock, done);
    EXPECT_EQ(testing::outcomeOf(immediate), "no value");

    DrivenClient later;
    done->store(false);
    auto waiting = testing::startOnMain(waitFor, later.client, std::optional<double>(), clock, done);
    MainLoop::drain();
    EXPECT_EQ(*later.subscriptions, 1);
    later.path->setValue(false);
    MainLoop::drain();
    EXPECT_FALSE(done->load());
    later.path->setValue(true);
    EXPECT_EQ(testing::outcomeOf(waiting), "no value");
    EXPECT_EQ(*later.subscriptions, 0);
}

TEST(ReachabilityClient, ConnectedTimesOutAndLetsGoOfItsSubscription) {
    auto clock = std::make_shared<VirtualClock>();
    DrivenClient offline;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto waiting = testing::startOnMain(waitFor, offline.client, std::optional<double>(1.0), clock, done);
    MainLoop::drain();
    clock->advance(std::chrono::milliseconds(999));
    MainLoop::drain();
    EXPECT_FALSE(done->load());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(testing::outcomeOf(waiting), "timedOut");
    EXPECT_EQ(*offline.subscriptions, 0);
}

}  // namespace
}  // namespace quoril
