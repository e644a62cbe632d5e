#include "Models/IncomingActivities/TimelineActivity.hpp"

#include "Models/Coding/ModelErrors.hpp"

namespace quoril::Models {
namespace {

using EntryReader = ActivityCases::EntryReader;

ActivityTypes& timelineTypes() {
    static ActivityTypes types(TimelineActivity::Type::wireTypes);
    return types;
}

Identifier identifier(const std::string& text) {
    return Identifier::fromBase64URLEncoded(text);
}

// A membership's three members; the item and space are written by the case.
void writeMembership(WireWriter& writer, const RemoteItemMembership& membership) {
    writer.put("item_in_space_generation", membership.generation);
    if (membership.metadata && membership.metadata->isObject()) writer.put("item_in_space_metadata", *membership.metadata);
    writer.put("item_in_space_inserted_at", membership.insertedAt);
}

}  // namespace


TimelineActivity::AddAccount TimelineActivity::AddAccount::read(EntryReader& entry) {
    const JSON& account = entry.payload.object("account");
    entry.membersFound();
    return {RemoteAccount::fromWire(account)};
}

void TimelineActivity::AddAccount::write(WireWriter& writer) const {
    writer.put("account", account.json());
}

TimelineActivity::AddDevice TimelineActivity::AddDevice::read(EntryReader& entry) {
    const JSON& device = entry.payload.object("device");
    entry.membersFound();
    return {RemoteDevice::fromWire(device)};
}

void TimelineActivity::AddDevice::write(WireWriter& writer) const {
    writer.put("device", device.json());
}

TimelineActivity::AddItemToSpace TimelineActivity::AddItemToSpace::read(EntryReader& entry) {
    const WireReader& payload = entry.payload;
    const JSON& item = payload.object("item");
    const std::string& spaceText = payload.text("space_id");
    Data encryptedItemKey = payload.bytes("encrypted_item_key");
    const std::string& targetText = payload.text("target_public_key_id");
    const JSON* metadata = payload.json().find("item_in_space_metadata");
    std::int64_t generation = payload.json().intValue("item_in_space_generation").value_or(0);
    Date membershipInsertedAt = payload.optionalDate("item_in_space_inserted_at").value_or(entry.insertedAt);
    entry.membersFound();
    RemoteItem remoteItem = RemoteItem::fromWire(item);
    Identifier spaceID = identifier(spaceText);
    Identifier targetID = identifier(targetText);
    RemoteItemMembership membership{spaceID, remoteItem.id, generation,
                                    metadata && metadata->isObject() ? std::optional<JSON>(*metadata) : std::nullopt,
                                    membershipInsertedAt};
    return {std::move(remoteItem), std::move(spaceID), std::move(membership), std::move(encryptedItemKey),
            std::move(targetID)};
}

void TimelineActivity::AddItemToSpace::write(WireWriter& writer) const {
    writer.put("item", item.json()).put("space_id", spaceID).put("encrypted_item_key", encryptedItemKey);
    writer.put("target_public_key_id", targetID);
    writeMembership(writer, itemMembership);
}

TimelineActivity::CreateAttachment TimelineActivity::CreateAttachment::read(EntryReader& entry) {
    const JSON& attachment = entry.payload.object("attachment");
    entry.membersFound();
    return {RemoteAttachment::fromWire(attachment)};
}

void TimelineActivity::CreateAttachment::write(WireWriter& writer) const {
    writer.put("attachment", attachment.json());
}

TimelineActivity::CreateTimelineLink TimelineActivity::CreateTimelineLink::read(EntryReader& entry) {
    const JSON& link = entry.payload.object("timeline_link");
    Data encryptedLinkKey = entry.payload.bytes("encrypted_link_key");
    const std::string& targetText = entry.payload.text("target_public_key_id");
    entry.membersFound();
    RemoteTimelineLink timelineLink = RemoteTimelineLink::fromWire(link);
    return {std::move(timelineLink), std::move(encryptedLinkKey), identifier(targetText)};
}

void TimelineActivity::CreateTimelineLink::write(WireWriter& writer) const {
    writer.put("timeline_link", timelineLink.json()).put("encrypted_link_key", encryptedLinkKey);
    writer.put("target_public_key_id", targetID);
}

template <typename Traits>
TimelineActivity::Removal<Traits> TimelineActivity::Removal<Traits>::read(EntryReader& entry) {
    const std::string& text = entry.payload.text(Traits::key);
    const JSON& next = entry.payload.object("next_public_key");
    entry.membersFound();
    Identifier id = identifier(text);
    return {std::move(id), RemotePublicKey::parse(next)};
}

template <typename Traits>
void TimelineActivity::Removal<Traits>::write(WireWriter& writer) const {
    writer.put(Traits::key, id).put("next_public_key", next.json());
}

template struct TimelineActivity::Removal<TimelineActivity::AccountKey>;
template struct TimelineActivity::Removal<TimelineActivity::DeviceKey>;

TimelineActivity::RemoveItemFromSpace TimelineActivity::RemoveItemFromSpace::read(EntryReader& entry) {
    const std::string& spaceText = entry.payload.text("space_id");
    const std::string& itemText = entry.payload.text("item_id");
    entry.membersFound();
    Identifier spaceID = identifier(spaceText);
    return {identifier(itemText), std::move(spaceID)};
}

void TimelineActivity::RemoveItemFromSpace::write(WireWriter& writer) const {
    writer.put("item_id", itemID).put("space_id", spaceID);
}

TimelineActivity::TickItem TimelineActivity::TickItem::read(EntryReader& entry) {
    const JSON& item = entry.payload.object("item");
    const std::string& spaceText = entry.payload.text("space_id");
    Data encryptedItemKey = entry.payload.bytes("encrypted_item_key");
    const std::string& targetText = entry.payload.text("target_public_key_id");
    entry.membersFound();
    RemoteItemWithAttachments remoteItem = RemoteItemWithAttachments::fromWire(item);
    Identifier spaceID = identifier(spaceText);
    return {std::move(remoteItem), std::move(encryptedItemKey), std::move(spaceID), identifier(targetText)};
}

void TimelineActivity::TickItem::write(WireWriter& writer) const {
    writer.put("item", item.json()).put("space_id", spaceID).put("encrypted_item_key", encryptedItemKey);
    writer.put("target_public_key_id", targetID);
}

TimelineActivity::UpdateAccount TimelineActivity::UpdateAccount::read(EntryReader& entry) {
    const JSON& account = entry.payload.object("account");
    entry.membersFound();
    return {RemoteAccount::fromWire(account)};
}

void TimelineActivity::UpdateAccount::write(WireWriter& writer) const {
    writer.put("account", account.json());
}

TimelineActivity::UpdateAttachment TimelineActivity::UpdateAttachment::read(EntryReader& entry) {
    const JSON& attachment = entry.payload.object("attachment");
    std::optional<Identifier> updatedByDeviceID = entry.payload.optionalIdentifier("updated_by_device_id");
    std::optional<Identifier> updatedByAccountID = entry.payload.optionalIdentifier("updated_by_account_id");
    entry.membersFound();
    return {RemoteAttachment::fromWire(attachment), std::move(updatedByDeviceID), std::move(updatedByAccountID)};
}

void TimelineActivity::UpdateAttachment::write(WireWriter& writer) const {
    writer.put("attachment", attachment.json());
    writer.putIfPresent("updated_by_device_id", updatedByDeviceID).putIfPresent("updated_by_account_id", updatedByAccountID);
}

TimelineActivity::UpdateItem TimelineActivity::UpdateItem::read(EntryReader& entry) {
    const JSON& item = entry.payload.object("item");
    entry.membersFound();
    return {RemoteItem::fromWire(item)};
}

void TimelineActivity::UpdateItem::write(WireWriter& writer) const {
    writer.put("item", item.json());
}

TimelineActivity::UpdateItemInSpaceMetadata TimelineActivity::UpdateItemInSpaceMetadata::read(EntryReader& entry) {
    const WireReader& payload = entry.payload;
    const std::string& itemText = payload.text("item_id");
    const std::string& spaceText = payload.text("space_id");
    const std::string& targetText = payload.text("target_public_key_id");
    std::int64_t generation = payload.int64("item_in_space_generation");
    const JSON& metadata = payload.object("item_in_space_metadata");
    Date membershipInsertedAt = payload.date("item_in_space_inserted_at");
    entry.membersFound();
    Identifier itemID = identifier(itemText);
    Identifier spaceID = identifier(spaceText);
    Identifier targetID = identifier(targetText);
    RemoteItemMembership membership{spaceID, itemID, generation, metadata, membershipInsertedAt};
    return {std::move(spaceID), std::move(itemID), std::move(membership), std::move(targetID)};
}

void TimelineActivity::UpdateItemInSpaceMetadata::write(WireWriter& writer) const {
    writer.put("item_id", itemID).put("space_id", spaceID).put("target_public_key_id", targetID);
    writeMembership(writer, itemMembership);
}

TimelineActivity::UpdateSpace TimelineActivity::UpdateSpace::read(EntryReader& entry) {
    const JSON& space = entry.payload.object("space");
    entry.membersFound();
    return {RemoteSpace::fromWire(space)};
}

void TimelineActivity::UpdateSpace::write(WireWriter& writer) const {
    writer.put("space", space.json());
}

TimelineActivity::UpdateTimeline TimelineActivity::UpdateTimeline::read(EntryReader& entry) {
    const JSON& timeline = entry.payload.object("timeline");
    entry.membersFound();
    return {RemoteTimeline::fromWire(timeline)};
}

void TimelineActivity::UpdateTimeline::write(WireWriter& writer) const {
    writer.put("timeline", timeline.json());
}

TimelineActivity::UpdateTimelineLink TimelineActivity::UpdateTimelineLink::read(EntryReader& entry) {
    const JSON& link = entry.payload.object("timeline_link");
    entry.membersFound();
    return {RemoteTimelineLink::fromWire(link)};
}

void TimelineActivity::UpdateTimelineLink::write(WireWriter& writer) const {
    writer.put("timeline_link", timelineLink.json());
}

std::string_view TimelineActivity::Type::description() const noexcept {
    if (std::holds_alternative<UpdateItemInSpaceMetadata>(value)) return "update_item_in_space_metadata";
    return wireType();
}

TimelineActivity TimelineActivity::fromWire(const JSON& json) {
    auto common = ActivityCases::EntryCommon::read(WireReader(json, "TimelineActivity"), "timeline_id");
    auto index = caseIndex(Type::wireTypes, common.type);
    if (!index) throw RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, common.type);
    WireReader payload(json, Type::wireTypes[*index]);
    EntryReader entry{payload, common.idText, common.insertedAt, std::nullopt};
    Type type{readCase<decltype(Type::value)>(*index, entry)};
    Identifier timelineID = identifier(common.logIDText);
    return TimelineActivity{std::move(*entry.id), std::move(type),  common.offset,     std::move(timelineID),
                            common.insertedAt,    common.deletedAt, common.isProcessed};
}

JSON TimelineActivity::json() const {
    WireWriter writer = ActivityCases::writeEntryCommon(id, offset, "timeline_id", timelineID, insertedAt, deletedAt,
                                                        isProcessed, type.wireType());
    std::visit([&](const auto& payload) { payload.write(writer); }, type.value);
    return std::move(writer).json();
}

std::shared_ptr<const ActivityTypes::Set> TimelineActivity::supportedTypes() {
    return timelineTypes().current();
}

void TimelineActivity::setSupportedTypes(ActivityTypes::Set types) {
    timelineTypes().replace(std::move(types));
}

}  // namespace quoril::Models
