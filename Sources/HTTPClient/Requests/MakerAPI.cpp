#include "HTTPClient/Requests/MakerAPI.hpp"

#include "Authentication/Authentication.hpp"
#include "Base64URL/Base64URL.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "HTTPClient/Requests/IntegrationRefresh.hpp"
#include "HTTPClient/Requests/SettingsURLs.hpp"
#include "HTTPClient/Requests/StringHeaderFields.hpp"
#include "Models/Coding/WireReader.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::HTTPClient {

RegisterDeviceSuccessResponse::DecodingError::DecodingError()
    : Error("RegisterDeviceSuccessResponse.DecodingError", 0, "couldNotDecodeEncryptedData") {}

RegisterDeviceSuccessResponse RegisterDeviceSuccessResponse::fromJSON(const JSON& value) {
    const Models::WireReader reader(value, "RegisterDeviceSuccessResponse");
    auto id = Identifier::fromBase64URLEncoded(reader.text("id"));
    auto encryptedData = base64URLDecoded(reader.text("encrypted_data"));
    if (!encryptedData) throw DecodingError();
    return {std::move(id), std::move(*encryptedData)};
}

namespace MakerAPI {

namespace {

Data bytesOf(const std::string& text) {
    return Data(text.begin(), text.end());
}

Net::Request jsonPost(const URL& url, const std::string& body) {
    Net::Request request;
    request.method = "POST";
    request.url = url.absoluteString();
    request.idleTimeout = std::chrono::seconds(60);
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = bytesOf(body);
    return request;
}

// One request on the foreground session's current session. A status outside `accepted` fails with httpError,
// carrying the body when it is JSON and the response's headers.
Task<Data> send(std::shared_ptr<HTTPSession> foreground, Net::Request request, std::vector<long> statuses) {
    auto session = foreground->currentSession();
    auto asking = session->data(std::move(request));
    auto [body, response] = co_await std::move(asking);
    if (!response.http) throw HTTPClientError(HTTPClientError::Case::missingHTTPResponse);
    const long status = response.http->statusCode;
    if (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) co_return std::move(body);
    std::optional<HTTPError> error;
    if (auto client = clientErrorFromRawValue(status)) error = HTTPError(*client);
    else if (auto server = serverErrorFromRawValue(status)) error = HTTPError(*server);
    else error = HTTPError::unknown();
    std::optional<JSON> json;
    try {
        json = JSON::decode(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } catch (...) {
        json.reset();
    }
    throw HTTPClientError::httpError(*error, std::move(json), stringHeaderFields(response.http->headers));
}

JSON decodedJSON(const Data& body) {
    return JSON::decode(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace

std::string registerBody(const Models::CurrentDevice& device) {
    JSON body = JSON::dictionary({
        {"color", JSON(std::string(device.color.stringValue()))},
        {"id", JSON(device.id.base64URLEncodedString())},
        {"name", JSON(device.name)},
        {"sealing_public_key", JSON(base64URLEncodedString(device.sealingKeyPair.publicKey))},
        {"signing_public_key", JSON(base64URLEncodedString(device.signingKeyPair.publicKey))},
    });
    if (device.iconName) body.set("icon_name", JSON(*device.iconName));
    return body.encode();
}

Task<Models::CurrentDevice::Challenge> registerDevice(LocalEnvironment::LocalEnvironment environment,
                                                      std::shared_ptr<HTTPSession> foreground,
                                                      Models::CurrentDevice device) {
    const URL base = settingsURL(environment.settingsStore().httpAPIBaseURL());
    auto request = jsonPost(base.appendingPathComponent("api/v1/devices/new"), registerBody(device));
    auto sending = send(std::move(foreground), std::move(request), std::vector<long>{201});
    const Data body = co_await std::move(sending);
    auto response = RegisterDeviceSuccessResponse::fromJSON(decodedJSON(body));
    co_return Models::CurrentDevice::Challenge{std::move(response.id), std::move(response.encryptedData)};
}

Task<void> replyToDeviceChallenge(LocalEnvironment::LocalEnvironment environment,
                                  std::shared_ptr<HTTPSession> foreground, Models::CurrentDevice::Challenge challenge,
                                  Models::CurrentDevice device, Data signature) {
    const URL base = settingsURL(environment.settingsStore().httpAPIBaseURL());
    const std::string body = JSON::dictionary({
                                                  {"id", JSON(challenge.id.base64URLEncodedString())},
                                                  {"signature", JSON(base64URLEncodedString(signature))},
                                              })
                                 .encode();
    auto request = jsonPost(base.appendingPathComponent("api/v1/devices"), body);
    auto sending = send(std::move(foreground), std::move(request), std::vector<long>{201});
    const Data answer = co_await std::move(sending);
    const JSON json = decodedJSON(answer);
    const Models::WireReader reader(json, "ReplyToDeviceChallengeSuccessResponse");
    const auto id = Identifier::fromBase64URLEncoded(reader.text("id"));
    if (id != device.id) throw HTTPClientError(HTTPClientError::Case::deviceChallengeDoesNotMatchDeviceID);
}

Task<Models::IntegrationCredential> refreshIntegrationCredentials(LocalEnvironment::LocalEnvironment environment,
                                                                  std::shared_ptr<HTTPSession> foreground,
                                                                  Models::IntegrationCredential credential) {
    const URL base = settingsURL(environment.settingsStore().quorilBaseURL());
    const auto* data = credential.data();
    if (!data || !data->refreshToken) {
        co_return IntegrationRefresh::afterFailure(
            credential, std::make_exception_ptr(HTTPClientError(HTTPClientError::Case::missingRefreshToken)));
    }
    auto request = IntegrationRefresh::request(base, credential.type(), *data->refreshToken);
    std::exception_ptr failure;
    Data body;
    try {
        auto sending = send(std::move(foreground), std::move(request), std::vector<long>{200, 201});
        body = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return IntegrationRefresh::afterFailure(credential, failure);
    const auto now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    co_return IntegrationRefresh::afterSuccess(
        credential, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), now);
}

Task<std::optional<Models::RemoteNotification>> notificationForID(
    const Authentication::Authentication& authentication, LocalEnvironment::LocalEnvironment environment,
    std::shared_ptr<URLSession> shared, Identifier id) {
    const auto device = authentication.currentDevice();
    if (!device) co_return std::nullopt;
    const URL base = settingsURL(environment.settingsStore().httpAPIBaseURL());
    std::string nonce;
    try {
        nonce = makeConnectNonce(device->signingKeyPair.privateKey);
    } catch (...) {
        nonce = failedConnectNonce;
    }
    Net::Request request;
    // The notification's identifier comes from a push message: as a path component it cannot climb the path.
    request.url = base.appendingPathComponent("api/v1/devices/" + device->id.pathComponent() + "/notifications/" +
                                              id.pathComponent())
                      .absoluteString();
    request.idleTimeout = std::chrono::seconds(20);
    request.headers = {{"Accept", "application/json"}, {"X-Velmora-Nonce", nonce}};
    auto asking = shared->data(std::move(request));
    auto [body, response] = co_await std::move(asking);
    if (!response.http || response.http->statusCode < 200 || response.http->statusCode > 299) co_return std::nullopt;
    co_return Models::RemoteNotification::fromJSON(decodedJSON(body));
}

}  // namespace MakerAPI

}  // namespace quoril::HTTPClient
