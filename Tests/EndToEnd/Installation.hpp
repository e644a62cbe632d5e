#pragma once

// One installation of the application, composed from its real parts around a server on loopback: its own data
// folder, database, secure store, user, socket, HTTP client and commands, and, once signed in, its sync process
// (the outgoing sender, the pulls and the realtime streams, and the processor that applies what they bring).
#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Processes/DownloadProcess.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "ApplicationStore/Sync/ActivitiesClient.hpp"
#include "ApplicationStore/Sync/LiveSyncClient.hpp"
#include "ApplicationStore/Sync/SyncProcess.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "FocusClient/FocusClient.hpp"
#include "EndToEnd/LoopbackClients.hpp"
#include "EndToEnd/LoopbackTransfers.hpp"
#include "HTTPClient/ClientTestSupport.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "HTTPClient/SideEffect/HTTPSideEffect.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quoril::ApplicationStore::Testing {

inline Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

// Waits, up to the time given, until the rows the query reads satisfy the condition: the query runs again after
// each commit that touches its tables. False when the time ran out.
inline bool waitForRows(Database::Database& database, const std::string& sql, const SQLite::Arguments& arguments,
                        const std::function<bool(const SQLite::Rows&)>& satisfied,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    auto subscription = database.publisher(sql, arguments) | sink([](const Completion<std::exception_ptr>&) {},
                                                       [shared, satisfied](SQLite::Rows rows) {
                                                           if (!satisfied(rows)) return;
                                                           std::lock_guard lock(shared->mutex);
                                                           shared->done = true;
                                                           shared->changed.notify_all();
                                                       });
    std::unique_lock lock(shared->mutex);
    const bool done = shared->changed.wait_for(lock, limit, [&] { return shared->done; });
    lock.unlock();
    subscription.cancel();
    return done;
}

// The single number a "SELECT count(*) AS c ..." query gives.
inline std::int64_t countOf(const SQLite::Rows& rows) {
    return rows.empty() ? -1 : rows.front().at("c").int64Value().value_or(-1);
}

class Installation {
public:
    // Reads the code the server sent to an address.
    using CodeReader = std::function<std::string(const std::string& address)>;

    static std::filesystem::path made(const std::filesystem::path& directory) {
        std::filesystem::create_directories(directory);
        return directory;
    }

    Installation(const std::filesystem::path& directory, unsigned short port, std::string secret,
                 LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory())
        : folder(made(directory)), secureStore(std::move(store)), serverPort(port) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        settings.websocketURL = [url = "ws://127.0.0.1:" + std::to_string(port) + "/socket"] {
            return boost::urls::url(url);
        };
        settings.websocketSharedSecret = [secret = std::move(secret)] { return secret; };
        settings.httpAPIBaseURL = [url = boost::urls::url(base)] { return url; };
        settings.httpUploadAPIBaseURL = settings.httpAPIBaseURL;
        // The product's own addresses, which share links are made of and recognised by.
        settings.quorilBaseURL = [] { return boost::urls::url("https://quoril.example"); };
        settings.quorilBaseURLs = [] { return std::vector<boost::urls::url>{boost::urls::url("https://quoril.example")}; };
        settings.quorilURLScheme = [] { return std::string("quoril"); };
        environment = HTTPClient::testing::environmentFor(base, folder / "container");
        httpClient = HTTPClient::HTTPClient::production(authentication, environment, noURL, noURL);
    }
    ~Installation() {
        stopSync();
        MainLoop::runUntilComplete(socket->signOut());
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            if (auto* app = std::get_if<iOSAppAction>(&action)) actions.push_back(std::move(*app));
        };
    }

    // The one action the command performed.
    iOSAppAction only(std::string_view expected) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(actions.size(), 1u);
        if (actions.empty()) throw std::logic_error("no action performed, " + std::string(expected) + " expected");
        iOSAppAction action = actions.back();
        actions.clear();
        EXPECT_EQ(iOSAppAction::name(action.kind()), expected);
        return action;
    }

    Models::CurrentUser user() const {
        return Models::CurrentUser::account(*authentication.currentAccount(), *authentication.currentDevice());
    }

    // The e-mail record and the device of a code request.
    iOSAppAction::DidSendCodeToEmail requestCode(const std::string& address) {
        MainLoop::runUntilComplete(
            completion(Command::requestCodeToEmail(address, database, httpClient, socket, settings, perform())));
        return only("didSendCodeToEmail").get<iOSAppAction::DidSendCodeToEmail>();
    }

    void signInWithEmail(const iOSAppAction::DidSendCodeToEmail& sent, const std::string& code) {
        MainLoop::runUntilComplete(completion(Command::signInWithEmail(code, sent.email, sent.device, authentication,
                                                                       runningState, secureStore, database, socket,
                                                                       settings, perform())));
    }

    // A new account made here by e-mail; its account key.
    Models::AccountKey signUp(const std::string& address, const std::string& name, const CodeReader& codeOf) {
        auto sent = requestCode(address);
        signInWithEmail(sent, codeOf(address));
        auto asked = only("promptUserToEnterFullName").get<iOSAppAction::PromptUserToEnterFullName>();
        MainLoop::runUntilComplete(completion(Command::signUpWithEmail(name, asked.code, asked.email, asked.device,
                                                                       authentication, database, runningState,
                                                                       secureStore, settings, socket, perform())));
        return only("didCreateNewAccount").get<iOSAppAction::DidCreateNewAccount>().key;
    }

    // Signs in to the address's account with its key.
    void signInWithKey(const std::string& address, const Models::AccountKey& key, const CodeReader& codeOf) {
        auto sent = requestCode(address);
        signInWithEmail(sent, codeOf(address));
        auto asked = only("promptUserToEnterAccountKey").get<iOSAppAction::PromptUserToEnterAccountKey>();
        MainLoop::runUntilComplete(completion(Command::signIn(key, asked.account, asked.device, authentication,
                                                              database, runningState, secureStore, socket,
                                                              perform())));
        only("didLoadUser");
    }

    // Starts the sync process for the signed-in user and returns once its initial sync is done; from then on
    // it sends what is queued and applies what the server pushes.
    void startSync() {
        const auto now = [] { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()); };
        processor = loopbackProcessor(authentication, database, folder / "container", now);
        auto syncClient = SyncClientLive::make(SyncClientLive::Dependencies{
            .client = socket,
            .database = database,
            .settings = settings,
            .authentication = authentication,
            .baseDelay = 0.5,
            .setIsSyncing = [](const std::string&, bool) {},
            .showError = [this](const Error& error) {
                std::lock_guard lock(mutex);
                errors.emplace_back(error.what());
            },
            .deleteSpace = [](const Identifier&) {}});
        ActivitiesClient activities{
            .processUnknownActivities = [processor = processor] {
                return LiveActivitiesClient::processUnknownActivities(processor);
            },
            .processUserActivities = [processor = processor](Models::CurrentUser user) {
                return LiveActivitiesClient::processUserActivities(processor, std::move(user));
            },
            .processTimelineActivities = [processor = processor](Models::CurrentUser user, std::int64_t bound) {
                return LiveActivitiesClient::processTimelineActivities(processor, std::move(user), bound);
            },
            .startProcessingAllActivities = [processor = processor](Models::CurrentUser user) {
                return LiveActivitiesClient::startProcessingAllActivities(processor, std::move(user));
            },
            .getUnprocessedActivityCount = [database = database] {
                return LiveActivitiesClient::getUnprocessedActivityCount(*database);
            }};
        sync = SyncProcess::make(std::move(syncClient), std::move(activities),
                                 ApplicationClient::ApplicationClient::alwaysActive(), authentication, database,
                                 SyncProcess::InitialSyncFlag{
                                     [state = runningState] { return state.isInitialSyncCompleted(); },
                                     [state = runningState](bool done) { state.setInitialSyncCompleted(done); }},
                                 [](const std::string&, bool) {});
        MainLoop::runUntilComplete(sync->update(user()));
    }

    // The transfers: the HTTP side effect that runs uploads and downloads over the HTTP client, and the download
    // process that queues, starts and decodes this installation's downloads, as the store routes its actions.
    void startTransfers() {
        transfers = loopbackHTTPSideEffect(authentication, database, folder / "container", serverPort);
        std::weak_ptr<HTTPClient::HTTPSideEffect> weak = transfers;
        downloads = DownloadProcess::make(
            {.database = database,
             .fileSystem = environment.fileSystem(),
             .focus = FocusClient::production(),
             .runningState = runningState,
             .perform =
                 [weak](UIAction action) {
                     auto* app = std::get_if<iOSAppAction>(&action);
                     if (!app || !app->is<iOSAppAction::StartDownload>()) return;
                     if (auto effect = weak.lock()) {
                         effect->receive({HTTPClient::HTTPSideEffect::InputAction::StartDownload{
                             app->get<iOSAppAction::StartDownload>().download}});
                     }
                 },
             .application = ApplicationClient::ApplicationClient::alwaysActive(),
             .authentication = authentication,
             .delay = []() -> Task<void> { co_return; }});
        downloads->state()->follow();
    }

    // Stores the upload and has the side effect start it.
    void upload(const Models::Upload& upload) {
        Database::UploadTable::insert(upload, *database);
        transfers->receive({HTTPClient::HTTPSideEffect::InputAction::StartUpload{upload}});
    }

    void stopSync() {
        if (!sync) return;
        MainLoop::runUntilComplete(sync->stop());
        sync.reset();
    }

    // Waits until the rows of the query satisfy the condition; false when the time ran out.
    bool waitFor(const std::string& sql, const SQLite::Arguments& arguments,
                 const std::function<bool(const SQLite::Rows&)>& satisfied,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return waitForRows(*database, sql, arguments, satisfied, limit);
    }
    // Waits until the condition holds, asking it again after each commit that touches the query's tables.
    bool waitUntil(const std::string& watched, const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return waitFor(watched, {}, [condition](const SQLite::Rows&) { return condition(); }, limit);
    }
    // For a "SELECT count(*) AS c ..." query.
    bool waitForCount(const std::string& sql, const SQLite::Arguments& arguments, std::int64_t expected,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return waitFor(
            sql, arguments, [expected](const SQLite::Rows& rows) { return countOf(rows) == expected; }, limit);
    }

    // The errors the sync process would have shown.
    std::vector<std::string> shownErrors() {
        std::lock_guard lock(mutex);
        return errors;
    }

    static std::optional<URL> none() { return std::nullopt; }
    const HTTPClient::HTTPClient::OptionalURL noURL = none;

    std::filesystem::path folder;
    LocalEnvironment::SecureStore secureStore;
    unsigned short serverPort;
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder, secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    RunningState runningState = RunningState::production(database);
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    LocalEnvironment::LocalEnvironment environment;
    HTTPClient::HTTPClient httpClient;
    std::shared_ptr<ActivityProcessor> processor;
    std::shared_ptr<SyncProcess> sync;
    std::shared_ptr<HTTPClient::HTTPSideEffect> transfers;
    std::shared_ptr<DownloadProcess> downloads;
    std::mutex mutex;
    std::vector<iOSAppAction> actions;
    std::vector<std::string> errors;
};

}  // namespace quoril::ApplicationStore::Testing
