#include "Models/IncomingActivities/Activity.hpp"

#include "Models/Coding/ModelErrors.hpp"
#include "Models/Coding/Overloaded.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Platform/Log/Logger.hpp"

#include <algorithm>

namespace quoril::Models {
namespace {

const Logger& activityLogger() {
    static const Logger logger("app.velmora.models", "activity");
    return logger;
}

// A kind's reader on an entry that names its log and a type it supports. A rejection is no error: the
// entry falls through (at last to unknown) and is read again later, so the rejection is logged rather than
// lost.
template <typename Kind>
std::optional<Activity> tryKind(const JSON& json, std::string_view kind, const std::string& type) {
    try {
        return Activity(Kind::fromWire(json));
    } catch (const std::exception& error) {
        const std::string* id = json.stringValue("id");
        activityLogger().error("activity entry not read as its kind",
                               {logPublic("kind", kind), logPublic("type", type),
                                logPublic("id", id ? std::string_view(*id) : std::string_view()),
                                logPublic("error", error.what())});
        return std::nullopt;
    }
}

Data utf8(const std::string& text) {
    return Data(text.begin(), text.end());
}

UnknownActivity readUnknown(const JSON& json) {
    const std::string* idText = json.stringValue("id");
    if (!idText) throw RemoteCodingError(RemoteCodingError::Case::invalidJSON);
    auto offset = json.intValue("offset");
    if (!offset) throw RemoteCodingError(RemoteCodingError::Case::invalidJSON);
    const std::string* insertedText = json.stringValue("inserted_at");
    auto insertedAt = insertedText ? sharedPreciseDateFormatter().date(*insertedText) : std::nullopt;
    if (!insertedAt) throw RemoteCodingError(RemoteCodingError::Case::invalidJSON);
    auto optionalIdentifier = [&](std::string_view key) -> std::optional<Identifier> {
        const std::string* text = json.stringValue(key);
        if (!text) return std::nullopt;
        return Identifier::fromBase64URLEncoded(*text);
    };
    std::optional<Identifier> accountID = optionalIdentifier("account_id");
    std::optional<Identifier> deviceID = optionalIdentifier("device_id");
    std::optional<Identifier> timelineID = optionalIdentifier("timeline_id");
    const std::string* deletedText = json.stringValue("deleted_at");
    std::optional<Date> deletedAt = deletedText ? sharedPreciseDateFormatter().date(*deletedText) : std::nullopt;
    bool isProcessed = json.boolValue("is_processed").value_or(false);
    Identifier id = Identifier::fromBase64URLEncoded(*idText);
    return UnknownActivity{std::move(id),  *offset,    std::move(accountID), std::move(deviceID), std::move(timelineID),
                           *insertedAt,    deletedAt, utf8(json.encode()),  isProcessed};
}

JSON fallbackJSON(const UnknownActivity& unknown) {
    WireWriter writer;
    writer.put("id", unknown.id).put("offset", unknown.offset).put("inserted_at", unknown.insertedAt);
    writer.put("is_processed", unknown.isProcessed);
    writer.putIfPresent("account_id", unknown.accountID).putIfPresent("device_id", unknown.deviceID);
    writer.putIfPresent("timeline_id", unknown.timelineID).putIfPresent("deleted_at", unknown.deletedAt);
    return std::move(writer).json();
}

JSON unknownJSON(const UnknownActivity& unknown) {
    try {
        JSON json = JSON::decode(std::string_view(reinterpret_cast<const char*>(unknown.json.data()), unknown.json.size()));
        if (json.isObject()) return json;
    } catch (const JSON::Error&) {
    }
    return fallbackJSON(unknown);
}

std::string text(const Identifier& id) {
    return id.description();
}

std::string accountDescription(const AccountActivity& activity) {
    const std::string id = text(activity.id);
    return std::visit(
        Overloaded{
            [&](const AccountActivity::AddDevice& c) { return "addDevice(id: " + id + ", deviceID: " + text(c.device.id) + ")"; },
            [&](const AccountActivity::CreateNotification& c) {
                return "createNotification(id: " + id + ", type: " + c.notification.type() + ")";
            },
            [&](const AccountActivity::CreateTimeline& c) {
                return "createTimeline(id: " + id + ", timelineID: " + text(c.timeline.id) + ")";
            },
            [&](const AccountActivity::DeleteTimeline& c) { return "deleteTimeline(id: " + id + ", timelineID: " + text(c.id) + ")"; },
            [&](const AccountActivity::RemoveDevice& c) { return "removeDevice(id: " + id + ", deviceID: " + text(c.id) + ")"; },
            [&](const AccountActivity::RemovedFromTimeline& c) {
                return "removedFromTimeline(id: " + id + ", timelineID: " + text(c.id) + ")";
            },
            [&](const AccountActivity::UpdateAccount& c) {
                return "updateAccount(id: " + id + ", accountID: " + text(c.account.id) + ")";
            }},
        activity.type.value);
}

std::string deviceDescription(const DeviceActivity& activity) {
    const std::string id = text(activity.id);
    return std::visit(
        Overloaded{
            [&](const DeviceActivity::CreateNotification& c) {
                return "createNotification(id: " + id + ", type: " + c.notification.type() + ")";
            },
            [&](const DeviceActivity::CreateTimeline& c) {
                return "createTimeline(id: " + id + ", timelineID: " + text(c.timeline.id) + ")";
            },
            [&](const DeviceActivity::DeleteTimeline& c) { return "deleteTimeline(id: " + id + ", timelineID: " + text(c.id) + ")"; },
            [&](const DeviceActivity::RemovedFromTimeline& c) {
                return "removedFromTimeline(id: " + id + ", timelineID: " + text(c.id) + ")";
            },
            [&](const DeviceActivity::UpdateDevice& c) { return "updateDevice(id: " + id + ", deviceID: " + text(c.device.id) + ")"; }},
        activity.type.value);
}

std::string timelineDescription(const TimelineActivity& activity) {
    using T = TimelineActivity;
    const std::string id = text(activity.id);
    return std::visit(
        Overloaded{
            [&](const T::AccountLeftTimeline& c) { return "accountLeftTimeline(id: " + id + ", accountID: " + text(c.id) + ")"; },
            [&](const T::AddAccount& c) { return "addAccount(id: " + id + ", accountID: " + text(c.account.id) + ")"; },
            [&](const T::AddDevice& c) { return "addDevice(id: " + id + ", deviceID: " + text(c.device.id) + ")"; },
            [&](const T::AddItemToSpace& c) {
                return "addItemToSpace(itemID: " + text(c.item.id) + ", spaceID: " + text(c.spaceID) + ")";
            },
            [&](const T::CreateAttachment& c) {
                return "createAttachment(id: " + id + ", attachmentID: " + text(c.attachment.id) + ")";
            },
            [&](const T::CreateTimelineLink& c) {
                return "createTimelineLink(id: " + id + ", timelineLinkID: " + text(c.timelineLink.id) + ")";
            },
            [&](const T::DeleteAttachment& c) { return "deleteAttachment(id: " + id + ", attachmentID: " + text(c.id) + ")"; },
            [&](const T::DeviceLeftTimeline& c) { return "deviceLeftTimeline(id: " + id + ", deviceID: " + text(c.id) + ")"; },
            [&](const T::RemoveAccount& c) { return "removeAccount(id: " + id + ", accountID: " + text(c.id) + ")"; },
            [&](const T::RemoveDevice& c) { return "removeDevice(id: " + id + ", deviceID: " + text(c.id) + ")"; },
            [&](const T::RemoveItemFromSpace& c) {
                return "removeItemFromSpace(itemID: " + text(c.itemID) + ", spaceID: " + text(c.spaceID) + ")";
            },
            [&](const T::TickItem& c) { return "tickItem(id: " + id + ", fileAttachmentID: " + text(c.item.id) + ")"; },
            [&](const T::UpdateAccount& c) { return "updateAccount(id: " + id + ", accountID: " + text(c.account.id) + ")"; },
            [&](const T::UpdateAttachment& c) {
                return "updateAttachment(id: " + id + ", attachmentID: " + text(c.attachment.id) + ")";
            },
            [&](const T::UpdateItem& c) { return "updateItem(id: " + id + ", itemID: " + text(c.item.id) + ")"; },
            [&](const T::UpdateItemInSpaceMetadata& c) {
                return "updateItemInSpaceMetadata(id: " + id + ", itemID: " + text(c.itemID) + ", spaceID: " + text(c.spaceID) +
                       ")";
            },
            [&](const T::UpdateSpace& c) { return "updateSpace(id: " + id + ", spaceID: " + text(c.space.id) + ")"; },
            [&](const T::UpdateTimeline& c) { return "updateTimeline(id: " + id + ", timelineID: " + text(c.timeline.id) + ")"; },
            [&](const T::UpdateTimelineLink& c) {
                return "updateTimelineLink(id: " + id + ", timelineLinkID: " + text(c.timelineLink.id) + ")";
            }},
        activity.type.value);
}

// A stable sort by offset. Pages arrive in order as a rule, and an activity is large: an ordered page is
// left alone, and otherwise the order is worked out on indices and each activity moved once.
void sortByOffset(std::vector<Activity>& activities) {
    auto byOffset = [](const Activity& left, const Activity& right) { return left.offset() < right.offset(); };
    if (std::is_sorted(activities.begin(), activities.end(), byOffset)) return;
    std::vector<std::size_t> order(activities.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return activities[left].offset() < activities[right].offset();
    });
    std::vector<Activity> sorted;
    sorted.reserve(activities.size());
    for (std::size_t index : order) sorted.push_back(std::move(activities[index]));
    activities = std::move(sorted);
}

}  // namespace

Activity Activity::fromWire(const JSON& json) {
    const std::string* type = json.stringValue("type");
    if (!type) throw RemoteCodingError(RemoteCodingError::Case::missingKey, "type");
    if (json.stringValue("timeline_id") && TimelineActivity::supportedTypes()->contains(*type))
        if (auto activity = tryKind<TimelineActivity>(json, "timeline", *type)) return std::move(*activity);
    if (json.stringValue("account_id") && AccountActivity::supportedTypes()->contains(*type))
        if (auto activity = tryKind<AccountActivity>(json, "account", *type)) return std::move(*activity);
    if (json.stringValue("device_id") && DeviceActivity::supportedTypes()->contains(*type))
        if (auto activity = tryKind<DeviceActivity>(json, "device", *type)) return std::move(*activity);
    return Activity(readUnknown(json));
}

std::vector<Activity> Activity::decode(const JSON& activities) {
    const JSON::Array* entries = activities.arrayValue();
    if (!entries) throw RemoteCodingError(RemoteCodingError::Case::invalidJSON);
    for (const JSON& entry : *entries)
        if (!entry.isObject()) throw RemoteCodingError(RemoteCodingError::Case::invalidJSON);
    std::vector<Activity> result;
    result.reserve(entries->size());
    for (const JSON& entry : *entries) result.push_back(fromWire(entry));
    sortByOffset(result);
    return result;
}

JSON Activity::encode(const std::vector<Activity>& activities) {
    std::vector<Activity> sorted = activities;
    sortByOffset(sorted);
    JSON::Array objects;
    objects.reserve(sorted.size());
    for (const Activity& activity : sorted) objects.push_back(activity.json());
    return JSON::array(std::move(objects));
}

JSON Activity::json() const {
    return std::visit(Overloaded{[](const UnknownActivity& unknown) { return unknownJSON(unknown); },
                                 [](const auto& activity) { return activity.json(); }},
                      value_);
}

std::string Activity::description() const {
    return std::visit(
        Overloaded{[](const AccountActivity& activity) { return accountDescription(activity); },
                   [](const DeviceActivity& activity) { return deviceDescription(activity); },
                   [](const TimelineActivity& activity) { return timelineDescription(activity); },
                   [](const UnknownActivity& activity) { return "unknown(id: " + activity.id.description() + ")"; }},
        value_);
}

const Identifier& Activity::id() const noexcept {
    return std::visit([](const auto& activity) -> const Identifier& { return activity.id; }, value_);
}

std::int64_t Activity::offset() const noexcept {
    return std::visit([](const auto& activity) { return activity.offset; }, value_);
}

void Activity::setOffset(std::int64_t offset) noexcept {
    std::visit([&](auto& activity) { activity.offset = offset; }, value_);
}

std::optional<Identifier> Activity::accountID() const {
    if (const auto* account = std::get_if<AccountActivity>(&value_)) return account->accountID;
    if (const auto* unknown = std::get_if<UnknownActivity>(&value_)) return unknown->accountID;
    return std::nullopt;
}

std::optional<Identifier> Activity::deviceID() const {
    if (const auto* device = std::get_if<DeviceActivity>(&value_)) return device->deviceID;
    if (const auto* unknown = std::get_if<UnknownActivity>(&value_)) return unknown->deviceID;
    return std::nullopt;
}

std::optional<Identifier> Activity::timelineID() const {
    if (const auto* timeline = std::get_if<TimelineActivity>(&value_)) return timeline->timelineID;
    if (const auto* unknown = std::get_if<UnknownActivity>(&value_)) return unknown->timelineID;
    return std::nullopt;
}

Date Activity::insertedAt() const noexcept {
    return std::visit([](const auto& activity) { return activity.insertedAt; }, value_);
}

std::optional<Date> Activity::deletedAt() const noexcept {
    return std::visit([](const auto& activity) { return activity.deletedAt; }, value_);
}

bool Activity::isProcessed() const noexcept {
    return std::visit([](const auto& activity) { return activity.isProcessed; }, value_);
}

std::optional<ActivityLog> Activity::log() const {
    using Kind = ActivityLog::Kind;
    if (const auto* account = std::get_if<AccountActivity>(&value_)) return ActivityLog{Kind::account, account->accountID};
    if (const auto* device = std::get_if<DeviceActivity>(&value_)) return ActivityLog{Kind::device, device->deviceID};
    if (const auto* timeline = std::get_if<TimelineActivity>(&value_))
        return ActivityLog{Kind::timeline, timeline->timelineID};

    const UnknownActivity& unknown = std::get<UnknownActivity>(value_);
    const JSON entry = unknownJSON(unknown);
    const std::string* type = entry.stringValue("type");
    const std::pair<const std::optional<Identifier>*, Kind> candidates[] = {
        {&unknown.accountID, Kind::account}, {&unknown.deviceID, Kind::device}, {&unknown.timelineID, Kind::timeline}};
    auto supports = [&](Kind kind) {
        if (!type) return false;
        switch (kind) {
            case Kind::account: return AccountActivity::supportedTypes()->contains(*type);
            case Kind::device: return DeviceActivity::supportedTypes()->contains(*type);
            case Kind::timeline: return TimelineActivity::supportedTypes()->contains(*type);
        }
        return false;
    };
    for (const auto& [id, kind] : candidates)
        if (*id && supports(kind)) return ActivityLog{kind, **id};
    for (const auto& [id, kind] : candidates)
        if (*id) return ActivityLog{kind, **id};
    return std::nullopt;
}

}  // namespace quoril::Models
