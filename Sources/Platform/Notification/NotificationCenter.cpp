#include "Platform/Notification/NotificationCenter.hpp"

#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"

#include <atomic>
#include <optional>
#include <vector>

namespace quoril {

namespace {

// One subscription to a center's publisher: an inline observer that sends into a subject of its own.
class NotificationPublisher final : public Publisher<Notification, Never> {
public:
    NotificationPublisher(std::weak_ptr<NotificationCenter> center, std::string name, const void* object)
        : center_(std::move(center)), name_(std::move(name)), object_(object) {}

    void receive(std::shared_ptr<Subscriber<Notification, Never>> subscriber) override {
        auto center = center_.lock();
        auto subject = PassthroughSubject<Notification, Never>::make();
        if (!center) {
            subject->send(Completion<Never>::finished());
            subject->receive(std::move(subscriber));
            return;
        }
        auto token = center->addObserver(name_, object_, nullptr,
                                         [subject](const Notification& notification) { subject->send(notification); });
        auto removal = [weak = center_, token] {
            if (auto center = weak.lock()) center->removeObserver(token);
        };
        auto chain =
            AnyPublisher<Notification, Never>(subject) | handleEvents<Notification, Never>({.receiveCancel = removal});
        chain.subscribe(std::move(subscriber));
    }

private:
    const std::weak_ptr<NotificationCenter> center_;
    const std::string name_;
    const void* const object_;
};

}  // namespace

std::shared_ptr<NotificationCenter> NotificationCenter::make() {
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

const std::shared_ptr<NotificationCenter>& NotificationCenter::defaultCenter() {
    // Lives until the process ends: notifications may be posted while statics are destroyed.
    static auto* const center = new std::shared_ptr<NotificationCenter>(make());
    return *center;
}

NotificationObserverToken NotificationCenter::addObserver(std::optional<std::string> name, const void* object,
                                                          std::shared_ptr<Executor> executor, Handler handler) {
    std::lock_guard lock(mutex_);
    const auto id = ++lastId_;
    observers_.emplace(
        id, Observer{std::move(name), object, std::move(executor), std::make_shared<const Handler>(std::move(handler)),
                     std::make_shared<std::atomic<bool>>(true)});
    return {id};
}

void NotificationCenter::removeObserver(NotificationObserverToken token) {
    std::optional<Observer> removed;
    std::lock_guard lock(mutex_);
    auto found = observers_.find(token.id);
    if (found == observers_.end()) return;
    found->second.active->store(false, std::memory_order_release);
    removed.emplace(std::move(found->second));
    observers_.erase(found);
}

void NotificationCenter::post(Notification notification) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, observer] : observers_) {
            if ((!observer.name || *observer.name == notification.name) &&
                (!observer.object || observer.object == notification.object)) {
                matching.push_back(observer);
            }
        }
    }
    if (matching.empty()) return;
    const auto shared = std::make_shared<const Notification>(std::move(notification));
    for (const auto& observer : matching) {
        if (!observer.executor) {
            if (observer.active->load(std::memory_order_acquire)) (*observer.handler)(*shared);
            continue;
        }
        observer.executor->post([handler = observer.handler, active = observer.active, shared] {
            if (active->load(std::memory_order_acquire)) (*handler)(*shared);
        });
    }
}

AnyPublisher<Notification, Never> NotificationCenter::publisher(std::string name, const void* object) {
    return std::make_shared<NotificationPublisher>(weak_from_this(), std::move(name), object);
}

}  // namespace quoril
