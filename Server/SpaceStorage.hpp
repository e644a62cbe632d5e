#pragma once

#include "JSON/JSON.hpp"
#include "Server/SyncStorage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

// A timeline's link as stored: its partial wire form (no challenge, no keys of the space) and its creator.
struct TimelineLinkRecord {
    std::string id;
    std::string timelineID;
    JSON json;  // "id", "generation", "keypair", "timeline_id", "expires_at", "encrypted_metadata"?
    JSON encryptedSpacePrivateKeys;  // the space's private keys sealed for the link, in the order received
    std::string targetPublicKeyID;
    std::string encryptedLinkKey;
    std::string createdByDeviceID;
    std::optional<std::string> createdByAccountID;

    bool operator==(const TimelineLinkRecord&) const = default;
};

// What the membership, key and link events keep beside the logs, inside the same transactions.
class SpaceStorage {
public:
    virtual ~SpaceStorage() = default;

    // An account's public form ("id", "name", "metadata", "sealing_public_key", "signing_public_key",
    // "inserted_at", "generation"), absent when the account has none.
    virtual std::optional<JSON> publicAccount(const std::string& accountID) = 0;
    // Stores the account's public form, making the account when it is new. Public keys never change: false,
    // and nothing stored, when the form carries other keys than the stored ones.
    virtual bool savePublicAccount(const JSON& account) = 0;

    // The timelines the principal is a current member of.
    virtual std::vector<std::string> timelinesOf(const Principal& member) = 0;
    // An account's own timeline, made with the account: it goes only with the account.
    virtual bool isAccountTimeline(const std::string& timelineID) = 0;
    // Leaves the timeline without an owner: any member may delete it then.
    virtual void clearOwner(const std::string& timelineID) = 0;
    // Marks the device removed and detaches it from its account.
    virtual void removeDevice(const std::string& deviceID) = 0;
    // Space private keys sealed for a recipient; a key already stored under its id stays as it is.
    virtual void storePrivateKeys(const Principal& recipient, const JSON::Array& keys) = 0;

    virtual std::optional<TimelineLinkRecord> timelineLink(const std::string& id) = 0;
    virtual void insertTimelineLink(const TimelineLinkRecord& link) = 0;
};

}  // namespace quoril::Server
