#include "Platform/Foundation/Date.hpp"

#include <cmath>

namespace quoril {
namespace {

constexpr double distantFutureInterval = 63'113'904'000.0;
constexpr double distantPastInterval = -63'114'076'800.0;
constexpr std::int64_t referenceDateSeconds = 978'307'200;  // 2001-01-01T00:00:00Z after 1970

}  // namespace

double timeIntervalSinceReferenceDate(Date date) {
    if (date == distantFuture) return distantFutureInterval;
    if (date == distantPast) return distantPastInterval;
    auto sinceEpoch = date.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    auto nanoseconds = (sinceEpoch - seconds).count();
    return static_cast<double>(seconds.count() - referenceDateSeconds) + static_cast<double>(nanoseconds) / 1e9;
}

std::optional<Date> dateWithTimeIntervalSinceReferenceDate(double seconds) {
    if (seconds == distantFutureInterval) return distantFuture;
    if (seconds == distantPastInterval) return distantPast;
    if (std::isnan(seconds)) return std::nullopt;
    double whole = std::floor(seconds);
    double epochSeconds = whole + static_cast<double>(referenceDateSeconds);
    // Within ±9.2e9 seconds the product below stays inside int64; a count beyond, infinities included, is a
    // date that Date cannot hold and reads as the sentinel on its side.
    if (epochSeconds <= -9'223'372'036.0) return distantPast;
    if (epochSeconds >= 9'223'372'036.0) return distantFuture;
    auto nanoseconds = static_cast<std::int64_t>(epochSeconds) * 1'000'000'000 +
                       static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
    return Date{std::chrono::nanoseconds(nanoseconds)};
}

}  // namespace quoril
