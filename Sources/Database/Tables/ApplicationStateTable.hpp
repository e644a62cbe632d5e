#pragma once

#include "Database/Tables/DatabaseTable.hpp"

namespace quoril::Database {

// The application's persisted running state, one row shared by every process: the desktop application's
// state and its windows' state, each as JSON text (minified by SQLite's json() on every write).
struct ApplicationState {
    std::optional<std::string> mac;
    std::optional<std::string> ios;

    // The one row's identifier.
    static const Identifier& id();

    friend bool operator==(const ApplicationState&, const ApplicationState&) = default;
};

template <>
struct RecordTable<ApplicationState> : TableOperations<ApplicationState, RecordTable<ApplicationState>> {
    static constexpr std::string_view tableName = "application_state";

    // The statements the running-state client observes (no arguments).
    static const std::string& getMacSQL();
    static const std::string& getiOSSQL();

    static Arguments asArguments(const ApplicationState& state);
    // Never fails: a column that is missing, NULL or not text reads as none.
    static ApplicationState fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    // Fails when the row exists, or on text that is not JSON.
    static void insert(const ApplicationState& state, DatabaseProtocol& database);

    static std::optional<ApplicationState> get(DatabaseProtocol& database);
    // Each writes its own column only, creating the row when needed; text that is not JSON fails and
    // changes nothing.
    static std::optional<std::string> getMac(DatabaseProtocol& database);
    static void upsertMac(const std::optional<std::string>& mac, DatabaseProtocol& database);
    static void deleteMac(DatabaseProtocol& database);
    static std::optional<std::string> getiOS(DatabaseProtocol& database);
    static void upsertiOS(const std::optional<std::string>& ios, DatabaseProtocol& database);
    static void deleteiOS(DatabaseProtocol& database);
    // The whole row.
    static void deleteRow(DatabaseProtocol& database);
};

using ApplicationStateTable = RecordTable<ApplicationState>;

}  // namespace quoril::Database
