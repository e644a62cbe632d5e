#include "Models/OutgoingActivities/OutgoingAccountActivity.hpp"

#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

JSON OutgoingAccountActivity::RemoveDevice::toJSON() const {
    return std::move(WireWriter().put("id", id)).json();
}

OutgoingAccountActivity::RemoveDevice OutgoingAccountActivity::RemoveDevice::fromJSON(const JSON& value) {
    return RemoveDevice{JSONReader(value).decode<Identifier>("id")};
}

JSON OutgoingAccountActivity::UpdateAccount::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("metadata", metadata);
    writer.put("encrypted_metadata", encryptedMetadata).put("generation", generation);
    return std::move(writer).json();
}

OutgoingAccountActivity::UpdateAccount OutgoingAccountActivity::UpdateAccount::fromJSON(const JSON& value) {
    JSONReader reader(value);
    // Braced initialisation reads the keys in this order.
    return UpdateAccount{reader.decode<Identifier>("id"), reader.decode<std::string>("name"),
                         reader.decodeIfPresent<JSON>("metadata").value_or(JSON::dictionary({{"version", 1}})),
                         reader.decode<Data>("encrypted_metadata"), reader.decode<std::int64_t>("generation")};
}

OutgoingAccountActivity::OutgoingAccountActivity(Identifier id, Identifier accountID, Type type,
                                                 std::int64_t attemptCount, bool isFailed, Date createdAt)
    : id(std::move(id)),
      accountID(std::move(accountID)),
      type(std::move(type)),
      attemptCount(attemptCount),
      isFailed(isFailed),
      createdAt(createdAt) {}

OutgoingAccountActivity::OutgoingAccountActivity(Identifier accountID, Type type)
    : OutgoingAccountActivity(OutgoingActivityKind::newIdentifier(), std::move(accountID), std::move(type), 0, false,
                              OutgoingActivityKind::now()) {}

namespace {

OutgoingAccountActivity::Type readType(std::string_view event, const JSON& json) {
    auto index = caseIndex(OutgoingAccountActivity::Type::allEvents, event);
    if (!index) throw OutgoingActivityError::unsupportedOutgoingActivity(event);
    if (*index == 0) return {OutgoingAccountActivity::RemoveDevice::fromJSON(json)};
    return {OutgoingAccountActivity::UpdateAccount::fromJSON(json)};
}

}  // namespace

OutgoingAccountActivity::OutgoingAccountActivity(Identifier id, Identifier accountID, std::string_view event,
                                                 const JSON& json, std::int64_t attemptCount, bool isFailed,
                                                 Date createdAt)
    : OutgoingAccountActivity(std::move(id), std::move(accountID), readType(event, json), attemptCount, isFailed,
                              createdAt) {}

JSON OutgoingAccountActivity::json() const {
    return std::visit([](const auto& payload) { return payload.toJSON(); }, type.value);
}

std::string OutgoingAccountActivity::description() const {
    if (const auto* removal = std::get_if<RemoveDevice>(&type.value))
        return "removeDevice(id: " + id.description() + ", deviceID: " + removal->id.description() + ")";
    return "updateAccount(id: " + id.description() + ", accountID: " + std::get<UpdateAccount>(type.value).id.description() +
           ")";
}

}  // namespace quoril::Models
