#include "FileSystem/Monitor.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Synchronized/Locked.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <variant>

namespace quoril {

namespace {

// The kernel events that stand for a write, an extension or a deletion of the watched item. IN_ATTRIB is
// read only for the link count: while any descriptor holds a deleted file, the kernel sends no IN_DELETE_SELF.
constexpr std::uint32_t watchedEvents =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ATTRIB;

// The descriptors of one watch: closed when the last of the subscription and its watcher thread lets go.
struct Watch {
    UniqueFd events;  // inotify, opened for event notification only
    UniqueFd wake;    // tells the watcher thread to stop
    UniqueFd item;    // a watched file (not a folder), opened as a path only, for its link count

    void stop() const {
        std::uint64_t one = 1;
        [[maybe_unused]] int written = writeAll(wake.get(), {reinterpret_cast<const std::uint8_t*>(&one), sizeof one});
    }
    // Whether the watched file has lost its last name (a change of its attributes alone is no event).
    bool itemDeleted() const {
        struct stat status {};
        return item && ::fstat(item.get(), &status) == 0 && status.st_nlink == 0;
    }
};

using MonitorSubscriber = Subscriber<FileURL, std::exception_ptr>;

class MonitorSubscription final : public Subscription, public std::enable_shared_from_this<MonitorSubscription> {
    struct Initial {
        std::shared_ptr<MonitorSubscriber> subscriber;
        std::shared_ptr<Watch> watch;
    };
    struct Active {
        std::shared_ptr<MonitorSubscriber> subscriber;
        std::shared_ptr<Watch> watch;
        Demand demand;
    };
    struct Terminal {};
    using State = std::variant<Initial, Active, Terminal>;

public:
    MonitorSubscription(FileURL url, std::shared_ptr<MonitorSubscriber> subscriber, std::shared_ptr<Watch> watch)
        : url_(std::move(url)), state_(State(Initial{std::move(subscriber), std::move(watch)})) {}

    ~MonitorSubscription() override { cancel(); }

    void start(std::shared_ptr<Watch> watch) { std::thread(watchLoop, std::move(watch), weak_from_this()).detach(); }

    void request(Demand demand) override {
        std::shared_ptr<MonitorSubscriber> deliverTo = state_.access([&](State& state) {
            std::shared_ptr<MonitorSubscriber> first;
            if (auto* initial = std::get_if<Initial>(&state)) {
                Active active{std::move(initial->subscriber), std::move(initial->watch), demand};
                // The start value, against the first unit of demand.
                if (!demand.isNone()) {
                    active.demand.consumeOne();
                    first = active.subscriber;
                }
                state = std::move(active);
            } else if (auto* active = std::get_if<Active>(&state)) {
                active->demand += demand;
            }
            return first;
        });
        if (deliverTo) deliver(deliverTo);
    }

    void cancel() override {
        std::shared_ptr<Watch> watch = state_.access([](State& state) {
            std::shared_ptr<Watch> taken;
            if (auto* initial = std::get_if<Initial>(&state)) taken = std::move(initial->watch);
            if (auto* active = std::get_if<Active>(&state)) taken = std::move(active->watch);
            state = Terminal{};
            return taken;
        });
        if (watch) watch->stop();
    }

private:
    void onEvent() {
        std::shared_ptr<MonitorSubscriber> subscriber = state_.access([](State& state) {
            std::shared_ptr<MonitorSubscriber> taken;
            auto* active = std::get_if<Active>(&state);
            if (active && !active->demand.isNone()) {
                active->demand.consumeOne();
                taken = active->subscriber;
            }
            return taken;
        });
        if (subscriber) deliver(subscriber);
    }

    // Outside the state's lock; the delivery lock keeps the first value and event values from overlapping.
    void deliver(const std::shared_ptr<MonitorSubscriber>& subscriber) {
        Demand more = Demand::none();
        {
            std::lock_guard delivering(delivery_);
            more = subscriber->receive(url_);
        }
        state_.access([&](State& state) {
            if (auto* active = std::get_if<Active>(&state)) active->demand += more;
        });
    }

    static void watchLoop(std::shared_ptr<Watch> watch, std::weak_ptr<MonitorSubscription> weak) {
        alignas(inotify_event) char buffer[4096];
        pollfd descriptors[] = {{watch->events.get(), POLLIN, 0}, {watch->wake.get(), POLLIN, 0}};
        while (true) {
            if (::poll(descriptors, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (descriptors[1].revents != 0) return;
            ssize_t size = ::read(watch->events.get(), buffer, sizeof buffer);
            if (size < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return;
            }
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // The kernel dropped the watch (the item is gone): nothing can follow.
                if (event->mask & IN_IGNORED) return;
                bool deleted = (event->mask & IN_DELETE_SELF) || ((event->mask & IN_ATTRIB) && watch->itemDeleted());
                if (!deleted && !(event->mask & ((watchedEvents & ~IN_ATTRIB) | IN_Q_OVERFLOW))) continue;
                auto subscription = weak.lock();
                if (!subscription) return;
                subscription->onEvent();
                // A deleted item delivers once; a new item of the same name is not watched.
                if (deleted) return;
            }
        }
    }

    const FileURL url_;
    Locked<State> state_;
    std::mutex delivery_;
};

std::exception_ptr posixFailure(int errnoValue) {
    // The open's error code, or EIO for a value that is no POSIX error.
    if (errnoValue <= 0 || errnoValue >= 4096) errnoValue = EIO;
    return std::make_exception_ptr(POSIXError::make(errnoValue));
}

}  // namespace

void Monitor::receive(std::shared_ptr<Subscriber<FileURL, std::exception_ptr>> subscriber) {
    auto watch = std::make_shared<Watch>();
    const std::filesystem::path path = url_.path();
    watch->events.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    int error = watch->events ? 0 : errno;
    if (!error) {
        watch->wake.reset(::eventfd(0, EFD_CLOEXEC));
        if (!watch->wake) error = errno;
    }
    if (!error && ::inotify_add_watch(watch->events.get(), path.c_str(), watchedEvents) < 0) error = errno;
    if (!error) {
        // Held as a path only: it reads nothing and keeps no lock. A folder's removal always sends
        // IN_DELETE_SELF, and holding one would delay that, so folders are not held.
        UniqueFd item(::open(path.c_str(), O_PATH | O_CLOEXEC));
        struct stat status {};
        if (item && ::fstat(item.get(), &status) == 0 && !S_ISDIR(status.st_mode)) watch->item = std::move(item);
    }
    if (error) {
        subscriber->receiveSubscription(emptySubscription());
        subscriber->receiveCompletion(Completion<std::exception_ptr>::failure(posixFailure(error)));
        return;
    }
    auto subscription = std::make_shared<MonitorSubscription>(url_, subscriber, watch);
    subscription->start(std::move(watch));
    subscriber->receiveSubscription(std::move(subscription));
}

}  // namespace quoril
