#pragma once

#include "Server/ItemStorage.hpp"

namespace quoril::Server {

class SQLiteServerStorage;

// Items, memberships and attachments in the server's SQLite file, inside the transactions of its
// SQLiteServerStorage. Needs the tables of SQLiteSyncStorage (spaces, timelines): make that one first.
class SQLiteItemStorage final : public ItemStorage {
public:
    // Creates the tables when missing.
    explicit SQLiteItemStorage(SQLiteServerStorage& storage);

    std::optional<ItemRecord> item(const std::string& id) override;
    void saveItem(const ItemRecord& item) override;
    std::optional<ItemMembershipRecord> membership(const std::string& spaceID, const std::string& itemID) override;
    void saveMembership(const ItemMembershipRecord& membership) override;
    void removeMembership(const std::string& spaceID, const std::string& itemID) override;
    std::vector<std::string> timelinesHoldingItem(const std::string& itemID) override;
    std::optional<JSON> attachment(const std::string& id) override;
    void saveAttachment(const JSON& attachment) override;
    std::vector<JSON> attachmentsOfItem(const std::string& itemID) override;

private:
    SQLiteServerStorage& storage_;
};

}  // namespace quoril::Server
