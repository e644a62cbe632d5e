#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/OutgoingActivities/OutgoingAccountActivity.hpp"
#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"
#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::Models {

// A change made on this device, queued for one of the server's logs: the account's, this device's, or one
// space's timeline. What is stored and sent is its event name and payload object with the bookkeeping
// values.
class OutgoingActivity {
public:
    using Value = std::variant<OutgoingAccountActivity, OutgoingDeviceActivity, OutgoingTimelineActivity>;

    OutgoingActivity(Value value) : value_(std::move(value)) {}

    // Rebuilds a stored activity by the one addressee the row holds (one event name can mean different things
    // in two kinds); the bookkeeping values are taken as given. Throws what the kind's rebuilding throws.
    static OutgoingActivity rebuildAccount(Identifier id, Identifier accountID, std::string_view event,
                                           const JSON& json, std::int64_t attemptCount, bool isFailed,
                                           Date createdAt);
    static OutgoingActivity rebuildDevice(Identifier id, Identifier deviceID, std::string_view event, const JSON& json,
                                          std::int64_t attemptCount, bool isFailed, Date createdAt);
    static OutgoingActivity rebuildTimeline(Identifier id, Identifier timelineID, std::string_view event,
                                            const JSON& json, std::int64_t attemptCount, bool isFailed,
                                            Date createdAt);

    const Value& value() const noexcept { return value_; }

    const Identifier& id() const noexcept;
    std::optional<Identifier> accountID() const;
    std::optional<Identifier> deviceID() const;
    std::optional<Identifier> timelineID() const;
    std::int64_t attemptCount() const noexcept;
    bool isFailed() const noexcept;
    Date createdAt() const noexcept;
    std::string_view event() const noexcept;
    JSON json() const;
    std::string description() const;

    friend bool operator==(const OutgoingActivity&, const OutgoingActivity&) = default;
    std::size_t hash() const noexcept { return caseHash(value_); }

private:
    Value value_;
};

}  // namespace quoril::Models
