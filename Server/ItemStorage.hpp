#pragma once

#include "JSON/JSON.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

// An item as the server keeps it; its wire form is RemoteItem.
struct ItemRecord {
    std::string id;
    std::string createdByDeviceID;
    std::optional<std::string> createdByAccountID;
    std::int64_t generation = 1;
    std::optional<std::string> encryptedMetadata;  // base64url text, opaque to the server
    std::string localInsertedAt;
    std::string insertedAt;

    bool operator==(const ItemRecord&) const = default;

    JSON json() const;
};

// An item's place in a space: its key sealed to one of the space's public keys and its per-space metadata.
struct ItemMembershipRecord {
    std::string spaceID;
    std::string itemID;
    std::int64_t generation = 1;
    std::optional<JSON> metadata;  // an object when present
    std::string encryptedItemKey;
    std::string targetPublicKeyID;
    std::string insertedAt;

    bool operator==(const ItemMembershipRecord&) const = default;
};

// The items, their memberships and their attachments, beside the activity logs and inside the same transactions.
class ItemStorage {
public:
    virtual ~ItemStorage() = default;

    virtual std::optional<ItemRecord> item(const std::string& id) = 0;
    // Inserts a new item or replaces the stored one with the same id.
    virtual void saveItem(const ItemRecord& item) = 0;

    virtual std::optional<ItemMembershipRecord> membership(const std::string& spaceID, const std::string& itemID) = 0;
    virtual void saveMembership(const ItemMembershipRecord& membership) = 0;
    virtual void removeMembership(const std::string& spaceID, const std::string& itemID) = 0;
    // The timelines, not deleted, whose spaces hold the item, in a stable order.
    virtual std::vector<std::string> timelinesHoldingItem(const std::string& itemID) = 0;

    // An attachment in its wire form (RemoteAttachment), keyed by its "id" and tied to its "item_id".
    virtual std::optional<JSON> attachment(const std::string& id) = 0;
    virtual void saveAttachment(const JSON& attachment) = 0;
    // The item's attachments in the order they were created.
    virtual std::vector<JSON> attachmentsOfItem(const std::string& itemID) = 0;
};

}  // namespace quoril::Server
