#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/ThisMac.hpp"
#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <set>

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("expose-this-mac-workflow");
    return logger;
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "unknown error";
    }
}

void pruneOlderThan(std::map<Identifier, Models::ExposedMac>& macs, Date cutoff) {
    std::erase_if(macs, [&](const auto& entry) { return !(entry.second.lastSeenAt > cutoff); });
}

}  // namespace

Task<void> ExposeThisMacWorkflow::runIfNeeded(Authentication::Authentication authentication,
                                              std::shared_ptr<Database::Database> database, Environment environment) {
    auto user = authentication.currentUser();
    if (!user) co_return;
    co_await run(std::move(*user), std::move(authentication), std::move(database), std::move(environment));
}

Task<void> ExposeThisMacWorkflow::run(Models::CurrentUser user, Authentication::Authentication authentication,
                                      std::shared_ptr<Database::Database> database, Environment environment) {
    if (!user.account()) {
        log().debug("cannot expose mac: no account");
        co_return;
    }
    const auto deviceID = user.device().id;
    std::optional<std::set<std::string>> sharingIDs;
    if (auto chosen = environment.sharingModelIDs()) sharingIDs = std::set<std::string>(chosen->begin(), chosen->end());
    const auto record = makeForThisMac(user, std::nullopt, sharingIDs, environment.fileSystem, environment.lmStudio,
                                       environment.ollama, environment.now());
    const auto cutoff = environment.now() - pruningAge;

    // The account's records.
    std::exception_ptr accountFailure;
    try {
        co_await UpdateAccountWorkflow::updateEncryptedMetadata(
            authentication, database, [&](Models::CurrentAccount& account) {
                auto macs = account.encryptedMetadata.exposedMacs();
                if (record) {
                    macs.insert_or_assign(record->deviceID, *record);
                } else {
                    macs.erase(deviceID);
                }
                pruneOlderThan(macs, cutoff);
                account.encryptedMetadata.setExposedMacs(macs);
            });
    } catch (...) {
        accountFailure = std::current_exception();
    }
    if (accountFailure) {
        log().error("could not update exposed mac", {logPublic("error", describe(accountFailure))});
    } else if (record) {
        log().info("exposed mac", {logPublic("deviceID", deviceID.base64URLEncodedString()),
                                   logPublic("models", static_cast<std::int64_t>(record->models.size()))});
    } else {
        log().info("removed exposed mac", {logPublic("deviceID", deviceID.base64URLEncodedString())});
    }

    // The spaces that already list this Mac.
    try {
        const auto spaces = Database::SpaceTable::getAll(*database);
        for (const auto& space : spaces) {
            if (space.isAccountSpace) continue;
            auto macs = space.encryptedMetadata.exposedMacs();
            const auto existing = macs.find(deviceID);
            if (existing == macs.end()) continue;
            if (record) {
                auto refreshed = *record;
                refreshed.lastSeenAt = environment.now();
                refreshed.allowedTools = existing->second.allowedTools;
                macs.insert_or_assign(record->deviceID, std::move(refreshed));
            } else {
                macs.erase(existing);
            }
            auto metadata = space.encryptedMetadata;
            metadata.setExposedMacs(macs);
            database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                UpdateSpaceWorkflow::applyUpdate(
                    transaction, space.id, [&](Models::Space& changed) { changed.encryptedMetadata = metadata; },
                    space.uiVersion);
            });
        }
    } catch (...) {
        log().error("could not update spaces", {logPublic("error", describe(std::current_exception()))});
    }
}

}  // namespace quoril::ApplicationStore
