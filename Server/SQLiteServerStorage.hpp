#pragma once

#include "Server/ServerStorage.hpp"

#include <memory>
#include <string>

namespace quoril::SQLite {
class DatabaseProtocol;
class SQLiteDatabase;
}

namespace quoril::Server {

// The embedded default: one SQLite file in write-ahead-log mode, one writer, every change one transaction.
class SQLiteServerStorage final : public ServerStorage {
public:
    // ":memory:" for a database that lives as long as this object. Creates the tables when missing.
    explicit SQLiteServerStorage(const std::string& path);
    ~SQLiteServerStorage() override;

    void inTransaction(const std::function<void()>& work) override;
    std::optional<DeviceRecord> device(const std::string& id) override;
    void saveRegistration(const DeviceRecord& device, const ChallengeRecord& challenge, std::int64_t now,
                          std::int64_t unverifiedBefore) override;
    std::optional<ChallengeRecord> challenge(const std::string& id) override;
    bool completeChallenge(const std::string& challengeID) override;
    void deleteChallenge(const std::string& challengeID) override;
    bool rememberNonce(const std::string& deviceID, const Data& random, std::int64_t expiresAt,
                       std::int64_t now) override;

    // The open transaction's handle inside inTransaction, else the database: other stores of the same
    // file (the activity logs) work inside the same transactions through it.
    SQLite::DatabaseProtocol& handle();

private:
    std::shared_ptr<SQLite::SQLiteDatabase> database_;
    SQLite::DatabaseProtocol* transaction_ = nullptr;
};

}  // namespace quoril::Server
