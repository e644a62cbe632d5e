#include "ApplicationStore/Sync/SpaceMerge.hpp"

#include "Encryption/PublicBox.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Models::Space;
using Models::SpaceEncryptedMetadata;
using Models::SpaceMetadata;
using Models::Testing::identifier;

Models::RemoteSpace serverSpace(std::int64_t generation, std::string name, std::optional<std::string> email,
                                std::optional<JSON> metadata) {
    return Models::RemoteSpace{.id = identifier("c3BhY2U"),
                               .parentID = std::nullopt,
                               .generation = generation,
                               .name = std::move(name),
                               .theme = std::string(Space::Theme::purple().rawValue()),
                               .publicKeys = std::nullopt,
                               .emailAddress = std::move(email),
                               .metadata = std::move(metadata),
                               .encryptedMetadata = std::nullopt,
                               .deletedAt = std::nullopt};
}

SpaceMetadata spaceMetadata(std::initializer_list<std::pair<std::string_view, JSON>> members) {
    JSON json = SpaceMetadata::empty().json();
    for (const auto& [name, value] : members) json.set(name, value);
    return SpaceMetadata(json);
}

TEST(SpaceMergeRules, ServerOnlySpaceIsBuiltFromItsForm) {
    auto remote = serverSpace(3, "Trips", std::nullopt, spaceMetadata({}).json());
    auto merged = Merge::spaces(std::nullopt, remote, SpaceEncryptedMetadata::empty(), true);
    EXPECT_EQ(merged.value, Space::fromRemote(remote, SpaceEncryptedMetadata::empty(), true));
    EXPECT_FALSE(merged.hasLocalChanges);
}

TEST(SpaceMergeRules, Table) {
    auto base = serverSpace(3, "Trips", "a@x", spaceMetadata({{"k", 1}}).json());
    Space stored = Space::fromRemote(base, SpaceEncryptedMetadata::empty(), false);
    stored.isPinned = true;
    stored.uiVersion = 9;
    struct Case {
        const char* label;
        std::string localName;
        std::optional<std::string> localEmail;
        SpaceMetadata localMetadata;
        Models::RemoteSpace remote;
        std::string name;
        std::optional<std::string> email;
        SpaceMetadata metadata;
        bool changed;
    };
    const Case cases[] = {
        {"equal generation keeps local", "Mine", "a@x", spaceMetadata({{"k", 1}}),
         serverSpace(3, "Theirs", "a@x", spaceMetadata({{"k", 1}}).json()), "Mine", "a@x", spaceMetadata({{"k", 1}}),
         false},
        {"both renamed: the server's", "Mine", "a@x", spaceMetadata({{"k", 1}}),
         serverSpace(4, "Theirs", "a@x", spaceMetadata({{"k", 1}}).json()), "Theirs", "a@x", spaceMetadata({{"k", 1}}),
         false},
        {"only a local address", "Trips", "b@x", spaceMetadata({{"k", 1}}),
         serverSpace(4, "Trips", "a@x", spaceMetadata({{"k", 1}}).json()), "Trips", "b@x", spaceMetadata({{"k", 1}}),
         true},
        {"metadata changed on both: the server's whole object", "Trips", "a@x", spaceMetadata({{"k", 1}, {"l", 1}}),
         serverSpace(4, "Trips", "a@x", spaceMetadata({{"k", 2}}).json()), "Trips", "a@x", spaceMetadata({{"k", 2}}),
         false},
        {"invalid server metadata reads as empty", "Trips", "a@x", spaceMetadata({{"k", 1}}),
         serverSpace(4, "Trips", "a@x", JSON("not an object")), "Trips", "a@x", SpaceMetadata::empty(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Space local = stored;
        local.name = c.localName;
        local.emailAddress = c.localEmail;
        local.metadata = c.localMetadata;
        auto merged = Merge::spaces(local, c.remote, SpaceEncryptedMetadata::empty(), true);
        EXPECT_EQ(merged.value.name, c.name);
        EXPECT_EQ(merged.value.emailAddress, c.email);
        EXPECT_EQ(merged.value.metadata, c.metadata);
        EXPECT_EQ(merged.hasLocalChanges, c.changed);
        // Presentation never changes through a merge, nor does the account-space flag.
        EXPECT_TRUE(merged.value.isPinned);
        EXPECT_FALSE(merged.value.isAccountSpace);
        EXPECT_EQ(merged.value.uiVersion, 9);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

// A link whose encrypted metadata is really sealed to its key pair.
class TimelineLinkMerge : public ::testing::Test {
protected:
    Models::RemoteTimelineLink serverLink(std::int64_t generation, const char* secret) const {
        auto encrypted = Models::TimelineLinkEncryptedMetadata::empty().json();
        encrypted.set("secret", secret);
        std::string plaintext = encrypted.encode();
        return Models::RemoteTimelineLink{.id = identifier("bGluaw"),
                                          .generation = generation,
                                          .keyPair = Models::RemoteKeyPair{keyPair.publicKey, Data{1}},
                                          .type = Models::RemoteTimelineLink::Partial{identifier("dGw")},
                                          .metadata = std::nullopt,
                                          .encryptedMetadata = Encryption::PublicBox::seal(
                                              Data(plaintext.begin(), plaintext.end()), keyPair.publicKey),
                                          .expiresAt = std::nullopt,
                                          .deletedAt = std::nullopt};
    }
    static std::optional<std::string> secretOf(const Models::TimelineLink& link) {
        const auto* secret = link.encryptedMetadata.json().stringValue("secret");
        return secret ? std::optional(*secret) : std::nullopt;
    }

    Models::KeyPair keyPair = [] {
        auto pair = Encryption::PublicBox::makeKeyPair();
        return Models::KeyPair(pair.publicKey, pair.privateKey);
    }();
    Data symmetricKey = Data(32, 3);
};

TEST_F(TimelineLinkMerge, NewerServerFormReplacesTheLink) {
    auto created = Merge::timelineLinks(std::nullopt, serverLink(2, "first"), symmetricKey, keyPair);
    EXPECT_EQ(secretOf(created), "first");
    EXPECT_TRUE(created.isJoined);

    auto stored = created;
    stored.uiVersion = 5;
    stored.isJoined = false;
    stored.isLocalOnly = true;
    auto edited = stored.encryptedMetadata.json();
    edited.set("secret", "local edit");
    stored.encryptedMetadata = Models::TimelineLinkEncryptedMetadata(edited);

    EXPECT_EQ(Merge::timelineLinks(stored, serverLink(2, "replay"), symmetricKey, keyPair), stored);
    auto replaced = Merge::timelineLinks(stored, serverLink(3, "second"), symmetricKey, keyPair);
    EXPECT_EQ(secretOf(replaced), "second");  // no three-way merge: the local edit is dropped
    EXPECT_TRUE(replaced.isJoined);
    EXPECT_FALSE(replaced.isLocalOnly);
    EXPECT_EQ(replaced.uiVersion, 5);
    EXPECT_EQ(replaced.generation, 3);
}

TEST_F(TimelineLinkMerge, MetadataSealedToAnotherKeyThrows) {
    auto server = serverLink(3, "x");
    server.encryptedMetadata =
        Encryption::PublicBox::seal(Data{'{', '}'}, Encryption::PublicBox::makeKeyPair().publicKey);
    EXPECT_ANY_THROW(Merge::timelineLinks(std::nullopt, server, symmetricKey, keyPair));
}

}  // namespace
}  // namespace quoril::ApplicationStore
