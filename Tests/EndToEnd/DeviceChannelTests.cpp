// One installation asks quoril-server on its device channel, over loopback: its push token, its account
// record for the account key, the crash-report key and the download address of an on-device model, whose
// archive the server then serves.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CrashReporting.hpp"
#include "ApplicationStore/Commands/LocalModelCommands.hpp"
#include "ApplicationStore/Commands/PlatformCommands.hpp"
#include "ApplicationStore/Commands/ShowAccountKey.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceChannelEvents.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SignInEvents.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

const std::string sharedSecret = "device-channel-secret";
const std::string reportAddress = "https://reports.example/ingest/7";

Task<void> ended(TaskHandle<void> handle) {
    co_await handle.value();
}

// A plain GET on loopback: the status and the body.
std::pair<unsigned, std::string> get(unsigned short port, const std::string& target) {
    namespace beast = boost::beast;
    boost::asio::io_context context;
    boost::asio::ip::tcp::resolver resolver(context);
    beast::tcp_stream stream(context);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    beast::http::request<beast::http::empty_body> request{beast::http::verb::get, target, 11};
    request.set(beast::http::field::host, "127.0.0.1");
    beast::http::write(stream, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(stream, buffer, response);
    return {response.result_int(), response.body()};
}

class DeviceChannel : public ::testing::Test {
protected:
    DeviceChannel() {
        std::filesystem::create_directories(archives);
        std::ofstream(archives / "Qwen3-4B-4bit.zip", std::ios::binary) << archiveBytes;
        // A link in the archive folder is never served.
        std::filesystem::create_symlink(folder.path() / "server.db", archives / "gemma-3-1b-it-qat-4bit.zip");
        logs.addEvents([this](const std::string& device, const std::string& topic, const std::string& event,
                              const JSON& payload) { return signIn.handle(device, topic, event, payload); });
        logs.addEvents([this](const std::string& device, const std::string& topic, const std::string& event,
                              const JSON& payload) { return deviceEvents.handle(device, topic, event, payload); });
        server.start();
        base = "http://127.0.0.1:" + std::to_string(server.port());

        settings.websocketURL = [url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket"] {
            return boost::urls::url(url);
        };
        settings.websocketSharedSecret = [] { return sharedSecret; };
        settings.httpAPIBaseURL = [url = boost::urls::url(base)] { return url; };
        settings.httpUploadAPIBaseURL = settings.httpAPIBaseURL;
        LocalEnvironment::LocalEnvironment environment;
        environment.bundleIdentifier = [] { return std::string("app.test"); };
        environment.applicationGroupIdentifier = [] { return std::string("group.app.test"); };
        environment.backgroundURLSessionIdentifier = [] { return std::string("Test Background"); };
        environment.fileSystem = [this] { return fileSystem; };
        environment.settingsStore = [this] { return settings; };
        const HTTPClient::HTTPClient::OptionalURL noURL = [] { return std::optional<URL>(); };
        httpClient = HTTPClient::HTTPClient::production(authentication, environment, noURL, noURL);
        signUp();
    }
    ~DeviceChannel() override {
        MainLoop::runUntilComplete(socket->signOut());
        server.stop();
    }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            actions.push_back(std::get<iOSAppAction>(action));
        };
    }
    iOSAppAction only(std::string_view expected) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(actions.size(), 1u);
        iOSAppAction action = actions.empty() ? iOSAppAction(iOSAppAction::ShowRatePromptModal{}) : actions.back();
        actions.clear();
        EXPECT_EQ(iOSAppAction::name(action.kind()), expected);
        return action;
    }

    // A new account made with an e-mail code from the server's outbox.
    void signUp() {
        const std::string address = "grace@example.com";
        MainLoop::runUntilComplete(ended(
            Command::requestCodeToEmail(address, database, httpClient, socket, settings, perform())));
        const auto sent = only("didSendCodeToEmail").get<iOSAppAction::DidSendCodeToEmail>();
        std::ifstream outboxFile(outbox);
        std::string line, code;
        while (std::getline(outboxFile, line))
            if (line.starts_with(address + " ")) code = line.substr(address.size() + 1);
        MainLoop::runUntilComplete(ended(Command::signInWithEmail(code, sent.email, sent.device, authentication,
                                                                  runningState, secureStore, database, socket,
                                                                  settings, perform())));
        const auto asked = only("promptUserToEnterFullName").get<iOSAppAction::PromptUserToEnterFullName>();
        MainLoop::runUntilComplete(ended(Command::signUpWithEmail("Grace", asked.code, asked.email, asked.device,
                                                                  authentication, database, runningState,
                                                                  secureStore, settings, socket, perform())));
        const auto created = only("didCreateNewAccount").get<iOSAppAction::DidCreateNewAccount>();
        accountKey = created.key;
    }

    static Server::HTTPServer::Options serving(const std::filesystem::path& archives) {
        Server::HTTPServer::Options options;
        options.modelArchiveDirectory = archives;
        return options;
    }
    static std::filesystem::path made(const std::filesystem::path& directory) {
        std::filesystem::create_directories(directory);
        return directory;
    }

    std::string deviceID() const { return authentication.currentDevice()->id.base64URLEncodedString(); }

    quoril::testing::TemporaryDirectory folder;
    std::filesystem::path outbox = folder.path() / "email-outbox";
    std::filesystem::path archives = folder.path() / "models";
    const std::string archiveBytes = std::string("PK\x03\x04") + " model archive " + std::string(1000, 'w');
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::ActivityLogs logs{serverStorage, serverLogs, [] {
                                  return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
                              }};
    Server::IdentityTokens tokens;
    Server::SignInEvents signIn{serverStorage, serverLogs, logs, {outbox, &tokens, {}}};
    std::string base;
    Server::DeviceChannelEvents deviceEvents{serverStorage, {archives, [this] { return base; }, reportAddress}};
    Server::DeviceRegistry registry{serverStorage, {sharedSecret, 300, 600, {}}};
    Server::HTTPServer server{serving(archives), registry, &logs};

    std::filesystem::path clientFolder = made(folder.path() / "client");
    FileSystem fileSystem{clientFolder};
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(clientFolder, secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    RunningState runningState = RunningState::production(database);
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    HTTPClient::HTTPClient httpClient;
    Models::AccountKey accountKey;
    std::mutex mutex;
    std::vector<iOSAppAction> actions;
};

TEST_F(DeviceChannel, ThePushTokenIsStoredAndForgottenAndTheCrashReportKeyFetched) {
    const Data token{0xfb, 0xff, 0x3e, 0x00, 0x7f};
    MainLoop::runUntilComplete(Command::sendDeviceToken(token, authentication, socket));
    // Pushes of one channel are handled in order: once the key's answer is here, the token is stored.
    auto reporting = std::make_shared<CrashReporting>(CrashReportingClient{[](const CrashReportingSettings&) {}});
    MainLoop::runUntilComplete(requestCrashReportKey(*authentication.currentDevice(), secureStore, socket, reporting));
    EXPECT_EQ(deviceEvents.pushToken(deviceID()), std::string(token.begin(), token.end()));
    EXPECT_EQ(secureStore.crashReportKey(), reportAddress);
    EXPECT_EQ(reporting->startedKey(), reportAddress);

    MainLoop::runUntilComplete(Command::removeDeviceToken(authentication, socket));
    MainLoop::runUntilComplete(requestCrashReportKey(*authentication.currentDevice(), secureStore, socket, reporting));
    EXPECT_FALSE(deviceEvents.pushToken(deviceID()));
}

TEST_F(DeviceChannel, TheAccountKeyOpensTheAccountTheServerHolds) {
    const auto accountID = authentication.currentAccount()->id;
    // Kept under no account: the server's record tells whose it is.
    secureStore.setAccountKeyForAccountID(std::nullopt, accountID);
    secureStore.setAccountKey(accountKey);
    MainLoop::runUntilComplete(Command::showAccountKey(authentication, secureStore, socket, perform()));
    const auto shown = only("showShowAccountKeyModal").get<iOSAppAction::ShowShowAccountKeyModal>();
    EXPECT_EQ(shown.key, accountKey);
    EXPECT_EQ(shown.account.id, accountID);
    EXPECT_EQ(secureStore.accountKeyForAccountID(accountID), accountKey);

    // Stored now: the sheet opens without the server.
    MainLoop::runUntilComplete(socket->signOut());
    MainLoop::runUntilComplete(Command::showAccountKey(authentication, secureStore, socket, perform()));
    EXPECT_EQ(only("showShowAccountKeyModal").get<iOSAppAction::ShowShowAccountKeyModal>().key, accountKey);
}

TEST_F(DeviceChannel, AModelsArchiveIsServedAtTheAddressTheServerGives) {
    std::vector<std::string> scheduled;
    httpClient.downloadModelAtURL = [&scheduled](Models::LocalModel, URL url) -> Task<std::int64_t> {
        scheduled.push_back(url.absoluteString());
        co_return 1;
    };
    LocalModelDownloadOptions options;
    options.allowsPlainHTTP = true;  // the API of this server is itself plain http on loopback
    options.availableBytes = [] { return std::int64_t(1) << 50; };
    const Models::LocalModel model(Models::LocalFamily::Case::qwen3_4B);
    MainLoop::runUntilComplete(
        Command::downloadLocalLLM(model, authentication, fileSystem, socket, httpClient, perform(), options));
    only("didStartDownloadingLocalModel");
    ASSERT_EQ(scheduled, std::vector<std::string>{base + "/models/Qwen3-4B-4bit.zip"});
    EXPECT_EQ(get(server.port(), "/models/Qwen3-4B-4bit.zip"), std::make_pair(200u, archiveBytes));

    // A model the server has no archive for, a link in its folder, and names that leave the folder.
    for (const auto& missing :
         {Models::LocalModel(Models::LocalFamily::Case::gemma3_1B), Models::LocalModel::unsupported("../server")}) {
        SCOPED_TRACE(std::string(missing.rawValue()));
        MainLoop::runUntilComplete(
            Command::downloadLocalLLM(missing, authentication, fileSystem, socket, httpClient, perform(), options));
        std::lock_guard lock(mutex);
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ(iOSAppAction::name(actions.back().kind()), "didFailToDownloadLocalModel");
        actions.clear();
    }
    EXPECT_EQ(scheduled.size(), 1u);
    for (const char* target : {"/models/gemma-3-1b-it-qat-4bit.zip", "/models/..%2Fserver.db", "/models/../server.db",
                               "/models/.zip", "/models/Qwen3-4B-4bit"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(server.port(), target).first, 404u);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
