#pragma once

#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quoril {
// Failure messages show JSON as its text.
inline void PrintTo(const JSON& json, std::ostream* stream) {
    *stream << json.encode();
}
}  // namespace quoril

namespace quoril::ApplicationStore::Testing {

// A member of a JSON object, or null when it has none, so that a missing member fails a comparison.
inline JSON member(const JSON& json, std::string_view key) {
    const auto* found = json.find(key);
    return found ? *found : JSON();
}

// The text of a member, or empty.
inline std::string text(const JSON& json, std::string_view key) {
    const auto* found = json.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

// Base64url text from a payload; empty when it does not decode, so that a comparison fails visibly.
inline Data base64URLDecodedOrEmpty(std::string_view text) {
    return base64URLDecoded(text).value_or(Data{});
}

inline Models::KeyPair boxKeyPair() {
    return Models::KeyPair(Encryption::PublicBox::makeKeyPair());
}

inline Models::KeyPair signingKeyPair() {
    return Models::KeyPair(Encryption::PublicSignature::makeKeyPair());
}

inline Models::CurrentDevice device(std::string_view id = "ZGV2aWNl") {
    return Models::CurrentDevice{Identifier::fromBase64URLEncoded(id),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 boxKeyPair(),
                                 signingKeyPair(),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

inline Models::CurrentUser deviceUser() {
    return Models::CurrentUser::device(device());
}

inline Models::CurrentUser accountUser(std::string_view id = "YWNjb3VudA") {
    const Date created(std::chrono::microseconds(1'700'000'000'000'000));
    Models::CurrentAccount account{.id = Identifier::fromBase64URLEncoded(id),
                                   .activityOffset = 0,
                                   .name = "Ada",
                                   .salt = std::nullopt,
                                   .shareCode = std::nullopt,
                                   .sealingKeyPair = boxKeyPair(),
                                   .signingKeyPair = signingKeyPair(),
                                   .metadata = Models::AccountMetadata::empty(),
                                   .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
                                   .devices = {},
                                   .emails = {},
                                   .generation = 1,
                                   .createdAt = created,
                                   .updatedAt = created,
                                   .timelineID = std::nullopt,
                                   .compareBase = std::nullopt};
    return Models::CurrentUser::account(std::move(account), device());
}

// The shared database file of an installation in a temporary folder, at the current schema, and a builder
// of the records the workflows need.
class WorkflowFixture : public ::testing::Test {
public:
    std::int64_t count(const std::string& table) {
        auto rows = database->read("SELECT COUNT(*) AS n FROM " + table + ";");
        return rows.front().at("n").int64Value().value_or(-1);
    }

    std::vector<Models::OutgoingActivity> queued() { return Database::OutgoingActivityTable::getAll(*database); }

    // A space made as the user makes one, with extra key generations added after the first.
    Models::Space space(const Models::CurrentUser& user, std::int64_t extraGenerations = 0, std::string name = "Trip") {
        auto id = Identifier::random(16);
        auto made = CreateSpaceWorkflow::createLocally(id, name, Models::Space::Theme::blue(), user, *database);
        for (std::int64_t generation = 1; generation <= extraGenerations; ++generation) {
            auto keys = Encryption::PublicBox::makeKeyPair();
            Database::SpaceKeyPairTable::insert(
                Models::SpaceKeyPair{Identifier::random(16), id, generation, keys.publicKey, keys.privateKey},
                *database);
        }
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }

    // A stored item with its own symmetric key.
    Models::Item item() {
        const Date created(std::chrono::microseconds(1'700'000'000'000'000));
        Models::Item made{.id = Identifier::random(16),
                          .createdByDeviceID = device().id,
                          .createdByAccountID = std::nullopt,
                          .generation = 0,
                          .key = Encryption::Symmetric::makeKey(),
                          .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                          .localCreatedAt = created,
                          .createdAt = std::nullopt,
                          .updatedAt = std::nullopt,
                          .compareBase = std::nullopt,
                          .uiVersion = 1};
        Database::ItemTable::insert(made, *database);
        return made;
    }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(directory.path(), store);
};

// What the independent peer (libsodium-wrappers) makes of a sealed box, as base64url, or none when it
// cannot open it.
inline std::optional<std::string> openedByPeer(const Data& box, const Data& publicKey, const Data& privateKey) {
#ifdef QUORIL_NODE
    std::string command = "NODE_PATH='" QUORIL_NODE_PATH "' '" QUORIL_NODE "' '" QUORIL_TEST_DATA
                          "/../Workflows/SealedBoxPeer.cjs' '" +
                          base64URLEncodedString(box) + "' '" + base64URLEncodedString(publicKey) + "' '" +
                          base64URLEncodedString(privateKey) + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, read);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return output;
#else
    ADD_FAILURE() << "node is needed for the peer tests (scripts/bootstrap installs it)";
    return std::nullopt;
#endif
}

}  // namespace quoril::ApplicationStore::Testing
