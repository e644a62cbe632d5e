#pragma once

#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Platform/Async/Task.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

#include <memory>

namespace quoril::ApplicationStore {

// Signs the client in for the device (the build's socket URL and shared secret, and connect nonces signed
// with the device's signing key, a fresh one for every connection attempt), then connects. A connection
// error reaches the caller.
Task<void> signInAndConnect(std::shared_ptr<PhoenixClient::PhoenixClient> client, Models::CurrentDevice device,
                            LocalEnvironment::SettingsStore settings);

// Asks the server, over the device's own channel, to forget the device's push-notification token. The
// channel is not left afterwards.
Task<void> removeAPNSDeviceToken(std::shared_ptr<PhoenixClient::PhoenixClient> client, Models::CurrentDevice device);

}  // namespace quoril::ApplicationStore
