#include "Database/Tables/DeviceTable.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

Arguments DeviceTable::asArguments(const Models::Device& device) {
    return {
        {"id", sqliteValue(device.id)},
        {"name", sqliteValue(device.name)},
        {"color", sqliteValue(device.color.stringValue())},
        {"icon_name", sqliteValue(device.iconName)},
        {"sealing_public_key", sqliteValue(device.sealingPublicKey)},
        {"signing_public_key", sqliteValue(device.signingPublicKey)},
    };
}

Models::Device DeviceTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto name = value<std::string>(row, "name");
    auto color = Models::DeviceColor::fromStringValue(value<std::string>(row, "color"))
                     .value_or(Models::DeviceColor{Models::DeviceColor::V1::grey});
    auto iconName = SQLite::optionalValue<std::string>(row, "icon_name");
    auto sealingPublicKey = value<Data>(row, "sealing_public_key");
    auto signingPublicKey = value<Data>(row, "signing_public_key");
    return Models::Device{std::move(id),      std::move(name),          color, std::move(iconName),
                          std::move(sealingPublicKey), std::move(signingPublicKey)};
}

void DeviceTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE devices ("
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                                   "name TEXT CHECK(typeof(name) = 'text'), "
                                   "color TEXT CHECK(typeof(color) = 'text'), "
                                   "icon_name TEXT, "
                                   "sealing_public_key BLOB CHECK(typeof(sealing_public_key) = 'blob'), "
                                   "signing_public_key BLOB CHECK(typeof(signing_public_key) = 'blob'));",
                                   "CREATE INDEX devices_name_index ON devices (name);"});
}

void DeviceTable::createDeviceMembershipsTable(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE device_memberships ("
        "timeline_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, "
        "PRIMARY KEY (timeline_id, device_id), "
        "FOREIGN KEY (timeline_id) REFERENCES timelines (id) ON DELETE CASCADE);");
}

void DeviceTable::insert(const Models::Device& device, DatabaseProtocol& database) {
    database.write(
        "INSERT INTO devices (id, name, color, icon_name, sealing_public_key, signing_public_key) "
        "VALUES (:id, :name, :color, :icon_name, :sealing_public_key, :signing_public_key);",
        asArguments(device));
}

void DeviceTable::upsert(const Models::Device& device, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM devices WHERE id=:id;", {{"id", sqliteValue(device.id)}});
        if (rows.empty()) return insert(device, transaction);
        transaction.write(
            "UPDATE devices SET name=:name, color=:color, icon_name=:icon_name, "
            "sealing_public_key=:sealing_public_key, signing_public_key=:signing_public_key WHERE id=:id;",
            asArguments(device));
    });
}

std::vector<Identifier> DeviceTable::getJoinedTimelineIDsForID(const Identifier& id, DatabaseProtocol& database) {
    return compactMapIDs(database.read(getJoinedTimelineIDsForIDSQL, {{"id", sqliteValue(id)}}), "timeline_id");
}

void DeviceTable::addDeviceMemberships(const std::vector<Identifier>& deviceIDs, const Identifier& timelineID,
                                       const std::string& sql, DatabaseProtocol& database) {
    for (const auto& deviceID : deviceIDs) {
        database.write(sql, {{"timeline_id", sqliteValue(timelineID)}, {"device_id", sqliteValue(deviceID)}});
    }
}

void DeviceTable::removeDeviceMemberships(const std::vector<Identifier>& deviceIDs, const Identifier& timelineID,
                                          DatabaseProtocol& database) {
    if (deviceIDs.empty()) return;
    database.write("DELETE FROM device_memberships WHERE timeline_id=:timeline_id AND device_id IN (" +
                       quotedIdentifiers(deviceIDs, ",") + ");",
                   {{"timeline_id", sqliteValue(timelineID)}});
}

}  // namespace quoril::Database
