#include "ApplicationClient/SystemServices.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationClient/IdleTimerManager.hpp"
#include "Platform/Log/Logger.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// The monitor's thread runs a GLib main context of its own: the midnight timer, the zone link's folder and
// the time service's property signal are sources on it, and a stop request ends its loop.
class TimerDayChangeMonitor final : public DayChangeMonitor {
public:
    TimerDayChangeMonitor(std::shared_ptr<NotificationCenter> center, Sources sources)
        : center_(std::move(center)),
          sources_(std::move(sources)),
          timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
          stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          zoneLink_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        if (timer_ < 0 || stop_ < 0) {
            logger().error("day change monitor unavailable", {logPublic("errno", errno)});
            return;
        }
        if (!arm()) return;
        watchZoneLink();
        addSource(timer_, &TimerDayChangeMonitor::onTimer);
        addSource(stop_, &TimerDayChangeMonitor::onStop);
        // Subscribed here, before the thread runs, so that a change right after start is not missed: the
        // signal is delivered on the monitor's own context.
        g_main_context_push_thread_default(context_);
        watchTimeService();
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([this] { run(); });
    }

    ~TimerDayChangeMonitor() override {
        if (thread_.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (timeService_) {
            g_dbus_connection_signal_unsubscribe(timeService_, subscription_);
            g_object_unref(timeService_);
        }
        // Pending dispatches of the unsubscribed signal hold the context; iterating it lets them go.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        for (auto* source : attached_) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        if (timer_ >= 0) ::close(timer_);
        if (stop_ >= 0) ::close(stop_);
        if (zoneLink_ >= 0) ::close(zoneLink_);
    }

private:
    using Callback = gboolean (*)(gint, GIOCondition, gpointer);

    void addSource(int fd, Callback callback) {
        GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
        g_source_set_callback(source, G_SOURCE_FUNC(callback), this, nullptr);
        g_source_attach(source, context_);
        attached_.push_back(source);
    }

    // The folder of the link is watched, not the link: setting a zone replaces the link by a rename.
    void watchZoneLink() {
        if (zoneLink_ < 0) return;
        std::filesystem::path link(sources_.localTimePath);
        zoneLinkName_ = link.filename().string();
        auto folder = link.parent_path().empty() ? std::filesystem::path(".") : link.parent_path();
        if (inotify_add_watch(zoneLink_, folder.c_str(),
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_DONT_FOLLOW) < 0) {
            logger().error("time zone link not watched", {logPublic("errno", errno)});
            return;
        }
        addSource(zoneLink_, &TimerDayChangeMonitor::onZoneLink);
    }

    void watchTimeService() {
        GError* error = nullptr;
        if (sources_.timeServiceBusAddress.empty()) {
            timeService_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        } else {
            timeService_ = g_dbus_connection_new_for_address_sync(
                sources_.timeServiceBusAddress.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        }
        if (!timeService_) {
            // Without a system bus the zone link still tells.
            logger().info("time zone service not watched",
                          {logPublic("error", std::string(error ? error->message : ""))});
            if (error) g_error_free(error);
            return;
        }
        subscription_ = g_dbus_connection_signal_subscribe(
            timeService_, "org.freedesktop.timedate1", "org.freedesktop.DBus.Properties", "PropertiesChanged",
            "/org/freedesktop/timedate1", "org.freedesktop.timedate1", G_DBUS_SIGNAL_FLAGS_NONE,
            &TimerDayChangeMonitor::onTimeService, this, nullptr);
    }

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

    // The day may have changed: tell, and count midnight again from the calendar read afresh.
    void dayMayHaveChanged() {
        center_->post(Notification{std::string(NotificationName::calendarDayChanged), nullptr, {}});
        if (!arm()) g_main_loop_quit(loop_);
    }

    void run() {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    }

    static gboolean onTimer(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<TimerDayChangeMonitor*>(data);
        std::uint64_t expirations = 0;
        // ECANCELED: the clock was set; the day may have changed either way.
        if (::read(self->timer_, &expirations, sizeof expirations) < 0 && errno != ECANCELED) {
            if (errno == EAGAIN) return G_SOURCE_CONTINUE;
            g_main_loop_quit(self->loop_);
            return G_SOURCE_REMOVE;
        }
        self->dayMayHaveChanged();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onStop(gint, GIOCondition, gpointer data) {
        g_main_loop_quit(static_cast<TimerDayChangeMonitor*>(data)->loop_);
        return G_SOURCE_REMOVE;
    }

    static gboolean onZoneLink(gint fd, GIOCondition, gpointer data) {
        auto* self = static_cast<TimerDayChangeMonitor*>(data);
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            auto length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0) break;
            for (char* cursor = buffer; cursor < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(cursor);
                if (event->len > 0 && self->zoneLinkName_ == event->name) changed = true;
                cursor += sizeof(inotify_event) + event->len;
            }
        }
        if (changed) self->dayMayHaveChanged();
        return G_SOURCE_CONTINUE;
    }

    static void onTimeService(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        const gchar** invalidated = nullptr;
        g_variant_get(parameters, "(&s@a{sv}^a&s)", &interface, &changed, &invalidated);
        GVariant* value = g_variant_lookup_value(changed, "Timezone", nullptr);
        bool zone = value != nullptr;
        if (value) g_variant_unref(value);
        for (auto** name = invalidated; name && *name; ++name) zone = zone || std::string_view(*name) == "Timezone";
        g_variant_unref(changed);
        g_free(invalidated);
        if (zone) static_cast<TimerDayChangeMonitor*>(data)->dayMayHaveChanged();
    }

    std::shared_ptr<NotificationCenter> center_;
    Sources sources_;
    int timer_;
    int stop_;
    int zoneLink_;
    std::string zoneLinkName_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::vector<GSource*> attached_;
    GDBusConnection* timeService_ = nullptr;
    guint subscription_ = 0;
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
    return start(std::move(center), Sources{});
}

std::unique_ptr<DayChangeMonitor> DayChangeMonitor::start(std::shared_ptr<NotificationCenter> center,
                                                          Sources sources) {
    return std::make_unique<TimerDayChangeMonitor>(std::move(center), std::move(sources));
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
