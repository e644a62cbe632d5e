#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Accounts/Device.hpp"

namespace quoril::Database {

// The devices the account and the shared spaces know of, and which devices belong to which timeline.
template <>
struct RecordTable<Models::Device> : TableOperations<Models::Device, RecordTable<Models::Device>> {
    static constexpr std::string_view tableName = "devices";

    static constexpr const char* getAllSQL = "SELECT * FROM devices ORDER BY name;";
    static constexpr const char* getJoinedTimelineIDsForIDSQL =
        "SELECT timeline_id FROM device_memberships WHERE device_id=:id;";
    static constexpr const char* insertMembershipSQL =
        "INSERT OR IGNORE INTO device_memberships (timeline_id, device_id) VALUES (:timeline_id, :device_id);";

    static Arguments asArguments(const Models::Device& device);
    // A colour text that names no colour reads as grey.
    static Models::Device fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void createDeviceMembershipsTable(DatabaseProtocol& database);
    static void insert(const Models::Device& device, DatabaseProtocol& database);
    // The last write wins: a stored device is overwritten whatever it held.
    static void upsert(const Models::Device& device, DatabaseProtocol& database);

    // Memberships whose timeline text is not an identifier are skipped.
    static std::vector<Identifier> getJoinedTimelineIDsForID(const Identifier& id, DatabaseProtocol& database);
    // Runs the statement once per device, with :timeline_id and :device_id; the first error stops it.
    static void addDeviceMemberships(const std::vector<Identifier>& deviceIDs, const Identifier& timelineID,
                                     const std::string& sql, DatabaseProtocol& database);
    // No statement for an empty list.
    static void removeDeviceMemberships(const std::vector<Identifier>& deviceIDs, const Identifier& timelineID,
                                        DatabaseProtocol& database);
};

using DeviceTable = RecordTable<Models::Device>;

}  // namespace quoril::Database
