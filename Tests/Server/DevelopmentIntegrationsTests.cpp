#include "HTTPClient/Requests/IntegrationRefresh.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Server/DevelopmentIntegrations.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace quoril::Server {
namespace {

using namespace std::chrono_literals;
using Models::IntegrationCredential;
using Models::IntegrationType;

const std::string form = "application/x-www-form-urlencoded";

TEST(DevelopmentIntegrations, ARefreshTokenWorksOnceAndOnlyFromAFormBody) {
    int issued = 0;
    DevelopmentIntegrations integrations([&issued] { return "token-" + std::to_string(++issued); });
    const auto fresh = integrations.refresh("slack", "", form, "refreshToken=a+b%2Fc");
    ASSERT_EQ(fresh.status, 200u);
    EXPECT_EQ(fresh.body, JSON::dictionary({{"accessToken", JSON(std::string("token-1"))},
                                            {"expiresIn", JSON(std::int64_t{3600})},
                                            {"refreshToken", JSON(std::string("token-2"))},
                                            {"refreshTokenExpiresIn", JSON(std::int64_t{30 * 24 * 3600})}}));

    struct Case {
        const char* why;
        const char* type;
        const char* query;
        std::string contentType;
        const char* body;
        unsigned status;
        const char* error;
    };
    const Case cases[] = {
        {"the spent token, written another way", "slack", "", form, "refreshToken=a%20b/c", 400, "invalid_grant"},
        {"the same token for another integration", "github", "", form, "refreshToken=a+b%2Fc", 400,
         "invalid_grant"},
        {"a token in the address", "figma", "refreshToken=q", form, "", 400, "invalid_request"},
        {"a token in the address beside one in the body", "figma", "refreshToken=q", form, "refreshToken=r", 400,
         "invalid_request"},
        {"not a form", "figma", "", "application/json", "{\"refreshToken\":\"j\"}", 400, "invalid_request"},
        {"no token", "figma", "", form, "grant=x", 400, "invalid_request"},
        {"an empty token", "figma", "", form, "refreshToken=", 400, "invalid_request"},
        {"two tokens", "figma", "", form, "refreshToken=x&refreshToken=y", 400, "invalid_request"},
        {"a broken escape", "figma", "", form, "refreshToken=%zz", 400, "invalid_request"},
        {"not an integration with refresh tokens", "open_ai", "", form, "refreshToken=z", 404,
         "unknown_integration"},
        {"a form with its character set", "figma", "", form + "; charset=utf-8", "refreshToken=s", 200, nullptr},
    };
    for (const auto& testCase : cases) {
        const auto answer = integrations.refresh(testCase.type, testCase.query, testCase.contentType, testCase.body);
        EXPECT_EQ(answer.status, testCase.status) << testCase.why;
        if (testCase.error) {
            EXPECT_EQ(answer.body, JSON::dictionary({{"error", JSON(std::string(testCase.error))}})) << testCase.why;
        }
    }
    // A refused request spends nothing: the token of the refused JSON body still works from a form.
    EXPECT_EQ(integrations.refresh("figma", "", form, "refreshToken=j").status, 200u);
}

struct DevelopmentIntegrationsServerTest : ::testing::Test {
    SQLiteServerStorage storage{":memory:"};
    DeviceRegistry registry{storage, {"s3cret", 300, 600, {}}};
    std::shared_ptr<Net::HTTPEngine> engine = Net::HTTPEngine::make();

    std::unique_ptr<HTTPServer> start(bool withIntegrations) {
        HTTPServer::Options options;
        if (withIntegrations) options.developmentIntegrations = std::make_shared<DevelopmentIntegrations>();
        auto server = std::make_unique<HTTPServer>(options, registry);
        server->start();
        return server;
    }

    struct Result {
        long status = 0;
        std::string body;
    };

    Result perform(Net::Request request) {
        std::promise<Result> done;
        auto result = std::make_shared<Result>();
        Net::TaskCallbacks callbacks;
        callbacks.didReceiveData = [result](Data bytes) { result->body.append(bytes.begin(), bytes.end()); };
        callbacks.didComplete = [result, &done](const Net::Completion& completion) {
            if (completion.response) result->status = completion.response->statusCode;
            done.set_value(*result);
        };
        auto id = engine->makeTask(std::move(request), {}, makeSerialQueue("tests.integrations"), callbacks);
        engine->resume(id);
        return done.get_future().get();
    }

    static URL site(const HTTPServer& server) {
        return *URL::fromString("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    }
};

TEST_F(DevelopmentIntegrationsServerTest, OurClientsRefreshIsAnsweredAndItsSpentTokenRefused) {
    auto server = start(true);
    const Date now = Date(std::chrono::seconds(1'800'000'000));
    const IntegrationCredential stored = IntegrationCredential::Data{
        IntegrationType::github, "U1", "old-access", "old/refresh+token=", now - 10s, now + 100s, std::nullopt};

    auto answer = perform(HTTPClient::IntegrationRefresh::request(site(*server), IntegrationType::github,
                                                                  *stored.data()->refreshToken));
    ASSERT_EQ(answer.status, 200);
    const auto refreshed = HTTPClient::IntegrationRefresh::afterSuccess(stored, answer.body, now);
    ASSERT_TRUE(refreshed.data());
    EXPECT_NE(refreshed.data()->accessToken, "old-access");
    ASSERT_TRUE(refreshed.data()->refreshToken);
    EXPECT_NE(*refreshed.data()->refreshToken, *stored.data()->refreshToken);
    EXPECT_EQ(refreshed.data()->expiresAt, now + 3600s);
    EXPECT_EQ(refreshed.data()->refreshTokenExpiresAt, now + 30 * 24h);

    // The old token is spent; the new one works.
    auto replay = perform(HTTPClient::IntegrationRefresh::request(site(*server), IntegrationType::github,
                                                                  *stored.data()->refreshToken));
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(JSON::decode(replay.body), JSON::dictionary({{"error", JSON(std::string("invalid_grant"))}}));
    EXPECT_EQ(perform(HTTPClient::IntegrationRefresh::request(site(*server), IntegrationType::github,
                                                              *refreshed.data()->refreshToken))
                  .status,
              200);

    // Off unless asked for.
    auto plain = start(false);
    EXPECT_EQ(perform(HTTPClient::IntegrationRefresh::request(site(*plain), IntegrationType::github, "t")).status,
              404);
}

}  // namespace
}  // namespace quoril::Server
