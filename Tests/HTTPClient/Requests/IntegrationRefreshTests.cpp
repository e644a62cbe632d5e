#include "HTTPClient/Requests/IntegrationRefresh.hpp"

#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "Localization/Localization.hpp"
#include "Platform/Net/URLError.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quoril::HTTPClient {
namespace {

using namespace std::chrono_literals;
using Models::IntegrationCredential;
using Models::IntegrationType;

class IntegrationRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
            std::map<std::string, Localization::Localizations::Table, std::less<>>{}));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

    IntegrationCredential::Data stored() const {
        return {IntegrationType::slack, "U1", "old-access", "old-refresh", now_ - 10s, now_ + 1000s, std::nullopt};
    }

    const Date now_ = Date(std::chrono::seconds(1'800'000'000));

private:
    std::shared_ptr<const Localization::Localizations> previous_;
};

TEST_F(IntegrationRefreshTest, TheRefreshTokenTravelsInTheBodyNotTheURL) {
    const auto request =
        IntegrationRefresh::request(*URL::fromString("https://example.test/"), IntegrationType::slack, "a&b=c d/+é");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://example.test/integrations/slack/refresh");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    const std::string expected = "refreshToken=a%26b%3Dc%20d%2F%2B%C3%A9";
    EXPECT_EQ(std::get<Data>(request.body), Data(expected.begin(), expected.end()));
    EXPECT_FALSE(request.followRedirects);
}

TEST_F(IntegrationRefreshTest, ASuccessReplacesTheTokensAndKeepsTheOldRefreshTokenWhenNoneCame) {
    struct Row {
        const char* body;
        IntegrationCredential expected;
    };
    const Row rows[] = {
        {R"({"accessToken":"new","refreshToken":"r2","userId":"U2","expiresIn":60,"refreshTokenExpiresIn":120})",
         IntegrationCredential::Data{IntegrationType::slack, "U2", "new", "r2", now_ + 60s, now_ + 120s, std::nullopt}},
        {R"({"accessToken":"new"})",
         IntegrationCredential::Data{IntegrationType::slack, std::nullopt, "new", "old-refresh", std::nullopt,
                                     now_ + 1000s, std::nullopt}},
        {R"({"refreshToken":"r2"})",
         [&] {
             auto kept = stored();
             kept.refreshErrorMessage = "http_client_error_generic_description";
             return IntegrationCredential(kept);
         }()},
        {R"({"accessToken":"new","expiresIn":1e300})",
         [&] {
             auto kept = stored();
             kept.refreshErrorMessage = "http_client_error_generic_description";
             return IntegrationCredential(kept);
         }()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IntegrationRefresh::afterSuccess(stored(), row.body, now_), row.expected) << row.body;
}

TEST_F(IntegrationRefreshTest, FailuresFoldIntoTheCredential) {
    const IntegrationCredential::Error broken{IntegrationType::slack, "earlier"};
    const auto invalidGrant = std::make_exception_ptr(
        HTTPClientError::httpError(ClientError::badRequest, JSON::dictionary({{"error", "invalid_grant"}}), {}));
    const auto otherBadRequest = std::make_exception_ptr(
        HTTPClientError::httpError(ClientError::badRequest, JSON::dictionary({{"error", "x"}}), {}));
    const auto offline = std::make_exception_ptr(Net::URLError::make(Net::URLError::Code::notConnectedToInternet));
    const auto missing = std::make_exception_ptr(HTTPClientError(HTTPClientError::Case::missingRefreshToken));

    const IntegrationCredential grantError =
        IntegrationCredential::Error{IntegrationType::slack, "400 - Invalid grant"};
    EXPECT_EQ(IntegrationRefresh::afterFailure(stored(), invalidGrant), grantError);
    EXPECT_EQ(IntegrationRefresh::afterFailure(broken, invalidGrant), grantError);
    EXPECT_EQ(IntegrationRefresh::afterFailure(broken, otherBadRequest), IntegrationCredential(broken));
    EXPECT_EQ(IntegrationRefresh::afterFailure(broken, offline), IntegrationCredential(broken));

    const auto reasonOf = [&](const std::exception_ptr& error) {
        return IntegrationRefresh::afterFailure(stored(), error).data()->refreshErrorMessage;
    };
    EXPECT_EQ(reasonOf(otherBadRequest), "http_error_bad_request_reason");
    EXPECT_EQ(reasonOf(offline), "http_client_error_generic_description");
    EXPECT_EQ(reasonOf(missing), "http_client_error_generic_description");
    EXPECT_EQ(IntegrationRefresh::afterFailure(stored(), offline).data()->refreshToken, "old-refresh");
}

}  // namespace
}  // namespace quoril::HTTPClient
