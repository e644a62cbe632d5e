#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"

#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"

namespace quoril::ApplicationStore {

Task<void> signInAndConnect(std::shared_ptr<PhoenixClient::PhoenixClient> client, Models::CurrentDevice device,
                            LocalEnvironment::SettingsStore settings) {
    std::string url(settings.websocketURL().buffer());
    std::string secret = settings.websocketSharedSecret();
    Data signingKey = device.signingKeyPair.privateKey;
    client->signIn(device.id, std::move(url), std::move(secret), [signingKey] {
        try {
            return HTTPClient::makeConnectNonce(signingKey);
        } catch (const std::exception& error) {
            // The client needs a text: the server refuses this one, and the next attempt makes a new nonce.
            Logs::phoenix().error("connect nonce failed", {logPublic("error", error.what())});
            return std::string(HTTPClient::failedConnectNonce);
        }
    });
    Task<void> connecting = client->connect();
    co_await std::move(connecting);
}

Task<void> removeAPNSDeviceToken(std::shared_ptr<PhoenixClient::PhoenixClient> client, Models::CurrentDevice device) {
    std::string topic = "devices:" + device.id.base64URLEncodedString();
    Task<Phoenix::Channel> obtaining = client->channel(topic, JSON::dictionary());
    Phoenix::Channel channel = co_await std::move(obtaining);
    Task<JSON> joining = channel.join();
    JSON joined = co_await std::move(joining);
    (void)joined;
    Task<void> sending = channel.send("remove_apns_device_token", JSON::dictionary());
    co_await std::move(sending);
}

}  // namespace quoril::ApplicationStore
