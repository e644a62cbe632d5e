#pragma once

// quoril-server on loopback in this process, over its own SQLite file, and what an installation needs to talk to
// it: a device registered and verified there (attached to its account when it has one), a folder for its
// database, and a signed-in socket.
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "JSON/JSON.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/SQLiteItemStorage.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/UploadRecords.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quoril::ApplicationStore::Testing {

inline Models::CurrentDevice newDevice() {
    return Models::CurrentDevice{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

inline Models::CurrentAccount newAccount(std::string name) {
    const Date created(std::chrono::microseconds(1'700'000'000'000'000));
    return Models::CurrentAccount{.id = Identifier::random(16),
                                  .activityOffset = 0,
                                  .name = std::move(name),
                                  .salt = std::nullopt,
                                  .shareCode = std::nullopt,
                                  .sealingKeyPair = Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                  .signingKeyPair = Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                  .metadata = Models::AccountMetadata::empty(),
                                  .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
                                  .devices = {},
                                  .emails = {},
                                  .generation = 1,
                                  .createdAt = created,
                                  .updatedAt = created,
                                  .timelineID = std::nullopt,
                                  .compareBase = std::nullopt};
}

// The account as another installation stores it.
inline Models::Account storedForm(const Models::CurrentAccount& account) {
    return Models::Account{.id = account.id,
                           .generation = 1,
                           .name = account.name,
                           .metadata = Models::AccountMetadata::empty(),
                           .sealingPublicKey = account.sealingKeyPair.publicKey,
                           .signingPublicKey = account.signingKeyPair.publicKey,
                           .createdAt = account.createdAt};
}

class LoopbackServerFixture : public ::testing::Test {
protected:
    LoopbackServerFixture() {
        logs.setSpaceEvents(&events);
        server.start();
    }

    ~LoopbackServerFixture() override {
        for (auto& client : clients) MainLoop::runUntilComplete(client->signOut());
        server.stop();
    }

    // Registered and verified on the server, attached to the account when one is given (as its sign-in does).
    void registerOnServer(const Models::CurrentDevice& device, const Models::CurrentAccount* account) {
        std::string id = device.id.base64URLEncodedString();
        serverStorage.saveRegistration(
            Server::DeviceRecord{id, device.name, "teal.1", std::nullopt, device.sealingKeyPair.publicKey,
                                 device.signingKeyPair.publicKey, false, false, 1},
            Server::ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        serverStorage.completeChallenge("challenge" + id);
        if (!account) return;
        serverStorage.inTransaction([&] {
            ASSERT_TRUE(serverSpaces.savePublicAccount(storedForm(*account).remote().json()));
            serverLogs.attachDevice(account->id.base64URLEncodedString(), id);
        });
    }

    // A folder of its own for one installation's database.
    std::filesystem::path installation(const std::string& name) {
        auto path = folder.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }

    // A signed-in, connected socket of the device, signed out when the fixture ends.
    std::shared_ptr<PhoenixClient::PhoenixClient> connect(const Models::CurrentDevice& device) {
        auto client = PhoenixClient::PhoenixClient::production();
        LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
        std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket";
        settings.websocketURL = [url] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [secret = secret] { return secret; };
        MainLoop::runUntilComplete(signInAndConnect(client, device, settings));
        clients.push_back(client);
        return client;
    }

    static JSON request(const std::shared_ptr<PhoenixClient::PhoenixClient>& client, const std::string& topic,
                        const std::string& event, JSON payload) {
        Phoenix::Channel channel = MainLoop::runUntilComplete(client->channel(topic, JSON::dictionary()));
        MainLoop::runUntilComplete(channel.join());
        return MainLoop::runUntilComplete(channel.request(event, std::move(payload)));
    }

    static JSON::Array pull(const std::shared_ptr<PhoenixClient::PhoenixClient>& client, const std::string& topic) {
        JSON page = request(client, topic, "get_activities",
                            JSON::dictionary({{"after_offset", JSON(0)}, {"limit", JSON(100)}}));
        return *page.arrayValue("activities");
    }

    // As the server's main wires it: attachment content kept beside its database, an upload's records applied
    // through the channels' events, a completed upload recorded in the logs, and content readable by every device
    // that reaches its item.
    Server::HTTPServer::Options serverOptions() {
        Server::HTTPServer::Options options;
        options.binaryDirectory = folder.path() / "blobs";
        options.applyUploadRecords = Server::activityLogsApplier(logs);
        options.completeUpload = Server::itemEventsCompletion(itemEvents);
        options.downloadAccess = Server::itemEventsAccess(itemEvents);
        return options;
    }

    const std::string secret = "loopback-secret";
    quoril::testing::TemporaryDirectory folder;
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::SQLiteSpaceStorage serverSpaces{serverStorage};
    Server::SQLiteItemStorage serverItems{serverStorage};
    std::function<Date()> now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
    Server::ItemEvents itemEvents{serverLogs, serverItems, now};
    Server::ActivityLogs logs{serverStorage, serverLogs, now, &itemEvents};
    Server::SpaceEvents events{serverStorage, serverLogs, serverSpaces, now};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{serverOptions(), registry, &logs};
    std::vector<std::shared_ptr<PhoenixClient::PhoenixClient>> clients;
};

}  // namespace quoril::ApplicationStore::Testing
