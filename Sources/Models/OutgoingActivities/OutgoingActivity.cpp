#include "Models/OutgoingActivities/OutgoingActivity.hpp"

namespace quoril::Models {

OutgoingActivity OutgoingActivity::rebuildAccount(Identifier id, Identifier accountID, std::string_view event,
                                                  const JSON& json, std::int64_t attemptCount, bool isFailed,
                                                  Date createdAt) {
    return OutgoingActivity(
        OutgoingAccountActivity(std::move(id), std::move(accountID), event, json, attemptCount, isFailed, createdAt));
}

OutgoingActivity OutgoingActivity::rebuildDevice(Identifier id, Identifier deviceID, std::string_view event,
                                                 const JSON& json, std::int64_t attemptCount, bool isFailed,
                                                 Date createdAt) {
    return OutgoingActivity(
        OutgoingDeviceActivity(std::move(id), std::move(deviceID), event, json, attemptCount, isFailed, createdAt));
}

OutgoingActivity OutgoingActivity::rebuildTimeline(Identifier id, Identifier timelineID, std::string_view event,
                                                   const JSON& json, std::int64_t attemptCount, bool isFailed,
                                                   Date createdAt) {
    return OutgoingActivity(OutgoingTimelineActivity(std::move(id), std::move(timelineID), event, json, attemptCount,
                                                     isFailed, createdAt));
}

const Identifier& OutgoingActivity::id() const noexcept {
    return std::visit([](const auto& activity) -> const Identifier& { return activity.id; }, value_);
}

std::optional<Identifier> OutgoingActivity::accountID() const {
    if (const auto* account = std::get_if<OutgoingAccountActivity>(&value_)) return account->accountID;
    return std::nullopt;
}

std::optional<Identifier> OutgoingActivity::deviceID() const {
    if (const auto* device = std::get_if<OutgoingDeviceActivity>(&value_)) return device->deviceID;
    return std::nullopt;
}

std::optional<Identifier> OutgoingActivity::timelineID() const {
    if (const auto* timeline = std::get_if<OutgoingTimelineActivity>(&value_)) return timeline->timelineID;
    return std::nullopt;
}

std::int64_t OutgoingActivity::attemptCount() const noexcept {
    return std::visit([](const auto& activity) { return activity.attemptCount; }, value_);
}

bool OutgoingActivity::isFailed() const noexcept {
    return std::visit([](const auto& activity) { return activity.isFailed; }, value_);
}

Date OutgoingActivity::createdAt() const noexcept {
    return std::visit([](const auto& activity) { return activity.createdAt; }, value_);
}

std::string_view OutgoingActivity::event() const noexcept {
    return std::visit([](const auto& activity) { return activity.event(); }, value_);
}

JSON OutgoingActivity::json() const {
    return std::visit([](const auto& activity) { return activity.json(); }, value_);
}

std::string OutgoingActivity::description() const {
    return std::visit([](const auto& activity) { return activity.description(); }, value_);
}

}  // namespace quoril::Models
