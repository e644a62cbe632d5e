#include "ApplicationStore/Workflows/UpdateDeviceWorkflow.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("update-device-workflow");
    return logger;
}

std::string trimmed(std::string_view text) {
    const auto* blank = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blank);
    return std::string(text.substr(first, last - first + 1));
}

std::string describe(const std::exception& error) {
    return error.what();
}

void refreshSpaces(const Models::CurrentDevice& device, Database::Database& database) {
    std::vector<Models::Space> spaces;
    try {
        spaces = Database::SpaceTable::getAll(database);
    } catch (const std::exception& error) {
        log().error("could not load spaces for exposed mac update", {logPublic("error", describe(error))});
        return;
    }
    const std::string color(device.color.stringValue());
    for (const auto& space : spaces) {
        if (space.isAccountSpace) continue;
        auto macs = space.encryptedMetadata.exposedMacs();
        const auto entry = macs.find(device.id);
        if (entry == macs.end()) continue;
        auto& mac = entry->second;
        if (mac.deviceName == device.name && mac.deviceColor == color && mac.deviceIconName == device.iconName) {
            continue;
        }
        mac.deviceName = device.name;
        mac.deviceColor = color;
        mac.deviceIconName = device.iconName;
        auto metadata = space.encryptedMetadata;
        metadata.setExposedMacs(macs);
        try {
            database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                UpdateSpaceWorkflow::applyUpdate(
                    transaction, space.id, [&](Models::Space& changed) { changed.encryptedMetadata = metadata; },
                    space.uiVersion);
            });
        } catch (const std::exception& error) {
            log().error("could not update exposed mac in space",
                        {logPublic("spaceID", space.id.base64URLEncodedString()),
                         logPublic("deviceID", device.id.base64URLEncodedString()),
                         logPublic("error", describe(error))});
        }
    }
}

}  // namespace

Task<void> UpdateDeviceWorkflow::update(std::optional<std::string> name, std::optional<Models::DeviceColor> color,
                                        std::optional<std::string> iconName,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database) {
    const auto user = authentication.currentUser();
    if (!user) throw UpdateDeviceWorkflowError(UpdateDeviceWorkflowError::Case::unauthenticated);
    const auto current = user->device();
    auto updated = current;
    if (name) {
        auto newName = trimmed(*name);
        if (newName.empty()) throw UpdateDeviceWorkflowError(UpdateDeviceWorkflowError::Case::invalidName);
        updated.name = std::move(newName);
    }
    if (color) updated.color = *color;
    if (iconName) {
        if (auto newIcon = trimmed(*iconName); !newIcon.empty()) updated.iconName = std::move(newIcon);
    }
    if (updated == current) co_return;

    // The record and its announcement together, so that a stored change always reaches the server.
    const auto publicRecord = updated.device();
    Models::OutgoingActivity activity(Models::OutgoingDeviceActivity(
        Workflow::newIdentifier(), updated.id,
        Models::OutgoingDeviceActivity::Type{Models::OutgoingDeviceActivity::UpdateDevice::of(publicRecord)}, 0, false,
        Workflow::nextCreationTime()));
    database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::DeviceTable::upsert(publicRecord, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });

    const auto now = authentication.currentUser();
    if (now && now->device().id == updated.id) {
        if (now->account()) co_await UpdateAccountWorkflow::updateDevice(authentication, database, updated);
        authentication.setCurrentDevice(updated);
    }
    refreshSpaces(updated, *database);
}

}  // namespace quoril::ApplicationStore
