#include "Models/SmartDocuments/Routine.hpp"

namespace quoril::Models {

namespace {

constexpr std::chrono::seconds heartbeatLifetime{120};

}  // namespace

std::optional<Date> Routine::heartbeatExpiresAt() const {
    if (!heartbeatAt) return std::nullopt;
    // A heartbeat at the very end of the range of dates never expires.
    if (*heartbeatAt > distantFuture - heartbeatLifetime) return distantFuture;
    return *heartbeatAt + heartbeatLifetime;
}

bool Routine::isRunning(Date now) const {
    auto expiresAt = heartbeatExpiresAt();
    return expiresAt && now < *expiresAt;
}

std::optional<Date> Routine::nextRunDate() const {
    if (!schedule) return std::nullopt;
    if (schedule->isInterval() && !lastRunAt) return createdAt;
    return schedule->nextRunDate(lastRunAt.value_or(createdAt));
}

bool Routine::isDue(Date now) const {
    auto next = nextRunDate();
    return next && isEnabled && !isRunning(now) && now >= *next;
}

std::optional<Date> Routine::latestDueRunDate(Date now) const {
    if (!schedule || !isDue(now)) return std::nullopt;
    if (schedule->isInterval()) return now;
    return schedule->latestRunDate(now, lastRunAt.value_or(createdAt));
}

std::size_t Routine::hash() const noexcept {
    return hashFields(id, name, prompt, scratchpad, provider, schedule, isEnabled, heartbeatAt, lastRunAt, createdAt,
                      updatedAt);
}

}  // namespace quoril::Models
