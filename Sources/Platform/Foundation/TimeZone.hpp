#pragma once

#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// A time zone named by its identifier: an IANA name ("Europe/Berlin"), "UTC", or a fixed offset
// ("GMT+01:00"). Rules come from ICU's zone data.
class TimeZone {
public:
    // The zone of a name ICU knows; nothing otherwise.
    static std::optional<TimeZone> fromIdentifier(std::string_view identifier);
    // A fixed offset east of Greenwich in whole minutes (seconds are dropped), within ±18 hours, named as
    // Foundation names it: "GMT" for 0, "GMT+0100" for 3600.
    static std::optional<TimeZone> fromSecondsFromGMT(int seconds);
    static TimeZone utc();
    // The process's zone, read anew at each call so that it follows changes: the TZ variable ("" and unset
    // mean what POSIX says: UTC and the system's zone), then /etc/localtime, then UTC. A TZ value that
    // names no zone ICU knows (a POSIX rule such as "CET-1CEST") gives UTC.
    static TimeZone current();

    const std::string& identifier() const noexcept { return identifier_; }
    int secondsFromGMT(Date date) const;

    bool operator==(const TimeZone&) const = default;

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}

    std::string identifier_;
};

}  // namespace quoril
