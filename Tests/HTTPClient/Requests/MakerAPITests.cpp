#include "HTTPClient/Requests/MakerAPI.hpp"

#include "Base64URL/Base64URL.hpp"
#include "HTTPClient/ClientTestSupport.hpp"
#include "Encryption/PublicSignature.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Localization/Localization.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

using testing::answer;
using testing::RecordingPeer;
using testing::run;
using testing::text;
using testing::ReceivedRequest;
using Models::IntegrationCredential;
using Models::IntegrationType;

template <typename Error, typename T>
Error failureOf(Task<T> task) {
    try {
        run(std::move(task));
    } catch (const Error& error) {
        return error;
    }
    throw std::runtime_error("the request did not fail with the expected error");
}

class MakerAPITest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
            std::map<std::string, Localization::Localizations::Table, std::less<>>{}));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

    HTTPClient clientFor(const RecordingPeer& peer) {
        return HTTPClient::production(authentication_, testing::environmentFor(peer.url(), directory_.path()),
                                      [] { return std::optional<URL>(); }, [] { return std::optional<URL>(); });
    }

    Authentication::Authentication authentication_ = Authentication::Authentication::temporary();
    quoril::testing::TemporaryDirectory directory_;
    Models::CurrentDevice device_ = testing::signingDevice();

private:
    std::shared_ptr<const Localization::Localizations> previous_;
};

TEST_F(MakerAPITest, TheRegisterBodyHasSortedMembersAndTheIconOnlyWhenThereIsOne) {
    const std::string keys = "\"sealing_public_key\":\"" + base64URLEncodedString(device_.sealingKeyPair.publicKey) +
                             "\",\"signing_public_key\":\"" +
                             base64URLEncodedString(device_.signingKeyPair.publicKey) + "\"}";
    const std::string id = device_.id.base64URLEncodedString();
    const std::string color = R"({"color":")" + std::string(device_.color.stringValue()) + R"(",)";
    EXPECT_EQ(MakerAPI::registerBody(device_), color + R"("id":")" + id + R"(","name":"Office",)" + keys);
    auto withIcon = device_;
    withIcon.iconName = "laptop";
    EXPECT_EQ(MakerAPI::registerBody(withIcon),
              color + R"("icon_name":"laptop","id":")" + id + R"(","name":"Office",)" + keys);
}

TEST_F(MakerAPITest, RegisteringSendsTheDeviceAndReadsTheChallenge) {
    const std::string challengeID = Identifier::random(16).base64URLEncodedString();
    RecordingPeer peer([&](const ReceivedRequest&) {
        return answer(201, R"({"id":")" + challengeID + R"(","encrypted_data":"AQID","extra":true})");
    });
    auto client = clientFor(peer);
    const auto challenge = run(client.registerDevice(device_));
    EXPECT_EQ(challenge.id.base64URLEncodedString(), challengeID);
    EXPECT_EQ(challenge.encryptedData, (Data{1, 2, 3}));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/devices/new");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, MakerAPI::registerBody(device_));
}

TEST_F(MakerAPITest, RegisteringFailsOnAnyOtherAnswer) {
    {
        RecordingPeer peer([](const ReceivedRequest&) { return answer(200, R"({"why":"ok?"})", "", "X-Trace: 7\r\n"); });
        auto client = clientFor(peer);
        const auto error = failureOf<HTTPClientError>(client.registerDevice(device_));
        EXPECT_EQ(error.errorCase(), HTTPClientError::Case::httpError);
        EXPECT_EQ(error.status(), HTTPError::unknown());
        ASSERT_TRUE(error.body());
        EXPECT_EQ(*error.body()->stringValue("why"), "ok?");
        EXPECT_EQ(error.headers().at("X-Trace"), "7");
    }
    {
        RecordingPeer peer([](const ReceivedRequest&) { return answer(409, "not json", "text/plain"); });
        auto client = clientFor(peer);
        const auto error = failureOf<HTTPClientError>(client.registerDevice(device_));
        EXPECT_EQ(error.status(), HTTPError(ClientError::conflict));
        EXPECT_FALSE(error.body());
    }
    {
        RecordingPeer peer([](const ReceivedRequest&) { return answer(201, R"({"id":"AAAA","encrypted_data":"*"})"); });
        auto client = clientFor(peer);
        failureOf<RegisterDeviceSuccessResponse::DecodingError>(client.registerDevice(device_));
    }
    {
        RecordingPeer peer([](const ReceivedRequest&) { return answer(201, R"({"id":"AAAA"})"); });
        auto client = clientFor(peer);
        failureOf<Models::RemoteCodingError>(client.registerDevice(device_));
    }
}

TEST_F(MakerAPITest, TheChallengeReplyMustConfirmThisDevice) {
    const Models::CurrentDevice::Challenge challenge{Identifier::random(16), Data(48, 9)};
    const Data signature = Encryption::PublicSignature::sign(challenge.encryptedData, device_.signingKeyPair.privateKey);
    std::string confirmed = device_.id.base64URLEncodedString();
    RecordingPeer peer([&](const ReceivedRequest&) { return answer(201, R"({"id":")" + confirmed + R"(","x":1})"); });
    auto client = clientFor(peer);
    run(client.replyToDeviceChallenge(challenge, device_, signature));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/v1/devices");
    EXPECT_EQ(requests[0].body, R"({"id":")" + challenge.id.base64URLEncodedString() + R"(","signature":")" +
                                    base64URLEncodedString(signature) + R"("})");

    confirmed = Identifier::random(16).base64URLEncodedString();
    const auto error = failureOf<HTTPClientError>(client.replyToDeviceChallenge(challenge, device_, signature));
    EXPECT_EQ(error.errorCase(), HTTPClientError::Case::deviceChallengeDoesNotMatchDeviceID);
}

TEST_F(MakerAPITest, ANotificationIsFetchedWithASignedNonceOnlyForASignedInDevice) {
    std::string reply;
    RecordingPeer peer([&](const ReceivedRequest&) { return reply; });
    auto client = clientFor(peer);
    const Identifier notificationID = Identifier::random(16);
    EXPECT_FALSE(run(client.notificationForID(notificationID)));
    EXPECT_TRUE(peer.requests().empty());

    authentication_.setCurrentDevice(device_);
    reply = answer(404, "{}");
    EXPECT_FALSE(run(client.notificationForID(notificationID)));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/devices/" + device_.id.base64URLEncodedString() + "/notifications/" +
                                      notificationID.base64URLEncodedString());
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    const std::string nonce = requests[0].header("X-Velmora-Nonce");
    const auto dot = nonce.rfind('.');
    const std::string signed_ = text(*base64URLDecoded(nonce.substr(0, 11))) + nonce.substr(11, dot - 11);
    EXPECT_TRUE(Encryption::PublicSignature::verify(Data(signed_.begin(), signed_.end()),
                                                    *base64URLDecoded(nonce.substr(dot + 1)),
                                                    device_.signingKeyPair.publicKey));
    for (const auto& name : requests[0].headerNames()) {
        // libcurl adds its own Host; the client adds nothing but the two headers.
        EXPECT_TRUE(name == "host" || name == "accept" || name == "x-velmora-nonce") << name;
    }

    reply = answer(200, R"({"not":"a notification"})");
    EXPECT_ANY_THROW(run(client.notificationForID(notificationID)));
}

TEST_F(MakerAPITest, RefreshingFoldsEveryOutcomeIntoTheCredential) {
    const IntegrationCredential usable =
        IntegrationCredential::Data{IntegrationType::slack, "U1", "old-access", "old-refresh"};
    struct Row {
        const char* name;
        std::string reply;
        std::function<void(const IntegrationCredential&)> check;
    };
    const Row rows[] = {
        {"new tokens", answer(201, R"({"accessToken":"new"})"),
         [](const IntegrationCredential& result) {
             ASSERT_TRUE(result.data());
             EXPECT_EQ(result.data()->accessToken, "new");
             EXPECT_EQ(result.data()->refreshToken, "old-refresh");
             EXPECT_FALSE(result.data()->refreshErrorMessage);
         }},
        {"invalid grant", answer(400, R"({"error":"invalid_grant"})"),
         [](const IntegrationCredential& result) {
             ASSERT_TRUE(result.error());
             EXPECT_EQ(result.error()->error, "400 - Invalid grant");
         }},
        {"other bad request", answer(400, R"({"error":"other"})"),
         [](const IntegrationCredential& result) {
             ASSERT_TRUE(result.data());
             EXPECT_EQ(result.data()->accessToken, "old-access");
             EXPECT_EQ(result.data()->refreshErrorMessage, "http_error_bad_request_reason");
         }},
        {"unauthorized", answer(401, "{}"),
         [](const IntegrationCredential& result) {
             ASSERT_TRUE(result.data());
             EXPECT_EQ(result.data()->refreshErrorMessage,
                       HTTPClientError::httpError(HTTPError(ClientError::unauthorized), JSON::dictionary(), {})
                           .errorDescription());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingPeer peer([&](const ReceivedRequest&) { return row.reply; });
        auto client = clientFor(peer);
        row.check(run(client.refreshIntegrationCredentials(usable)));
        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/integrations/slack/refresh");
        EXPECT_EQ(requests[0].body, "refreshToken=old-refresh");
    }
}

TEST_F(MakerAPITest, RefreshingWithoutARefreshTokenSendsNothing) {
    RecordingPeer peer([](const ReceivedRequest&) { return answer(201, R"({"accessToken":"new"})"); });
    auto client = clientFor(peer);
    const IntegrationCredential failed = IntegrationCredential::Error{IntegrationType::slack, "401 - gone"};
    EXPECT_EQ(run(client.refreshIntegrationCredentials(failed)), failed);
    const IntegrationCredential noToken = IntegrationCredential::Data{IntegrationType::slack, "U1", "access"};
    const auto result = run(client.refreshIntegrationCredentials(noToken));
    ASSERT_TRUE(result.data());
    EXPECT_EQ(result.data()->refreshErrorMessage,
              HTTPClientError(HTTPClientError::Case::missingRefreshToken).errorDescription());
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
}  // namespace quoril::HTTPClient
