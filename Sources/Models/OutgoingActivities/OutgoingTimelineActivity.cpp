#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"

#include "Models/Coding/ModelErrors.hpp"
#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"
#include "Models/Coding/Overloaded.hpp"

namespace quoril::Models {
namespace {

using Kind = OutgoingTimelineActivity;

Kind::Type readType(std::string_view event, const JSON& json) {
    auto index = caseIndex(Kind::Type::allEvents, event);
    if (!index) throw OutgoingActivityError::unsupportedOutgoingActivity(event);
    // In the order of allEvents.
    switch (*index) {
        case 0: return {Kind::AddAccountToSpace::fromWire(json)};
        case 1: return {Kind::AddDeviceToSpace::fromWire(json)};
        case 2: return {Kind::AddItemToSpace::fromWire(json)};
        case 3: return {Kind::CreateSpaceEmail{}};
        case 4: return {Kind::CreateTimelineLink::fromWire(json)};
        case 5: return {Kind::DeleteTimeline{}};
        case 6: return {Kind::LeaveTimeline{}};
        case 7: return {Kind::RegenerateSpaceEmail{}};
        case 8: return {Kind::RemoveDeviceFromSpace::fromWire(json)};
        case 9: return {Kind::RemoveItemFromSpace::fromWire(json)};
        case 10: return {Kind::RemoveSpaceEmail{}};
        case 11: return {Kind::UpdateItemInSpaceMetadata::fromJSON(json)};
        default: return {Kind::UpdateSpace::fromWire(json)};
    }
}

std::string keyPairDescription(const RemoteKeyPair& keyPair) {
    return "RemoteKeyPair(publicKey: " + std::to_string(keyPair.publicKey.size()) +
           " bytes, encryptedPrivateKey: " + std::to_string(keyPair.encryptedPrivateKey.size()) + " bytes)";
}

}  // namespace

OutgoingTimelineActivity::OutgoingTimelineActivity(Identifier id, Identifier timelineID, Type type,
                                                   std::int64_t attemptCount, bool isFailed, Date createdAt)
    : id(std::move(id)),
      timelineID(std::move(timelineID)),
      type(std::move(type)),
      attemptCount(attemptCount),
      isFailed(isFailed),
      createdAt(createdAt) {}

OutgoingTimelineActivity::OutgoingTimelineActivity(Identifier timelineID, Type type)
    : OutgoingTimelineActivity(OutgoingActivityKind::newIdentifier(), std::move(timelineID), std::move(type), 0, false,
                               OutgoingActivityKind::now()) {}

OutgoingTimelineActivity::OutgoingTimelineActivity(Identifier id, Identifier timelineID, std::string_view event,
                                                   const JSON& json, std::int64_t attemptCount, bool isFailed,
                                                   Date createdAt)
    : OutgoingTimelineActivity(std::move(id), std::move(timelineID), readType(event, json), attemptCount, isFailed,
                               createdAt) {}

JSON OutgoingTimelineActivity::json() const {
    return std::visit(Overloaded{[](const UpdateItemInSpaceMetadata& payload) { return payload.toJSON(); },
                                 [](const auto& payload) { return payload.json(); }},
                      type.value);
}

std::string OutgoingTimelineActivity::Type::description() const {
    auto text = [](const Identifier& id) { return id.description(); };
    return std::visit(
        Overloaded{[&](const AddAccountToSpace& payload) {
                       return "addAccountToSpace(id: " + text(payload.id) +
                              ", encryptedKeysCount: " + std::to_string(payload.encryptedPrivateKeys.size()) + ")";
                   },
                   [&](const AddDeviceToSpace& payload) {
                       return "addDeviceToSpace(id: " + text(payload.id) +
                              ", encryptedKeysCount: " + std::to_string(payload.encryptedPrivateKeys.size()) + ")";
                   },
                   [&](const AddItemToSpace& payload) {
                       return "addItemToSpace(id: " + text(payload.id) + ", spaceID: " + text(payload.spaceID) +
                              ", publicKey: " + text(payload.targetPublicKeyID) + ")";
                   },
                   [&](const CreateTimelineLink& payload) {
                       return "createTimelineLink(id: " + text(payload.id) + ", keyPair: " +
                              keyPairDescription(payload.keyPair) +
                              ", targetPublicKeyID: " + text(payload.targetPublicKeyID) + ")";
                   },
                   [&](const RemoveDeviceFromSpace& payload) {
                       return "removeDeviceFromSpace(id: " + text(payload.id) +
                              ", nextPublicKey: " + text(payload.nextPublicKey.id) + ")";
                   },
                   [&](const RemoveItemFromSpace& payload) {
                       return "removeItemFromSpace(id: " + text(payload.id) + ", spaceID: " + text(payload.spaceID) + ")";
                   },
                   [&](const UpdateItemInSpaceMetadata& payload) {
                       return "updateItemInSpaceMetadata(itemID: " + text(payload.itemID) +
                              ", spaceID: " + text(payload.spaceID) + ")";
                   },
                   [&](const UpdateSpace& payload) {
                       return "update_space(id: " + text(payload.id) + ", generation: " +
                              std::to_string(payload.generation) + ", name: " + payload.name +
                              ", theme: " + std::string(payload.theme.rawValue()) + ")";
                   },
                   [](const CreateSpaceEmail&) { return std::string("createSpaceEmail"); },
                   [](const DeleteTimeline&) { return std::string("deleteTimeline"); },
                   [](const LeaveTimeline&) { return std::string("leaveTimeline"); },
                   [](const RegenerateSpaceEmail&) { return std::string("regenerateSpaceEmail"); },
                   [](const RemoveSpaceEmail&) { return std::string("removeSpaceEmail"); }},
        value);
}

}  // namespace quoril::Models
