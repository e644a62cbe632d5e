#pragma once

// Control of the gnome-keyring that with-keyring started on the private session bus: stopping it (the bus
// starts the next one on demand, which loads the keyring from disk locked), starting one that unlocks it, and
// counting the unlock requests that reach the Secret Service.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace quoril::testing {

class KeyringDaemon {
public:
    KeyringDaemon() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error) {
            ADD_FAILURE() << "no session bus: " << error->message;
            g_error_free(error);
        }
    }
    // A test that stopped the daemon leaves an unlocked one behind for the next.
    ~KeyringDaemon() {
        if (stopped_) restartUnlocked();
        if (bus_) g_object_unref(bus_);
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    bool running() const {
        auto* reply = call("NameHasOwner", g_variant_new("(s)", name), "(b)");
        if (!reply) return false;
        gboolean owned = false;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    // Ends the running daemon and returns once the bus has released its name.
    void stop() const {
        auto* reply = call("GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
        if (!reply) return;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        ASSERT_GE(process, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
        stopped_ = true;
        pollfd exited{process, POLLIN, 0};
        ASSERT_EQ(::poll(&exited, 1, -1), 1);
        ::close(process);
        // The bus drops the name when it sees the connection close; each question is answered after that.
        while (running()) {
        }
    }

    // A new daemon, started with the keyring's password: the keyring is unlocked.
    void startUnlocked() const {
        ASSERT_EQ(std::system("printf keyring-test | gnome-keyring-daemon --unlock --components=secrets "
                              "--daemonize >/dev/null"),
                  0);
        stopped_ = false;
        waitUntilRunning();
    }

    // Stops the daemon; the next call to the Secret Service has the bus start one with the keyring locked.
    void restartLocked() const { stop(); }

    // Unlocks the login keyring of the running daemon with its password, as a desktop's unlock does.
    void unlockInPlace() const {
        GError* error = nullptr;
        GVariant* opened =
            g_dbus_connection_call_sync(bus_, name, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                        G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        ASSERT_NE(opened, nullptr) << error->message;
        const gchar* session = nullptr;
        GVariant* output = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        const char password[] = "keyring-test";
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1), "text/plain");
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, name, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
            "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_variant_unref(output);
        g_variant_unref(opened);
        ASSERT_NE(reply, nullptr) << error->message;
        g_variant_unref(reply);
    }

    void restartUnlocked() const {
        if (running()) stop();
        startUnlocked();
    }

    GDBusConnection* bus() const { return bus_; }

private:
    static constexpr const char* name = "org.freedesktop.secrets";

    // The daemon takes its name on the bus after it has detached: waits for the bus to announce the owner.
    void waitUntilRunning() const {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        bool owned = false;
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", name,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                const gchar* newOwner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
                if (newOwner && *newOwner) *static_cast<bool*>(data) = true;
            },
            &owned, nullptr);
        // Asked after subscribing, on the same connection: an owner that came first is seen here.
        owned = owned || running();
        while (!owned) g_main_context_iteration(context, TRUE);
        g_dbus_connection_signal_unsubscribe(bus_, subscription);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    GVariant* call(const char* method, GVariant* arguments, const char* replyType) const {
        GError* error = nullptr;
        auto* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, arguments, G_VARIANT_TYPE(replyType),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (error) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }

    GDBusConnection* bus_ = nullptr;
    mutable bool stopped_ = false;
};

// Counts the Secret Service's "Unlock" calls on the session bus, seen from a monitor connection.
class UnlockRequests {
public:
    explicit UnlockRequests(GDBusConnection* bus) : bus_(bus) {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!error) {
            monitor_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        }
        g_free(address);
        if (error) {
            ADD_FAILURE() << "no monitor connection: " << error->message;
            g_error_free(error);
            return;
        }
        filter_ = g_dbus_connection_add_filter(monitor_, &UnlockRequests::filter, this, nullptr);
        const gchar* rules[] = {"type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
                                "type='signal',interface='app.velmora.KeyringTest',member='Marker'", nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (error) {
            ADD_FAILURE() << "BecomeMonitor: " << error->message;
            g_error_free(error);
            return;
        }
        g_variant_unref(reply);
    }
    ~UnlockRequests() {
        if (!monitor_) return;
        g_dbus_connection_remove_filter(monitor_, filter_);
        g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
        g_object_unref(monitor_);
    }
    UnlockRequests(const UnlockRequests&) = delete;
    UnlockRequests& operator=(const UnlockRequests&) = delete;

    // The calls seen so far. A marker signal sent now reaches the monitor after every earlier call on the bus,
    // so the count is complete once the monitor has seen it.
    int count() {
        const auto marker = ++markersSent_;
        GError* error = nullptr;
        g_dbus_connection_emit_signal(bus_, nullptr, "/app/velmora/KeyringTest", "app.velmora.KeyringTest", "Marker",
                                      g_variant_new("(t)", marker), &error);
        if (error) {
            ADD_FAILURE() << "marker: " << error->message;
            g_error_free(error);
            return -1;
        }
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return markersSeen_ >= marker; });
        return unlocks_;
    }

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        auto* self = static_cast<UnlockRequests*>(data);
        if (!incoming) return message;
        // A monitor must never answer: the calls it sees are dropped here, before GDBus would reply.
        const bool call = g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL;
        const char* interface = g_dbus_message_get_interface(message);
        const char* member = g_dbus_message_get_member(message);
        if (!interface || !member) return call ? nullptr : message;
        std::lock_guard lock(self->mutex_);
        if (std::string(interface) == "org.freedesktop.Secret.Service" && std::string(member) == "Unlock") {
            ++self->unlocks_;
        } else if (std::string(interface) == "app.velmora.KeyringTest") {
            GVariant* body = g_dbus_message_get_body(message);
            guint64 marker = 0;
            if (body) g_variant_get(body, "(t)", &marker);
            self->markersSeen_ = std::max<std::uint64_t>(self->markersSeen_, marker);
        }
        self->changed_.notify_all();
        if (call) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* bus_;
    GDBusConnection* monitor_ = nullptr;
    guint filter_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int unlocks_ = 0;
    std::uint64_t markersSeen_ = 0;
    std::uint64_t markersSent_ = 0;
};

}  // namespace quoril::testing
