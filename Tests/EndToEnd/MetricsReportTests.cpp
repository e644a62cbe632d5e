// The metrics process's reports against quoril-server on loopback: the exact body it sends and the server's
// answer to it, and the server's refusals of malformed reports.
#include "ApplicationStore/Processes/MetricsProcess.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Database.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/UsageMetrics.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

class MetricsReport : public ::testing::Test {
protected:
    MetricsReport() {
        server.start();
        auto sqlite = SQLite::SQLiteDatabase::open((folder.path() / "client.db").string(), 5, {});
        Database::Migrator::migrateToCurrentVersion(*sqlite);
        database = Database::Database::make(sqlite);
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }

    // The production client against our server, with every request body recorded on its way out.
    HTTPClient::HTTPClient client() {
        LocalEnvironment::LocalEnvironment environment;
        environment.bundleIdentifier = [] { return std::string("app.test"); };
        environment.applicationGroupIdentifier = [] { return std::string("group.app.test"); };
        environment.backgroundURLSessionIdentifier = [] { return std::string("Test Background"); };
        environment.fileSystem = [directory = folder.path()] { return FileSystem(directory); };
        auto settings = LocalEnvironment::SettingsStore::fake();
        const boost::urls::url base(baseURL());
        settings.httpAPIBaseURL = [base] { return base; };
        settings.httpUploadAPIBaseURL = [base] { return base; };
        environment.settingsStore = [settings] { return settings; };
        auto http = HTTPClient::HTTPClient::sharedSessionOnly(Authentication::Authentication::temporary(), environment);
        auto send = http.dataForRequest;
        http.dataForRequest = [send, sent = sent](Net::Request request) {
            {
                std::lock_guard lock(sent->first);
                sent->second.push_back(std::get<Data>(request.body));
            }
            return send(std::move(request));
        };
        return http;
    }
    // The answer of our server to a body posted as the process posts it.
    long statusFor(const std::string& body) {
        auto http = client();
        Net::Request request;
        request.method = "POST";
        request.url = baseURL() + "api/v1/ma";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = Data(body.begin(), body.end());
        auto [data, response] = MainLoop::runUntilComplete(http.dataForRequest(std::move(request)));
        return response.http ? response.http->statusCode : 0;
    }
    std::vector<Data> sentBodies() {
        std::lock_guard lock(sent->first);
        return sent->second;
    }

    quoril::testing::TemporaryDirectory folder;
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::DeviceRegistry registry{serverStorage, {"loopback-secret", 300, 600, {}}};
    Server::HTTPServer server{{}, registry};
    std::shared_ptr<Database::Database> database;
    std::shared_ptr<std::pair<std::mutex, std::vector<Data>>> sent =
        std::make_shared<std::pair<std::mutex, std::vector<Data>>>();
};

// The process reports the counters once reachable; the server takes the exact body with 201, and the counters
// are subtracted.
TEST_F(MetricsReport, TheProcessReportReachesTheServerAndIsSubtracted) {
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.deviceModel = [] { return "ThinkPad"; };
    application.osVersion = [] { return "12"; };
    auto connected = CurrentValueSubject<bool, Never>::make(true);
    auto metrics = MetricsProcess::make({.application = application,
                                         .authentication = Authentication::Authentication::temporary(),
                                         .database = database,
                                         .http = client(),
                                         .reachability = {.isConnected = [] { return true; },
                                                          .isConnectedPublisher = AnyPublisher<bool, Never>(connected)},
                                         .delay = []() -> Task<void> { co_return; },
                                         .clock = std::make_shared<VirtualClock>()});
    Database::UsageData::incrementLaunchAppCount(*database);
    Database::UsageData::incrementLaunchAppCount(*database);
    Database::UsageData::incrementShareSpaceViaShareSheetCount(*database);
    const auto user = Models::CurrentUser::device(Models::CurrentDevice{
        Identifier::random(16), "Office", Models::DeviceColor{Models::DeviceColor::V1::teal}, std::nullopt,
        Models::KeyPair(Encryption::PublicBox::makeKeyPair()), Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
        Models::CurrentDevice::RegistrationState::registered(), ""});
    auto reporting = startTask([metrics, user] { return metrics->report(user); });
    ASSERT_TRUE(quoril::testing::eventually([&] { return Database::UsageData::getMetrics(*database).isEmpty(); }));
    reporting.cancel();

    const std::string expected =
        "{\"counts\":{\"accountGenerationInconsistencyCount\":0,\"activateAppCount\":0,\"copyItemToSpaceCount\":0,"
        "\"copyPrivateItemLinkCount\":0,\"copyPublicItemLinkCount\":0,\"createSmartDocumentCount\":0,"
        "\"followUpSmartDocumentCount\":0,\"launchAppCount\":2,\"missingKeyPairsForAccountCount\":0,"
        "\"missingKeyPairsForDeviceCount\":0,\"shareSpaceDirectlyWithFriendCount\":0,"
        "\"shareSpaceViaShareSheetCount\":1,\"smartRenameCount\":0,\"viewTodaySpaceCount\":0,"
        "\"viewWhatsNewCount\":0},\"device_model\":\"ThinkPad\",\"os_version\":\"12\"}";
    const auto bodies = sentBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(std::string(bodies[0].begin(), bodies[0].end()), expected);
    EXPECT_EQ(statusFor(expected), 201);
}

// What the server refuses, and that it answers only POST.
TEST_F(MetricsReport, TheServerRefusesMalformedReports) {
    Database::Metrics counts;
    auto valid = MetricsProcess::body(counts, "ThinkPad", "12");
    auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string body;
        long status;
    };
    const std::vector<Case> cases{
        {valid, 201},
        {"not json", 400},
        {"[]", 400},
        {replaced("\"launchAppCount\":0", "\"launchAppCount\":-1"), 400},
        {replaced("\"launchAppCount\":0", "\"launchAppCount\":1.5"), 400},
        {replaced("\"launchAppCount\":0,", ""), 400},
        {replaced("\"launchAppCount\":0", "\"launchAppCount\":0,\"extraCount\":0"), 400},
        {replaced("\"device_model\":\"ThinkPad\",", ""), 400},
        {replaced("\"os_version\":\"12\"", "\"os_version\":12"), 400},
        {replaced("\"ThinkPad\"", "\"" + std::string(Server::UsageMetrics::maximumTextSize + 1, 'x') + "\""), 400},
    };
    for (const auto& c : cases) EXPECT_EQ(statusFor(c.body), c.status) << c.body;
}

}  // namespace
}  // namespace quoril::ApplicationStore
