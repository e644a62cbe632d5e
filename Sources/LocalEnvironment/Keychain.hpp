#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::LocalEnvironment {

// The statuses the secure item store answers with. Only these two have a fixed meaning to the callers;
// every other value is a failure.
namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t duplicateItem = -25299;
// The store cannot be reached (no session bus, no Secret Service).
inline constexpr std::int32_t notAvailable = -25291;
// The collection stayed locked (an unlock prompt was dismissed or could not be shown).
inline constexpr std::int32_t interactionNotAllowed = -25308;
inline constexpr std::int32_t internalError = -26276;
}  // namespace KeychainStatus

// When an item may be read: stored with the item, never matched.
enum class KeychainAccessibility { afterFirstUnlock, afterFirstUnlockThisDeviceOnly };

// The coordinates of one item: the scoping of a Keychain plus the item name.
struct KeychainItemQuery {
    std::string accountName;
    std::optional<std::string> accessGroup;
    bool isSynchronized = false;
    std::string service;
};

// The four calls of a secure item store. Production talks to the Secret Service; tests supply their own.
struct KeychainBackend {
    struct Answer {
        std::int32_t status = KeychainStatus::success;
        std::optional<Data> data;  // copyMatching with returnData only
        std::string message;       // the store's own text for a failure; may be empty
    };

    std::function<Answer(const KeychainItemQuery& query, bool returnData)> copyMatching;
    std::function<Answer(const KeychainItemQuery& query, KeychainAccessibility accessible, const Data& value)> add;
    std::function<Answer(const KeychainItemQuery& query, const Data& value)> update;
    std::function<Answer(const KeychainItemQuery& query)> deleteItem;
    // Calls `changed`, on a thread of its own, whenever a call that failed may now succeed (a collection
    // was unlocked, the service came on the bus anew), until the returned token is released. Empty for a
    // store whose answers never change that way.
    std::function<std::shared_ptr<void>(std::function<void()> changed)> watchAvailability;

    // The user's Secret Service (libsecret, default collection); there is no fallback store. A locked
    // collection answers interactionNotAllowed, never "not found"; each backend asks the user to unlock once,
    // at the first call that meets it locked.
    static KeychainBackend secretService();
};

// One set of keychain coordinates (account name, access group, synchronizable or not) over a backend.
// Immutable; callable from any thread. Item names are the "service" of each item.
class Keychain {
public:
    class Error;

    static std::shared_ptr<Keychain> make(std::string accountName, std::optional<std::string> accessGroup,
                                          bool isSynchronized, KeychainBackend backend);

    const std::string& accountName() const { return accountName_; }
    const std::optional<std::string>& accessGroup() const { return accessGroup_; }
    bool isSynchronized() const { return isSynchronized_; }

    KeychainItemQuery baseQuery(std::string_view key) const;

    // Whether the item is there; a failing check counts as absent.
    bool exists(std::string_view key) const;
    // The item's bytes, or nothing when there is no such item. A store that fails (locked, unreachable)
    // throws a copyMatching error: a failure never reads as "nothing".
    std::optional<Data> data(std::string_view key) const;
    void add(const Data& value, std::string_view key) const;
    void update(const Data& value, std::string_view key) const;
    // Removing an item that is not there succeeds.
    void deleteItem(std::string_view key) const;
    // Updates an existing item, else adds it (deleting one that appeared in between).
    void write(const Data& value, std::string_view key) const;
    // Text as UTF-8 through write; nothing deletes the item.
    void set(const std::optional<std::string>& text, std::string_view key) const;

    Keychain(std::string accountName, std::optional<std::string> accessGroup, bool isSynchronized,
             KeychainBackend backend);
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

private:
    std::string accountName_;
    std::optional<std::string> accessGroup_;
    bool isSynchronized_;
    KeychainBackend backend_;
};

class Keychain::Error : public quoril::Error {
public:
    enum class Operation { add, copyMatching, deleteItem, update };

    Error(std::int32_t value, Operation operation, std::string item, std::string message);

    std::int32_t value() const noexcept { return value_; }
    Operation operation() const noexcept { return operation_; }
    const std::string& item() const noexcept { return item_; }
    // "add <item>", "copy matching <item>", "delete <item>" or "update <item>".
    std::string operationDescription() const;
    // The operation's description, ": ", then the store's message, or the status in decimal without one.
    std::string description() const;

private:
    std::int32_t value_;
    Operation operation_;
    std::string item_;
    std::string message_;
};

}  // namespace quoril::LocalEnvironment
