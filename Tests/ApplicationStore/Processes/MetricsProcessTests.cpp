#include "ApplicationStore/Processes/MetricsProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// The server as the process sees it: each request is recorded, and answered with the status and body set.
struct RecordingServer {
    struct State {
        std::mutex mutex;
        std::vector<Net::Request> requests;
        std::optional<long> status = 201;  // none: an answer that is not HTTP
        std::string body;
        std::function<void()> whileSending = [] {};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    HTTPClient::HTTPClient client() {
        auto http = HTTPClient::HTTPClient::noop();
        http.httpAPIBaseURL = [] { return *URL::fromString("https://api.example.test/"); };
        http.dataForRequest = [state = state](Net::Request request) -> Task<HTTPClient::HTTPClient::DataResponse> {
            std::unique_lock lock(state->mutex);
            state->requests.push_back(request);
            auto status = state->status;
            auto body = state->body;
            auto whileSending = state->whileSending;
            lock.unlock();
            whileSending();
            HTTPClient::URLResponse response;
            response.url = request.url;
            if (status) {
                Net::Response http;
                http.statusCode = *status;
                response.http = http;
            }
            co_return HTTPClient::HTTPClient::DataResponse{Data(body.begin(), body.end()), response};
        };
        return http;
    }
    std::vector<Net::Request> requests() {
        std::lock_guard lock(state->mutex);
        return state->requests;
    }
    std::string bodyOf(std::size_t index) {
        const auto body = std::get<Data>(requests().at(index).body);
        return std::string(body.begin(), body.end());
    }
};

class MetricsProcessTest : public Testing::WorkflowFixture {
public:
    RecordingServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<CurrentValueSubject<bool, Never>> connected = CurrentValueSubject<bool, Never>::make(true);

    std::shared_ptr<MetricsProcess> process() {
        auto application = ApplicationClient::ApplicationClient::alwaysActive();
        application.deviceModel = [] { return "ThinkPad"; };
        application.osVersion = [] { return "12.5"; };
        ReachabilityClient reachability{.isConnected = [] { return true; },
                                        .isConnectedPublisher = AnyPublisher<bool, Never>(connected)};
        return MetricsProcess::make({.application = application,
                                     .authentication = Authentication::Authentication::temporary(),
                                     .database = database,
                                     .http = server.client(),
                                     .reachability = reachability,
                                     .delay = []() -> Task<void> { co_return; },
                                     .clock = clock});
    }
    Database::Metrics counts() { return Database::UsageData::getMetrics(*database); }

    // Counts one more launch and waits until the counters' publisher has handed the change on, so that the
    // process has seen it before the test moves the clock.
    void countAndWait(void (*increment)(SQLite::DatabaseProtocol&)) {
        auto latest = std::make_shared<std::pair<std::mutex, std::optional<Database::Metrics>>>();
        increment(*database);
        const auto expected = counts();
        auto watching = Database::UsageData::metricsPublisher(*database) |
                        sink([](Completion<std::exception_ptr>) {},
                             [latest](Database::Metrics metrics) {
                                 std::lock_guard lock(latest->first);
                                 latest->second = metrics;
                             });
        ASSERT_TRUE(quoril::testing::eventually([&] {
            std::lock_guard lock(latest->first);
            return latest->second == expected;
        }));
    }
};

// The body holds exactly the three members, every counter written (zeros too), keys sorted, no spaces.
TEST(MetricsBody, HoldsTheThreeMembersAndAllFifteenCounters) {
    Database::Metrics counts;
    counts.launchAppCount = 3;
    counts.viewWhatsNewCount = 1;
    EXPECT_EQ(MetricsProcess::body(counts, "ThinkPad", "12.5"),
              "{\"counts\":{\"accountGenerationInconsistencyCount\":0,\"activateAppCount\":0,\"copyItemToSpaceCount\":0,"
              "\"copyPrivateItemLinkCount\":0,\"copyPublicItemLinkCount\":0,\"createSmartDocumentCount\":0,"
              "\"followUpSmartDocumentCount\":0,\"launchAppCount\":3,\"missingKeyPairsForAccountCount\":0,"
              "\"missingKeyPairsForDeviceCount\":0,\"shareSpaceDirectlyWithFriendCount\":0,"
              "\"shareSpaceViaShareSheetCount\":0,\"smartRenameCount\":0,\"viewTodaySpaceCount\":0,"
              "\"viewWhatsNewCount\":1},\"device_model\":\"ThinkPad\",\"os_version\":\"12.5\"}");
}

// What a post sends, and how each answer ends it: only 201 succeeds; the status (0 for an answer that is not
// HTTP) and the body without line breaks are logged.
TEST_F(MetricsProcessTest, OnlyStatus201SucceedsAndFailuresLogTheStatusAndOneLineBody) {
    struct Case {
        std::optional<long> status;
        std::string body;
        bool succeeds;
        std::string logged;
    };
    const std::vector<Case> cases{
        {201, "", true, ""},
        {200, "a\nb\r\nc", false, "statusCode=200 error=abc"},
        {500, "x\xe2\x80\xa8y\xc2\x85z", false, "statusCode=500 error=xyz"},
        {422, "\xff\xfe", false, "statusCode=422 error="},
        {std::nullopt, "", false, "statusCode=0 error="},
    };
    auto metrics = process();
    Database::Metrics counts;
    counts.activateAppCount = 2;
    for (const auto& c : cases) {
        server.state->status = c.status;
        server.state->body = c.body;
        LogCapture capture;
        auto posting = startTask([metrics, counts] { return metrics->post(counts); });
        EXPECT_EQ(quoril::testing::outcomeOf(posting), c.succeeds ? "no value" : "httpError") << c.logged;
        if (!c.succeeds) {
            EXPECT_TRUE(capture.contains(c.logged)) << c.logged;
        }
    }
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.example.test/api/v1/ma");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(server.bodyOf(0), MetricsProcess::body(counts, "ThinkPad", "12.5"));
}

// On virtual time: nothing goes out before the network is first reachable; then a report at 0; increments at
// 10 s and 20 s wait; an increment at 90 s reports all three at once. A refused post keeps the counters, and
// what is counted while a post is under way stays after it.
TEST_F(MetricsProcessTest, ReportsAtMostOnceAMinuteOnceReachableAndSubtractsWhatWasSent) {
    connected->send(false);
    auto metrics = process();
    const auto user = Testing::accountUser();
    Database::UsageData::incrementLaunchAppCount(*database);
    auto reporting = startTask([metrics, user] { return metrics->report(user); });
    Database::UsageData::incrementLaunchAppCount(*database);
    connected->send(true);
    ASSERT_TRUE(quoril::testing::eventually([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(quoril::testing::eventually([&] { return counts().isEmpty(); }));
    Database::Metrics sent;
    sent.launchAppCount = 2;
    EXPECT_EQ(server.bodyOf(0), MetricsProcess::body(sent, "ThinkPad", "12.5"));

    // Increments 10 s and 20 s after the report wait; the one at 90 s brings them out. (The triggers reach the
    // throttle asynchronously, so one held at 20 s may be the one that passes at 90 s: a further trigger a
    // minute later then carries what is left.)
    clock->advance(10s);
    countAndWait(Database::UsageData::incrementLaunchAppCount);
    clock->advance(10s);
    countAndWait(Database::UsageData::incrementActivateAppCount);
    EXPECT_EQ(server.requests().size(), 1u);
    clock->advance(70s);
    Database::UsageData::incrementActivateAppCount(*database);
    ASSERT_TRUE(quoril::testing::eventually([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(quoril::testing::eventually([&] { return counts().launchAppCount + counts().activateAppCount < 3; }));
    if (!counts().isEmpty()) {
        clock->advance(60s);
        connected->send(true);
        ASSERT_TRUE(quoril::testing::eventually([&] { return counts().isEmpty(); }));
    }
    Database::Metrics reported;
    for (std::size_t index = 1; index < server.requests().size(); ++index) {
        const auto counts = Database::Metrics::fromJSON(*JSON::decode(server.bodyOf(index)).find("counts"));
        reported.launchAppCount += counts.launchAppCount;
        reported.activateAppCount += counts.activateAppCount;
    }
    EXPECT_EQ(reported.launchAppCount, 1);
    EXPECT_EQ(reported.activateAppCount, 2);
    const auto sentSoFar = server.requests().size();
    // A trigger reaches the throttle asynchronously, so the one that passed last may have been stamped after
    // the clock moved, and a throttled trigger waits for the next one: if nothing goes out yet, a minute on
    // the network's next report lets it through.
    const auto advanceUntilSent = [&](std::size_t requests) {
        for (int minute = 0; minute < 3; ++minute) {
            const auto limit = std::chrono::steady_clock::now() + 2s;
            while (server.requests().size() < requests && std::chrono::steady_clock::now() < limit) {
                std::this_thread::yield();
            }
            if (server.requests().size() >= requests) return true;
            clock->advance(60s);
            connected->send(true);
        }
        return quoril::testing::eventually([&] { return server.requests().size() >= requests; });
    };

    clock->advance(60s);
    server.state->status = 200;
    Database::UsageData::incrementSmartRenameCount(*database);
    ASSERT_TRUE(advanceUntilSent(sentSoFar + 1));
    EXPECT_EQ(server.requests().size(), sentSoFar + 1);
    EXPECT_EQ(counts().smartRenameCount, 1);

    // The next report is under way while the counter grows from 1 to 3: the 2 counted meanwhile stay.
    server.state->status = 201;
    server.state->whileSending = [this, state = server.state] {
        Database::UsageData::incrementSmartRenameCount(*database);
        Database::UsageData::incrementSmartRenameCount(*database);
        std::lock_guard lock(state->mutex);
        state->whileSending = [] {};
    };
    clock->advance(60s);
    Database::UsageData::incrementViewTodaySpaceCount(*database);
    ASSERT_TRUE(advanceUntilSent(sentSoFar + 2));
    ASSERT_TRUE(quoril::testing::eventually([&] { return counts().smartRenameCount == 2; }));

    reporting.cancel();
    EXPECT_EQ(quoril::testing::outcomeOf(reporting), "cancelled");
}

// Staff accounts never report; a device-only user does.
TEST_F(MetricsProcessTest, StaffAccountsNeverReport) {
    auto metrics = process();
    Database::UsageData::incrementLaunchAppCount(*database);
    auto staff = Testing::accountUser();
    auto account = *staff.account();
    account.metadata = Models::AccountMetadata::fromJSON(
        JSON::dictionary({{"version", JSON(1)}, {"features", JSON::array({JSON("velmora_employee")})}}));
    staff = Models::CurrentUser::account(account, staff.device());
    auto staffReport = startTask([metrics, staff] { return metrics->report(staff); });
    EXPECT_EQ(quoril::testing::outcomeOf(staffReport), "no value");
    EXPECT_TRUE(server.requests().empty());

    auto device = Testing::deviceUser();
    auto reporting = startTask([metrics, device] { return metrics->report(device); });
    ASSERT_TRUE(quoril::testing::eventually([&] { return server.requests().size() == 1; }));
    reporting.cancel();
}

}  // namespace
}  // namespace quoril::ApplicationStore
