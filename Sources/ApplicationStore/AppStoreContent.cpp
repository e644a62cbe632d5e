// The operations that add, copy and delete items and attachments, make notes and files, and react to items.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/AddingCommands.hpp"
#include "ApplicationStore/Commands/DeletionCommands.hpp"
#include "ApplicationStore/Commands/FileAndSettingsCommands.hpp"
#include "ApplicationStore/Commands/ItemUpdateCommands.hpp"
#include "ApplicationStore/Commands/NoteCommands.hpp"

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

void AppStore::createNewNote(const std::string& text, const Identifier& spaceID,
                             const std::optional<Models::DayDate>& day) const {
    Command::createNewNote(text, spaceID, day, database(), importClient(), boundPerform());
}

void AppStore::createNewNoteInAccountSpace(const std::string& text, const std::optional<Models::DayDate>& day) const {
    Command::createNewNoteInAccountSpace(text, day, database(), importClient(), boundPerform());
}

void AppStore::createAndOpenNote(const std::string& name, const std::string& text,
                                 const std::optional<Identifier>& parentID, const Identifier& itemID) const {
    const auto current = state();
    const auto* app = current->iOSApp();
    if (!app || !app->spacePath) return;
    // A day space gives its day; a whole space, none. What is shown full screen does not matter.
    Command::createAndOpenNote(name, text, parentID, itemID, app->spacePath->spaceID(), app->spacePath->day(),
                               database(), importClient(), boundPerform());
}

void AppStore::createAndShareFile(const std::string& name, const std::string& text) const {
    Command::createAndShareFile(name, text, fileSystem(), boundPerform());
}

void AppStore::addOnboardingAssets(KeyCardRenderer keyCard) const {
    Command::addOnboardingAssets(authentication(), importClient(), fileSystem(), secureStore(), database(),
                                 std::move(keyCard), boundPerform());
}

void AppStore::toggleItemReaction(const std::string& emoji, const std::optional<std::int64_t>& uiVersion,
                                  const Identifier& id, const Identifier& in) const {
    Command::toggleItemReaction(emoji, uiVersion, id, in, authentication().currentUser(), database(), boundPerform());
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
