// The keychain backend over the Secret Service (libsecret). Items carry one schema of ours; the attributes
// "account", "service", "access_group" (when present) and "synchronizable" are matched, "accessible" is
// only stored. Values are stored as binary secrets in the default collection.
#include "LocalEnvironment/Keychain.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <variant>

namespace quoril::LocalEnvironment {

namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = {
        "app.velmora.SecureItem",
        SECRET_SCHEMA_NONE,
        {
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"access_group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct HashTableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueRelease>;

struct ItemsRelease {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsRelease>;

struct ServiceRelease {
    void operator()(SecretService* service) const { g_object_unref(service); }
};

Attributes matchingAttributes(const KeychainItemQuery& query) {
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), g_strdup(query.accountName.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), g_strdup(query.service.c_str()));
    if (query.accessGroup) {
        g_hash_table_insert(attributes.get(), const_cast<char*>("access_group"),
                            g_strdup(query.accessGroup->c_str()));
    }
    g_hash_table_insert(attributes.get(), const_cast<char*>("synchronizable"),
                        g_strdup(query.isSynchronized ? "true" : "false"));
    return attributes;
}

std::int32_t statusFor(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return KeychainStatus::interactionNotAllowed;
    }
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return KeychainStatus::notAvailable;
    return KeychainStatus::internalError;
}

KeychainBackend::Answer failure(GError* error) {
    std::unique_ptr<GError, ErrorRelease> owned(error);
    return {statusFor(error), std::nullopt, error->message ? error->message : ""};
}

KeychainBackend::Answer lockedFailure() {
    return {KeychainStatus::interactionNotAllowed, std::nullopt, "The collection is locked"};
}

std::unique_ptr<SecretService, ServiceRelease> connect(GError** error) {
    return std::unique_ptr<SecretService, ServiceRelease>(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error));
}

// libsecret reads a Secret Service that is not on the bus as an empty store. The service is started (or found
// running) first, so that its absence is a failure and never "no such item".
std::optional<KeychainBackend::Answer> unavailable(SecretService* service) {
    GDBusProxy* proxy = G_DBUS_PROXY(service);
    if (gchar* owner = g_dbus_proxy_get_name_owner(proxy)) {
        g_free(owner);
        return std::nullopt;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "StartServiceByName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) {
        g_variant_unref(reply);
        return std::nullopt;
    }
    if (!error) return KeychainBackend::Answer{KeychainStatus::notAvailable, std::nullopt, "No Secret Service"};
    return failure(error);
}

// The service, running; or the failure that stands for its absence.
std::variant<std::unique_ptr<SecretService, ServiceRelease>, KeychainBackend::Answer> runningService() {
    GError* error = nullptr;
    auto service = connect(&error);
    if (error) return failure(error);
    if (auto missing = unavailable(service.get())) return *missing;
    return service;
}

Value binaryValue(const Data& value) {
    return Value(secret_value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
                                  "application/octet-stream"));
}

KeychainBackend::Answer secretCopyMatching(const KeychainItemQuery& query, bool returnData) {
    auto running = runningService();
    if (auto* missing = std::get_if<KeychainBackend::Answer>(&running)) return *missing;
    auto& service = std::get<0>(running);
    GError* error = nullptr;
    auto attributes = matchingAttributes(query);
    // Only a read of the secret needs the collection unlocked; libsecret asks the user when it must.
    int flags = returnData ? (SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS) : SECRET_SEARCH_NONE;
    Items items(secret_service_search_sync(service.get(), itemSchema(), attributes.get(),
                                           static_cast<SecretSearchFlags>(flags), nullptr, &error));
    if (error) return failure(error);
    if (!items) return {KeychainStatus::itemNotFound, std::nullopt, {}};
    if (!returnData) return {};

    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) return lockedFailure();
    Value secret(secret_item_get_secret(item));
    if (!secret) return lockedFailure();
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return {KeychainStatus::success, Data(begin, begin + length), {}};
}

KeychainBackend::Answer secretAdd(const KeychainItemQuery& query, KeychainAccessibility accessible, const Data& value) {
    // Storing replaces a matching item in the Secret Service; an add must refuse one instead, as the
    // platform's does, so that a key is never overwritten by a second creator.
    auto existing = secretCopyMatching(query, false);
    if (existing.status == KeychainStatus::success) return {KeychainStatus::duplicateItem, std::nullopt, {}};
    if (existing.status != KeychainStatus::itemNotFound) return existing;
    auto attributes = matchingAttributes(query);
    g_hash_table_insert(attributes.get(), const_cast<char*>("accessible"),
                        g_strdup(accessible == KeychainAccessibility::afterFirstUnlock
                                     ? "after-first-unlock"
                                     : "after-first-unlock-this-device-only"));
    auto secret = binaryValue(value);
    GError* error = nullptr;
    secret_password_storev_binary_sync(itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                       query.service.c_str(), secret.get(), nullptr, &error);
    if (error) return failure(error);
    return {};
}

KeychainBackend::Answer secretUpdate(const KeychainItemQuery& query, const Data& value) {
    auto running = runningService();
    if (auto* missing = std::get_if<KeychainBackend::Answer>(&running)) return *missing;
    auto& service = std::get<0>(running);
    GError* error = nullptr;
    auto attributes = matchingAttributes(query);
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    Items items(secret_service_search_sync(service.get(), itemSchema(), attributes.get(), flags, nullptr, &error));
    if (error) return failure(error);
    if (!items) return {KeychainStatus::itemNotFound, std::nullopt, {}};
    auto secret = binaryValue(value);
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) return lockedFailure();
        secret_item_set_secret_sync(item, secret.get(), nullptr, &error);
        if (error) return failure(error);
    }
    return {};
}

KeychainBackend::Answer secretDelete(const KeychainItemQuery& query) {
    auto running = runningService();
    if (auto* missing = std::get_if<KeychainBackend::Answer>(&running)) return *missing;
    auto attributes = matchingAttributes(query);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(itemSchema(), attributes.get(), nullptr, &error);
    if (error) return failure(error);
    if (!removed) return {KeychainStatus::itemNotFound, std::nullopt, {}};
    return {};
}

}  // namespace

KeychainBackend KeychainBackend::secretService() {
    return {secretCopyMatching, secretAdd, secretUpdate, secretDelete};
}

}  // namespace quoril::LocalEnvironment
