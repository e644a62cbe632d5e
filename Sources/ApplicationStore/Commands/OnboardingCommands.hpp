#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// The product's community page, linked from a new account's first day.
inline constexpr std::string_view communityPageAddress = "https://quoril.app/community";

struct AddOnboardingAssetsErrorTraits {
    enum class Case { missingAccount, missingUser, missingTodaySpace, missingAccountKey };
};
class AddOnboardingAssetsError : public CaseError<AddOnboardingAssetsErrorTraits::Case> {
public:
    using Case = AddOnboardingAssetsErrorTraits::Case;
    explicit AddOnboardingAssetsError(Case errorCase);
};

// Renders the account's key card (the account and the key's text) into a file of the container's tmp
// folder and gives its location.
using KeyCardRenderer = std::function<Task<FileURL>(Models::CurrentAccount account, std::string keyText)>;

namespace Command {

// Gives a new account its two pinned moodboard spaces of introduction pictures and, on today's day of the
// account space, a community link, a welcome note and the key card; then didFinishAccountSetup. The
// rendered key card holds the account key in clear: it is removed once imported, whatever the import gave.
TaskHandle<void> addOnboardingAssets(Authentication::Authentication authentication,
                                     ImportClient::ImportClient importClient, FileSystem fileSystem,
                                     LocalEnvironment::SecureStore secureStore,
                                     std::shared_ptr<Database::Database> database, KeyCardRenderer keyCard,
                                     Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
