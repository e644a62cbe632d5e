#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/Helpers/Features.hpp"
#include "ApplicationStore/Helpers/Formatter.hpp"
#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "ApplicationStore/State/ProcessStates.hpp"
#include "Authentication/Authentication.hpp"
#include "HTTPClient/LocalServers/LMStudioClient.hpp"
#include "HTTPClient/LocalServers/OllamaClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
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
        std::function<ImportClient::ImportClient()> importClient = {};
        std::function<HTTPClient::LMStudioClient()> lmStudioClient = {};
        std::function<HTTPClient::OllamaClient()> ollamaClient = {};
        std::function<RunningState()> runningState = {};
        std::function<SpotlightClient::SpotlightClient()> spotlight = {};
        std::function<UIState()> initialState = {};
        std::function<Reducer()> reducer = {};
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
    ImportClient::ImportClient importClient() const { return providers_->importClient(); }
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

private:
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
