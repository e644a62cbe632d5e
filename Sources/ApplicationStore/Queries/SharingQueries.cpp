#include "ApplicationStore/Queries/SharingQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Queries/ItemQueries.hpp"
#include "CombineExtensions/UIScheduler.hpp"
#include "Database/Database.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Publishers/SpaceListPublishers.hpp"
#include "Database/Publishers/SpaceSharingPublishers.hpp"
#include "Database/Publishers/TransferPublishers.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;
using QueryPolicies::silently;

template <typename Record>
std::optional<Record> first(std::vector<Record> records) {
    if (records.empty()) return std::nullopt;
    return std::move(records.front());
}

// The share address of a link value, built with what the store holds at that moment.
template <typename Build>
AnyPublisher<std::optional<URL>, Never> linkURLs(const AppStore& app, const Identifier& spaceID, Build build) {
    return eraseToAnyPublisher(timelineLinkPublisher(app, spaceID) |
                               map([app, build](const std::optional<Models::TimelineLink>& link) -> std::optional<URL> {
                                   if (!link) return std::nullopt;
                                   std::optional<std::string> shareCode;
                                   if (auto account = app.currentAccount()) shareCode = account->shareCode;
                                   try {
                                       return build(*link, shareCode).url(app.settingsStore());
                                   } catch (...) {
                                       // An address that cannot be built is none.
                                       return std::nullopt;
                                   }
                               }));
}

}  // namespace

std::optional<Models::TimelineLink> timelineLink(const AppStore& app, const Identifier& spaceID) {
    return orEmpty([&]() -> std::optional<Models::TimelineLink> {
        auto database = app.database();
        auto timeline = Database::TimelineTable::getForSpaceID(spaceID, *database);
        if (!timeline) return std::nullopt;
        return Database::TimelineLinkTable::getForTimelineID(timeline->id, *database);
    });
}

std::optional<Models::Account> owner(const AppStore& app, const Identifier& spaceID) {
    return orEmpty([&] { return Database::AccountTable::getOwner(spaceID, *app.database()); });
}

std::vector<Identifier> memberAccountIDs(const AppStore& app, const Identifier& spaceID) {
    return orEmpty([&] { return Database::SpaceTable::getAccountIDsForID(spaceID, *app.database()); });
}

std::vector<Identifier> memberDeviceIDs(const AppStore& app, const Identifier& spaceID) {
    return orEmpty([&] { return Database::SpaceTable::getDeviceIDsForID(spaceID, *app.database()); });
}

std::optional<Models::Device> device(const AppStore& app, const Identifier& deviceID) {
    return orEmpty([&] { return first(Database::DeviceTable::getForIDs({deviceID}, *app.database())); });
}

std::optional<Models::Account> account(const AppStore& app, const Identifier& accountID) {
    return orEmpty([&] { return first(Database::AccountTable::getForIDs({accountID}, *app.database())); });
}

std::vector<Models::Account> accounts(const AppStore& app, const std::vector<Identifier>& accountIDs) {
    return orEmpty([&] { return Database::AccountTable::getForIDs(accountIDs, *app.database()); });
}

bool isCurrentAccount(const AppStore& app, const Identifier& accountID) {
    auto current = app.currentAccount();
    return current && current->id == accountID;
}

std::optional<Models::Space> accountSpace(const AppStore& app) {
    auto database = app.database();
    auto spaceID = accountSpaceID(app.currentAccount(), *database);
    if (!spaceID) return std::nullopt;
    return orEmpty([&] { return Database::SpaceTable::getForID(*spaceID, *database); });
}

std::vector<Models::DaySpace> nonEmptyDaySpaces(const AppStore& app, const Identifier& spaceID, bool isAccountSpace) {
    auto days = orEmpty([&] { return Database::SpaceTable::getAllNonEmptyDays(spaceID, *app.database()); });
    std::vector<Models::DaySpace> daySpaces;
    daySpaces.reserve(days.size());
    for (const auto& day : days) daySpaces.emplace_back(day, spaceID, isAccountSpace);
    return daySpaces;
}

std::vector<Models::DaySpace> nonEmptyAccountDaySpaces(const AppStore& app) {
    auto spaceID = accountSpaceID(app.currentAccount(), *app.database());
    if (!spaceID) return {};
    return nonEmptyDaySpaces(app, *spaceID, true);
}

AnyPublisher<std::optional<Models::TimelineLink>, Never> timelineLinkPublisher(const AppStore& app,
                                                                               const Identifier& spaceID) {
    return silently(eraseToAnyPublisher(Database::TimelineLinkPublisher::timelineLink(spaceID, app.database()) |
                                        removeDuplicates()));
}

AnyPublisher<std::optional<URL>, Never> timelineLinkURLPublisher(const AppStore& app, const Identifier& spaceID) {
    return linkURLs(app, spaceID, [](const Models::TimelineLink& link, const std::optional<std::string>& shareCode) {
        return AppURL(AppURL::TimelineLink{link.id, link.symmetricKey, shareCode});
    });
}

AnyPublisher<std::optional<URL>, Never> timelineLinkURLToItemPublisher(const AppStore& app, const Identifier& spaceID,
                                                                       const Identifier& itemID) {
    return linkURLs(app, spaceID,
                    [itemID](const Models::TimelineLink& link, const std::optional<std::string>& shareCode) {
                        return AppURL(AppURL::TimelineLinkToItem{link.id, itemID, link.symmetricKey, shareCode});
                    });
}

AnyPublisher<bool, Never> hasPendingCreateSpaceEmail(const AppStore& app, const Identifier& spaceID) {
    return eraseToAnyPublisher(
        Database::OutgoingActivitiesPublisher::hasPendingCreateSpaceEmail(spaceID, app.database()) |
        replaceError(false));
}

AnyPublisher<bool, Never> hasPendingRemoveSpaceEmail(const AppStore& app, const Identifier& spaceID) {
    return eraseToAnyPublisher(
        Database::OutgoingActivitiesPublisher::hasPendingRemoveSpaceEmail(spaceID, app.database()) |
        replaceError(false));
}

AnyPublisher<bool, Never> hasPendingRegenerateSpaceEmail(const AppStore& app, const Identifier& spaceID) {
    return eraseToAnyPublisher(
        Database::OutgoingActivitiesPublisher::hasPendingRegenerateSpaceEmail(spaceID, app.database()) |
        replaceError(false));
}

AnyPublisher<std::optional<Models::Space>, Never> accountSpacePublisher(const AppStore& app) {
    return eraseToAnyPublisher(Database::SpacesPublisher::account(app.database()) |
                               replaceError(std::optional<Models::Space>{}));
}

AnyPublisher<std::set<Models::DayDate>, Never> nonEmptyDaysPublisher(const AppStore& app, const Identifier& spaceID,
                                                                     std::shared_ptr<Scheduler> scheduler) {
    if (!scheduler) scheduler = CombineExtensions::UIScheduler::shared();
    using Days = std::set<Models::DayDate>;
    return eraseToAnyPublisher(
        Database::SpacesPublisher::nonEmptyDays(spaceID, app.database()) |
        map([](const std::vector<Models::DayDate>& days) { return Days(days.begin(), days.end()); }) |
        replaceError(Days{}) | receiveOn(std::move(scheduler)));
}

void track(const AppStore& app, const std::function<void(Database::DatabaseProtocol&)>& counter) {
    try {
        counter(*app.database());
    } catch (...) {
        // Usage counters are best effort.
    }
}

}  // namespace quoril::ApplicationStore
