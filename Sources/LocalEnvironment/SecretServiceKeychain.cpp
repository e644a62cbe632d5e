// The keychain backend over the Secret Service (libsecret). Items carry one schema of ours; the attributes
// "account", "service", "access_group" (when present) and "synchronizable" are matched, "accessible" is
// only stored. Values are stored as binary secrets in the default collection.
//
// Searches leave out the schema name: gnome-keyring cannot match "xdg:schema" on a collection it loaded
// locked, and such a search would answer "nothing" for items that are there. An empty answer is only "not
// found" once the default collection is known to be unlocked.
#include "LocalEnvironment/Keychain.hpp"

#include <libsecret/secret.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quoril::LocalEnvironment {

namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = {"app.velmora.SecureItem",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"access_group", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct HashTableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableRelease>;

struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueRelease>;

struct ItemsRelease {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsRelease>;

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Service = std::unique_ptr<SecretService, ObjectRelease>;

struct VariantRelease {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantRelease>;

struct TextRelease {
    void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, TextRelease>;

// A failed call, thrown inside an operation and answered by `withService`. `serviceGone` marks the errors of
// a connection whose daemon has left the bus.
struct CallFailure {
    KeychainBackend::Answer answer;
    bool serviceGone = false;
};

bool isServiceGone(const GError* error) {
    return error->domain == G_DBUS_ERROR &&
           (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
            error->code == G_DBUS_ERROR_NO_REPLY);
}

std::int32_t statusFor(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return KeychainStatus::interactionNotAllowed;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return KeychainStatus::itemNotFound;
        return KeychainStatus::internalError;
    }
    if (error->domain == G_IO_ERROR) return KeychainStatus::notAvailable;
    if (error->domain == G_DBUS_ERROR) {
        // Only the errors of a bus or service that cannot be reached mean "not available"; any other remote
        // error is a failure of the call itself.
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_NETWORK:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_FILE_INVALID:
            case G_DBUS_ERROR_SPAWN_NO_MEMORY: return KeychainStatus::notAvailable;
            default: return KeychainStatus::internalError;
        }
    }
    return KeychainStatus::internalError;
}

// Takes the error and throws it as the failure of the operation.
[[noreturn]] void raise(GError* error) {
    CallFailure failure{{statusFor(error), std::nullopt, error->message ? error->message : ""}, isServiceGone(error)};
    g_error_free(error);
    throw failure;
}

[[noreturn]] void raiseLocked() {
    throw CallFailure{{KeychainStatus::interactionNotAllowed, std::nullopt, "The collection is locked"}};
}

KeychainBackend::Answer notFound() {
    return {KeychainStatus::itemNotFound, std::nullopt, {}};
}

GDBusConnection* connectionOf(SecretService* service) {
    return g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
}

// libsecret reads a Secret Service that is not on the bus as an empty store. The service is started (or found
// running) first, so that its absence is a failure and never "no such item".
void requireRunning(SecretService* service) {
    if (Text owner{g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service))}) return;
    GError* error = nullptr;
    Variant reply(g_dbus_connection_call_sync(connectionOf(service), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "StartServiceByName",
                                              g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    if (error) raise(error);
    if (!reply) throw CallFailure{{KeychainStatus::notAvailable, std::nullopt, "No Secret Service"}};
}

// Runs one operation on the process's service. libsecret keeps a single service object per process and,
// with no main loop running, never learns that its daemon left the bus: every later call would go to the
// vanished connection. On such an error the cached service is dropped and the operation runs once more,
// against whichever daemon now owns the name (the bus starts one when none does).
template <typename Operation>
KeychainBackend::Answer withService(Operation operation) {
    for (int attempt = 0;; ++attempt) {
        try {
            GError* error = nullptr;
            Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
            if (error) raise(error);
            requireRunning(service.get());
            return operation(service.get());
        } catch (const CallFailure& failure) {
            if (!failure.serviceGone || attempt > 0) return failure.answer;
            secret_service_disconnect();
        }
    }
}

// The unlock prompt of one backend: shown at most once, so that the reads of a start-up do not ask one
// after another and a dismissed prompt is not shown again at each later read. After it, a locked collection
// answers "locked" until it is unlocked some other way.
class UnlockPrompt {
public:
    // Whether the objects (items or a collection) are unlocked after the one prompt; false without asking
    // once it has been shown.
    bool unlock(SecretService* service, GList* objects) {
        std::lock_guard lock(mutex_);
        if (asked_) return false;
        GError* error = nullptr;
        GList* unlocked = nullptr;
        const gint count = secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
        g_list_free_full(unlocked, g_object_unref);
        // A daemon that went away has not asked the user: the retry on the new one may.
        if (error && isServiceGone(error)) raise(error);
        asked_ = true;
        if (error) g_error_free(error);
        return count == static_cast<gint>(g_list_length(objects));
    }

private:
    std::mutex mutex_;
    bool asked_ = false;
};

struct CollectionRelease {
    void operator()(SecretCollection* collection) const { g_object_unref(collection); }
};
using Collection = std::unique_ptr<SecretCollection, CollectionRelease>;

// Whether the collection is locked, asked afresh: libsecret's object keeps the state it was made with while
// no main loop runs to update it.
bool isLocked(SecretService* service, SecretCollection* collection) {
    GError* error = nullptr;
    Variant reply(g_dbus_connection_call_sync(connectionOf(service), g_dbus_proxy_get_name(G_DBUS_PROXY(service)),
                                              g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
                                              "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                              G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    if (error) raise(error);
    Variant boxed(g_variant_get_child_value(reply.get(), 0));
    Variant value(g_variant_get_variant(boxed.get()));
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

// The default collection; nothing when the service has none.
Collection defaultCollection(SecretService* service) {
    GError* error = nullptr;
    Collection collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) raise(error);
    return collection;
}

Attributes matchingAttributes(const KeychainItemQuery& query) {
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), g_strdup(query.accountName.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), g_strdup(query.service.c_str()));
    if (query.accessGroup) {
        g_hash_table_insert(attributes.get(), const_cast<char*>("access_group"), g_strdup(query.accessGroup->c_str()));
    }
    g_hash_table_insert(attributes.get(), const_cast<char*>("synchronizable"),
                        g_strdup(query.isSynchronized ? "true" : "false"));
    return attributes;
}

Value binaryValue(const Data& value) {
    return Value(secret_value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                                  "application/octet-stream"));
}

// The backend's state shared by its four calls.
class SecretServiceStore {
public:
    KeychainBackend::Answer copyMatching(const KeychainItemQuery& query, bool returnData) {
        return withService([&](SecretService* service) { return copyMatchingOn(service, query, returnData); });
    }

    KeychainBackend::Answer add(const KeychainItemQuery& query, KeychainAccessibility accessible, const Data& value) {
        return withService([&](SecretService* service) -> KeychainBackend::Answer {
            // Storing replaces a matching item in the Secret Service; an add must refuse one instead, as the
            // platform's does, so that a key is never overwritten by a second creator. The check fails
            // rather than answering "not found" while the collection is locked.
            auto existing = copyMatchingOn(service, query, false);
            if (existing.status == KeychainStatus::success) return {KeychainStatus::duplicateItem, std::nullopt, {}};
            auto attributes = matchingAttributes(query);
            g_hash_table_insert(attributes.get(), const_cast<char*>("accessible"),
                                g_strdup(accessible == KeychainAccessibility::afterFirstUnlock
                                             ? "after-first-unlock"
                                             : "after-first-unlock-this-device-only"));
            auto secret = binaryValue(value);
            GError* error = nullptr;
            secret_service_store_sync(service, itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                      query.service.c_str(), secret.get(), nullptr, &error);
            if (error) raise(error);
            return {};
        });
    }

    KeychainBackend::Answer update(const KeychainItemQuery& query, const Data& value) {
        return withService([&](SecretService* service) -> KeychainBackend::Answer {
            auto items = unlockedItems(service, query);
            if (!items) return notFound();
            auto secret = binaryValue(value);
            for (GList* node = items.get(); node; node = node->next) {
                GError* error = nullptr;
                secret_item_set_secret_sync(static_cast<SecretItem*>(node->data), secret.get(), nullptr, &error);
                if (error) raise(error);
            }
            return {};
        });
    }

    KeychainBackend::Answer deleteItem(const KeychainItemQuery& query) {
        return withService([&](SecretService* service) -> KeychainBackend::Answer {
            auto items = unlockedItems(service, query);
            if (!items) return notFound();
            for (GList* node = items.get(); node; node = node->next) {
                GError* error = nullptr;
                secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &error);
                if (error) raise(error);
            }
            return {};
        });
    }

private:
    Items search(SecretService* service, const KeychainItemQuery& query, SecretSearchFlags flags) {
        auto attributes = matchingAttributes(query);
        GError* error = nullptr;
        Items items(secret_service_search_sync(service, itemSchema(), attributes.get(), flags, nullptr, &error));
        if (error) raise(error);
        return items;
    }

    // An empty search is "not found" only in an unlocked (or absent) default collection: a locked one is
    // unlocked, when this backend may still ask, and searched again.
    bool searchAgainAfterUnlocking(SecretService* service) {
        auto collection = defaultCollection(service);
        if (!collection || !isLocked(service, collection.get())) return false;
        GList objects{collection.get(), nullptr, nullptr};
        if (prompt_.unlock(service, &objects)) return true;
        raiseLocked();
    }

    // Unlocks the items found, or throws "locked"; false when they were locked and a new search should see
    // them unlocked.
    bool requireUnlocked(SecretService* service, GList* items) {
        struct ListRelease {
            void operator()(GList* list) const { g_list_free(list); }
        };
        std::unique_ptr<GList, ListRelease> locked;
        for (GList* node = items; node; node = node->next) {
            if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) {
                locked.reset(g_list_prepend(locked.release(), node->data));
            }
        }
        if (!locked) return true;
        if (prompt_.unlock(service, locked.get())) return false;
        raiseLocked();
    }

    KeychainBackend::Answer copyMatchingOn(SecretService* service, const KeychainItemQuery& query, bool returnData) {
        while (true) {
            auto items = search(service, query, SECRET_SEARCH_NONE);
            if (!items) {
                if (searchAgainAfterUnlocking(service)) continue;
                return notFound();
            }
            if (!returnData) return {};
            if (!requireUnlocked(service, items.get())) continue;
            auto* item = static_cast<SecretItem*>(items->data);
            GError* error = nullptr;
            secret_item_load_secret_sync(item, nullptr, &error);
            if (error) raise(error);
            Value secret(secret_item_get_secret(item));
            if (!secret) raiseLocked();
            gsize length = 0;
            const gchar* bytes = secret_value_get(secret.get(), &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            return {KeychainStatus::success, Data(begin, begin + length), {}};
        }
    }

    // Every matching item, unlocked; nothing when there is none.
    Items unlockedItems(SecretService* service, const KeychainItemQuery& query) {
        while (true) {
            auto items = search(service, query, SECRET_SEARCH_ALL);
            if (!items) {
                if (searchAgainAfterUnlocking(service)) continue;
                return items;
            }
            if (requireUnlocked(service, items.get())) return items;
        }
    }

    UnlockPrompt prompt_;
};

// Watches the session bus for the changes after which a failed call may succeed: a collection changed or
// unlocked, or the Secret Service's name taken anew. The signals arrive on a GLib main context run by a
// thread of the watch's own; the handler is called there.
class AvailabilityWatch {
public:
    explicit AvailabilityWatch(std::function<void()> changed)
        : state_(std::make_shared<State>(std::move(changed))),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            if (error) g_error_free(error);
            return;
        }
        // Subscribed with the watch's context as the thread default: the signals are delivered there.
        g_main_context_push_thread_default(context_);
        subscribe("org.freedesktop.secrets", "org.freedesktop.Secret.Service", nullptr, "/org/freedesktop/secrets",
                  nullptr);
        subscribe("org.freedesktop.secrets", "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr,
                  "org.freedesktop.Secret.Collection");
        subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                  "org.freedesktop.secrets");
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([loop = g_main_loop_ref(loop_), context = g_main_context_ref(context_)] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
            g_main_loop_unref(loop);
            g_main_context_unref(context);
        });
    }

    ~AvailabilityWatch() {
        state_->stopped = true;
        for (auto subscription : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, subscription);
        // Quit from inside the loop: a quit before the thread has entered it would be forgotten.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            g_main_loop_ref(loop_), [](gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); });
        g_source_attach(quit, context_);
        g_source_unref(quit);
        if (thread_.joinable()) {
            // Released from its own handler: the loop ends after the handler returns, on references of its own.
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        if (bus_) g_object_unref(bus_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    AvailabilityWatch(const AvailabilityWatch&) = delete;
    AvailabilityWatch& operator=(const AvailabilityWatch&) = delete;

private:
    struct State {
        explicit State(std::function<void()> changed) : changed(std::move(changed)) {}
        std::function<void()> changed;
        std::atomic<bool> stopped = false;
    };

    void subscribe(const char* sender, const char* interface, const char* member, const char* path,
                   const char* firstArgument) {
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(
            bus_, sender, interface, member, path, firstArgument, G_DBUS_SIGNAL_FLAGS_NONE,
            &AvailabilityWatch::onSignal, new std::shared_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }));
    }

    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                         GVariant* parameters, gpointer data) {
        const auto& state = *static_cast<std::shared_ptr<State>*>(data);
        if (state->stopped) return;
        if (std::string_view(member) == "NameOwnerChanged") {
            const gchar* newOwner = nullptr;
            g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
            if (!newOwner || !*newOwner) return;
        }
        try {
            state->changed();
        } catch (...) {
            // The handler's failure is its own; the watch goes on.
        }
    }

    std::shared_ptr<State> state_;
    GMainContext* context_;
    GMainLoop* loop_;
    GDBusConnection* bus_ = nullptr;
    std::vector<guint> subscriptions_;
    std::thread thread_;
};

}  // namespace

KeychainBackend KeychainBackend::secretService() {
    auto store = std::make_shared<SecretServiceStore>();
    return {
        [store](const KeychainItemQuery& query, bool returnData) { return store->copyMatching(query, returnData); },
        [store](const KeychainItemQuery& query, KeychainAccessibility accessible, const Data& value) {
            return store->add(query, accessible, value);
        },
        [store](const KeychainItemQuery& query, const Data& value) { return store->update(query, value); },
        [store](const KeychainItemQuery& query) { return store->deleteItem(query); },
        [](std::function<void()> changed) -> std::shared_ptr<void> {
            return std::make_shared<AvailabilityWatch>(std::move(changed));
        },
    };
}

}  // namespace quoril::LocalEnvironment
