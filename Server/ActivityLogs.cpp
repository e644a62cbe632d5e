#include "Server/ActivityLogs.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Server/AccountDeletion.hpp"
#include "Platform/Log/Logger.hpp"
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/ServerStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/TimelineLinks.hpp"

#include <algorithm>

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "activities");
    return logger;
}

constexpr std::int64_t pageLimit = 100;

JSON ok(JSON response = JSON::dictionary()) {
    return JSON::dictionary({{"status", JSON("ok")}, {"response", std::move(response)}});
}

JSON refusal(int code, std::string_view reason) {
    return JSON::dictionary({{"status", JSON("error")},
                             {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}});
}

ActivityLogs::Outcome refused(int code, std::string_view reason) {
    return {refusal(code, reason), {}, {}};
}

// "kind:id" split at its first colon; kind is "accounts", "devices" or "timelines".
std::pair<std::string, std::string> splitTopic(std::string_view topic) {
    auto colon = topic.find(':');
    if (colon == std::string_view::npos) return {};
    return {std::string(topic.substr(0, colon)), std::string(topic.substr(colon + 1))};
}

std::string topicOf(const std::string& logKind, const std::string& logID) {
    return logKind + ":" + logID;
}

std::string logKindOf(const Principal& principal) {
    return principal.kind == Principal::Kind::account ? "accounts" : "devices";
}

const std::string* identifier(const JSON& object, std::string_view key) {
    const std::string* text = object.stringValue(key);
    return text && DeviceRegistry::isCanonicalIdentifier(*text) ? text : nullptr;
}

std::optional<std::int64_t> nonNegative(const JSON& object, std::string_view key) {
    const JSON* value = object.find(key);
    if (!value || !value->isInteger()) return std::nullopt;
    auto number = value->integerValue();
    if (!number || *number < 0) return std::nullopt;
    return number;
}

bool isEncryptedPrivateKey(const JSON& key) {
    return key.isObject() && identifier(key, "id") && identifier(key, "public_key_id") && key.stringValue("encrypted_data");
}

}  // namespace

ActivityLogs::ActivityLogs(ServerStorage& devices, SyncStorage& storage, std::function<Date()> now, ItemEvents* items)
    : devices_(devices), storage_(storage), now_(std::move(now)), items_(items) {}

bool ActivityLogs::serves(std::string_view topic) {
    return topic.starts_with("accounts:") || topic.starts_with("timelines:") || topic.starts_with("devices:");
}

std::string ActivityLogs::now() const {
    return PreciseISO8601DateFormatter().string(now_());
}

Principal ActivityLogs::principalOf(const std::string& deviceID) {
    if (auto account = storage_.accountOfDevice(deviceID)) return {Principal::Kind::account, *account};
    return {Principal::Kind::device, deviceID};
}

std::optional<int> ActivityLogs::timelineAccess(const std::string& deviceID, const std::string& timelineID) {
    auto timeline = storage_.timeline(timelineID);
    if (!timeline) return 404;
    if (timeline->deleted) return 410;
    if (!storage_.isMember(timelineID, principalOf(deviceID))) return 403;
    return std::nullopt;
}

std::optional<int> ActivityLogs::join(const std::string& deviceID, const std::string& topic) {
    auto [kind, id] = splitTopic(topic);
    // A removed device's open sockets may still speak: nothing is served to them.
    if (auto device = devices_.device(deviceID); !device || device->removed) return 403;
    if (kind == "devices") return id == deviceID ? std::nullopt : std::optional<int>(403);
    if (kind == "accounts") {
        auto deleted = storage_.isAccountDeleted(id);
        if (!deleted) return 404;
        if (storage_.accountOfDevice(deviceID) != id) return 403;
        // The account's own devices learn that it is gone.
        if (*deleted) return 404;
        return std::nullopt;
    }
    if (kind == "timelines") return timelineAccess(deviceID, id);
    if (kind == "timeline_links" && timelineLinks_) return timelineLinks_->access(id);
    return 404;
}

ActivityLogs::JoinAnswer ActivityLogs::join(const std::string& deviceID, const std::string& topic, const JSON&) {
    if (auto refusal = join(deviceID, topic)) return {refusal};
    if (timelineLinks_ && TimelineLinks::serves(topic)) return timelineLinks_->join(deviceID, splitTopic(topic).second);
    return {};
}

bool ActivityLogs::refusesSocket(const std::string& deviceID) {
    return AccountDeletion::refuses(storage_, deviceID);
}

void ActivityLogs::appendTo(Outcome& outcome, const std::string& logKind, const std::string& logID,
                            const std::string& type, JSON body) {
    LogEntry entry = storage_.append(logKind, logID, type, body, now());
    outcome.broadcasts.push_back({topicOf(logKind, logID), entry.json()});
}

ActivityLogs::Outcome ActivityLogs::handle(const std::string& deviceID, const std::string& topic,
                                           const std::string& event, const JSON& payload) {
    auto [kind, id] = splitTopic(topic);
    if (kind == "accounts" && event == "delete_account") {
        Outcome outcome = AccountDeletion::run(
            storage_, deviceID, id,
            [this](Outcome& outcome, const std::string& logKind, const std::string& logID, const std::string& type,
                   JSON body) { appendTo(outcome, logKind, logID, type, std::move(body)); });
        const std::string* status = outcome.reply.stringValue("status");
        if (status && *status == "ok") {
            for (const AccountForgetter& forget : forgetters_) forget(id);
        }
        return outcome;
    }
    // Access is checked again on every event: a membership may have ended since the join.
    if (auto refusedJoin = join(deviceID, topic)) return refused(*refusedJoin, "forbidden");
    if (timelineLinks_) {
        if (auto outcome = timelineLinks_->handle(deviceID, topic, event, payload)) return std::move(*outcome);
    }
    for (const Events& events : events_)
        if (auto outcome = events(deviceID, topic, event, payload)) return std::move(*outcome);
    if (event == "get_activities") return getActivities(kind, id, payload);
    if (items_ && ItemEvents::handles(kind, event)) return items_->handle(deviceID, kind, id, event, payload);
    if (spaceEvents_) {
        if (auto outcome = spaceEvents_->handle(deviceID, kind, id, event, payload)) return std::move(*outcome);
    }
    if (kind == "devices" && event == "create_timeline") return createTimeline(deviceID, payload);
    if (kind == "timelines") {
        auto timeline = storage_.timeline(id);
        if (event == "update_space") return updateSpace(deviceID, *timeline, payload);
    }
    return refused(404, "unknown event");
}

ActivityLogs::Outcome ActivityLogs::getActivities(const std::string& logKind, const std::string& logID,
                                                  const JSON& payload) {
    auto afterOffset = nonNegative(payload, "after_offset");
    if (!afterOffset) return refused(400, "after_offset must be a whole number of at least 0");
    std::int64_t limit = pageLimit;
    if (payload.find("limit")) {
        auto asked = nonNegative(payload, "limit");
        if (!asked || *asked == 0) return refused(400, "limit must be a whole number of at least 1");
        limit = std::min(*asked, pageLimit);
    }
    std::int64_t maxOffset = storage_.maxOffset(logKind, logID);
    // Only a client ahead of the log starts over; after_offset 0 is never ahead, so this cannot repeat.
    bool needsFullSync = *afterOffset > maxOffset;
    JSON::Array activities;
    std::int64_t bottom = *afterOffset;
    std::int64_t top = maxOffset;
    if (!needsFullSync) {
        auto entries = storage_.entries(logKind, logID, *afterOffset, limit);
        if (!entries.empty()) {
            bottom = entries.front().offset;
            top = entries.back().offset;
        }
        for (const LogEntry& entry : entries) activities.push_back(entry.json());
    }
    return {ok(JSON::dictionary({{"activities", JSON::array(std::move(activities))},
                                 {"needs_full_sync", JSON(needsFullSync)},
                                 {"bottom_offset", JSON(bottom)},
                                 {"top_offset", JSON(top)},
                                 {"max_offset", JSON(maxOffset)}})),
            {},
            {}};
}

ActivityLogs::Outcome ActivityLogs::createTimeline(const std::string& deviceID, const JSON& payload) {
    const JSON* timelineObject = payload.find("timeline");
    const JSON* spaceObject = payload.find("space");
    const JSON* publicKey = payload.find("public_key");
    const JSON* privateKey = payload.find("encrypted_private_key");
    const std::string* timelineID = timelineObject ? identifier(*timelineObject, "id") : nullptr;
    const std::string* spaceID = spaceObject ? identifier(*spaceObject, "id") : nullptr;
    if (!timelineID || !spaceID || !spaceObject->stringValue("name") || !spaceObject->stringValue("theme")) {
        return refused(400, "timeline and space need an id, a name and a theme");
    }
    const JSON* encryptedMetadata = spaceObject->find("encrypted_metadata");
    if (encryptedMetadata && !encryptedMetadata->isNull() && !encryptedMetadata->stringValue()) {
        return refused(400, "encrypted_metadata must be text");
    }
    if (!publicKey || !identifier(*publicKey, "id") || !publicKey->stringValue("data") ||
        !nonNegative(*publicKey, "generation") || !privateKey || !isEncryptedPrivateKey(*privateKey) ||
        *privateKey->stringValue("public_key_id") != *publicKey->stringValue("id")) {
        return refused(400, "a public key and its encrypted private key are needed");
    }
    if (storage_.timeline(*timelineID) || storage_.space(*spaceID)) return refused(1000, "duplicate");

    JSON key = JSON::dictionary({{"id", *publicKey->find("id")},
                                 {"space_id", JSON(*spaceID)},
                                 {"data", *publicKey->find("data")},
                                 {"generation", *publicKey->find("generation")}});
    JSON space = JSON::dictionary({{"id", JSON(*spaceID)},
                                   {"generation", JSON(1)},
                                   {"name", *spaceObject->find("name")},
                                   {"theme", *spaceObject->find("theme")},
                                   {"public_keys", JSON::array({std::move(key)})}});
    if (encryptedMetadata && encryptedMetadata->stringValue()) space.set("encrypted_metadata", *encryptedMetadata);
    Principal owner = principalOf(deviceID);
    storage_.saveSpace(*spaceID, space);
    storage_.insertTimeline({*timelineID, *spaceID, owner, false});
    storage_.addMember(*timelineID, owner);

    JSON timeline = JSON::dictionary({{"id", JSON(*timelineID)}, {"activity_offset", JSON(0)}, {"space", space}});
    if (owner.kind == Principal::Kind::account) timeline.set("owner_id", JSON(owner.id));
    JSON privateKeyJSON = JSON::dictionary({{"id", *privateKey->find("id")},
                                            {"public_key_id", *privateKey->find("public_key_id")},
                                            {"encrypted_data", *privateKey->find("encrypted_data")}});
    Outcome outcome{ok(), {}, {}};
    appendTo(outcome, logKindOf(owner), owner.id, "create_timeline_activity",
             JSON::dictionary({{"timeline", std::move(timeline)},
                               {"encrypted_private_keys", JSON::array({std::move(privateKeyJSON)})}}));
    return outcome;
}

ActivityLogs::Outcome ActivityLogs::updateSpace(const std::string& deviceID, const TimelineRecord& timeline,
                                                const JSON& payload) {
    const std::string* spaceID = identifier(payload, "id");
    auto generation = nonNegative(payload, "generation");
    if (!spaceID || !generation || !payload.stringValue("name") || !payload.stringValue("theme")) {
        return refused(400, "update_space needs id, generation, name and theme");
    }
    // A timeline's events act on its own space only, whatever other spaces the sender belongs to.
    if (*spaceID != timeline.spaceID) return refused(403, "not this timeline's space");
    JSON space = *storage_.space(timeline.spaceID);
    std::int64_t stored = space.intValue("generation").value_or(0);
    if (*generation != stored) return refused(422, "stale generation");
    space.set("generation", JSON(stored + 1));
    space.set("name", *payload.find("name"));
    space.set("theme", *payload.find("theme"));
    for (std::string_view key : {"metadata", "encrypted_metadata"}) {
        const JSON* value = payload.find(key);
        if (value && !value->isNull()) space.set(key, *value);
        else space.removeValue(key);
    }
    storage_.saveSpace(timeline.spaceID, space);
    log().debug("space updated", {logPublic("device", deviceID)});
    Outcome outcome{ok(), {}, {}};
    appendTo(outcome, "timelines", timeline.id, "update_space_activity", JSON::dictionary({{"space", space}}));
    return outcome;
}

}  // namespace quoril::Server
