#include "ApplicationClient/NotificationCenter.hpp"

namespace quoril::ApplicationClient {

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static auto center = make();
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::optional<std::string> name,
                                                          std::shared_ptr<const void> object, Observer observer) {
    std::lock_guard guard(mutex_);
    Token token = ++nextToken_;
    registrations_.emplace(token, Registration{std::move(name), std::move(object),
                                               std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard guard(mutex_);
    registrations_.erase(token);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [token, registration] : registrations_) {
            if (registration.name && *registration.name != notification.name) continue;
            if (registration.object && registration.object != notification.object) continue;
            observers.push_back(registration.observer);
        }
    }
    for (const auto& observer : observers) (*observer)(notification);
}

}  // namespace quoril::ApplicationClient
