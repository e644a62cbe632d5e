#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationClient {

// A notification: its name, the object that sent it (compared by identity) and its user info.
struct Notification {
    std::string name;
    std::shared_ptr<const void> object;
    std::map<std::string, std::any> userInfo;
};

// The names this system posts and observes.
namespace NotificationName {
inline constexpr std::string_view applicationDidBecomeActive = "ApplicationDidBecomeActive";
inline constexpr std::string_view applicationWillTerminate = "ApplicationWillTerminate";
inline constexpr std::string_view calendarDayChanged = "CalendarDayChanged";
inline constexpr std::string_view powerStateDidChange = "PowerStateDidChange";
// The window shell opens the file under "url" with the grants under "bookmarks".
inline constexpr std::string_view openFileURL = "Ostrel.OpenFileURL";
}  // namespace NotificationName

// A process-wide notification center: observers run synchronously on the posting thread, outside its lock.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> make() { return std::make_shared<NotificationCenter>(); }

    // An absent name observes every name; an object observes only that sender.
    Token addObserver(std::optional<std::string> name, std::shared_ptr<const void> object, Observer observer);
    void removeObserver(Token token);
    void post(const Notification& notification);

private:
    struct Registration {
        std::optional<std::string> name;
        std::shared_ptr<const void> object;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    Token nextToken_ = 0;
    std::map<Token, Registration> registrations_;
};

}  // namespace quoril::ApplicationClient
