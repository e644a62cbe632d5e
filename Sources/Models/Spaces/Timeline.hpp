#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>

namespace quoril::Models {

// A space's timeline as the server sends it: the whole space in its server form, the owner and the
// server's deletion mark.
struct RemoteTimeline {
    Identifier id;
    std::int64_t activityOffset = 0;
    RemoteSpace space;
    std::optional<Identifier> ownerID;
    std::optional<Date> deletedAt;

    // Server form. Check order: "id", "activity_offset", "space" object (RemoteCodingError "Timeline");
    // "deleted_at" (absent when it does not read); "owner_id" (Identifier::Error for a text that is not
    // base64url); the "id" text; then the space, whose errors pass through.
    static RemoteTimeline fromWire(const JSON& json);
    // Absent fields are left out.
    JSON json() const;

    // Coded form: "id", "activity_offset", "space" required; "owner_id", "deleted_at" when present.
    static RemoteTimeline fromJSON(const JSON& value);
    JSON toJSON() const;

    friend bool operator==(const RemoteTimeline&, const RemoteTimeline&) = default;
    std::size_t hash() const noexcept { return hashFields(id, activityOffset, space, ownerID, deletedAt); }
};

// A space's timeline as this device keeps it: the space by identifier, and whether this device has joined.
struct Timeline {
    Identifier id;
    Identifier spaceID;
    std::optional<Identifier> ownerID;
    std::int64_t activityOffset = 0;
    bool isLocalOnly = false;
    bool isJoined = false;
    bool isAccountTimeline = false;

    // The server's deletion mark and the rest of its space are not kept.
    static Timeline fromRemote(const RemoteTimeline& remote, bool isLocalOnly, bool isJoined, bool isAccountTimeline);

    friend bool operator==(const Timeline&, const Timeline&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, spaceID, ownerID, activityOffset, isLocalOnly, isJoined, isAccountTimeline);
    }
};

}  // namespace quoril::Models
