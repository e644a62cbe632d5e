#pragma once

#include "ApplicationClient/NotificationNames.hpp"
#include "Platform/Notification/NotificationCenter.hpp"

#include <memory>
#include <string>

// The desktop services the live client reaches: GIO's default handlers for links, power-profiles-daemon
// and the screen saver over D-Bus, and the kernel's clock for the change of day.
namespace quoril::ApplicationClient::SystemServices {

// Whether a handler is registered for the link's scheme.
bool canOpenURL(const std::string& url);
// Hands the link, as one argument, to the default handler of its scheme (never through a shell).
bool openURL(const std::string& url);

// Whether power-profiles-daemon's active profile is "power-saver"; false without the service.
bool isLowPowerModeEnabled();

// Posts NotificationName::calendarDayChanged on the center at each local midnight and whenever the
// system clock is set, from its own thread, until released.
class DayChangeMonitor {
public:
    static std::unique_ptr<DayChangeMonitor> start(std::shared_ptr<NotificationCenter> center);
    virtual ~DayChangeMonitor() = default;
};

}  // namespace quoril::ApplicationClient::SystemServices
