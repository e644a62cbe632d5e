#pragma once

#include "Identifier/Identifier.hpp"
#include "Phoenix/Channel.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <string>

namespace quoril::ApplicationStore {

// How long the commands that ask the server on the device's channel wait for the socket.
inline constexpr double deviceChannelSocketWait = 10;

std::string deviceChannelTopic(const Identifier& deviceID);

// Waits up to deviceChannelSocketWait seconds for the socket, then joins the device's own channel with an
// empty payload. The channel is never left: the socket keeps one channel per topic, which the next command
// reuses.
Task<Phoenix::Channel> joinDeviceChannel(std::shared_ptr<PhoenixClient::PhoenixClient> socket, Identifier deviceID);

}  // namespace quoril::ApplicationStore
