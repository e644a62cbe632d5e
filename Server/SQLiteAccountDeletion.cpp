// The SQLite side of account deletion: what SQLiteSyncStorage keeps for it.
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"

namespace quoril::Server {

namespace {

SQLite::SQLiteValue text(const std::string& value) {
    return SQLite::SQLiteValue::text(value);
}

}  // namespace

// The account's own log goes with it: none of its devices may read it again.
void SQLiteSyncStorage::markAccountDeleted(const std::string& accountID) {
    auto& database = storage_.handle();
    database.write("UPDATE accounts SET deleted = 1 WHERE id = :id", {{"id", text(accountID)}});
    database.write("DELETE FROM activities WHERE log_kind = 'accounts' AND log_id = :id", {{"id", text(accountID)}});
    database.write("DELETE FROM log_heads WHERE log_kind = 'accounts' AND log_id = :id", {{"id", text(accountID)}});
}

void SQLiteSyncStorage::clearOwner(const std::string& timelineID) {
    // No device or account has an empty identifier, so the timeline is nobody's.
    storage_.handle().write("UPDATE timelines SET owner_kind = 'none', owner_id = '' WHERE id = :id",
                            {{"id", text(timelineID)}});
}

std::vector<std::string> SQLiteSyncStorage::timelinesOf(const Principal& member) {
    std::vector<std::string> timelines;
    for (const auto& row : storage_.handle().read(
             "SELECT timeline_id FROM timeline_members WHERE kind = :kind AND member_id = :id ORDER BY timeline_id",
             {{"kind", text(member.kind == Principal::Kind::account ? "account" : "device")},
              {"id", text(member.id)}})) {
        auto found = row.find("timeline_id");
        if (found != row.end() && found->second.stringValue()) timelines.push_back(*found->second.stringValue());
    }
    return timelines;
}

}  // namespace quoril::Server
