#include "Database/Database.hpp"

#include <array>
#include <utility>

namespace quoril::Database {

namespace {

constexpr std::array<std::pair<Database::Table, std::string_view>, 17> tableNames{{
    {Database::Table::activities, "activities"},
    {Database::Table::attachments, "attachments"},
    {Database::Table::attachmentsNeedingProcessing, "attachments_needing_processing"},
    {Database::Table::devices, "devices"},
    {Database::Table::downloads, "downloads"},
    {Database::Table::files, "files"},
    {Database::Table::inProgressDownloads, "in_progress_downloads"},
    {Database::Table::inProgressEncryptions, "in_progress_encryptions"},
    {Database::Table::inProgressUploads, "in_progress_uploads"},
    {Database::Table::items, "items"},
    {Database::Table::outgoingActivities, "outgoing_activities"},
    {Database::Table::spaceKeyPairs, "space_key_pairs"},
    {Database::Table::spaces, "spaces"},
    {Database::Table::syncOffsets, "sync_offsets"},
    {Database::Table::timelines, "timelines"},
    {Database::Table::timelineLinks, "timeline_links"},
    {Database::Table::uploads, "uploads"},
}};

}  // namespace

const std::string& Database::localizedStandardCollation() {
    static const std::string name = SQLite::SQLiteDatabase::localizedStandardCompare;
    return name;
}

std::string_view Database::rawValue(Table table) {
    return tableNames[static_cast<std::size_t>(table)].second;
}

std::optional<Database::Table> Database::table(std::string_view rawValue) {
    for (const auto& [table, name] : tableNames) {
        if (name == rawValue) return table;
    }
    return std::nullopt;
}

std::shared_ptr<Database> Database::make(std::shared_ptr<SQLite::SQLiteDatabase> sqlite) {
    sqlite->setEnforcesForeignKeyConstraints(true);
    return std::shared_ptr<Database>(new Database(std::move(sqlite)));
}

void Database::vacuum() {
    sqlite_->vacuum(std::nullopt);
}

void Database::copy(const std::string& path) {
    sqlite_->vacuum(path);
}

void Database::releaseMemory() {
    sqlite_->releaseMemory();
}

void Database::releaseMemoryEventually() {
    sqlite_->releaseMemoryEventually();
}

void Database::suspend() {
    SQLite::SQLiteDatabase::suspend();
}

void Database::resume() {
    SQLite::SQLiteDatabase::resume();
}

void Database::close() {
    sqlite_->close();
}

void Database::transaction(const std::function<void(DatabaseProtocol&)>& block) {
    sqlite_->inTransaction(block);
}

Rows Database::readRows(const std::string& sql, const Arguments& arguments) {
    return sqlite_->read(sql, arguments);
}

void Database::writeStatement(const std::string& sql, const Arguments& arguments) {
    sqlite_->write(sql, arguments);
}

Rows Database::executeRaw(const std::string& sql) {
    return sqlite_->execute(sql);
}

const Logger& databaseLog() {
    static const Logger logger("app.velmora.database", "database");
    return logger;
}

}  // namespace quoril::Database
