#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quoril::Models {

// One emoji reaction to an item in a space: who reacted with it (accounts, or devices without an account)
// and when the first of them did. A reaction that no one holds any longer stays until its caller drops it.
struct ItemReaction {
    std::string emoji;
    std::set<Identifier> deviceOrAccountIDs;
    Date firstReactedAt;

    // Throws Identifier::Error for the first text that is not base64url.
    static ItemReaction fromTexts(std::string emoji, const std::vector<std::string>& deviceOrAccountIDs,
                                  Date firstReactedAt);

    bool isEmpty() const noexcept { return deviceOrAccountIDs.empty(); }
    std::size_t count() const noexcept { return deviceOrAccountIDs.size(); }

    bool contains(const CurrentDevice& device) const { return deviceOrAccountIDs.contains(device.id); }
    bool contains(const CurrentAccount& account) const { return deviceOrAccountIDs.contains(account.id); }
    // The account's or this device's identifier; false without a user.
    bool contains(const std::optional<CurrentUser>& user) const;
    // Adds the account's identifier when signed in, else the device's; false when it was there already.
    bool insert(const CurrentUser& user);
    // Takes out the account's identifier when signed in, or failing that the device's; at most one.
    bool remove(const CurrentUser& user);

    // {"emoji", "device_or_account_ids" (sorted ascending), "first_reacted_at" (precise time)}.
    JSON json() const;
    // Reads that object: a missing or mistyped member throws DecodingError(valueNotFound) ("Missing emoji",
    // "Missing device or account IDs", "Missing first reacted at"), then an identifier text that is not
    // base64url throws Identifier::Error. Duplicates collapse.
    static ItemReaction read(const JSON& json);

    // Coded form: the same keys; a missing key or wrong value fails with the coder's error.
    JSON toJSON() const { return json(); }
    static ItemReaction fromJSON(const JSON& value);

    friend bool operator==(const ItemReaction&, const ItemReaction&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
