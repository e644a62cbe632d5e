#include "ApplicationStore/Commands/OnboardingCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "ApplicationStore/Workflows/ImportLocalAssets.hpp"
#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "LocalAsset/FileImport.hpp"
#include "Localization/Localization.hpp"
#include "UIKitResources/NamedImage.hpp"

#include <filesystem>

namespace quoril::ApplicationStore {

namespace {

std::string_view onboardingCaseName(AddOnboardingAssetsError::Case errorCase) {
    switch (errorCase) {
        case AddOnboardingAssetsError::Case::missingAccount: return "missingAccount";
        case AddOnboardingAssetsError::Case::missingUser: return "missingUser";
        case AddOnboardingAssetsError::Case::missingTodaySpace: return "missingTodaySpace";
        case AddOnboardingAssetsError::Case::missingAccountKey: return "missingAccountKey";
    }
    return "unknown";
}

struct SpaceInfo {
    Identifier id;
    std::string name;
    std::vector<LocalAsset> assets;
    friend bool operator==(const SpaceInfo&, const SpaceInfo&) = default;
};

Task<std::vector<LocalAsset>> importImages(std::vector<UIKitResources::NamedImage> images, FileSystem fileSystem) {
    std::vector<LocalAsset> assets;
    for (const auto& image : images) {
        auto importing = importImageAsync(image.image, fileSystem, image.name);
        auto file = co_await std::move(importing);
        assets.emplace_back(std::move(file));
    }
    co_return assets;
}

void createOnboardingSpace(const SpaceInfo& space, const Models::CurrentUser& user,
                           const std::optional<Identifier>& accountTimelineID, Database::Database& database) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        CreateSpaceWorkflow::createLocally(space.id, space.name, Models::Space::Theme::random(), user, transaction);
        if (Database::TimelineTable::getIDForSpaceID(space.id, transaction) != accountTimelineID) {
            CreateTimelineLinkWorkflow::run(space.id, transaction);
        }
        Database::SpaceTable::updateIsPinned(true, space.id, transaction);
        Database::SpaceTable::updateIsMoodboard(true, space.id, transaction);
        Database::SpaceTable::updateSortBy(Models::ItemsSortingMode::name, space.id, transaction);
    });
}

std::string keyText(const Models::AccountKey& key) {
    return key.version() == Models::AccountKeyVersion::one ? Models::AccountKey::encodeV1Data(key.data())
                                                           : base64URLEncodedString(key.data());
}

// Files that hold the account key in clear: removed when the command's body ends, however it ends.
class KeyCardFiles {
public:
    KeyCardFiles() = default;
    KeyCardFiles(const KeyCardFiles&) = delete;
    KeyCardFiles& operator=(const KeyCardFiles&) = delete;
    ~KeyCardFiles() {
        for (const auto& path : paths_) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }

private:
    std::vector<std::filesystem::path> paths_;
};

Task<void> addOnboardingAssetsBody(Authentication::Authentication authentication,
                                   ImportClient::ImportClient importClient, FileSystem fileSystem,
                                   LocalEnvironment::SecureStore secureStore,
                                   std::shared_ptr<Database::Database> database, KeyCardRenderer keyCard,
                                   Command::Perform perform) {
    const auto onError = [perform](Error error) {
        Command::showError(perform, std::make_exception_ptr(std::move(error)));
    };
    const auto user = authentication.currentUser();
    if (!user) throw AddOnboardingAssetsError(AddOnboardingAssetsError::Case::missingUser);

    auto importingFirst = importImages(UIKitResources::NamedImage::GetStarted::all(), fileSystem);
    auto firstAssets = co_await std::move(importingFirst);
    auto importingSecond = importImages(UIKitResources::NamedImage::MoreCoolStuff::all(), fileSystem);
    auto secondAssets = co_await std::move(importingSecond);
    const std::vector<SpaceInfo> spaces{
        {Workflow::newIdentifier(), Localization::localized("onboarding_space_get_started_title"),
         std::move(firstAssets)},
        {Workflow::newIdentifier(), Localization::localized("onboarding_space_more_cool_stuff_title"),
         std::move(secondAssets)},
    };
    const auto currentAccount = authentication.currentAccount();
    const auto accountTimelineID = currentAccount ? currentAccount->timelineID : std::nullopt;
    for (const auto& space : spaces) createOnboardingSpace(space, *user, accountTimelineID, *database);

    auto pinning =
        UpdateAccountWorkflow::setPinnedSpaces(authentication, database, {{spaces[0].id, true}, {spaces[1].id, true}});
    co_await std::move(pinning);

    for (const auto& space : spaces) {
        auto importing =
            importPrimariesThenChildren(space.assets, space.id, ApplicationClient::today(), importClient, onError);
        co_await std::move(importing);
    }

    const auto accountSpace = Database::SpaceTable::getAccountSpace(*database);
    if (!accountSpace) throw AddOnboardingAssetsError(AddOnboardingAssetsError::Case::missingTodaySpace);
    const LocalAsset welcomeNote(LocalAsset::Note{.id = Workflow::newIdentifier(),
                                                  .name = Localization::localized("onboarding_welcome_note_title"),
                                                  .text = Localization::localized("onboarding_welcome_note_message"),
                                                  .itemID = Workflow::newIdentifier(),
                                                  .parentID = std::nullopt});
    const LocalAsset communityLink(LocalAsset::URL{.id = Workflow::newIdentifier(),
                                                   .url = *URL::fromString(communityPageAddress),
                                                   .itemID = Workflow::newIdentifier(),
                                                   .parentID = std::nullopt,
                                                   .title = std::nullopt,
                                                   .description = std::nullopt});
    if (!user->account()) throw AddOnboardingAssetsError(AddOnboardingAssetsError::Case::missingAccount);
    const auto account = *user->account();
    const auto device = user->device();
    const auto key = secureStore.accountKeyForAccountID(account.id);
    if (!key) throw AddOnboardingAssetsError(AddOnboardingAssetsError::Case::missingAccountKey);

    // The rendered card and the copy the import takes in go once the import has ended, as it succeeded or not.
    KeyCardFiles keyCardFiles;
    auto rendering = keyCard(account, keyText(*key));
    const auto card = co_await std::move(rendering);
    keyCardFiles.add(card.path());
    auto importingCard = importAsync(card, fileSystem);
    auto cardFile = co_await std::move(importingCard);
    keyCardFiles.add(fileSystem.fileURL(cardFile.relativePath).path().parent_path());

    auto importingToday =
        importPrimariesThenChildren({communityLink, welcomeNote, LocalAsset(std::move(cardFile))}, accountSpace->id,
                                    ApplicationClient::today(true), importClient, onError);
    co_await std::move(importingToday);
    Command::perform(perform, iOSAppAction::DidFinishAccountSetup{device, account});
}

Task<void> runOnboarding(Authentication::Authentication authentication, ImportClient::ImportClient importClient,
                         FileSystem fileSystem, LocalEnvironment::SecureStore secureStore,
                         std::shared_ptr<Database::Database> database, KeyCardRenderer keyCard,
                         Command::Perform perform) {
    std::exception_ptr failure;
    try {
        auto adding = addOnboardingAssetsBody(std::move(authentication), std::move(importClient), std::move(fileSystem),
                                              std::move(secureStore), std::move(database), std::move(keyCard), perform);
        co_await std::move(adding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Command::showError(perform, failure);
}

}  // namespace

AddOnboardingAssetsError::AddOnboardingAssetsError(Case errorCase)
    : CaseError("AddOnboardingAssetsError", errorCase, std::string(onboardingCaseName(errorCase))) {}

namespace Command {

TaskHandle<void> addOnboardingAssets(Authentication::Authentication authentication,
                                     ImportClient::ImportClient importClient, FileSystem fileSystem,
                                     LocalEnvironment::SecureStore secureStore,
                                     std::shared_ptr<Database::Database> database, KeyCardRenderer keyCard,
                                     Perform perform) {
    return startTask(runOnboarding, std::move(authentication), std::move(importClient), std::move(fileSystem),
                     std::move(secureStore), std::move(database), std::move(keyCard), std::move(perform));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
