#include "Server/SpaceEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "Platform/Log/Logger.hpp"
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/ServerStorage.hpp"

#include <algorithm>
#include <limits>

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "spaces");
    return logger;
}

constexpr std::size_t publicKeySize = 32;

JSON ok() {
    return JSON::dictionary({{"status", JSON("ok")}, {"response", JSON::dictionary()}});
}

ActivityLogs::Outcome refused(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

std::string logKindOf(const Principal& principal) {
    return principal.kind == Principal::Kind::account ? "accounts" : "devices";
}

const std::string* identifier(const JSON& object, std::string_view key) {
    const std::string* text = object.isObject() ? object.stringValue(key) : nullptr;
    return text && DeviceRegistry::isCanonicalIdentifier(*text) ? text : nullptr;
}

// Unpadded base64url of at least one byte, or of exactly `size` bytes when one is given.
const std::string* bytes(const JSON& object, std::string_view key, std::optional<std::size_t> size = std::nullopt) {
    const std::string* text = object.isObject() ? object.stringValue(key) : nullptr;
    if (!text) return nullptr;
    auto decoded = base64URLDecoded(*text);
    if (!decoded || decoded->empty() || (size && decoded->size() != *size)) return nullptr;
    return text;
}

bool isEncryptedPrivateKey(const JSON& key) {
    return identifier(key, "id") && identifier(key, "public_key_id") && bytes(key, "encrypted_data");
}

// A non-empty array of sealed private keys, each with its own id.
const JSON::Array* encryptedPrivateKeys(const JSON& payload, std::string_view key) {
    const JSON::Array* keys = payload.arrayValue(key);
    if (!keys || keys->empty() || !std::all_of(keys->begin(), keys->end(), isEncryptedPrivateKey)) return nullptr;
    return keys;
}

const JSON::Array& publicKeysOf(const JSON& space) {
    static const JSON::Array none;
    const JSON::Array* keys = space.arrayValue("public_keys");
    return keys ? *keys : none;
}

bool hasPublicKey(const JSON& space, const std::string& id) {
    const JSON::Array& keys = publicKeysOf(space);
    return std::any_of(keys.begin(), keys.end(), [&](const JSON& key) {
        const std::string* keyID = key.stringValue("id");
        return keyID && *keyID == id;
    });
}

std::optional<std::int64_t> newestGeneration(const JSON& space) {
    std::optional<std::int64_t> newest;
    for (const JSON& key : publicKeysOf(space)) {
        if (auto generation = key.intValue("generation")) newest = std::max(newest.value_or(*generation), *generation);
    }
    return newest;
}

// The local part of a space's e-mail address: 16 random bytes in lower-case hexadecimal.
std::string randomMailbox() {
    Data random(16);
    fillWithSecureRandomBytes(random);
    static constexpr char digits[] = "0123456789abcdef";
    std::string mailbox;
    for (std::uint8_t byte : random) {
        mailbox.push_back(digits[byte >> 4]);
        mailbox.push_back(digits[byte & 0x0F]);
    }
    return mailbox;
}

JSON deviceJSON(const DeviceRecord& device) {
    JSON json = JSON::dictionary({{"id", JSON(device.id)},
                                  {"name", JSON(device.name)},
                                  {"color", JSON(device.color)},
                                  {"sealing_public_key", JSON(base64URLEncodedString(device.sealingPublicKey))},
                                  {"signing_public_key", JSON(base64URLEncodedString(device.signingPublicKey))}});
    if (device.iconName) json.set("icon_name", JSON(*device.iconName));
    return json;
}

}  // namespace

SpaceEvents::SpaceEvents(ServerStorage& devices, SyncStorage& logs, SpaceStorage& spaces, std::function<Date()> now,
                         std::string mailDomain)
    : devices_(devices), logs_(logs), spaces_(spaces), now_(std::move(now)), mailDomain_(std::move(mailDomain)) {}

Principal SpaceEvents::principalOf(const std::string& deviceID) {
    if (auto account = logs_.accountOfDevice(deviceID)) return {Principal::Kind::account, *account};
    return {Principal::Kind::device, deviceID};
}

void SpaceEvents::appendTo(Outcome& outcome, const std::string& logKind, const std::string& logID,
                           const std::string& type, JSON body) {
    LogEntry entry = logs_.append(logKind, logID, type, body, PreciseISO8601DateFormatter().string(now_()));
    outcome.broadcasts.push_back({logKind + ":" + logID, entry.json()});
}

JSON SpaceEvents::timelineJSON(const TimelineRecord& timeline, const JSON& space) {
    JSON json = JSON::dictionary({{"id", JSON(timeline.id)},
                                  {"activity_offset", JSON(logs_.maxOffset("timelines", timeline.id))},
                                  {"space", space}});
    if (timeline.owner.kind == Principal::Kind::account) json.set("owner_id", JSON(timeline.owner.id));
    return json;
}

// 403 when a sealed key names a public key that is not one of the space's (nor the one being added).
std::optional<int> SpaceEvents::keysOutsideSpace(const JSON& space, const JSON::Array& keys,
                                                 const std::string* extraPublicKeyID) {
    for (const JSON& key : keys) {
        const std::string& publicKeyID = *key.stringValue("public_key_id");
        if (extraPublicKeyID && publicKeyID == *extraPublicKeyID) continue;
        if (!hasPublicKey(space, publicKeyID)) return 403;
    }
    return std::nullopt;
}

std::optional<ActivityLogs::Outcome> SpaceEvents::handle(const std::string& deviceID, const std::string& topicKind,
                                                         const std::string& topicID, const std::string& event,
                                                         const JSON& payload) {
    if (topicKind == "accounts") {
        if (event == "remove_device") return removeAccountDevice(topicID, payload);
        return std::nullopt;
    }
    if (topicKind != "timelines") return std::nullopt;
    auto timeline = logs_.timeline(topicID);
    if (!timeline) return std::nullopt;
    if (event == "add_account") return addMember(deviceID, *timeline, Principal::Kind::account, payload);
    if (event == "add_device") return addMember(deviceID, *timeline, Principal::Kind::device, payload);
    if (event == "remove_device") return removeTimelineDevice(deviceID, *timeline, payload);
    if (event == "create_timeline_link") return createTimelineLink(deviceID, *timeline, payload);
    if (event == "create_space_email" || event == "regenerate_space_email" || event == "remove_space_email") {
        return changeSpaceEmail(*timeline, event);
    }
    if (event == "delete_timeline") return deleteTimeline(deviceID, *timeline);
    if (event == "leave_timeline") return leaveTimeline(deviceID, *timeline);
    return std::nullopt;
}

// accounts:<A> remove_device {"id"}: one of the account's own devices leaves it for good.
ActivityLogs::Outcome SpaceEvents::removeAccountDevice(const std::string& accountID, const JSON& payload) {
    const std::string* removedID = identifier(payload, "id");
    if (!removedID) return refused(400, "remove_device needs an id");
    // Another account's device, an unknown one or one already removed: nothing of this account to remove.
    if (logs_.accountOfDevice(*removedID) != accountID) return refused(404, "not a device of this account");
    std::vector<std::string> timelines = spaces_.timelinesOf({Principal::Kind::account, accountID});
    for (const std::string& timeline : spaces_.timelinesOf({Principal::Kind::device, *removedID})) {
        timelines.push_back(timeline);
    }
    spaces_.removeDevice(*removedID);
    log().info("device removed from its account", {logPublic("device", *removedID)});

    Outcome outcome{ok(), {}, {}};
    appendTo(outcome, "accounts", accountID, "remove_device_activity", JSON::dictionary({{"device_id", JSON(*removedID)}}));
    // Every topic the removed device may have joined closes on its sockets; later events are refused.
    std::vector<std::string> removed{*removedID};
    outcome.closures.push_back({"accounts:" + accountID, removed});
    outcome.closures.push_back({"devices:" + *removedID, removed});
    for (const std::string& timeline : timelines) outcome.closures.push_back({"timelines:" + timeline, removed});
    return outcome;
}

// timelines:<T> add_account / add_device {"id", "encrypted_private_keys"}: a new member with the space's keys,
// or, for a current member, a delivery of keys (a new generation after a rotation).
ActivityLogs::Outcome SpaceEvents::addMember(const std::string& deviceID, const TimelineRecord& timeline,
                                             Principal::Kind kind, const JSON& payload) {
    bool isAccount = kind == Principal::Kind::account;
    const std::string* memberID = identifier(payload, "id");
    const JSON::Array* keys = encryptedPrivateKeys(payload, "encrypted_private_keys");
    if (!memberID || !keys) return refused(400, "an id and encrypted_private_keys are needed");

    JSON memberJSON;
    if (isAccount) {
        // Accounts add accounts; a user without an account shares with devices only.
        if (principalOf(deviceID).kind != Principal::Kind::account) return refused(403, "only an account adds an account");
        auto deleted = logs_.isAccountDeleted(*memberID);
        auto account = spaces_.publicAccount(*memberID);
        if (!deleted || *deleted || !account) return refused(404, "unknown account");
        memberJSON = std::move(*account);
    } else {
        auto device = devices_.device(*memberID);
        if (!device || !device->verified || device->removed) return refused(404, "unknown device");
        memberJSON = deviceJSON(*device);
    }
    JSON space = *logs_.space(timeline.spaceID);
    if (auto code = keysOutsideSpace(space, *keys)) return refused(*code, "a key of another space");

    return admit(timeline, space, {kind, *memberID}, std::move(memberJSON), *keys);
}

ActivityLogs::Outcome SpaceEvents::admit(const TimelineRecord& timeline, const JSON& space, const Principal& member,
                                         JSON memberJSON, const JSON::Array& keys) {
    bool isAccount = member.kind == Principal::Kind::account;
    bool isNew = !logs_.isMember(timeline.id, member);
    JSON timelineForMember = timelineJSON(timeline, space);
    spaces_.storePrivateKeys(member, keys);
    Outcome outcome{ok(), {}, {}};
    if (isNew) {
        logs_.addMember(timeline.id, member);
        appendTo(outcome, "timelines", timeline.id, isAccount ? "add_account_activity" : "add_device_activity",
                 JSON::dictionary({{isAccount ? "account" : "device", std::move(memberJSON)}}));
    }
    appendTo(outcome, logKindOf(member), member.id, "create_timeline_activity",
             JSON::dictionary({{"timeline", std::move(timelineForMember)},
                               {"encrypted_private_keys", JSON::array(keys)}}));
    return outcome;
}

ActivityLogs::Outcome SpaceEvents::addLinkedMember(const TimelineRecord& timeline, const Principal& member,
                                                   const JSON& payload) {
    const JSON::Array* keys = encryptedPrivateKeys(payload, "encrypted_private_keys");
    if (!keys) return refused(400, "encrypted_private_keys are needed");
    JSON space = *logs_.space(timeline.spaceID);
    if (keysOutsideSpace(space, *keys)) return refused(400, "a key of another space");
    if (logs_.isMember(timeline.id, member)) return refused(1000, "already a member");
    JSON memberJSON;
    if (member.kind == Principal::Kind::account) {
        auto account = spaces_.publicAccount(member.id);
        if (!account) return refused(400, "the account has no public form");
        memberJSON = std::move(*account);
    } else {
        auto device = devices_.device(member.id);
        if (!device) return refused(400, "unknown device");
        memberJSON = deviceJSON(*device);
    }
    return admit(timeline, space, member, std::move(memberJSON), *keys);
}

// timelines:<T> remove_device {"id", "next_public_key", "encrypted_private_keys"}: the device leaves the space,
// whose keys move to the next generation.
ActivityLogs::Outcome SpaceEvents::removeTimelineDevice(const std::string& deviceID, const TimelineRecord& timeline,
                                                        const JSON& payload) {
    const std::string* removedID = identifier(payload, "id");
    const JSON* next = payload.find("next_public_key");
    const JSON::Array* keys = encryptedPrivateKeys(payload, "encrypted_private_keys");
    const std::string* nextID = next ? identifier(*next, "id") : nullptr;
    const std::string* nextSpaceID = next ? identifier(*next, "space_id") : nullptr;
    const JSON* nextGeneration = next && next->isObject() ? next->find("generation") : nullptr;
    if (!removedID || !nextID || !nextSpaceID || !bytes(*next, "data", publicKeySize) || !nextGeneration ||
        !nextGeneration->isInteger() || !keys) {
        return refused(400, "remove_device needs an id, the next public key and encrypted_private_keys");
    }
    if (*nextSpaceID != timeline.spaceID) return refused(403, "not this timeline's space");
    Principal removed{Principal::Kind::device, *removedID};
    if (!logs_.isMember(timeline.id, removed)) return refused(404, "not a device of this timeline");
    Principal sender = principalOf(deviceID);
    bool removesItself = deviceID == *removedID;
    if (sender.kind != Principal::Kind::account && !removesItself && sender != timeline.owner) {
        return refused(403, "only an account, the owner or the device itself removes a device");
    }

    JSON space = *logs_.space(timeline.spaceID);
    // Generations are consecutive: of two rotations made at once, the second is refused and its maker
    // pulls the first.
    auto newest = newestGeneration(space).value_or(-1);
    if (newest == std::numeric_limits<std::int64_t>::max() || *nextGeneration->integerValue() != newest + 1) {
        return refused(422, "the next key's generation must follow the newest");
    }
    // A stored public key never changes: an id already in use is refused, whatever its data.
    if (hasPublicKey(space, *nextID)) return refused(422, "the next key's id is in use");
    if (auto code = keysOutsideSpace(space, *keys, nextID)) return refused(*code, "a key of another space");

    JSON key = JSON::dictionary({{"id", JSON(*nextID)},
                                 {"space_id", JSON(timeline.spaceID)},
                                 {"data", *next->find("data")},
                                 {"generation", JSON(newest + 1)}});
    JSON::Array publicKeys = publicKeysOf(space);
    publicKeys.push_back(key);
    space.set("public_keys", JSON::array(std::move(publicKeys)));
    logs_.saveSpace(timeline.spaceID, space);
    logs_.removeMember(timeline.id, removed);
    log().info("device removed from a timeline",
               {logPublic("timeline", timeline.id), logPublic("device", *removedID)});

    Outcome outcome{ok(), {}, {}};
    JSON timelineForSender = timelineJSON(timeline, space);
    appendTo(outcome, "timelines", timeline.id, "remove_device_activity",
             JSON::dictionary({{"device_id", JSON(*removedID)}, {"next_public_key", std::move(key)}}));
    appendTo(outcome, "devices", *removedID, "removed_from_timeline_activity",
             JSON::dictionary({{"timeline_id", JSON(timeline.id)}}));
    // The keys are sealed for the sender's account (or device): its other devices get the new generation
    // through its own log. Other members get theirs through the adds that follow.
    if (!removesItself) {
        spaces_.storePrivateKeys(sender, *keys);
        appendTo(outcome, logKindOf(sender), sender.id, "create_timeline_activity",
                 JSON::dictionary({{"timeline", std::move(timelineForSender)},
                                   {"encrypted_private_keys", JSON::array(*keys)}}));
    }
    outcome.closures.push_back({"timelines:" + timeline.id, std::vector<std::string>{*removedID}});
    return outcome;
}

// timelines:<T> create_timeline_link: a link whose key pair opens the space's keys sealed for it.
ActivityLogs::Outcome SpaceEvents::createTimelineLink(const std::string& deviceID, const TimelineRecord& timeline,
                                                      const JSON& payload) {
    const std::string* linkID = identifier(payload, "id");
    const JSON* keyPair = payload.find("keypair");
    const JSON* symmetricKey = payload.find("symmetric_key");
    const JSON::Array* spaceKeys = encryptedPrivateKeys(payload, "encrypted_space_private_keys");
    const JSON* encryptedMetadata = payload.find("encrypted_metadata");
    const std::string* targetID = symmetricKey ? identifier(*symmetricKey, "target_public_key_id") : nullptr;
    const std::string* linkKey = symmetricKey ? bytes(*symmetricKey, "encrypted_data") : nullptr;
    if (!linkID || !keyPair || !bytes(*keyPair, "public_key", publicKeySize) ||
        !bytes(*keyPair, "encrypted_private_key") || !targetID || !linkKey || !spaceKeys ||
        (encryptedMetadata && !encryptedMetadata->isNull() && !bytes(payload, "encrypted_metadata"))) {
        return refused(400, "create_timeline_link needs an id, a keypair, a symmetric_key and the space's keys");
    }
    JSON space = *logs_.space(timeline.spaceID);
    // A timeline's link seals keys of its own space only.
    if (!hasPublicKey(space, *targetID)) return refused(403, "the target key is not of this timeline's space");
    if (auto code = keysOutsideSpace(space, *spaceKeys)) return refused(*code, "a key of another space");
    if (spaces_.timelineLink(*linkID)) return refused(1000, "duplicate");

    JSON link = JSON::dictionary({{"id", JSON(*linkID)},
                                  {"generation", JSON(1)},
                                  {"keypair", JSON::dictionary({{"public_key", *keyPair->find("public_key")},
                                                                {"encrypted_private_key",
                                                                 *keyPair->find("encrypted_private_key")}})},
                                  {"timeline_id", JSON(timeline.id)},
                                  {"expires_at", JSON()}});
    if (encryptedMetadata && !encryptedMetadata->isNull()) link.set("encrypted_metadata", *encryptedMetadata);
    // The creator is the socket's device (and its account), never a member of the payload.
    std::optional<std::string> account = logs_.accountOfDevice(deviceID);
    spaces_.insertTimelineLink({*linkID, timeline.id, link, JSON::array(*spaceKeys), *targetID, *linkKey, deviceID,
                                account});
    Outcome outcome{ok(), {}, {}};
    appendTo(outcome, "timelines", timeline.id, "create_timeline_link_activity",
             JSON::dictionary({{"timeline_link", std::move(link)},
                               {"encrypted_link_key", JSON(*linkKey)},
                               {"target_public_key_id", JSON(*targetID)}}));
    return outcome;
}

// timelines:<T> create_space_email / regenerate_space_email / remove_space_email, all {}.
ActivityLogs::Outcome SpaceEvents::changeSpaceEmail(const TimelineRecord& timeline, const std::string& event) {
    JSON space = *logs_.space(timeline.spaceID);
    bool hasAddress = space.stringValue("email_address") != nullptr;
    if (event == "create_space_email" && hasAddress) return refused(1000, "the space has an address");
    // Nothing to regenerate or remove is no failure: a refusal would hold back the sender's queue.
    if (event != "create_space_email" && !hasAddress) return {ok(), {}, {}};
    if (event == "remove_space_email") space.removeValue("email_address");
    else space.set("email_address", JSON(randomMailbox() + "@" + mailDomain_));
    space.set("generation", JSON(space.intValue("generation").value_or(0) + 1));
    logs_.saveSpace(timeline.spaceID, space);
    Outcome outcome{ok(), {}, {}};
    appendTo(outcome, "timelines", timeline.id, "update_space_activity", JSON::dictionary({{"space", std::move(space)}}));
    return outcome;
}

// timelines:<T> delete_timeline {}: the owner (any member once the timeline has none) deletes it for everyone.
ActivityLogs::Outcome SpaceEvents::deleteTimeline(const std::string& deviceID, const TimelineRecord& timeline) {
    if (spaces_.isAccountTimeline(timeline.id)) return refused(403, "an account's own timeline goes with the account");
    bool ownerless = timeline.owner.id.empty();
    // Another member has already removed the space on its side and drops a refusal: it leaves instead, so
    // that it stays no member of a space it no longer has.
    if (!ownerless && principalOf(deviceID) != timeline.owner) return leaveTimeline(deviceID, timeline);
    logs_.markTimelineDeleted(timeline.id);
    Outcome outcome{ok(), {}, {}};
    for (const Principal& member : logs_.members(timeline.id)) {
        appendTo(outcome, logKindOf(member), member.id, "delete_timeline_activity",
                 JSON::dictionary({{"timeline_id", JSON(timeline.id)}}));
    }
    outcome.closures.push_back({"timelines:" + timeline.id, std::nullopt});
    return outcome;
}

// timelines:<T> leave_timeline {}: the sender's account (or device) stops being a member.
ActivityLogs::Outcome SpaceEvents::leaveTimeline(const std::string& deviceID, const TimelineRecord& timeline) {
    // Leaving it would take the account's own space off all of its devices.
    if (spaces_.isAccountTimeline(timeline.id)) return refused(403, "an account's own timeline goes with the account");
    Principal leaver = principalOf(deviceID);
    logs_.removeMember(timeline.id, leaver);
    Outcome outcome{ok(), {}, {}};
    bool isAccount = leaver.kind == Principal::Kind::account;
    appendTo(outcome, "timelines", timeline.id, isAccount ? "account_left_timeline_activity" : "device_left_timeline_activity",
             JSON::dictionary({{isAccount ? "account_id" : "device_id", JSON(leaver.id)}}));
    appendTo(outcome, logKindOf(leaver), leaver.id, "removed_from_timeline_activity",
             JSON::dictionary({{"timeline_id", JSON(timeline.id)}}));
    outcome.closures.push_back({"timelines:" + timeline.id,
                                isAccount ? logs_.devicesOfAccount(leaver.id) : std::vector<std::string>{deviceID}});
    // An owner who leaves lets the members that stay delete the timeline; the last one to leave ends it.
    if (leaver == timeline.owner) spaces_.clearOwner(timeline.id);
    if (logs_.members(timeline.id).empty()) logs_.markTimelineDeleted(timeline.id);
    return outcome;
}

}  // namespace quoril::Server
