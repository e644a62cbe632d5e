#include "ApplicationStore/Workflows/AccountSpace.hpp"

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Encryption/PublicBox.hpp"

namespace quoril::ApplicationStore::Workflow {

NewAccountSpace newAccountSpace(std::string name, const Identifier& accountID) {
    const Identifier spaceID = newIdentifier();
    auto generated = Encryption::PublicBox::makeKeyPair();
    Models::SpaceKeyPair keyPair{newIdentifier(), spaceID, 0, std::move(generated.publicKey),
                                 std::move(generated.privateKey)};
    Models::Timeline timeline{newIdentifier(), spaceID, accountID, 0, true, true, true};
    Models::Space space{.id = spaceID,
                        .parentID = std::nullopt,
                        .generation = 0,
                        .name = std::move(name),
                        .theme = Models::Space::Theme::random(),
                        .background = std::nullopt,
                        .isPinned = false,
                        .isMoodboard = false,
                        .isAccountSpace = true,
                        .isGroupedByDay = false,
                        .metadata = Models::SpaceMetadata::empty(),
                        .encryptedMetadata = Models::SpaceEncryptedMetadata::empty(),
                        .sortItemsBy = Models::ItemsSortingMode::createdAt,
                        .localViewedAt = now(),
                        .compareBase = std::nullopt,
                        .emailAddress = std::nullopt,
                        .uiVersion = 1};
    return NewAccountSpace{std::move(space), std::move(keyPair), std::move(timeline)};
}

}  // namespace quoril::ApplicationStore::Workflow
