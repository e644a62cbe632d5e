#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/Commands/CommandTask.hpp"
#include "ApplicationStore/Commands/OnboardingCommands.hpp"
#include "ApplicationStore/Helpers/AppUpdate.hpp"
#include "ApplicationStore/Helpers/Features.hpp"
#include "ApplicationStore/Helpers/Formatter.hpp"
#include "ApplicationStore/Helpers/LinkExtractor.hpp"
#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "ApplicationStore/State/ProcessStates.hpp"
#include "Authentication/Authentication.hpp"
#include "FocusClient/FocusClient.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "HTTPClient/LocalServers/LMStudioClient.hpp"
#include "HTTPClient/LocalServers/OllamaClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Accounts/AccountColor.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/SmartDocuments/Routine.hpp"
#include "Models/Spaces/Space.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Previews/PreviewCache.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"
#include "SpotlightClient/SpotlightClient.hpp"
#include "Store/Store.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

class IntegrationSignIns;

using UIStore = Store::Store<UIState, UIAction>;
using UIStatePtr = std::shared_ptr<const UIState>;
using UISideEffect = Store::SideEffect<UIState, UIAction>;
using iOSAppSideEffectPair = Store::SideEffect<iOSAppState, iOSAppAction>;
using BrevantSideEffectPair = Store::SideEffect<BrevantState, BrevantAction>;

// What every screen, command, process and side effect holds: the process's one store, a random identity,
// and a provider of each client. A plain value: copies are cheap and share the store, the providers and the
// dependency set. The store factories build one per process.
class AppStore {
public:
    using Reducer = UIStore::Reducer;

    // One provider per client, called anew on every read. An aggregate that grows by one member per client
    // as the clients land; callers name the members they fill (the others stay empty).
    struct Providers {
        std::function<ApplicationClient::ApplicationClient()> application = {};
        std::function<Authentication::Authentication()> authentication = {};
        std::function<BackgroundTaskClient()> backgroundTasks = {};
        std::function<std::shared_ptr<Database::Database>()> database = {};
        std::function<LocalEnvironment::LocalEnvironment()> environment = {};
        std::function<Features()> features = {};
        std::function<FocusClient()> focus = {};
        std::function<Formatter()> formatter = {};
        std::function<HTTPClient::HTTPClient()> httpClient = {};
        std::function<ImportClient::ImportClient()> importClient = {};
        std::function<LinkExtractor()> linkExtractor = {};
        std::function<HTTPClient::LMStudioClient()> lmStudioClient = {};
        std::function<HTTPClient::OllamaClient()> ollamaClient = {};
        std::function<Previews::PreviewCache()> previewCache = [] { return Previews::PreviewCache::noop(); };
        std::function<RunningState()> runningState = {};
        std::function<std::shared_ptr<PhoenixClient::PhoenixClient>()> socket = {};
        std::function<SpotlightClient::SpotlightClient()> spotlight = {};
        std::function<UIState()> initialState = {};
        std::function<Reducer()> reducer = {};
        // Where the operations start their commands, and the time an operation stamps on its call.
        CommandExecutors executors = {};
        std::function<Date()> now = {};
        std::function<ReachabilityClient()> reachability = {};
    };

    // Draws the identity, then calls initialState and reducer once each to build the store.
    explicit AppStore(Providers providers);

    const std::shared_ptr<UIStore>& store() const noexcept { return store_; }
    // Uniform in [0, 2^64 - 2], from the system's secure random source.
    std::uint64_t id() const noexcept { return id_; }

    UIStatePtr state() const { return store_->state(); }
    void perform(UIAction action) const { store_->perform(std::move(action)); }

    ApplicationClient::ApplicationClient application() const { return providers_->application(); }
    Authentication::Authentication authentication() const { return providers_->authentication(); }
    BackgroundTaskClient backgroundTasks() const { return providers_->backgroundTasks(); }
    std::shared_ptr<Database::Database> database() const { return providers_->database(); }
    Features features() const { return providers_->features(); }
    FocusClient focus() const { return providers_->focus(); }
    Formatter formatter() const { return providers_->formatter(); }
    HTTPClient::HTTPClient httpClient() const { return providers_->httpClient(); }
    ImportClient::ImportClient importClient() const { return providers_->importClient(); }
    LinkExtractor linkExtractor() const { return providers_->linkExtractor(); }
    HTTPClient::LMStudioClient lmStudioClient() const { return providers_->lmStudioClient(); }
    HTTPClient::OllamaClient ollamaClient() const { return providers_->ollamaClient(); }
    Previews::PreviewCache previewCache() const { return providers_->previewCache(); }
    RunningState runningState() const { return providers_->runningState(); }
    std::shared_ptr<PhoenixClient::PhoenixClient> socket() const { return providers_->socket(); }
    SpotlightClient::SpotlightClient spotlight() const { return providers_->spotlight(); }
    ReachabilityClient reachability() const { return providers_->reachability(); }
    // Through the environment, which is called anew for each.
    FileSystem fileSystem() const { return providers_->environment().fileSystem(); }
    LocalEnvironment::SecureStore secureStore() const { return providers_->environment().secureStore(); }
    LocalEnvironment::SettingsStore settingsStore() const { return providers_->environment().settingsStore(); }
    std::string bundleVersion() const { return providers_->environment().bundleVersion(); }
    std::string bundleIdentifier() const { return providers_->environment().bundleIdentifier(); }
    // Through authentication.
    std::optional<Models::CurrentAccount> currentAccount() const { return authentication().currentAccount(); }
    std::optional<Models::CurrentDevice> currentDevice() const { return authentication().currentDevice(); }

    // Every state, the current one first, delivered on the main thread: at once when published there,
    // through the main queue otherwise.
    AnyPublisher<UIStatePtr, Never> publisher() const;

    // Keeps the object alive as long as this value or a copy of it: the factories put their side-effect
    // subscriptions here.
    void keep(std::shared_ptr<const void> dependency) const;

    friend bool operator==(const AppStore& left, const AppStore& right) noexcept { return left.id_ == right.id_; }

    // The operations of the screens. Each reads the clients its command needs, binds perform to a copy of
    // this value (so the store and the clients live as long as the task), starts the command's one task and
    // returns at once; the outcome reaches the screens through actions and the database.

    // The application's lifecycle, told by the application delegate. The three events run their task on the
    // main executor; the launch has told the store about the user and counted itself before it returns.
    void applicationDidLaunch() const;
    void applicationWillResignActive() const;
    // The HTTP client's transfers are let finish, and its sessions invalidated, before it returns.
    void applicationWillTerminate() const;
    // Registers the background tasks on the caller's thread; starts no task.
    void registerBackgroundTasks() const;
    void scheduleBackgroundTextExtraction() const;
    void scheduleBackgroundSearchIndex() const;
    // The what's-new notes of the running version, read with the shipped list on the caller's thread (an
    // unreadable list is an empty one), and the record that they were shown.
    void checkForAppUpdates() const;
    void setAppUpdatePresented(const AppUpdate& update) const;
    // Items shown and hidden on screen, told to the focus client for background work to consult.
    void didAppear(const std::vector<Identifier>& itemIDs) const;
    void didDisappear(const std::vector<Identifier>& itemIDs) const;

    // Spaces.
    void groupSpaceByDay(const Identifier& id) const;
    void ungroupSpaceByDay(const Identifier& id) const;
    void deleteSpace(const Identifier& id) const;
    void leaveSpace(const Identifier& id) const;
    void lockSpace(const Identifier& id, std::int64_t uiVersion) const;
    void unlockSpace(const Identifier& id, std::int64_t uiVersion) const;
    // Stamps the moment of the call.
    void markSpaceAsViewed(const Identifier& id) const;
    void removeSpaceEmail(const Identifier& spaceID) const;
    void regenerateSpaceEmail(const Identifier& spaceID) const;
    // A new space for the items, which leave their space (or only its day) for it on the day.
    void createSpaceAndMoveItems(const std::vector<Identifier>& ids, const Identifier& from,
                                 const std::optional<Models::DayDate>& fromDay, const std::string& name,
                                 const Models::Space::Theme& theme, const Models::DayDate& day) const;

    // Items.
    void addLinksOrNote(const std::string& text) const;
    void moveItemsToSpace(const std::vector<Identifier>& ids, const Identifier& originSpaceID,
                          const std::optional<Models::DayDate>& originDay, const Identifier& destinationSpaceID,
                          const Models::DayDate& destinationDay) const;
    void removeItemsFromDay(const std::vector<Identifier>& ids, const Models::DayDate& day,
                            const Identifier& spaceID) const;
    void removeItemsFromSpace(const std::vector<Identifier>& ids, const Identifier& spaceID) const;
    void downloadItemLocalCopy(const Identifier& itemID) const;
    // Stamps the moment of the call.
    void markAttachmentsAsViewed(const std::unordered_set<Identifier>& ids) const;
    void renameItem(const std::string& name, std::int64_t uiVersion, const Identifier& id) const;
    void addItemsToSpace(const std::vector<Identifier>& ids, const Identifier& spaceID,
                         const Models::DayDate& day) const;
    void copyItemsToSpace(const std::vector<Identifier>& ids, const Identifier& spaceID,
                          const Models::DayDate& day) const;
    void copyItemsToToday(const std::vector<Identifier>& ids) const;
    void copyItemsToTomorrow(const std::vector<Identifier>& ids) const;
    void showCopyItemsToSpaceModal(const std::vector<Identifier>& ids) const;
    void createNewNote(const std::string& text, const Identifier& spaceID,
                       const std::optional<Models::DayDate>& day) const;
    void createNewNoteInAccountSpace(const std::string& text, const std::optional<Models::DayDate>& day) const;
    // Into the space (and day) open at the call; with none open, nothing starts.
    void createAndOpenNote(const std::string& name, const std::string& text, const std::optional<Identifier>& parentID,
                           const Identifier& itemID) const;
    void createAndShareFile(const std::string& name, const std::string& text) const;
    // A new account's first content, its key card rendered by the caller's function.
    void addOnboardingAssets(KeyCardRenderer keyCard) const;
    // The signed-in user is read at the call; signed out, the command still starts (and does nothing).
    void toggleItemReaction(const std::string& emoji, const std::optional<std::int64_t>& uiVersion,
                            const Identifier& id, const Identifier& in) const;
    // Nothing starts while no device is signed in.
    void deleteAttachment(const Models::Attachment& attachment) const;
    void cancelImport(const std::vector<Identifier>& itemIDs) const;
    void deleteItemLocalCopy(const Identifier& itemID) const;
    // From the open item-details panel to the item full screen at the current place, on the caller's thread;
    // without the panel or a place, nothing happens.
    void navigateFromDetailsModalToItem(const Identifier& id) const;

    // Local assets brought into a space. The two that return a task end with their import (the editor's starts
    // it when called, the brainstorm's when awaited); cancelling the caller leaves the import running. The
    // brainstorm's fails with the import's error.
    void importLocalAssetsFromIOSSpacePicker(const std::vector<LocalAsset>& assets, const Identifier& spaceID,
                                             const std::optional<Models::DayDate>& day) const;
    Task<void> importLocalAssetsFromBrainstormWindow(const std::vector<LocalAsset>& assets,
                                                     const Identifier& intoBrainstormWithID,
                                                     const std::optional<Models::DayDate>& day) const;
    Task<void> importLocalAssetsFromSmartDocumentEditor(const std::vector<LocalAsset>& assets,
                                                        const Identifier& intoSpaceWithID,
                                                        const std::optional<Models::DayDate>& day) const;
    // Links and files dropped on the status item, or handed to the application by the system.
    void importURLsFromStatusItemController(const std::vector<URL>& urls, const std::optional<Identifier>& spaceID,
                                            const std::optional<Models::DayDate>& day) const;
    // A new space, with the theme every imported-into space gets, and the assets imported into it (or handed
    // to the share extension's import).
    void createSpaceAndImportLocalAssetsFromBrevant(const std::vector<LocalAsset>& assets, const std::string& name,
                                                    const std::optional<Models::DayDate>& day) const;
    void createSpaceAndImportLocalAssetsFromIOSSpacePicker(const std::vector<LocalAsset>& assets,
                                                           const std::string& name,
                                                           const std::optional<Models::DayDate>& day) const;

    // Opens the item full screen, or follows it when it is a link to one of the application's links.
    void openItem(const Identifier& id, const std::optional<Identifier>& in,
                  const std::optional<Models::DayDate>& day) const;
    // What the share sheet hands on for the items of one space (or one of its days), through
    // didCreateItemsToShare; the space's share link is made on its first share.
    void prepareItemsForSharing(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                const std::optional<Models::DayDate>& day) const;
    // Joins a space through its share link: opened from a link (interactive), or silently by its parts.
    void joinTimelineViaLink(const URL& url) const;
    void joinTimelineViaLink(const Identifier& id, const Data& key, const std::optional<std::string>& shareCode) const;

    // A URL the system asked the application to open, dispatched on the caller's thread: the application's
    // links go to their operations; other links of our scheme are dropped (the system would hand them back);
    // web addresses go to the system; anything else is dropped. An integration's sign-in callback is taken
    // only after beginIntegrationSignIn of that integration, once, within ten minutes.
    void handleOpenURL(const std::optional<URL>& url) const;
    // Called where the integration's sign-in page is opened.
    void beginIntegrationSignIn(const Models::IntegrationType& type) const;

    // Background processing the screens ask for.
    void scheduleAdvancedTextExtraction(const std::vector<Identifier>& attachmentIDs) const;
    void scheduleBasicTextExtraction(const std::vector<Identifier>& attachmentIDs) const;
    void updateThumbnail(const std::vector<Identifier>& attachmentIDs) const;

    // The account, this device and the AI settings.
    void addAccount(const Identifier& accountID, const Identifier& spaceID) const;
    void deleteAccount() const;
    void signIn(const Models::AccountKey& accountKey, const Models::RemoteCurrentAccount& remoteAccount,
                const Models::CurrentDevice& currentDevice) const;
    void signInAnonymously() const;
    void signInWithApple(const Data& tokenIdentifier, const std::string& fullName) const;
    void signInWithEmail(const Models::Email& email, const std::string& code, const Models::CurrentDevice& device) const;
    void signUpWithEmail(const std::string& name, const std::string& code, const Models::Email& email,
                         const Models::CurrentDevice& device) const;
    void signOut(bool force) const;
    void requestCodeToEmail(const std::string& email) const;
    void showAccountKey() const;
    void updateAccount(const Models::IntegrationCredential& credential) const;
    void updateAccountRemoveCredentialsFor(const Models::IntegrationType& type) const;
    void updateAccountIgnoreSuggestionFor(const Models::IntegrationType& type) const;
    void updateAccount(const std::optional<Models::AccountColor>& color, const std::optional<std::string>& emoji) const;
    void updateAccountName(const std::string& name) const;
    // An empty key removes the stored one; any other text is passed as it is.
    void updateAccountOpenAIToken(const std::string& token) const;
    void updateAccountClaudeToken(const std::string& token) const;
    void updateAccountPerplexityToken(const std::string& token) const;
    void updateAccountGeminiToken(const std::string& token) const;
    void updateAccountMistralToken(const std::string& token) const;
    void updateAccountCustomSystemPrompt(const std::optional<std::string>& prompt) const;
    void updateAdvancedAIMode(bool isEnabled) const;
    void updateDevice(const std::optional<std::string>& name, const std::optional<Models::DeviceColor>& color,
                      const std::optional<std::string>& iconName) const;
    void downloadLocalLLM(const Models::LocalModel& model) const;
    void deleteLocalLLM(const Models::LocalModel& model) const;
    // The routine operations work on the database on the caller's thread, before they return; a failed
    // write shows its error.
    void createRoutine(const std::string& name, const std::string& prompt, const Models::SmartDocument::Provider& provider,
                       const std::optional<Models::RoutineSchedule>& schedule) const;
    // Reads and writes in one transaction, so that what the routine runner stores meanwhile (scratchpad, run
    // times) is not replaced by what was read before it. A routine that is not there is skipped silently.
    void updateRoutine(const Identifier& id, const std::string& name, const std::string& prompt,
                       const Models::SmartDocument::Provider& provider,
                       const std::optional<Models::RoutineSchedule>& schedule, bool isEnabled) const;
    void deleteRoutine(const Identifier& id) const;

private:
    // The command's one task, on the executors of this store.
    void start(CommandTaskKind kind, Task<void> command) const;
    // perform, bound to a copy of this value.
    std::function<void(UIAction)> boundPerform() const;
    Date now() const;
    void updateToken(Models::IntegrationType::Token provider, const std::string& token) const;
    IntegrationSignIns& integrationSignIns() const;

    struct Dependencies;

    std::shared_ptr<UIStore> store_;
    std::uint64_t id_;
    std::shared_ptr<const Providers> providers_;
    std::shared_ptr<Dependencies> dependencies_;
};

// A slice of every state, with consecutive equal slices left out: its subscriber wakes only when the slice
// changes.
template <typename Slice>
AnyPublisher<Slice, Never> scoped(AnyPublisher<UIStatePtr, Never> states, std::function<Slice(const UIState&)> slice) {
    return eraseToAnyPublisher(std::move(states) |
                               map([slice = std::move(slice)](const UIStatePtr& state) { return slice(*state); }) |
                               removeDuplicates());
}
// The states of one kind of process, sharing the store's state (no copy); other states are skipped and
// duplicates are not removed.
AnyPublisher<std::shared_ptr<const iOSAppState>, Never> scopedToiOSAppState(AnyPublisher<UIStatePtr, Never> states);
AnyPublisher<std::shared_ptr<const MacAppState>, Never> scopedToMacAppState(AnyPublisher<UIStatePtr, Never> states);
AnyPublisher<std::shared_ptr<const BrevantState>, Never> scopedToBrevantState(AnyPublisher<UIStatePtr, Never> states);

// The side effects whose old state, new state and action are all the main application's, narrowed to its
// types, delivered on a new serial queue "app.velmora.ios.sideeffectqueue" (one per call), in store order.
AnyPublisher<iOSAppSideEffectPair, Never> iOSAppSideEffect(AnyPublisher<UISideEffect, Never> sideEffects);
// The same narrowing for the share extension, delivered on the draining thread.
AnyPublisher<BrevantSideEffectPair, Never> brevantSideEffect(AnyPublisher<UISideEffect, Never> sideEffects);

// A side effect's outgoing actions as store actions.
AnyPublisher<UIAction, Never> ui(AnyPublisher<iOSAppAction, Never> actions);
AnyPublisher<UIAction, Never> ui(AnyPublisher<BrevantAction, Never> actions);

}  // namespace quoril::ApplicationStore
