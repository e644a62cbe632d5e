#include "Database/Tables/ApplicationStateTable.hpp"

namespace quoril::Database {

using Table = ApplicationStateTable;
using SQLite::sqliteValue;

namespace {

Arguments idArgument() {
    return {{"id", sqliteValue(ApplicationState::id())}};
}

std::optional<std::string> column(DatabaseProtocol& database, const std::string& sql, std::string_view name) {
    const auto rows = database.read(sql);
    if (rows.empty()) return std::nullopt;
    return SQLite::optionalValue<std::string>(rows.front(), name);
}

}  // namespace

const Identifier& ApplicationState::id() {
    static const Identifier identifier = Identifier::fromBase64URLEncoded("YXBwbGljYXRpb25faWQK");
    return identifier;
}

const std::string& Table::getMacSQL() {
    static const std::string sql = "SELECT mac FROM application_state WHERE id=" +
                                   SQLite::sqlLiteral(ApplicationState::id().base64URLEncodedString()) + ";";
    return sql;
}

const std::string& Table::getiOSSQL() {
    static const std::string sql = "SELECT ios FROM application_state WHERE id=" +
                                   SQLite::sqlLiteral(ApplicationState::id().base64URLEncodedString()) + ";";
    return sql;
}

Arguments Table::asArguments(const ApplicationState& state) {
    return {
        {"id", sqliteValue(ApplicationState::id())}, {"mac", sqliteValue(state.mac)}, {"ios", sqliteValue(state.ios)}};
}

ApplicationState Table::fromRow(const Row& row) {
    return {SQLite::optionalValue<std::string>(row, "mac"), SQLite::optionalValue<std::string>(row, "ios")};
}

void Table::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE IF NOT EXISTS application_state (\n"
        "    id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "    mac TEXT CHECK(mac IS NULL OR typeof(mac) = 'text'),\n"
        "    ios TEXT CHECK(ios IS NULL OR typeof(ios) = 'text')\n"
        ");");
}

void Table::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void Table::insert(const ApplicationState& state, DatabaseProtocol& database) {
    database.write("INSERT INTO application_state (id, mac, ios)\nVALUES (:id, json(:mac), json(:ios));",
                   asArguments(state));
}

std::optional<ApplicationState> Table::get(DatabaseProtocol& database) {
    return firstRecord(database.read("SELECT * FROM application_state WHERE id=:id;", idArgument()));
}

std::optional<std::string> Table::getMac(DatabaseProtocol& database) {
    return column(database, getMacSQL(), "mac");
}

void Table::upsertMac(const std::optional<std::string>& mac, DatabaseProtocol& database) {
    auto arguments = idArgument();
    arguments.emplace("mac", sqliteValue(mac));
    database.write(
        "INSERT INTO application_state (id, mac)\nVALUES (:id, json(:mac))\n"
        "ON CONFLICT(id) DO UPDATE SET mac = json(:mac);",
        arguments);
}

void Table::deleteMac(DatabaseProtocol& database) {
    database.write("UPDATE application_state SET mac = NULL WHERE id = :id;", idArgument());
}

std::optional<std::string> Table::getiOS(DatabaseProtocol& database) {
    return column(database, getiOSSQL(), "ios");
}

void Table::upsertiOS(const std::optional<std::string>& ios, DatabaseProtocol& database) {
    auto arguments = idArgument();
    arguments.emplace("ios", sqliteValue(ios));
    database.write(
        "INSERT INTO application_state (id, ios)\nVALUES (:id, json(:ios))\n"
        "ON CONFLICT(id) DO UPDATE SET ios = json(:ios);",
        arguments);
}

void Table::deleteiOS(DatabaseProtocol& database) {
    database.write("UPDATE application_state SET ios = NULL WHERE id = :id;", idArgument());
}

void Table::deleteRow(DatabaseProtocol& database) {
    database.write("DELETE FROM application_state WHERE id=:id;", idArgument());
}

}  // namespace quoril::Database
