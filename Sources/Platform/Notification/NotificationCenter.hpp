#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quoril {

// A message posted by name within this process. `object` identifies the sender (compared by address,
// never dereferenced); userInfo carries whatever the name's posters and observers agree on.
struct Notification {
    std::string name;
    const void* object = nullptr;
    std::any userInfo = {};
};

// What removes an observer; an empty token removes nothing.
struct NotificationObserverToken {
    std::uint64_t id = 0;
    friend bool operator==(const NotificationObserverToken&, const NotificationObserverToken&) = default;
};

// In-process notifications by name. Observers run on the executor they were added with, or inline on the
// posting thread when it is null. Once removeObserver returns, no delivery to that observer starts (one
// already under way on another thread may still be finishing).
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Handler = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> make();
    // The process's center.
    static const std::shared_ptr<NotificationCenter>& defaultCenter();

    // Observes notifications of the name (absent: of every name) from the object (null: from any sender).
    NotificationObserverToken addObserver(std::optional<std::string> name, const void* object,
                                          std::shared_ptr<Executor> executor, Handler handler);
    void removeObserver(NotificationObserverToken token);
    void post(Notification notification);

    // The notifications of the name from the object (null: any sender), delivered inline on the posting
    // thread while the subscriber has demand; cancelling the subscription removes the observer.
    AnyPublisher<Notification, Never> publisher(std::string name, const void* object = nullptr);

private:
    NotificationCenter() = default;

    struct Observer {
        std::optional<std::string> name;
        const void* object;
        std::shared_ptr<Executor> executor;
        std::shared_ptr<const Handler> handler;
        std::shared_ptr<std::atomic<bool>> active;
    };

    std::mutex mutex_;
    std::uint64_t lastId_ = 0;
    std::map<std::uint64_t, Observer> observers_;
};

}  // namespace quoril
