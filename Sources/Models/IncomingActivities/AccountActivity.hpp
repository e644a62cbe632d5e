#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityCases.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace quoril::Models {

// One entry of an account's activity log. Its wire form is read and written through the coder, records in
// their coded forms: stricter than the device and timeline readers (a mistyped optional member is an error).
struct AccountActivity {
    struct AddDevice {
        RemoteDevice device;

        static AddDevice read(const JSONReader& reader) { return {reader.decode<RemoteDevice>("device")}; }
        void encode(WireWriter& writer) const { writer.put("device", device.toJSON()); }
        friend bool operator==(const AddDevice&, const AddDevice&) = default;
        std::size_t hash() const noexcept { return device.hash(); }
    };
    using CreateNotification = ActivityCases::CreateNotification;
    using CreateTimeline = ActivityCases::CreateTimeline;
    using DeleteTimeline = ActivityCases::DeleteTimeline;
    struct RemoveDeviceTraits {
        static constexpr const char* key = "device_id";
    };
    using RemoveDevice = ActivityCases::IdentifierCase<RemoveDeviceTraits>;
    using RemovedFromTimeline = ActivityCases::RemovedFromTimeline;
    struct UpdateAccount {
        RemoteCurrentAccount account;

        static UpdateAccount read(const JSONReader& reader) { return {reader.decode<RemoteCurrentAccount>("account")}; }
        void encode(WireWriter& writer) const { writer.put("account", account.toJSON()); }
        friend bool operator==(const UpdateAccount&, const UpdateAccount&) = default;
        std::size_t hash() const noexcept { return account.hash(); }
    };

    struct Type {
        // The wire types in case order: how entries are read, what supportedTypes starts with, and each
        // case's description.
        static constexpr std::array<std::string_view, 7> wireTypes{
            "add_device_activity",    "create_notification_activity",   "create_timeline_activity",
            "delete_timeline_activity", "remove_device_activity", "removed_from_timeline_activity",
            "update_account_activity"};

        std::variant<AddDevice, CreateNotification, CreateTimeline, DeleteTimeline, RemoveDevice, RemovedFromTimeline,
                     UpdateAccount>
            value;

        std::string_view description() const noexcept { return wireTypes[value.index()]; }
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Type type;
    std::int64_t offset = 0;
    Identifier accountID;
    Date insertedAt;
    std::optional<Date> deletedAt;
    bool isProcessed = false;

    // Check order: "type", "id", "offset", "account_id", "inserted_at", "deleted_at", "is_processed" (the
    // coder's errors, Identifier::Error), then the type (RemoteCodingError(unsupportedActivity)), then the
    // case's payload.
    static AccountActivity fromWire(const JSON& json);
    // "deleted_at" only when set; "is_processed" always.
    JSON json() const;

    // The process-wide set of wire types that marks an entry as an account entry; starts as wireTypes.
    static std::shared_ptr<const ActivityTypes::Set> supportedTypes();
    static void setSupportedTypes(ActivityTypes::Set types);

    friend bool operator==(const AccountActivity&, const AccountActivity&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, type, offset, accountID, insertedAt, deletedAt, isProcessed);
    }
};

using AccountActivityType = AccountActivity::Type;

}  // namespace quoril::Models
