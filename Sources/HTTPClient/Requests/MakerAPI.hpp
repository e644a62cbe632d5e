#pragma once

#include "HTTPClient/Sessions/HTTPSession.hpp"
#include "HTTPClient/Sessions/URLSession.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/Notification.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"

#include <memory>
#include <optional>

namespace quoril::Authentication {
struct Authentication;
}

namespace quoril::HTTPClient {

// The server's answer to a device registration: the challenge sealed to the new device.
struct RegisterDeviceSuccessResponse {
    class DecodingError : public Error {
    public:
        enum class Case { couldNotDecodeEncryptedData };
        DecodingError();
        Case errorCase() const noexcept { return Case::couldNotDecodeEncryptedData; }
    };

    Identifier id;
    Data encryptedData;

    // Missing or mistyped members are a RemoteCodingError; "id" must be base64url (Identifier::Error).
    static RegisterDeviceSuccessResponse fromJSON(const JSON& value);
};

// The device registration, its challenge, notifications and integration credentials on the server's API. Base
// URLs are read from the settings at every call.
namespace MakerAPI {

// The register body: "color", "icon_name" (when the device has one), "id", "name", "sealing_public_key",
// "signing_public_key", keys sorted.
std::string registerBody(const Models::CurrentDevice& device);

Task<Models::CurrentDevice::Challenge> registerDevice(LocalEnvironment::LocalEnvironment environment,
                                                      std::shared_ptr<HTTPSession> foreground,
                                                      Models::CurrentDevice device);
// Fails with deviceChallengeDoesNotMatchDeviceID when the server confirms another device.
Task<void> replyToDeviceChallenge(LocalEnvironment::LocalEnvironment environment,
                                  std::shared_ptr<HTTPSession> foreground, Models::CurrentDevice::Challenge challenge,
                                  Models::CurrentDevice device, Data signature);
// Never fails: a failure is folded into the returned credential.
Task<Models::IntegrationCredential> refreshIntegrationCredentials(LocalEnvironment::LocalEnvironment environment,
                                                                  std::shared_ptr<HTTPSession> foreground,
                                                                  Models::IntegrationCredential credential);
// Absent when nobody is signed in (no request) or the server does not answer 2xx.
Task<std::optional<Models::RemoteNotification>> notificationForID(
    const Authentication::Authentication& authentication, LocalEnvironment::LocalEnvironment environment,
    std::shared_ptr<URLSession> shared, Identifier id);

}  // namespace MakerAPI

}  // namespace quoril::HTTPClient
