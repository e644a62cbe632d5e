// The operations that add, copy and delete items and attachments.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/AddingCommands.hpp"
#include "ApplicationStore/Commands/DeletionCommands.hpp"

namespace quoril::ApplicationStore {

void AppStore::addItemsToSpace(const std::vector<Identifier>& ids, const Identifier& spaceID,
                               const Models::DayDate& day) const {
    Command::addItemsToSpace(ids, spaceID, day, database(), boundPerform());
}

void AppStore::copyItemsToSpace(const std::vector<Identifier>& ids, const Identifier& spaceID,
                                const Models::DayDate& day) const {
    Command::copyItemsToSpace(ids, spaceID, day, database(), boundPerform());
}

void AppStore::copyItemsToToday(const std::vector<Identifier>& ids) const {
    Command::copyItemsToToday(ids, database(), boundPerform());
}

void AppStore::copyItemsToTomorrow(const std::vector<Identifier>& ids) const {
    Command::copyItemsToTomorrow(ids, database(), boundPerform());
}

void AppStore::showCopyItemsToSpaceModal(const std::vector<Identifier>& ids) const {
    Command::showCopyItemsToSpaceModal(ids, boundPerform());
}

void AppStore::deleteAttachment(const Models::Attachment& attachment) const {
    const auto device = currentDevice();
    if (!device) return;
    start(CommandTaskKind::pool, Command::deleteAttachment(attachment, device->id, database(), fileSystem(),
                                                           httpClient(), importClient(), spotlight(), boundPerform()));
}

void AppStore::cancelImport(const std::vector<Identifier>& itemIDs) const {
    Command::cancelImport(itemIDs, database(), fileSystem(), httpClient(), importClient(), spotlight(),
                          boundPerform());
}

void AppStore::deleteItemLocalCopy(const Identifier& itemID) const {
    Command::deleteItemLocalCopy(itemID, database(), fileSystem(), httpClient(), boundPerform());
}

}  // namespace quoril::ApplicationStore
