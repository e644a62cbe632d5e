#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"

#include "Models/Coding/ModelErrors.hpp"
#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"
#include "Models/Coding/Overloaded.hpp"

namespace quoril::Models {
namespace {

using Type = OutgoingDeviceActivity::Type;

Type readType(std::string_view event, const JSON& json) {
    using Kind = OutgoingDeviceActivity;
    auto index = caseIndex(Type::allEvents, event);
    if (!index) throw OutgoingActivityError::unsupportedOutgoingActivity(event);
    // In the order of allEvents.
    switch (*index) {
        case 0: return {Kind::CreateAccount::fromWire(json)};
        case 1: return {Kind::CreateAttachment::fromWire(json)};
        case 2: return {Kind::CreateItem::fromWire(json)};
        case 3: return {Kind::CreateTimeline::fromWire(json)};
        case 4: return {Kind::DeleteAttachment::fromJSON(json)};
        case 5: return {Kind::UpdateDevice::fromWire(json)};
        case 6: return {Kind::UpdateAttachment::fromWire(json)};
        default: return {Kind::UpdateItem::fromWire(json)};
    }
}

}  // namespace

OutgoingDeviceActivity::OutgoingDeviceActivity(Identifier id, Identifier deviceID, Type type, std::int64_t attemptCount,
                                               bool isFailed, Date createdAt)
    : id(std::move(id)),
      deviceID(std::move(deviceID)),
      type(std::move(type)),
      attemptCount(attemptCount),
      isFailed(isFailed),
      createdAt(createdAt) {}

OutgoingDeviceActivity::OutgoingDeviceActivity(Identifier deviceID, Type type)
    : OutgoingDeviceActivity(OutgoingActivityKind::newIdentifier(), std::move(deviceID), std::move(type), 0, false,
                             OutgoingActivityKind::now()) {}

OutgoingDeviceActivity::OutgoingDeviceActivity(Identifier id, Identifier deviceID, std::string_view event,
                                               const JSON& json, std::int64_t attemptCount, bool isFailed,
                                               Date createdAt)
    : OutgoingDeviceActivity(std::move(id), std::move(deviceID), readType(event, json), attemptCount, isFailed,
                             createdAt) {}

JSON OutgoingDeviceActivity::json() const {
    return std::visit(Overloaded{[](const DeleteAttachment& payload) { return payload.toJSON(); },
                                 [](const auto& payload) { return payload.json(); }},
                      type.value);
}

std::string OutgoingDeviceActivity::description() const {
    const std::string record = id.description();
    return std::visit(
        Overloaded{[&](const CreateAccount& payload) {
                       return "createAccount(id: " + record + ", accountID: " + payload.id().description() + ")";
                   },
                   [&](const CreateAttachment& payload) {
                       return "createAttachment(id: " + record + ", fileAttachmentID: " + payload.id().description() + ")";
                   },
                   [&](const CreateItem& payload) {
                       return "createItem(id: " + record + ", itemID: " + payload.id.description() + ")";
                   },
                   [&](const CreateTimeline& payload) {
                       return "createTimeline(id: " + record + ", timelineID: " + payload.timeline.id.description() +
                              ", spaceID: " + payload.space.id.description() +
                              ", publicKey: " + payload.publicKey.id.description() + ")";
                   },
                   [&](const DeleteAttachment& payload) {
                       return "deleteAttachment(id: " + payload.id.description() +
                              ", generation: " + std::to_string(payload.generation) + ")";
                   },
                   [&](const UpdateDevice& payload) {
                       return "updateDevice(id: " + record + ", name: " + payload.name.value_or("nil") + ")";
                   },
                   [&](const UpdateAttachment& payload) {
                       return "updateAttachment(id: " + record + ", generation: " + std::to_string(payload.generation()) +
                              ")";
                   },
                   [&](const UpdateItem& payload) {
                       return "updateItem(id: " + payload.id.description() +
                              ", generation: " + std::to_string(payload.generation) + ")";
                   }},
        type.value);
}

}  // namespace quoril::Models
