#include "ReachabilityClient/ReachabilityClient.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "ReachabilityClient/NetworkPath.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

namespace quoril {

namespace {

using BoolSubject = CurrentValueSubject<bool, Never>;

// Where path updates are published: one queue for all clients of the process.
const std::shared_ptr<Executor>& reachabilityQueue() {
    static const std::shared_ptr<Executor> queue = makeSerialQueue("app.velmora.reachabilityclient.dispatchqueue");
    return queue;
}

// What the watcher thread shares with the client.
struct PathState {
    std::atomic<bool> isSatisfied{false};
    std::shared_ptr<BoolSubject> subject = BoolSubject::make(false);
};

// Watches link and route changes on a netlink socket from a thread of its own, reading the whole path after
// each batch of changes. The thread is made by the thread that makes the monitor, and so works in its
// network namespace.
class PathMonitor {
public:
    PathMonitor() : state_(std::make_shared<PathState>()) {
        updates_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
        wake_.reset(::eventfd(0, EFD_CLOEXEC));
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (updates_ && ::bind(updates_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            updates_.reset();
        }
        thread_ = std::thread(watch, updates_.get(), wake_.get(), state_);
    }

    ~PathMonitor() {
        std::uint64_t one = 1;
        [[maybe_unused]] int written = writeAll(wake_.get(), {reinterpret_cast<const std::uint8_t*>(&one), sizeof one});
        thread_.join();
    }
    PathMonitor(const PathMonitor&) = delete;
    PathMonitor& operator=(const PathMonitor&) = delete;

    const std::shared_ptr<PathState>& state() const { return state_; }

private:
    static void publish(const std::shared_ptr<PathState>& state) {
        bool satisfied = false;
        try {
            satisfied = reachability::isSatisfied(reachability::readNetworkPath());
        } catch (const Error&) {
            // A path that cannot be read is not a usable one.
        }
        state->isSatisfied.store(satisfied);
        reachabilityQueue()->post([subject = state->subject, satisfied] { subject->send(satisfied); });
    }

    static void watch(int updates, int wake, std::shared_ptr<PathState> state) {
        publish(state);
        if (updates < 0) {
            // Without change notices there is only the first reading.
            pollfd stop{wake, POLLIN, 0};
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
            }
            return;
        }
        pollfd descriptors[] = {{updates, POLLIN, 0}, {wake, POLLIN, 0}};
        alignas(nlmsghdr) std::array<char, 32768> buffer;
        while (true) {
            if (::poll(descriptors, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (descriptors[1].revents != 0) return;
            // Drain the batch (an overflow, ENOBUFS, only means a fresh reading is due).
            while (::recv(updates, buffer.data(), buffer.size(), 0) >= 0 || errno == EINTR || errno == ENOBUFS) {
            }
            publish(state);
        }
    }

    std::shared_ptr<PathState> state_;
    UniqueFd updates_;
    UniqueFd wake_;
    std::thread thread_;
};

}  // namespace

ReachabilityClient ReachabilityClient::production() {
    auto monitor = std::make_shared<PathMonitor>();
    std::shared_ptr<PathState> state = monitor->state();
    return ReachabilityClient{
        .isConnected = [monitor] { return monitor->state()->isSatisfied.load(); },
        .isConnectedPublisher = AnyPublisher<bool, Never>(state->subject),
    };
}

namespace {

// The publisher is taken by value so the wait does not depend on the client outliving the call.
Task<void> waitUntilConnected(AnyPublisher<bool, Never> isConnected, std::optional<double> timeout,
                              std::shared_ptr<Clock> clock) {
    using Future = AsyncExtensions::AsyncThrowingFuture<void>;
    auto future = timeout ? Future::make(*timeout, std::move(clock)) : Future::make();
    // The publisher replays its latest value, so an already connected client resolves the future here.
    AnyCancellable subscription =
        isConnected | filter([](bool connected) { return connected; }) | sink([future](bool) { future->resolve(); });
    auto outcome = co_await future->result();
    subscription.cancel();
    outcome.get();
}

}  // namespace

Task<void> ReachabilityClient::connected(std::optional<double> timeout, std::shared_ptr<Clock> clock) const {
    return waitUntilConnected(isConnectedPublisher, timeout, std::move(clock));
}

}  // namespace quoril
