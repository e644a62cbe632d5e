#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityCases.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace quoril::Models {

// One entry of a device's activity log, read and written member by member.
struct DeviceActivity {
    using CreateNotification = ActivityCases::CreateNotification;
    using CreateTimeline = ActivityCases::CreateTimeline;
    using DeleteTimeline = ActivityCases::DeleteTimeline;
    using RemovedFromTimeline = ActivityCases::RemovedFromTimeline;
    struct UpdateDevice {
        RemoteDevice device;

        static UpdateDevice read(ActivityCases::EntryReader& entry);
        void write(WireWriter& writer) const { writer.put("device", device.json()); }
        friend bool operator==(const UpdateDevice&, const UpdateDevice&) = default;
        std::size_t hash() const noexcept { return device.hash(); }
    };

    struct Type {
        // The wire types in case order: how entries are read, what supportedTypes starts with, and each
        // case's description.
        static constexpr std::array<std::string_view, 5> wireTypes{
            "create_notification_activity", "create_timeline_activity", "delete_timeline_activity",
            "removed_from_timeline_activity", "update_device_activity"};

        std::variant<CreateNotification, CreateTimeline, DeleteTimeline, RemovedFromTimeline, UpdateDevice> value;

        std::string_view description() const noexcept { return wireTypes[value.index()]; }
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Type type;
    std::int64_t offset = 0;
    Identifier deviceID;
    Date insertedAt;
    std::optional<Date> deletedAt;
    bool isProcessed = false;

    // Check order: "id", "type", "offset", "device_id", "inserted_at" (RemoteCodingError "DeviceActivity");
    // the type (unsupportedActivity); the payload's members (RemoteCodingError with the wire type); the
    // "id" text; the payload's records and identifiers; the "device_id" text last. A "deleted_at" or
    // "is_processed" that does not read is absent or false.
    static DeviceActivity fromWire(const JSON& json);
    // The keys fromWire reads; "deleted_at" only when set.
    JSON json() const;

    // The process-wide set of wire types that marks an entry as a device entry; starts as wireTypes.
    static std::shared_ptr<const ActivityTypes::Set> supportedTypes();
    static void setSupportedTypes(ActivityTypes::Set types);

    friend bool operator==(const DeviceActivity&, const DeviceActivity&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, type, offset, deviceID, insertedAt, deletedAt, isProcessed);
    }
};

using DeviceActivityType = DeviceActivity::Type;

}  // namespace quoril::Models
