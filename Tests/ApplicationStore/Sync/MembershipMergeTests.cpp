#include "ApplicationStore/Sync/MembershipMerge.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Models::DayDate;
using Models::ItemMembership;
using Models::ItemReaction;
using Models::Testing::dateAt;
using Models::Testing::identifier;
using Metadata = ItemMembership::Metadata;

std::vector<DayDate> days(std::vector<const char*> texts) {
    std::vector<DayDate> result;
    for (const char* text : texts) result.push_back(DayDate::fromString(text));
    return result;
}

TEST(MembershipMergeRules, DaysAsSetsInCalendarOrder) {
    struct Case {
        const char* label;
        std::vector<const char*> base, local, remote, expected;
    };
    const Case cases[] = {
        {"added on both sides",
         {"2024-01-05"},
         {"2024-01-05", "2024-03-01"},
         {"2024-01-05", "2024-02-01"},
         {"2024-01-05", "2024-02-01", "2024-03-01"}},
        {"removed here", {"2024-01-05", "2024-01-06"}, {"2024-01-06"}, {"2024-01-05", "2024-01-06"}, {"2024-01-06"}},
        {"removed there", {"2024-01-05", "2024-01-06"}, {"2024-01-05", "2024-01-06"}, {"2024-01-06"}, {"2024-01-06"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::membershipDays(days(c.base), days(c.local), days(c.remote)), days(c.expected));
    }
}

TEST(MembershipMergeRules, Reactions) {
    Identifier p = identifier("cA"), x = identifier("eA"), y = identifier("eQ"), q = identifier("cQ");
    auto reaction = [](const char* emoji, std::set<Identifier> ids, std::int64_t at) {
        return ItemReaction{emoji, std::move(ids), dateAt(at)};
    };
    struct Case {
        const char* label;
        std::vector<ItemReaction> base, local, remote, expected;
    };
    const Case cases[] = {
        {"an emoji removed here goes, whatever the server added",
         {reaction("A", {p}, 1)},
         {},
         {reaction("A", {p, q}, 1)},
         {}},
        {"reactors merged as sets, earliest date",
         {reaction("A", {p, x}, 5)},
         {reaction("A", {x}, 3)},
         {reaction("A", {p, x, y}, 4)},
         {reaction("A", {x, y}, 3)}},
        {"ordered by the emoji's bytes",
         {},
         {reaction("B", {p}, 1)},
         {reaction("A", {q}, 1)},
         {reaction("A", {q}, 1), reaction("B", {p}, 1)}},
        // A precomposed letter and its decomposed form are one emoji.
        {"canonically equivalent emojis meet",
         {},
         {reaction("\u00e9", {p}, 2)},
         {reaction("e\u0301", {q}, 1)},
         {reaction("e\u0301", {p, q}, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::membershipReactions(c.base, c.local, c.remote), c.expected);
    }
    // Normalization joins one emoji's reactions and skips empty ones.
    EXPECT_EQ(Merge::normalizedReactions({reaction("B", {p}, 4), reaction("A", {}, 1), reaction("B", {q}, 2)}),
              std::vector{reaction("B", {p, q}, 2)});
    EXPECT_EQ(Merge::utf8HexKey("A\u00e9"), "41c3a9");
}

// Memberships whose sealed fields are really sealed to the space's key pair.
class MembershipMerge : public ::testing::Test {
protected:
    std::string sealed(const std::string& plaintext) const {
        return base64URLEncodedString(
            Encryption::PublicBox::seal(Data(plaintext.begin(), plaintext.end()), keyPair.publicKey));
    }
    Models::RemoteItemMembership remote(std::int64_t generation, std::optional<JSON> metadata) const {
        return {.spaceID = identifier("c3BhY2U"),
                .itemID = identifier("aXRlbQ"),
                .generation = generation,
                .metadata = std::move(metadata),
                .insertedAt = dateAt(70)};
    }
    JSON serverMetadata(std::vector<const char*> dayTexts) const {
        JSON::Array dates;
        for (const char* text : dayTexts) dates.emplace_back(text);
        auto reactions = JSON::array({ItemReaction{"A", {identifier("cQ")}, dateAt(1)}.json()});
        return JSON::dictionary({{"version", 1},
                                 {"dates", JSON::array(dates)},
                                 {"encrypted_reactions", sealed(reactions.encode())},
                                 {"unstable", JSON::dictionary()}});
    }

    Models::SpaceKeyPair keyPair = [] {
        auto pair = Encryption::PublicBox::makeKeyPair();
        return Models::SpaceKeyPair{identifier("a2V5"), identifier("c3BhY2U"), 1, pair.publicKey, pair.privateKey};
    }();
};

TEST_F(MembershipMerge, NewMembershipTakesTheServerMetadata) {
    auto merged = Merge::itemMemberships(std::nullopt, remote(2, serverMetadata({"2024-01-05"})), keyPair);
    EXPECT_FALSE(merged.hasLocalChanges);
    EXPECT_EQ(merged.value.metadata.days(), days({"2024-01-05"}));
    ASSERT_EQ(merged.value.metadata.encryptedReactions().size(), 1u);
    EXPECT_EQ(merged.value.metadata.encryptedReactions()[0].emoji, "A");
    EXPECT_EQ(merged.value.localCreatedAt, dateAt(70));
    EXPECT_EQ(merged.value.createdAt, dateAt(70));
    EXPECT_EQ(merged.value.uiVersion, 1);

    // Without "dates" the merged metadata gains an empty list that the compare base lacks.
    auto undated = serverMetadata({});
    undated.removeValue("dates");
    EXPECT_TRUE(Merge::itemMemberships(std::nullopt, remote(2, undated), keyPair).hasLocalChanges);
    // No server metadata at all: version 1, nothing else, nothing to send.
    auto empty = Merge::itemMemberships(std::nullopt, remote(2, std::nullopt), keyPair);
    EXPECT_FALSE(empty.hasLocalChanges);
    EXPECT_EQ(empty.value.metadata.version(), 1);
}

TEST_F(MembershipMerge, LocalDaysAndGenerationGate) {
    auto first = Merge::itemMemberships(std::nullopt, remote(2, serverMetadata({"2024-01-05"})), keyPair).value;
    auto stored = first;
    stored.metadata.setDays(days({"2024-01-05", "2024-03-01"}));
    EXPECT_EQ(Merge::itemMemberships(stored, remote(2, serverMetadata({"2024-02-01"})), keyPair).value, stored);

    auto merged = Merge::itemMemberships(stored, remote(3, serverMetadata({"2024-01-05", "2024-02-01"})), keyPair);
    EXPECT_EQ(merged.value.metadata.days(), days({"2024-01-05", "2024-02-01", "2024-03-01"}));
    EXPECT_TRUE(merged.hasLocalChanges);

    // Never confirmed by the server: the local day is taken as a server removal.
    auto unconfirmed = stored;
    unconfirmed.compareBase.reset();
    merged = Merge::itemMemberships(unconfirmed, remote(3, serverMetadata({"2024-01-05"})), keyPair);
    EXPECT_EQ(merged.value.metadata.days(), days({"2024-01-05"}));
    EXPECT_FALSE(merged.hasLocalChanges);
}

TEST_F(MembershipMerge, SealedFields) {
    auto metadata = serverMetadata({});
    metadata.set("encrypted_number", 5);
    metadata.set("encrypted_note", sealed("plain words"));
    metadata.set("encrypted_bad_text", "not base64url!");
    auto merged = Merge::itemMemberships(std::nullopt, remote(2, metadata), keyPair).value.metadata.json();
    EXPECT_EQ(merged.find("encrypted_number"), nullptr);
    EXPECT_EQ(merged.find("encrypted_bad_text"), nullptr);
    EXPECT_EQ(*merged.find("encrypted_note"), JSON("plain words"));

    auto foreign = serverMetadata({});
    foreign.set("encrypted_reactions", base64URLEncodedString(Encryption::PublicBox::seal(
                                           Data{'[', ']'}, Encryption::PublicBox::makeKeyPair().publicKey)));
    EXPECT_ANY_THROW(Merge::itemMemberships(std::nullopt, remote(2, foreign), keyPair));
}

}  // namespace
}  // namespace quoril::ApplicationStore
