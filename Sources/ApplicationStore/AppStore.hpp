#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/Commands/CommandTask.hpp"
#include "ApplicationStore/Helpers/Features.hpp"
#include "ApplicationStore/Helpers/Formatter.hpp"
#include "ApplicationStore/Helpers/LinkExtractor.hpp"
#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "ApplicationStore/State/ProcessStates.hpp"
#include "Authentication/Authentication.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "HTTPClient/LocalServers/LMStudioClient.hpp"
#include "HTTPClient/LocalServers/OllamaClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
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
        std::function<Formatter()> formatter = {};
        std::function<HTTPClient::HTTPClient()> httpClient = {};
        std::function<ImportClient::ImportClient()> importClient = {};
        std::function<LinkExtractor()> linkExtractor = {};
        std::function<HTTPClient::LMStudioClient()> lmStudioClient = {};
        std::function<HTTPClient::OllamaClient()> ollamaClient = {};
        std::function<RunningState()> runningState = {};
        std::function<SpotlightClient::SpotlightClient()> spotlight = {};
        std::function<UIState()> initialState = {};
        std::function<Reducer()> reducer = {};
        // Where the operations start their commands, and the time an operation stamps on its call.
        CommandExecutors executors = {};
        std::function<Date()> now = {};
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
    Formatter formatter() const { return providers_->formatter(); }
    HTTPClient::HTTPClient httpClient() const { return providers_->httpClient(); }
    ImportClient::ImportClient importClient() const { return providers_->importClient(); }
    LinkExtractor linkExtractor() const { return providers_->linkExtractor(); }
    HTTPClient::LMStudioClient lmStudioClient() const { return providers_->lmStudioClient(); }
    HTTPClient::OllamaClient ollamaClient() const { return providers_->ollamaClient(); }
    RunningState runningState() const { return providers_->runningState(); }
    SpotlightClient::SpotlightClient spotlight() const { return providers_->spotlight(); }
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
    // From the open item-details panel to the item full screen at the current place, on the caller's thread;
    // without the panel or a place, nothing happens.
    void navigateFromDetailsModalToItem(const Identifier& id) const;

    // Background processing the screens ask for.
    void scheduleAdvancedTextExtraction(const std::vector<Identifier>& attachmentIDs) const;
    void scheduleBasicTextExtraction(const std::vector<Identifier>& attachmentIDs) const;
    void updateThumbnail(const std::vector<Identifier>& attachmentIDs) const;

private:
    // The command's one task, on the executors of this store.
    void start(CommandTaskKind kind, Task<void> command) const;
    // perform, bound to a copy of this value.
    std::function<void(UIAction)> boundPerform() const;
    Date now() const;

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
