#include "ApplicationStore/Helpers/DeviceChannel.hpp"

#include "PhoenixClient/DeviceChannelEvents.hpp"

namespace quoril::ApplicationStore {

std::string deviceChannelTopic(const Identifier& deviceID) {
    return std::string(PhoenixClient::DeviceChannelEvents::topicPrefix) + deviceID.base64URLEncodedString();
}

Task<Phoenix::Channel> joinDeviceChannel(std::shared_ptr<PhoenixClient::PhoenixClient> socket, Identifier deviceID) {
    Task<void> connecting = socket->isConnected(deviceChannelSocketWait);
    co_await std::move(connecting);
    Task<Phoenix::Channel> obtaining = socket->channel(deviceChannelTopic(deviceID), JSON::dictionary());
    Phoenix::Channel channel = co_await std::move(obtaining);
    Task<JSON> joining = channel.join();
    JSON joined = co_await std::move(joining);
    (void)joined;  // the join's reply carries nothing these requests use
    co_return channel;
}

}  // namespace quoril::ApplicationStore
