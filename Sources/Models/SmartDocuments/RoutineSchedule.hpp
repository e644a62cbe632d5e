#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <variant>

namespace quoril::Models {

// When a routine runs by itself: every so many minutes after the last run, daily or on some weekdays at a
// local time, or once. Calendar arithmetic uses the process's current calendar and time zone. Every value
// made by reading is valid.
class RoutineSchedule {
public:
    struct Interval {
        std::int64_t minutes = 0;  // at least 10
        friend bool operator==(const Interval&, const Interval&) = default;
    };
    struct Daily {
        std::int64_t hour = 0;    // 0-23
        std::int64_t minute = 0;  // 0-59
        friend bool operator==(const Daily&, const Daily&) = default;
    };
    struct Weekly {
        std::set<std::int64_t> days;  // Monday = 1 to Sunday = 7
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        friend bool operator==(const Weekly&, const Weekly&) = default;
    };
    struct Once {
        Date date;
        friend bool operator==(const Once&, const Once&) = default;
    };
    using Value = std::variant<Interval, Daily, Weekly, Once>;

    RoutineSchedule(Interval interval) : value_(interval) {}
    RoutineSchedule(Daily daily) : value_(daily) {}
    RoutineSchedule(Weekly weekly) : value_(std::move(weekly)) {}
    RoutineSchedule(Once once) : value_(once) {}

    const Value& value() const noexcept { return value_; }
    bool isInterval() const noexcept { return std::holds_alternative<Interval>(value_); }

    // The first scheduled moment after `after`; distantFuture for a one-off that has passed. Products and
    // sums that leave the range of dates saturate at distantFuture.
    Date nextRunDate(Date after) const;
    // The latest scheduled moment after `reference` and not after `now`; missed moments collapse into one.
    std::optional<Date> latestRunDate(Date now, Date reference) const;

    // {"type": "interval" | "daily" | "weekly" | "once", ...}; reading validates (dataCorrupted otherwise).
    JSON toJSON() const;
    static RoutineSchedule fromJSON(const JSON& value);

    friend bool operator==(const RoutineSchedule&, const RoutineSchedule&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

}  // namespace quoril::Models
