#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/AccountActivity.hpp"
#include "Models/IncomingActivities/DeviceActivity.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/IncomingActivities/TimelineActivity.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril::Models {

// A log entry that this build does not read as one of the three kinds, kept whole so that it can be read
// again later.
struct UnknownActivity {
    Identifier id;
    std::int64_t offset = 0;
    std::optional<Identifier> accountID;
    std::optional<Identifier> deviceID;
    std::optional<Identifier> timelineID;
    Date insertedAt;
    std::optional<Date> deletedAt;
    // The entry as received: compact UTF-8 JSON text, keys sorted. The type tag lives only here.
    Data json;
    bool isProcessed = false;

    friend bool operator==(const UnknownActivity&, const UnknownActivity&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, offset, accountID, deviceID, timelineID, insertedAt, deletedAt, json, isProcessed);
    }
};

// The log an activity belongs to.
struct ActivityLog {
    enum class Kind { account, device, timeline };
    Kind kind;
    Identifier id;

    friend bool operator==(const ActivityLog&, const ActivityLog&) = default;
};

// Any entry of an account's, a device's or a timeline's activity log.
class Activity {
public:
    using Value = std::variant<AccountActivity, DeviceActivity, TimelineActivity, UnknownActivity>;

    Activity(Value value) : value_(std::move(value)) {}

    // Reads one entry: a string "type" is required (RemoteCodingError(missingKey, "type")); then the kinds
    // whose log key is a string and whose supported types hold the tag are tried in the order timeline,
    // account, device; the first that reads the entry decides. A kind that rejects the entry is logged and
    // passed over; what no kind reads becomes unknown, which needs a string "id", an integer "offset" and a
    // precise "inserted_at" (RemoteCodingError(invalidJSON)) and base64url log and entry identifiers
    // (Identifier::Error, in the order "account_id", "device_id", "timeline_id", "id").
    static Activity fromWire(const JSON& json);
    // A page: every element must be an object (else invalidJSON, before any is read); the first bad entry
    // fails the whole page. Sorted by offset, equal offsets keeping their order.
    static std::vector<Activity> decode(const JSON& activities);
    // The entries' objects sorted by offset as decode sorts them; the argument keeps its order.
    static JSON encode(const std::vector<Activity>& activities);

    // The kind's own form; an unknown entry gives back the object it was read from (or, should its text not
    // read as an object, one built from its fields, without "type").
    JSON json() const;
    // One log line naming the event and its main identifier; never key material.
    std::string description() const;

    const Value& value() const noexcept { return value_; }

    const Identifier& id() const noexcept;
    std::int64_t offset() const noexcept;
    // Changes the payload's offset only (an unknown entry's text keeps the offset it arrived with).
    void setOffset(std::int64_t offset) noexcept;
    std::optional<Identifier> accountID() const;
    std::optional<Identifier> deviceID() const;
    std::optional<Identifier> timelineID() const;
    Date insertedAt() const noexcept;
    std::optional<Date> deletedAt() const noexcept;
    bool isProcessed() const noexcept;

    // The log the entry belongs to. A known kind names its own log. An unknown entry may carry several of
    // the log keys (a payload's "device_id" beside an account log's "account_id"): the log is the one whose
    // kind supports the entry's type tag, or else the first set of account, device, timeline; none when it
    // carries no log key.
    std::optional<ActivityLog> log() const;

    friend bool operator==(const Activity&, const Activity&) = default;
    std::size_t hash() const noexcept { return caseHash(value_); }

private:
    Value value_;
};

}  // namespace quoril::Models
