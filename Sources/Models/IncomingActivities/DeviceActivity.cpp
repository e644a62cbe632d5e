#include "Models/IncomingActivities/DeviceActivity.hpp"

#include "Models/Coding/ModelErrors.hpp"

namespace quoril::Models {
namespace {

ActivityTypes& deviceTypes() {
    static ActivityTypes types(DeviceActivity::Type::wireTypes);
    return types;
}

}  // namespace

DeviceActivity::UpdateDevice DeviceActivity::UpdateDevice::read(ActivityCases::EntryReader& entry) {
    const JSON& device = entry.payload.object("device");
    entry.membersFound();
    return {RemoteDevice::fromWire(device)};
}

DeviceActivity DeviceActivity::fromWire(const JSON& json) {
    auto common = ActivityCases::EntryCommon::read(WireReader(json, "DeviceActivity"), "device_id");
    auto index = caseIndex(Type::wireTypes, common.type);
    if (!index) throw RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, common.type);
    WireReader payload(json, Type::wireTypes[*index]);
    ActivityCases::EntryReader entry{payload, common.idText, common.insertedAt, std::nullopt};
    Type type{readCase<decltype(Type::value)>(*index, entry)};
    Identifier deviceID = Identifier::fromBase64URLEncoded(common.logIDText);
    return DeviceActivity{std::move(*entry.id),  std::move(type),  common.offset,     std::move(deviceID),
                          common.insertedAt,     common.deletedAt, common.isProcessed};
}

JSON DeviceActivity::json() const {
    WireWriter writer = ActivityCases::writeEntryCommon(id, offset, "device_id", deviceID, insertedAt, deletedAt,
                                                        isProcessed, type.description());
    std::visit([&](const auto& payload) { payload.write(writer); }, type.value);
    return std::move(writer).json();
}

std::shared_ptr<const ActivityTypes::Set> DeviceActivity::supportedTypes() {
    return deviceTypes().current();
}

void DeviceActivity::setSupportedTypes(ActivityTypes::Set types) {
    deviceTypes().replace(std::move(types));
}

}  // namespace quoril::Models
