#include "HTTPClient/HTTPClient.hpp"

#include "Base64URL/Base64URL.hpp"
#include "HTTPClient/ClientTestSupport.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "HTTPClient/Requests/MakerAPI.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quoril::HTTPClient {
namespace {

using testing::answer;
using testing::RecordingPeer;
using testing::run;
using testing::text;
using testing::ReceivedRequest;

Task<std::vector<Data>> drain(AnyAsyncSequence<Data> sequence) {
    std::vector<Data> pieces;
    auto iterator = sequence.makeAsyncIterator();
    for (;;) {
        auto piece = co_await iterator.next();
        if (!piece) break;
        pieces.push_back(std::move(*piece));
    }
    co_return pieces;
}

class HTTPClientTest : public ::testing::Test {
protected:
    HTTPClient productionFor(const RecordingPeer& peer) {
        return HTTPClient::production(authentication_, testing::environmentFor(peer.url(), directory_.path()),
                                      [] { return std::optional<URL>(); }, [] { return std::optional<URL>(); });
    }

    Authentication::Authentication authentication_ = Authentication::Authentication::temporary();
    quoril::testing::TemporaryDirectory directory_;
};

TEST_F(HTTPClientTest, TheReducedClientsAnswerLocally) {
    RecordingPeer peer([](const ReceivedRequest&) { return answer(500, "{}"); });
    const auto device = testing::signingDevice();
    struct Row {
        const char* name;
        HTTPClient client;
    };
    Row rows[] = {
        {"noop", HTTPClient::noop()},
        {"sharedSessionOnly",
         HTTPClient::sharedSessionOnly(authentication_, testing::environmentFor(peer.url(), directory_.path()))},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto& client = row.client;
        const auto challenge = run(client.registerDevice(device));
        EXPECT_EQ(challenge.id, device.id);
        EXPECT_EQ(challenge.encryptedData, Data(64, 1));
        run(client.replyToDeviceChallenge(challenge, device, Data(64, 2)));
        const Models::IntegrationCredential credential =
            Models::IntegrationCredential::Data{Models::IntegrationType::slack, std::nullopt, "a", "r"};
        EXPECT_EQ(run(client.refreshIntegrationCredentials(credential)), credential);
        // Nobody is signed in: production would report didFailDownload; these send nothing.
        const auto download = testing::inProgressDownload();
        std::vector<DelegateEvent> events;
        bool completed = false;
        auto subscription = client.delegate | sink([&](Completion<Never>) { completed = true; },
                                                   [&](DelegateEvent event) { events.push_back(event); });
        EXPECT_EQ(client.download(download), -1);
        EXPECT_EQ(client.upload(testing::inProgressUpload("missing")), -1);
        EXPECT_EQ(run(client.downloadModelAtURL(Models::LocalModel::fromRawValue("m"), *URL::fromString(peer.url()))),
                  -1);
        EXPECT_EQ(run(client.moveInProgressSmartDocumentUploadsToBackground()), 0);
        EXPECT_TRUE(run(client.inProgressDownloadIDs()).empty());
        EXPECT_TRUE(run(client.inProgressUploadIDs()).empty());
        EXPECT_TRUE(run(client.inProgressSmartDocumentUploadIDs()).empty());
        EXPECT_FALSE(client.hasURLSessionWithIdentifier("test.background"));
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(completed);
        EXPECT_TRUE(client.dependencies.empty());
    }
    // Only the shared-session client's generic requests reach the network.
    EXPECT_EQ(peer.requests().size(), 0u);
}

TEST_F(HTTPClientTest, NoopAnswersEveryRequestWithTheSameSmallBody) {
    auto client = HTTPClient::noop();
    Net::Request withoutURL;
    withoutURL.url.clear();
    const auto [body, response] = run(client.dataForRequest(withoutURL));
    EXPECT_EQ(text(body), R"({"status": "ok"})");
    EXPECT_EQ(body.size(), 16u);
    EXPECT_TRUE(URL::fromString(response.url).has_value());
    EXPECT_FALSE(response.http);
    EXPECT_FALSE(response.mimeType);
    EXPECT_EQ(response.expectedContentLength, 16);

    const auto [fromURL, urlResponse] = run(client.dataFromURL(*URL::fromString("https://example.test/a")));
    EXPECT_EQ(text(fromURL), R"({"status": "ok"})");
    EXPECT_EQ(urlResponse.url, "https://example.test/a");

    Net::Request request;
    request.url = "https://example.test/b";
    auto [bytes, bytesResponse] = run(client.bytesForRequest(request));
    EXPECT_TRUE(run(drain(bytes)).empty());
    EXPECT_EQ(bytesResponse.expectedContentLength, 0);
    EXPECT_EQ(bytesResponse.url, "https://example.test/b");
    EXPECT_FALSE(run(client.headFromURL(*URL::fromString("https://example.test/c"))));
    EXPECT_EQ(client.httpAPIBaseURL().absoluteString(), "/");
}

TEST_F(HTTPClientTest, ProductionKnowsItsBackgroundSessionByTheNormalisedIdentifier) {
    RecordingPeer peer([](const ReceivedRequest&) { return answer(200, "{}"); });
    auto client = productionFor(peer);
    EXPECT_TRUE(client.hasURLSessionWithIdentifier("test.background"));
    EXPECT_FALSE(client.hasURLSessionWithIdentifier("Test Background"));
    EXPECT_FALSE(client.hasURLSessionWithIdentifier(""));
    EXPECT_EQ(client.dependencies.size(), 2u);
    EXPECT_EQ(client.httpAPIBaseURL().absoluteString(), peer.url());
}

TEST_F(HTTPClientTest, ProductionStartsFailWithAnEventWhenNobodyIsSignedIn) {
    RecordingPeer peer([](const ReceivedRequest&) { return answer(200, "{}"); });
    auto client = productionFor(peer);
    std::vector<DelegateEvent> events;
    auto subscription = client.delegate | sink([&](DelegateEvent event) { events.push_back(event); });
    const auto download = testing::inProgressDownload();
    const auto upload = testing::inProgressUpload("u");
    const Identifier& downloadID = download.id;
    const Identifier& uploadID = upload.id;
    EXPECT_EQ(client.download(download), -1);
    EXPECT_EQ(client.upload(upload), -1);
    const HTTPClientError notSignedIn(HTTPClientError::Case::notSignedIn);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (DelegateEvent{DelegateEvent::DidFailDownload{downloadID, notSignedIn, std::nullopt}}));
    EXPECT_EQ(events[1], (DelegateEvent{DelegateEvent::DidFailUpload{uploadID, notSignedIn, std::nullopt}}));
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(HTTPClientTest, GenericRequestsPassEveryStatusThrough) {
    RecordingPeer peer([](const ReceivedRequest& request) {
        if (request.target == "/stream") return answer(200, std::string(100'000, 'x'), "text/plain");
        return answer(500, "broken", "text/plain", "X-Reason: test\r\n");
    });
    auto client = productionFor(peer);
    Net::Request request;
    request.url = peer.url("/fail");
    const auto [body, response] = run(client.dataForRequest(request));
    EXPECT_EQ(text(body), "broken");
    ASSERT_TRUE(response.http);
    EXPECT_EQ(response.http->statusCode, 500);
    EXPECT_EQ(response.http->header("X-Reason"), "test");

    request.url = peer.url("/stream");
    auto [bytes, streamResponse] = run(client.bytesForRequest(request));
    EXPECT_EQ(streamResponse.mimeType, "text/plain");
    std::size_t received = 0;
    for (const auto& piece : run(drain(bytes))) received += piece.size();
    EXPECT_EQ(received, 100'000u);
}

TEST_F(HTTPClientTest, HeadAsksWithHEADAndFallsBackToAGetOnlyAfterA4xx) {
    struct Row {
        const char* name;
        int headStatus;
        const char* headType;
        int getStatus;
        std::optional<std::string> expectedType;
        bool expectGet;
    };
    const Row rows[] = {
        {"HEAD 200 with a PDF", 200, "application/pdf", 0, "com.adobe.pdf", false},
        {"HEAD 405, GET 200", 405, "", 200, "com.adobe.pdf", true},
        {"HEAD 404, GET 206", 404, "", 206, "com.adobe.pdf", true},
        {"HEAD 404, GET 404", 404, "", 404, std::nullopt, true},
        {"HEAD 200 without a type", 200, "", 0, std::nullopt, false},
        {"HEAD 204", 204, "application/pdf", 0, std::nullopt, false},
        {"HEAD 500", 500, "application/pdf", 0, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string pdf(2'000'000, '%');
        RecordingPeer peer([&](const ReceivedRequest& request) {
            if (request.method == "HEAD") {
                std::string head = "HTTP/1.1 " + std::to_string(row.headStatus) + " S\r\n";
                if (*row.headType) head += std::string("Content-Type: ") + row.headType + "\r\n";
                return head + "Content-Length: 2000000\r\nConnection: close\r\n\r\n";
            }
            return answer(row.getStatus, pdf, "application/pdf");
        });
        auto client = productionFor(peer);
        const auto head = run(client.headFromURL(*URL::fromString(peer.url("/file.pdf"))));
        ASSERT_EQ(head.has_value(), row.expectedType.has_value());
        if (head) {
            EXPECT_EQ(head->type.identifier(), *row.expectedType);
            EXPECT_EQ(head->expectedContentLength, 2'000'000);
            EXPECT_EQ(head->headers.at("Content-Type"), "application/pdf");
        }
        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), row.expectGet ? 2u : 1u);
        EXPECT_EQ(requests[0].method, "HEAD");
        if (row.expectGet) {
            EXPECT_EQ(requests[1].method, "GET");
        }
    }
}

TEST_F(HTTPClientTest, ANonceIsSignedRandomTextAndTheCurrentTime) {
    const auto device = testing::signingDevice();
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string nonce = makeConnectNonce(device.signingKeyPair.privateKey);
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const auto first = nonce.find('.');
    const auto second = nonce.find('.', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(nonce.find('.', second + 1), std::string::npos);
    EXPECT_EQ(first, 11u);
    const std::string random = nonce.substr(0, first);
    EXPECT_EQ(random.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto seconds = std::stoll(nonce.substr(first + 1, second - first - 1));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    std::string message = text(*base64URLDecoded(random)) + "." + std::to_string(seconds);
    const auto signature = base64URLDecoded(nonce.substr(second + 1));
    ASSERT_TRUE(signature);
    EXPECT_TRUE(Encryption::PublicSignature::verify(Data(message.begin(), message.end()), *signature,
                                                    device.signingKeyPair.publicKey));
}

}  // namespace
}  // namespace quoril::HTTPClient
