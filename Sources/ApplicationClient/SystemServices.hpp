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

// Posts NotificationName::calendarDayChanged on the center at each local midnight, whenever the system
// clock is set and whenever the time zone changes (systemd-timedated's "Timezone" property, or the zone link
// replaced), from its own thread, until released. Each time the local calendar is read afresh and the
// midnight timer set again.
class DayChangeMonitor {
public:
    struct Sources {
        // The link naming the local zone.
        std::string localTimePath = "/etc/localtime";
        // The bus of org.freedesktop.timedate1; the system bus when empty.
        std::string timeServiceBusAddress;
    };

    static std::unique_ptr<DayChangeMonitor> start(std::shared_ptr<NotificationCenter> center);
    static std::unique_ptr<DayChangeMonitor> start(std::shared_ptr<NotificationCenter> center, Sources sources);
    virtual ~DayChangeMonitor() = default;
};

}  // namespace quoril::ApplicationClient::SystemServices
