#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"

#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"

namespace quoril::ApplicationStore {

using Models::OutgoingDeviceActivity;
using CreateTimeline = OutgoingDeviceActivity::CreateTimeline;

Models::Space CreateSpaceWorkflow::createLocally(const Identifier& id, const std::string& name,
                                                 Models::Space::Theme theme, const Models::CurrentUser& user,
                                                 SQLite::DatabaseProtocol& database) {
    const auto now = Workflow::now();
    auto generated = Encryption::PublicBox::makeKeyPair();
    const Models::SpaceKeyPair keyPair{Workflow::newIdentifier(), id, 0, std::move(generated.publicKey),
                                       std::move(generated.privateKey)};

    const auto& account = user.account();
    const Models::Timeline timeline{
        Workflow::newIdentifier(), id, account ? std::optional(account->id) : std::nullopt, 0, true, true, false};

    const Models::Space space{.id = id,
                              .parentID = std::nullopt,
                              .generation = 0,
                              .name = name,
                              .theme = theme,
                              .background = std::nullopt,
                              .isPinned = false,
                              .isMoodboard = false,
                              .isAccountSpace = false,
                              .isGroupedByDay = false,
                              .metadata = Models::SpaceMetadata::empty(),
                              .encryptedMetadata = Models::SpaceEncryptedMetadata::empty(),
                              .sortItemsBy = Models::ItemsSortingMode::createdAt,
                              .localViewedAt = now,
                              .compareBase = std::nullopt,
                              .emailAddress = std::nullopt,
                              .uiVersion = 1};

    // Sealed for the user's own sealing key, so that the account's other devices can open it too.
    auto sealedPrivateKey = Encryption::PublicBox::seal(keyPair.privateKey, user.sealingKeyPair().publicKey);
    const auto deviceID = user.device().id;
    auto metadata = Workflow::sealedMetadata(space.encryptedMetadata, keyPair.publicKey);

    CreateTimeline payload{
        CreateTimeline::Timeline{timeline.id},
        CreateTimeline::Space{id, name, std::string(theme.rawValue()), std::move(metadata)},
        CreateTimeline::PublicKey{keyPair.id, keyPair.publicKey, 0},
        CreateTimeline::EncryptedPrivateKey{Workflow::newIdentifier(), keyPair.id, std::move(sealedPrivateKey)}};
    const Models::OutgoingActivity activity(OutgoingDeviceActivity(
        Workflow::newIdentifier(), deviceID, OutgoingDeviceActivity::Type{std::move(payload)}, 0, false, now));

    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::TimelineTable::insert(timeline, transaction);
        Database::SpaceKeyPairTable::insert(keyPair, transaction);
        Database::SpaceTable::insert(space, transaction);
        if (account)
            Database::SpaceTable::addAccountsWithIDs({account->id}, id, transaction);
        else
            Database::SpaceTable::addDevicesWithIDs({deviceID}, id, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });
    return space;
}

}  // namespace quoril::ApplicationStore
