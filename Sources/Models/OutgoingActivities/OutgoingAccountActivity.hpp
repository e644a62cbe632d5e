#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::Models {

// A change queued for the account's log on the server.
struct OutgoingAccountActivity {
    // A device removed from the account. Coded form {"id"}.
    struct RemoveDevice {
        Identifier id;

        JSON toJSON() const;
        static RemoveDevice fromJSON(const JSON& value);
        friend bool operator==(const RemoveDevice&, const RemoveDevice&) = default;
        std::size_t hash() const noexcept { return hashFields(id); }
    };

    // The account's name and metadata as they are after the change. Coded form: all five keys always;
    // reading takes an absent or null "metadata" as {"version": 1}.
    struct UpdateAccount {
        Identifier id;
        std::string name;
        JSON metadata;
        Data encryptedMetadata;
        std::int64_t generation = 0;

        JSON toJSON() const;
        static UpdateAccount fromJSON(const JSON& value);
        friend bool operator==(const UpdateAccount&, const UpdateAccount&) = default;
        std::size_t hash() const noexcept { return hashFields(id, name, metadata, encryptedMetadata, generation); }
    };

    struct Type {
        // The events in case order.
        static constexpr std::array<std::string_view, 2> allEvents{"remove_device", "update_account"};

        std::variant<RemoveDevice, UpdateAccount> value;

        std::string_view event() const noexcept { return allEvents[value.index()]; }
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Identifier accountID;
    Type type;
    std::int64_t attemptCount = 0;
    bool isFailed = false;
    Date createdAt;

    OutgoingAccountActivity(Identifier id, Identifier accountID, Type type, std::int64_t attemptCount, bool isFailed,
                            Date createdAt);
    // A new activity: a fresh 16-byte identifier, no attempts, not failed, created now.
    OutgoingAccountActivity(Identifier accountID, Type type);
    // Rebuilds a stored activity; the payload is read by the coder (DecodingError, Identifier::Error). An
    // event this kind does not handle throws OutgoingActivityError(unsupportedOutgoingActivity).
    OutgoingAccountActivity(Identifier id, Identifier accountID, std::string_view event, const JSON& json,
                            std::int64_t attemptCount, bool isFailed, Date createdAt);

    std::string_view event() const noexcept { return type.event(); }
    // The payload's object.
    JSON json() const;
    // "removeDevice(id: <activity>, deviceID: <device>)" or "updateAccount(id: <activity>, accountID: <account>)".
    std::string description() const;

    friend bool operator==(const OutgoingAccountActivity&, const OutgoingAccountActivity&) = default;
    std::size_t hash() const noexcept { return hashFields(id, accountID, type, attemptCount, isFailed, createdAt); }
};

using OutgoingAccountActivityType = OutgoingAccountActivity::Type;

}  // namespace quoril::Models
