#pragma once

#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "LocalEnvironment/SettingsStore.hpp"

namespace quoril::ApplicationStore::SyncClientLive {

// What the composition root hands to the live sync client.
struct Dependencies {
    std::shared_ptr<PhoenixClient::PhoenixClient> client;
    std::shared_ptr<Database::Database> database;
    LocalEnvironment::SettingsStore settings;
    Authentication::Authentication authentication;
    // First retry delay of the realtime streams and of the outgoing sender, in seconds.
    double baseDelay = 0.5;
    SyncNotifier::Setter setIsSyncing;
    std::function<void(const Error&)> showError;
    DeleteSpace deleteSpace;
    std::shared_ptr<Clock> clock = Clock::continuous();
};

// The sync client whose operations reach the server through the realtime client and store what they pull
// in the database.
SyncClient make(Dependencies dependencies);

}  // namespace quoril::ApplicationStore::SyncClientLive
