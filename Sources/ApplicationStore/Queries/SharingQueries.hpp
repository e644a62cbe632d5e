#pragma once

#include "ApplicationStore/AppStore.hpp"
#include "Database/Database.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/DaySpace.hpp"
#include "Models/Spaces/TimelineLink.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <functional>
#include <optional>
#include <set>
#include <vector>

// A space's sharing and members, and the days that hold items, as screens ask the store. Lookups give nothing,
// an empty list or false on a database error; live queries send their fallback and end, or fall silent.
namespace quoril::ApplicationStore {

std::optional<Models::TimelineLink> timelineLink(const AppStore& app, const Identifier& spaceID);
std::optional<Models::Account> owner(const AppStore& app, const Identifier& spaceID);
std::vector<Identifier> memberAccountIDs(const AppStore& app, const Identifier& spaceID);
std::vector<Identifier> memberDeviceIDs(const AppStore& app, const Identifier& spaceID);
std::optional<Models::Device> device(const AppStore& app, const Identifier& deviceID);
std::optional<Models::Account> account(const AppStore& app, const Identifier& accountID);
std::vector<Models::Account> accounts(const AppStore& app, const std::vector<Identifier>& accountIDs);
bool isCurrentAccount(const AppStore& app, const Identifier& accountID);
std::optional<Models::Space> accountSpace(const AppStore& app);
// One day space per day that holds items, oldest first.
std::vector<Models::DaySpace> nonEmptyDaySpaces(const AppStore& app, const Identifier& spaceID, bool isAccountSpace);
std::vector<Models::DaySpace> nonEmptyAccountDaySpaces(const AppStore& app);

// Silent on failure; an unchanged link is not sent again.
AnyPublisher<std::optional<Models::TimelineLink>, Never> timelineLinkPublisher(const AppStore& app,
                                                                               const Identifier& spaceID);
// The link's share address, with the signed-in account's share code and the settings as they are when each link
// value arrives.
AnyPublisher<std::optional<URL>, Never> timelineLinkURLPublisher(const AppStore& app, const Identifier& spaceID);
AnyPublisher<std::optional<URL>, Never> timelineLinkURLToItemPublisher(const AppStore& app, const Identifier& spaceID,
                                                                       const Identifier& itemID);
// False once and the end on failure.
AnyPublisher<bool, Never> hasPendingCreateSpaceEmail(const AppStore& app, const Identifier& spaceID);
AnyPublisher<bool, Never> hasPendingRemoveSpaceEmail(const AppStore& app, const Identifier& spaceID);
AnyPublisher<bool, Never> hasPendingRegenerateSpaceEmail(const AppStore& app, const Identifier& spaceID);
AnyPublisher<std::optional<Models::Space>, Never> accountSpacePublisher(const AppStore& app);
// Delivered on the user-interface scheduler (or the one given); an empty set and the end on failure.
AnyPublisher<std::set<Models::DayDate>, Never> nonEmptyDaysPublisher(const AppStore& app, const Identifier& spaceID,
                                                                     std::shared_ptr<Scheduler> scheduler = nullptr);

// Runs a usage counter's update once; a failure is dropped.
void track(const AppStore& app, const std::function<void(Database::DatabaseProtocol&)>& counter);

}  // namespace quoril::ApplicationStore
