// The operations of the item screens.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/AddingCommands.hpp"
#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/Commands/PrepareItemsForSharing.hpp"

namespace quoril::ApplicationStore {

void AppStore::addLinksOrNote(const std::string& text) const {
    start(CommandTaskKind::pool, Command::addLinksOrNote(text, linkExtractor(), boundPerform()));
}

void AppStore::moveItemsToSpace(const std::vector<Identifier>& ids, const Identifier& originSpaceID,
                                const std::optional<Models::DayDate>& originDay, const Identifier& destinationSpaceID,
                                const Models::DayDate& destinationDay) const {
    start(CommandTaskKind::pool, Command::moveItemsToSpace(ids, originSpaceID, originDay, destinationSpaceID,
                                                           destinationDay, database(), boundPerform()));
}

void AppStore::removeItemsFromDay(const std::vector<Identifier>& ids, const Models::DayDate& day,
                                  const Identifier& spaceID) const {
    start(CommandTaskKind::pool, Command::removeItemsFromDay(ids, day, spaceID, database(), fileSystem(), httpClient(),
                                                             importClient(), spotlight(), boundPerform()));
}

void AppStore::removeItemsFromSpace(const std::vector<Identifier>& ids, const Identifier& spaceID) const {
    start(CommandTaskKind::pool, Command::removeItemsFromSpace(ids, spaceID, database(), fileSystem(), httpClient(),
                                                               importClient(), spotlight(), boundPerform()));
}

void AppStore::downloadItemLocalCopy(const Identifier& itemID) const {
    start(CommandTaskKind::pool, Command::downloadItemLocalCopy(itemID, database(), boundPerform()));
}

void AppStore::markAttachmentsAsViewed(const std::unordered_set<Identifier>& ids) const {
    // No perform: the task keeps the database only.
    start(CommandTaskKind::pool, Command::markAttachmentsAsViewed(ids, now(), database()));
}

void AppStore::renameItem(const std::string& name, std::int64_t uiVersion, const Identifier& id) const {
    start(CommandTaskKind::pool,
          Command::renameItem(name, uiVersion, id, authentication(), database(), fileSystem(), boundPerform()));
}

void AppStore::prepareItemsForSharing(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                      const std::optional<Models::DayDate>& day) const {
    Command::prepareItemsForSharing(itemIDs, spaceID, day, authentication(), database(), fileSystem(),
                                    settingsStore(), boundPerform());
}

void AppStore::navigateFromDetailsModalToItem(const Identifier& id) const {
    const auto first = state();
    const auto* before = first->iOSApp();
    if (!before || !before->modal || !(*before->modal)->as<Modal::ItemDetails>()) return;
    // Read again: the place is taken as it stands now.
    const auto second = state();
    const auto* current = second->iOSApp();
    if (!current || !current->spacePath) return;
    auto path = *current->spacePath;
    path.setFullScreenView(iOSAppState::SpacePath::Item{id});
    perform(iOSAppAction(iOSAppAction::DismissItemDetailsModal{}));
    perform(iOSAppAction(iOSAppAction::ShowItemFullScreen{id, std::move(path)}));
}

void AppStore::scheduleAdvancedTextExtraction(const std::vector<Identifier>& attachmentIDs) const {
    start(CommandTaskKind::pool,
          Command::requestAttachmentProcessing(
              attachmentIDs, Models::AttachmentNeedingProcessing::Kind::advancedTextExtraction, database()));
}

void AppStore::scheduleBasicTextExtraction(const std::vector<Identifier>& attachmentIDs) const {
    start(CommandTaskKind::pool,
          Command::requestAttachmentProcessing(
              attachmentIDs, Models::AttachmentNeedingProcessing::Kind::basicTextExtraction, database()));
}

void AppStore::updateThumbnail(const std::vector<Identifier>& attachmentIDs) const {
    start(CommandTaskKind::pool, Command::requestAttachmentProcessing(
                                     attachmentIDs, Models::AttachmentNeedingProcessing::Kind::thumbnail, database()));
}

}  // namespace quoril::ApplicationStore
