#include "Server/ItemEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"
#include "Server/DeviceRegistry.hpp"

#include <algorithm>
#include <array>

namespace quoril::Server {

namespace {

using Outcome = ActivityLogs::Outcome;

Outcome accepted() {
    return {JSON::dictionary({{"status", JSON("ok")}, {"response", JSON::dictionary()}}), {}, {}};
}

Outcome refused(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

const std::string* identifier(const JSON& object, std::string_view key) {
    const std::string* text = object.stringValue(key);
    return text && DeviceRegistry::isCanonicalIdentifier(*text) ? text : nullptr;
}

const std::string* bytes(const JSON& object, std::string_view key) {
    const std::string* text = object.stringValue(key);
    return text && base64URLDecoded(*text) ? text : nullptr;
}

const std::string* timestamp(const JSON& object, std::string_view key) {
    const std::string* text = object.stringValue(key);
    return text && PreciseISO8601DateFormatter().date(*text) ? text : nullptr;
}

std::optional<std::int64_t> integer(const JSON& object, std::string_view key) {
    const JSON* value = object.find(key);
    return value && value->isInteger() ? value->integerValue() : std::nullopt;
}

bool isAbsent(const JSON& object, std::string_view key) {
    const JSON* value = object.find(key);
    return !value || value->isNull();
}

// The file record of an attachment, checked member by member as the clients read it; empty when it is malformed.
std::optional<JSON> fileForm(const JSON& file, const std::string& attachmentID) {
    static constexpr std::array<std::string_view, 3> states{"complete", "incomplete", "cancelled"};
    const std::string* state = file.stringValue("state");
    auto size = integer(file, "size");
    auto chunkCount = integer(file, "chunk_count");
    auto maxChunkSize = integer(file, "max_chunk_byte_size");
    if (!file.isObject() || !file.stringValue("attachment_id") || *file.stringValue("attachment_id") != attachmentID ||
        !file.stringValue("mime") || !size || *size < 0 || !state ||
        std::find(states.begin(), states.end(), *state) == states.end() || !chunkCount || *chunkCount < 0 ||
        !maxChunkSize || *maxChunkSize <= 0 || !bytes(file, "stream_header") || !timestamp(file, "updated_at")) {
        return std::nullopt;
    }
    JSON form = JSON::dictionary();
    for (std::string_view key : {"attachment_id", "mime", "size", "state", "chunk_count", "max_chunk_byte_size",
                                 "stream_header", "updated_at"}) {
        form.set(key, *file.find(key));
    }
    return form;
}

// The links an attachment keeps: other elements than links to attachments are the clients' to skip, but a link to
// an attachment that they could not read would stop every reader of the attachment.
std::optional<JSON> linksForm(const JSON* links) {
    if (!links || links->isNull()) return JSON::array();
    const JSON::Array* elements = links->arrayValue();
    if (!elements) return std::nullopt;
    for (const JSON& link : *elements) {
        if (!link.isObject()) return std::nullopt;
        const std::string* type = link.stringValue("type");
        if (type && *type == "attachment" && (!identifier(link, "attachment_id") || !identifier(link, "item_id"))) {
            return std::nullopt;
        }
    }
    return *links;
}

// An attachment's wire form from a payload, with only the members the form has (the creators and the generation
// are the caller's to set); empty with the reason when a member is missing or malformed.
std::optional<JSON> attachmentForm(const JSON& payload, std::string& problem) {
    const std::string* id = identifier(payload, "id");
    if (!id || !identifier(payload, "item_id")) {
        problem = "an attachment needs an id and an item_id";
        return std::nullopt;
    }
    const JSON* metadata = payload.find("metadata");
    if (!bytes(payload, "encrypted_key") || !metadata || !metadata->isObject() ||
        !bytes(payload, "encrypted_metadata") || !timestamp(payload, "inserted_at") ||
        !timestamp(payload, "updated_at")) {
        problem = "an attachment needs encrypted_key, metadata, encrypted_metadata, inserted_at and updated_at";
        return std::nullopt;
    }
    if (!isAbsent(payload, "parent_id") && !identifier(payload, "parent_id")) {
        problem = "parent_id must be an identifier";
        return std::nullopt;
    }
    auto links = linksForm(payload.find("links"));
    if (!links) {
        problem = "links must be objects, and a link to an attachment needs its attachment_id and item_id";
        return std::nullopt;
    }
    JSON form = JSON::dictionary({{"links", std::move(*links)}});
    for (std::string_view key :
         {"id", "item_id", "encrypted_key", "metadata", "encrypted_metadata", "inserted_at", "updated_at"}) {
        form.set(key, *payload.find(key));
    }
    if (!isAbsent(payload, "parent_id")) form.set("parent_id", *payload.find("parent_id"));
    if (!isAbsent(payload, "file")) {
        auto file = fileForm(*payload.find("file"), *id);
        if (!file) {
            problem = "the file record is malformed";
            return std::nullopt;
        }
        form.set("file", std::move(*file));
    }
    return form;
}

bool isKeyOfSpace(const JSON& space, const std::string& publicKeyID) {
    const JSON::Array* keys = space.arrayValue("public_keys");
    return keys && std::any_of(keys->begin(), keys->end(), [&](const JSON& key) {
               const std::string* id = key.stringValue("id");
               return id && *id == publicKeyID;
           });
}

}  // namespace

ItemEvents::ItemEvents(SyncStorage& sync, ItemStorage& items, std::function<Date()> now)
    : sync_(sync), items_(items), now_(std::move(now)) {}

bool ItemEvents::handles(std::string_view topicKind, std::string_view event) {
    if (topicKind == "devices") {
        return event == "create_item" || event == "update_item" || event == "create_attachment" ||
               event == "update_attachment";
    }
    if (topicKind == "timelines") {
        return event == "add_item_to_space" || event == "remove_item_from_space" ||
               event == "update_item_in_space_metadata";
    }
    return false;
}

Outcome ItemEvents::handle(const std::string& deviceID, const std::string& topicKind, const std::string& topicID,
                           const std::string& event, const JSON& payload) {
    if (topicKind == "devices") {
        if (event == "create_item") return createItem(deviceID, payload);
        if (event == "update_item") return updateItem(deviceID, payload);
        if (event == "create_attachment") return createAttachment(deviceID, payload);
        if (event == "update_attachment") return updateAttachment(deviceID, payload);
    }
    if (topicKind == "timelines") {
        auto timeline = sync_.timeline(topicID);
        if (!timeline) return refused(404, "unknown timeline");
        if (event == "add_item_to_space") return addItemToSpace(deviceID, *timeline, payload);
        if (event == "remove_item_from_space") return removeItemFromSpace(*timeline, payload);
        if (event == "update_item_in_space_metadata") return updateItemInSpaceMetadata(*timeline, payload);
    }
    return refused(404, "unknown event");
}

Principal ItemEvents::principalOf(const std::string& deviceID) {
    if (auto account = sync_.accountOfDevice(deviceID)) return {Principal::Kind::account, *account};
    return {Principal::Kind::device, deviceID};
}

bool ItemEvents::canReach(const std::string& deviceID, const ItemRecord& item) {
    Principal principal = principalOf(deviceID);
    if (item.createdByDeviceID == deviceID) return true;
    if (principal.kind == Principal::Kind::account && item.createdByAccountID == principal.id) return true;
    auto timelines = items_.timelinesHoldingItem(item.id);
    return std::any_of(timelines.begin(), timelines.end(),
                       [&](const std::string& timeline) { return sync_.isMember(timeline, principal); });
}

bool ItemEvents::canRead(const std::string& deviceID, const std::string& attachmentID) {
    const auto attachment = items_.attachment(attachmentID);
    const std::string* itemID = attachment ? attachment->stringValue("item_id") : nullptr;
    const auto item = itemID ? items_.item(*itemID) : std::nullopt;
    return item && canReach(deviceID, *item);
}

std::string ItemEvents::now() const {
    return PreciseISO8601DateFormatter().string(now_());
}

void ItemEvents::append(Outcome& outcome, const std::string& timelineID, const std::string& type, JSON body) {
    LogEntry entry = sync_.append("timelines", timelineID, type, body, now());
    outcome.broadcasts.push_back({"timelines:" + timelineID, entry.json()});
}

// An update_attachment entry's body: the attachment as stored and who changed it.
JSON ItemEvents::updateOf(const std::string& deviceID, const JSON& attachment) {
    Principal updater = principalOf(deviceID);
    JSON body = JSON::dictionary({{"attachment", attachment}, {"updated_by_device_id", JSON(deviceID)}});
    if (updater.kind == Principal::Kind::account) body.set("updated_by_account_id", JSON(updater.id));
    return body;
}

void ItemEvents::appendToTimelinesHolding(Outcome& outcome, const std::string& itemID, const std::string& type,
                                          const JSON& body) {
    for (const std::string& timeline : items_.timelinesHoldingItem(itemID)) append(outcome, timeline, type, body);
}

Outcome ItemEvents::createItem(const std::string& deviceID, const JSON& payload) {
    const std::string* id = identifier(payload, "id");
    const std::string* localInsertedAt = timestamp(payload, "local_inserted_at");
    if (!id || !localInsertedAt) return refused(400, "create_item needs an id and local_inserted_at");
    if (!isAbsent(payload, "encrypted_metadata") && !bytes(payload, "encrypted_metadata")) {
        return refused(400, "encrypted_metadata must be base64url text");
    }
    if (items_.item(*id)) return refused(1000, "duplicate");
    Principal creator = principalOf(deviceID);
    ItemRecord item{*id,
                    deviceID,
                    creator.kind == Principal::Kind::account ? std::optional<std::string>(creator.id) : std::nullopt,
                    1,
                    std::nullopt,
                    *localInsertedAt,
                    now()};
    if (const std::string* metadata = payload.stringValue("encrypted_metadata")) item.encryptedMetadata = *metadata;
    items_.saveItem(item);
    // No space holds a new item yet: it reaches other devices when it is added to one.
    return accepted();
}

Outcome ItemEvents::updateItem(const std::string& deviceID, const JSON& payload) {
    const std::string* id = identifier(payload, "id");
    auto generation = integer(payload, "generation");
    if (!id || !generation) return refused(400, "update_item needs an id and a generation");
    if (!isAbsent(payload, "encrypted_metadata") && !bytes(payload, "encrypted_metadata")) {
        return refused(400, "encrypted_metadata must be base64url text");
    }
    auto item = items_.item(*id);
    if (!item || !canReach(deviceID, *item)) return refused(404, "unknown item");
    if (*generation != item->generation) return refused(422, "stale generation");
    item->generation += 1;
    const std::string* metadata = payload.stringValue("encrypted_metadata");
    item->encryptedMetadata = metadata ? std::optional<std::string>(*metadata) : std::nullopt;
    items_.saveItem(*item);
    Outcome outcome = accepted();
    appendToTimelinesHolding(outcome, item->id, "update_item_activity", JSON::dictionary({{"item", item->json()}}));
    return outcome;
}

Outcome ItemEvents::createAttachment(const std::string& deviceID, const JSON& payload) {
    std::string problem;
    auto form = attachmentForm(payload, problem);
    if (!form) return refused(400, problem);
    const std::string& id = *form->stringValue("id");
    if (items_.attachment(id)) return refused(1000, "duplicate");
    auto item = items_.item(*form->stringValue("item_id"));
    if (!item || !canReach(deviceID, *item)) return refused(404, "unknown item");
    Principal creator = principalOf(deviceID);
    form->set("created_by_device_id", JSON(deviceID));
    if (creator.kind == Principal::Kind::account) form->set("created_by_account_id", JSON(creator.id));
    form->set("generation", JSON(1));
    items_.saveAttachment(*form);
    Outcome outcome = accepted();
    appendToTimelinesHolding(outcome, item->id, "create_attachment_activity",
                             JSON::dictionary({{"attachment", *form}}));
    return outcome;
}

Outcome ItemEvents::updateAttachment(const std::string& deviceID, const JSON& payload) {
    std::string problem;
    auto form = attachmentForm(payload, problem);
    auto generation = integer(payload, "generation");
    if (!form) return refused(400, problem);
    if (!generation) return refused(400, "update_attachment needs a generation");
    auto stored = items_.attachment(*form->stringValue("id"));
    auto item = stored ? items_.item(*stored->stringValue("item_id")) : std::nullopt;
    if (!stored || !item || !canReach(deviceID, *item)) return refused(404, "unknown attachment");
    if (*generation != stored->intValue("generation").value_or(0)) return refused(422, "stale generation");
    // Moving an attachment to another item would move it into that item's spaces.
    if (*form->stringValue("item_id") != item->id) return refused(409, "an attachment stays with its item");
    // Who made it and when it was stored stay as they were; only the content changes.
    for (std::string_view key : {"created_by_device_id", "created_by_account_id", "inserted_at"}) {
        if (const JSON* value = stored->find(key)) form->set(key, *value);
    }
    form->set("generation", JSON(*generation + 1));
    items_.saveAttachment(*form);
    Outcome outcome = accepted();
    appendToTimelinesHolding(outcome, item->id, "update_attachment_activity", updateOf(deviceID, *form));
    return outcome;
}

Outcome ItemEvents::completeFile(const std::string& deviceID, const std::string& attachmentID) {
    auto stored = items_.attachment(attachmentID);
    const JSON* file = stored ? stored->find("file") : nullptr;
    if (!file || !file->isObject()) return accepted();
    const std::string* state = file->stringValue("state");
    if (state && *state == "complete") return accepted();
    JSON completed = *file;
    completed.set("state", JSON("complete"));
    completed.set("updated_at", JSON(now()));
    stored->set("file", std::move(completed));
    // A higher generation with a complete file is how the readers learn that the content can be downloaded.
    stored->set("generation", JSON(stored->intValue("generation").value_or(0) + 1));
    items_.saveAttachment(*stored);
    Outcome outcome = accepted();
    appendToTimelinesHolding(outcome, *stored->stringValue("item_id"), "update_attachment_activity",
                             updateOf(deviceID, *stored));
    return outcome;
}

Outcome ItemEvents::addItemToSpace(const std::string& deviceID, const TimelineRecord& timeline, const JSON& payload) {
    // The clients write "item_id"; their reader takes "id" first when it is text.
    const std::string* itemID = payload.stringValue("id") ? identifier(payload, "id") : identifier(payload, "item_id");
    const std::string* spaceID = identifier(payload, "space_id");
    const std::string* targetID = identifier(payload, "target_public_key_id");
    const std::string* itemKey = bytes(payload, "encrypted_item_key");
    if (!itemID || !spaceID || !targetID || !itemKey) {
        return refused(400, "add_item_to_space needs item_id, space_id, target_public_key_id and encrypted_item_key");
    }
    if (*spaceID != timeline.spaceID) return refused(403, "not this timeline's space");
    auto item = items_.item(*itemID);
    if (!item || !canReach(deviceID, *item)) return refused(404, "unknown item");
    if (items_.membership(*spaceID, *itemID)) return refused(1000, "duplicate");
    // A key the space does not have would leave every reader unable to open the item.
    if (!isKeyOfSpace(*sync_.space(*spaceID), *targetID)) return refused(400, "not a public key of this space");
    const JSON* metadata = payload.find("metadata");
    ItemMembershipRecord membership{
        *spaceID, *itemID,   1,    metadata && metadata->isObject() ? std::optional<JSON>(*metadata) : std::nullopt,
        *itemKey, *targetID, now()};
    items_.saveMembership(membership);

    JSON body = JSON::dictionary({{"item", item->json()},
                                  {"space_id", JSON(*spaceID)},
                                  {"encrypted_item_key", JSON(*itemKey)},
                                  {"target_public_key_id", JSON(*targetID)},
                                  {"item_in_space_generation", JSON(membership.generation)},
                                  {"item_in_space_inserted_at", JSON(membership.insertedAt)}});
    if (membership.metadata) body.set("item_in_space_metadata", *membership.metadata);
    Outcome outcome = accepted();
    append(outcome, timeline.id, "add_item_to_space_activity", std::move(body));
    // Attachments made before the item joined this space would otherwise never reach its members.
    for (JSON& attachment : items_.attachmentsOfItem(*itemID)) {
        if (!isAbsent(attachment, "deleted_at")) continue;
        append(outcome, timeline.id, "create_attachment_activity",
               JSON::dictionary({{"attachment", std::move(attachment)}}));
    }
    return outcome;
}

Outcome ItemEvents::removeItemFromSpace(const TimelineRecord& timeline, const JSON& payload) {
    const std::string* itemID = identifier(payload, "id");
    const std::string* spaceID = identifier(payload, "space_id");
    if (!itemID || !spaceID) return refused(400, "remove_item_from_space needs an id and a space_id");
    if (*spaceID != timeline.spaceID) return refused(403, "not this timeline's space");
    if (!items_.membership(*spaceID, *itemID)) return refused(404, "the item is not in this space");
    items_.removeMembership(*spaceID, *itemID);
    Outcome outcome = accepted();
    append(outcome, timeline.id, "remove_item_from_space_activity",
           JSON::dictionary({{"item_id", JSON(*itemID)}, {"space_id", JSON(*spaceID)}}));
    return outcome;
}

Outcome ItemEvents::updateItemInSpaceMetadata(const TimelineRecord& timeline, const JSON& payload) {
    const std::string* itemID = identifier(payload, "item_id");
    const std::string* spaceID = identifier(payload, "space_id");
    const std::string* targetID = identifier(payload, "target_public_key_id");
    const JSON* metadata = payload.find("metadata");
    auto generation = integer(payload, "generation");
    // The readers of the log entry take only an object as the metadata.
    if (!itemID || !spaceID || !targetID || !metadata || !metadata->isObject() || !generation) {
        return refused(400,
                       "update_item_in_space_metadata needs item_id, space_id, target_public_key_id, metadata "
                       "(an object) and generation");
    }
    if (*spaceID != timeline.spaceID) return refused(403, "not this timeline's space");
    auto membership = items_.membership(*spaceID, *itemID);
    if (!membership) return refused(404, "the item is not in this space");
    if (!isKeyOfSpace(*sync_.space(*spaceID), *targetID)) return refused(400, "not a public key of this space");
    if (*generation != membership->generation) return refused(422, "stale generation");
    membership->generation += 1;
    membership->metadata = *metadata;
    items_.saveMembership(*membership);
    Outcome outcome = accepted();
    append(outcome, timeline.id, "update_item_in_space_metadata_activity",
           JSON::dictionary({{"item_id", JSON(*itemID)},
                             {"space_id", JSON(*spaceID)},
                             {"target_public_key_id", JSON(*targetID)},
                             {"item_in_space_generation", JSON(membership->generation)},
                             {"item_in_space_metadata", *metadata},
                             {"item_in_space_inserted_at", JSON(membership->insertedAt)}}));
    return outcome;
}

}  // namespace quoril::Server
