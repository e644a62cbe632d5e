#pragma once

#include "Server/SpaceStorage.hpp"

namespace quoril::Server {

class SQLiteServerStorage;

// Account public forms, sealed space keys and timeline links in the server's SQLite file, inside the
// transactions of its SQLiteServerStorage.
class SQLiteSpaceStorage final : public SpaceStorage {
public:
    // Creates the tables when missing; the logs' tables (SQLiteSyncStorage) must exist already.
    explicit SQLiteSpaceStorage(SQLiteServerStorage& storage);

    std::optional<JSON> publicAccount(const std::string& accountID) override;
    bool savePublicAccount(const JSON& account) override;
    std::vector<std::string> timelinesOf(const Principal& member) override;
    bool isAccountTimeline(const std::string& timelineID) override;
    void clearOwner(const std::string& timelineID) override;
    void removeDevice(const std::string& deviceID) override;
    void storePrivateKeys(const Principal& recipient, const JSON::Array& keys) override;
    std::optional<TimelineLinkRecord> timelineLink(const std::string& id) override;
    void insertTimelineLink(const TimelineLinkRecord& link) override;

private:
    SQLiteServerStorage& storage_;
};

}  // namespace quoril::Server
