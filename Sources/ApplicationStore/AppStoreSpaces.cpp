// The operations of the space screens.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/Commands/RemoveSpace.hpp"
#include "ApplicationStore/Commands/SpaceCommands.hpp"

namespace quoril::ApplicationStore {

void AppStore::groupSpaceByDay(const Identifier& id) const {
    start(CommandTaskKind::pool, Command::updateSpace(true, id, database(), boundPerform()));
}

void AppStore::ungroupSpaceByDay(const Identifier& id) const {
    start(CommandTaskKind::pool, Command::updateSpace(false, id, database(), boundPerform()));
}

void AppStore::deleteSpace(const Identifier& id) const {
    start(CommandTaskKind::pool, Command::deleteSpace(id, authentication(), database(), fileSystem(), httpClient(),
                                                      importClient(), spotlight(), boundPerform()));
}

void AppStore::leaveSpace(const Identifier& id) const {
    start(CommandTaskKind::pool, Command::leaveSpace(id, authentication(), database(), fileSystem(), httpClient(),
                                                     importClient(), spotlight(), boundPerform()));
}

void AppStore::lockSpace(const Identifier& id, std::int64_t uiVersion) const {
    start(CommandTaskKind::pool, Command::lockSpace(id, uiVersion, database(), boundPerform()));
}

void AppStore::unlockSpace(const Identifier& id, std::int64_t uiVersion) const {
    start(CommandTaskKind::pool, Command::unlockSpace(id, uiVersion, database(), boundPerform()));
}

void AppStore::markSpaceAsViewed(const Identifier& id) const {
    start(CommandTaskKind::pool, Command::markSpaceAsViewed(id, now(), database()));
}

void AppStore::removeSpaceEmail(const Identifier& spaceID) const {
    start(CommandTaskKind::pool, Command::removeSpaceEmail(spaceID, database(), boundPerform()));
}

void AppStore::regenerateSpaceEmail(const Identifier& spaceID) const {
    start(CommandTaskKind::pool, Command::regenerateSpaceEmail(spaceID, database(), boundPerform()));
}

void AppStore::createSpaceAndMoveItems(const std::vector<Identifier>& ids, const Identifier& from,
                                       const std::optional<Models::DayDate>& fromDay, const std::string& name,
                                       const Models::Space::Theme& theme, const Models::DayDate& day) const {
    start(CommandTaskKind::pool, Command::createSpaceAndMoveItems(ids, from, fromDay, name, theme, day,
                                                                  authentication(), database(), boundPerform()));
}

}  // namespace quoril::ApplicationStore
