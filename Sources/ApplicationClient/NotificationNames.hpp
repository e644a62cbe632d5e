#pragma once

#include <string_view>

namespace quoril::ApplicationClient {

// The names this system posts and observes on the process's notification center.
namespace NotificationName {
inline constexpr std::string_view applicationDidBecomeActive = "ApplicationDidBecomeActive";
inline constexpr std::string_view applicationWillTerminate = "ApplicationWillTerminate";
inline constexpr std::string_view calendarDayChanged = "CalendarDayChanged";
inline constexpr std::string_view powerStateDidChange = "PowerStateDidChange";
// The window shell opens the file under "url" with the grants under "bookmarks" (the user info is a
// std::map<std::string, std::any>).
inline constexpr std::string_view openFileURL = "Ostrel.OpenFileURL";
// The bridge takes the saved global shortcut for a new brainstorm; the user info is a
// std::map<std::string, std::any> of "keyCode" and "modifiers" (std::uint32_t) and "isEnabled" (bool).
inline constexpr std::string_view updateGlobalNewBrainstormShortcut = "Ostrel.UpdateGlobalNewBrainstormShortcut";
}  // namespace NotificationName

}  // namespace quoril::ApplicationClient
