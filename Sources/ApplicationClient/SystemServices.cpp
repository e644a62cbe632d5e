#include "ApplicationClient/SystemServices.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationClient/IdleTimerManager.hpp"
#include "Platform/Log/Logger.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace quoril::ApplicationClient {

namespace SystemServices {

namespace {

const Logger& logger() {
    static const Logger log("app.velmora", "ios-target-application");
    return log;
}

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

std::string schemeOf(const std::string& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    std::string text = scheme ? scheme : "";
    g_free(scheme);
    return text;
}

// The next local midnight, as a CLOCK_REALTIME instant. It comes from the same calendar as today(), read
// afresh, so the notification falls where today() turns over; the C library's zone functions would race
// with the calendar's own zone set-up on another thread.
timespec nextMidnight() {
    resetLocalTimeZoneCalendar();
    const auto since = date(tomorrow()).time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
}

class TimerDayChangeMonitor final : public DayChangeMonitor {
public:
    explicit TimerDayChangeMonitor(std::shared_ptr<NotificationCenter> center)
        : center_(std::move(center)),
          timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC)),
          stop_(eventfd(0, EFD_CLOEXEC)) {
        if (timer_ < 0 || stop_ < 0) {
            logger().error("day change monitor unavailable", {logPublic("errno", errno)});
            return;
        }
        thread_ = std::thread([this] { run(); });
    }

    ~TimerDayChangeMonitor() override {
        if (thread_.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (timer_ >= 0) ::close(timer_);
        if (stop_ >= 0) ::close(stop_);
    }

private:
    bool arm() {
        itimerspec deadline{};
        try {
            deadline.it_value = nextMidnight();
        } catch (const std::exception& error) {
            logger().error("day change monitor stopped", {logPrivate("error", std::string(error.what()))});
            return false;
        }
        return timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) == 0;
    }

    void run() {
        if (!arm()) return;
        for (;;) {
            pollfd fds[2] = {{timer_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            std::uint64_t expirations = 0;
            // ECANCELED: the clock was set; the day may have changed either way.
            if (::read(timer_, &expirations, sizeof expirations) < 0 && errno != ECANCELED && errno != EAGAIN) return;
            center_->post(Notification{std::string(NotificationName::calendarDayChanged), nullptr, {}});
            if (!arm()) return;
        }
    }

    std::shared_ptr<NotificationCenter> center_;
    int timer_;
    int stop_;
    std::thread thread_;
};

}  // namespace

bool canOpenURL(const std::string& url) {
    auto scheme = schemeOf(url);
    if (scheme.empty()) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

bool openURL(const std::string& url) {
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) {
        std::unique_ptr<GError, ErrorRelease> owned(error);
        logger().error("open url failed", {logPrivate("url", url), logPublic("error", error->message)});
    }
    return launched;
}

bool isLowPowerModeEnabled() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "net.hadess.PowerProfiles", "ActiveProfile"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    bool saving = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
                  std::string(g_variant_get_string(value, nullptr)) == "power-saver";
    g_variant_unref(value);
    g_variant_unref(reply);
    return saving;
}

std::unique_ptr<DayChangeMonitor> DayChangeMonitor::start(std::shared_ptr<NotificationCenter> center) {
    return std::make_unique<TimerDayChangeMonitor>(std::move(center));
}

}  // namespace SystemServices

namespace {

struct Inhibition {
    std::mutex mutex;
    std::optional<std::uint32_t> cookie;
};

// Holds one inhibition while disabled; the calls are short and made under the lock, so they stay in order.
Task<void> applyInhibition(std::shared_ptr<Inhibition> inhibition, std::string applicationName, bool disabled) {
    std::lock_guard guard(inhibition->mutex);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        co_return;
    }
    GVariant* reply = nullptr;
    if (disabled && !inhibition->cookie) {
        reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
            "Inhibit", g_variant_new("(ss)", applicationName.c_str(), "Work in progress"), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (reply) {
            std::uint32_t cookie = 0;
            g_variant_get(reply, "(u)", &cookie);
            inhibition->cookie = cookie;
        }
    } else if (!disabled && inhibition->cookie) {
        reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
            "UnInhibit", g_variant_new("(u)", *inhibition->cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            &error);
        inhibition->cookie.reset();
    }
    if (reply) g_variant_unref(reply);
    if (error) {
        SystemServices::logger().debug("screen saver unavailable", {logPublic("error", error->message)});
        g_error_free(error);
    }
    g_object_unref(bus);
}

}  // namespace

std::function<Task<void>(bool)> screenSaverInhibitor(std::string applicationName) {
    auto inhibition = std::make_shared<Inhibition>();
    return [inhibition, applicationName](bool disabled) {
        return applyInhibition(inhibition, applicationName, disabled);
    };
}

}  // namespace quoril::ApplicationClient
