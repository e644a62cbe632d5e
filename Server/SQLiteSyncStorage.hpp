#pragma once

#include "Server/SyncStorage.hpp"

namespace quoril::Server {

class SQLiteServerStorage;

// The activity logs in the server's SQLite file, inside the transactions of its SQLiteServerStorage.
class SQLiteSyncStorage final : public SyncStorage {
public:
    // Creates the tables when missing.
    explicit SQLiteSyncStorage(SQLiteServerStorage& storage);

    std::optional<std::string> accountOfDevice(const std::string& deviceID) override;
    std::vector<std::string> devicesOfAccount(const std::string& accountID) override;
    std::optional<bool> isAccountDeleted(const std::string& accountID) override;
    void attachDevice(const std::string& accountID, const std::string& deviceID) override;
    void markAccountDeleted(const std::string& accountID) override;
    std::optional<TimelineRecord> timeline(const std::string& id) override;
    void insertTimeline(const TimelineRecord& timeline) override;
    void markTimelineDeleted(const std::string& id) override;
    void clearOwner(const std::string& timelineID) override;
    std::optional<JSON> space(const std::string& id) override;
    void saveSpace(const std::string& id, const JSON& space) override;
    bool isMember(const std::string& timelineID, const Principal& member) override;
    std::vector<Principal> members(const std::string& timelineID) override;
    std::vector<std::string> timelinesOf(const Principal& member) override;
    void addMember(const std::string& timelineID, const Principal& member) override;
    void removeMember(const std::string& timelineID, const Principal& member) override;
    LogEntry append(const std::string& logKind, const std::string& logID, const std::string& type, const JSON& body,
                    const std::string& insertedAt) override;
    std::vector<LogEntry> entries(const std::string& logKind, const std::string& logID, std::int64_t afterOffset,
                                  std::int64_t limit) override;
    std::int64_t maxOffset(const std::string& logKind, const std::string& logID) override;

private:
    SQLiteServerStorage& storage_;
};

}  // namespace quoril::Server
