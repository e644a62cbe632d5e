#pragma once

#include "JSON/JSON.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

// One entry of an activity log: the log is (kind, id) with kind "accounts", "devices" or "timelines".
struct LogEntry {
    std::string logKind;
    std::string logID;
    std::int64_t offset = 0;
    std::string id;
    std::string type;  // the wire type, ending in "_activity"
    JSON body;         // the type's own members
    std::string insertedAt;

    // The wire form: the body's members beside "id", "type", "offset", the log's key and "inserted_at".
    JSON json() const;
};

// Who belongs to a timeline: an account, or a device of a user without an account.
struct Principal {
    enum class Kind { account, device };
    Kind kind = Kind::device;
    std::string id;

    bool operator==(const Principal&) const = default;
};

struct TimelineRecord {
    std::string id;
    std::string spaceID;
    Principal owner;
    bool deleted = false;

    bool operator==(const TimelineRecord&) const = default;
};

// What the activity logs keep, beside the devices of ServerStorage and inside its transactions.
class SyncStorage {
public:
    virtual ~SyncStorage() = default;

    virtual std::optional<std::string> accountOfDevice(const std::string& deviceID) = 0;
    virtual std::vector<std::string> devicesOfAccount(const std::string& accountID) = 0;
    // Absent for an unknown account; true for a deleted one.
    virtual std::optional<bool> isAccountDeleted(const std::string& accountID) = 0;
    // Attaches the device to the account, making the account when it is new.
    virtual void attachDevice(const std::string& accountID, const std::string& deviceID) = 0;
    // The account stays known, and its devices attached to it, so that they stay refused.
    virtual void markAccountDeleted(const std::string& accountID) = 0;

    virtual std::optional<TimelineRecord> timeline(const std::string& id) = 0;
    virtual void insertTimeline(const TimelineRecord& timeline) = 0;
    virtual void markTimelineDeleted(const std::string& id) = 0;
    // The timeline keeps no owner: nobody's principal is its owner any more.
    virtual void clearOwner(const std::string& timelineID) = 0;
    // A space in its wire form (with its "generation" and "public_keys").
    virtual std::optional<JSON> space(const std::string& id) = 0;
    virtual void saveSpace(const std::string& id, const JSON& space) = 0;

    virtual bool isMember(const std::string& timelineID, const Principal& member) = 0;
    virtual std::vector<Principal> members(const std::string& timelineID) = 0;
    // The timelines the principal is a member of, deleted ones included.
    virtual std::vector<std::string> timelinesOf(const Principal& member) = 0;
    virtual void addMember(const std::string& timelineID, const Principal& member) = 0;
    virtual void removeMember(const std::string& timelineID, const Principal& member) = 0;

    // Appends at the log's next offset (1 for an empty log) and gives the stored entry.
    virtual LogEntry append(const std::string& logKind, const std::string& logID, const std::string& type,
                            const JSON& body, const std::string& insertedAt) = 0;
    // Entries after the offset, ascending, at most `limit`.
    virtual std::vector<LogEntry> entries(const std::string& logKind, const std::string& logID,
                                          std::int64_t afterOffset, std::int64_t limit) = 0;
    virtual std::int64_t maxOffset(const std::string& logKind, const std::string& logID) = 0;
};

}  // namespace quoril::Server
