// Runs under dbus-run-session: the session bus stands in for the system bus of the time service.
#include "ApplicationClient/SystemServices.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace quoril::ApplicationClient::SystemServices {
namespace {

// Counts the day changes posted on a center of its own.
class DayChanges {
public:
    DayChanges() {
        center->addObserver(std::string(NotificationName::calendarDayChanged), nullptr, nullptr,
                            [this](const Notification&) {
                                std::lock_guard lock(mutex_);
                                ++count_;
                                changed_.notify_all();
                            });
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

    std::shared_ptr<NotificationCenter> center = NotificationCenter::make();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

GDBusConnection* sessionBusOwning(const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    } else {
        g_variant_unref(reply);
    }
    return bus;
}

void announce(GDBusConnection* bus, const char* property, const char* value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", property, g_variant_new_string(value));
    GError* error = nullptr;
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", "org.freedesktop.timedate1", &changed, nullptr), &error);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

// A zone set in either of the system's ways is a possible turn of the day; other changes beside it are not.
// Each source delivers in order, so a change that must not count is followed by one that must, and the
// count is read once that one has arrived.
TEST(DayChangeZone, AZoneChangeFromTheLinkOrTheTimeServiceIsADayChange) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    quoril::testing::TemporaryDirectory etc;
    const auto link = etc.path() / "localtime";
    std::filesystem::create_symlink("/usr/share/zoneinfo/Europe/Paris", link);
    GDBusConnection* timeService = sessionBusOwning("org.freedesktop.timedate1");
    ASSERT_NE(timeService, nullptr);
    DayChanges changes;
    auto monitor = DayChangeMonitor::start(changes.center, {link.string(), address});

    // A zone setting puts a new link in place of the old by a rename.
    const auto setZone = [&](const char* zone) {
        std::filesystem::create_symlink(zone, etc.path() / "localtime.new");
        std::filesystem::rename(etc.path() / "localtime.new", link);
    };
    setZone("/usr/share/zoneinfo/Asia/Tokyo");
    changes.waitFor(1);
    std::ofstream(etc.path() / "hostname") << "elsewhere\n";
    setZone("/usr/share/zoneinfo/Europe/Paris");
    changes.waitFor(2);

    announce(timeService, "NTP", "true");
    announce(timeService, "Timezone", "Asia/Tokyo");
    changes.waitFor(3);
    EXPECT_EQ(changes.count(), 3);
    monitor.reset();
    g_object_unref(timeService);
}

}  // namespace
}  // namespace quoril::ApplicationClient::SystemServices
