#include "ApplicationStore/Sync/AccountMerge.hpp"

#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStoreRecords.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quoril::ApplicationStore {
namespace {

using Models::AccountEncryptedMetadata;
using Models::AccountMetadata;
using Models::ExposedMac;
using Models::IntegrationCredential;
using Models::IntegrationType;
using Models::Testing::dateAt;
using Models::Testing::identifier;

// A credential of one type; the token tells versions apart, and an expiry may be given.
std::optional<IntegrationCredential> token(const char* accessToken, std::optional<std::int64_t> expiry = std::nullopt) {
    if (!accessToken) return std::nullopt;
    IntegrationCredential::Data data{.name = IntegrationType::openAI, .accessToken = accessToken};
    if (expiry) data.expiresAt = dateAt(*expiry);
    return IntegrationCredential(data);
}

std::optional<IntegrationCredential> failure(const char* message) {
    return IntegrationCredential(IntegrationCredential::Error{IntegrationType::openAI, message});
}

std::vector<IntegrationCredential> list(const std::optional<IntegrationCredential>& credential) {
    return credential ? std::vector{*credential} : std::vector<IntegrationCredential>{};
}

TEST(AccountMergeRules, CredentialsPerType) {
    struct Case {
        const char* label;
        std::optional<IntegrationCredential> base, local, remote, expected;
    };
    const Case cases[] = {
        {"nothing anywhere", token("b"), std::nullopt, std::nullopt, std::nullopt},
        {"server added", std::nullopt, std::nullopt, token("r"), token("r")},
        {"removed here, unchanged there", token("b"), std::nullopt, token("b"), std::nullopt},
        {"removed here, changed there", token("b"), std::nullopt, token("r"), token("r")},
        {"added here", std::nullopt, token("l"), std::nullopt, token("l")},
        {"removed there, unchanged here", token("b"), token("b"), std::nullopt, std::nullopt},
        {"removed there, changed here", token("b"), token("l"), std::nullopt, token("l")},
        {"only local changed", token("b"), token("l"), token("b"), token("l")},
        {"only remote changed", token("b"), token("b"), token("r"), token("r")},
        {"both changed, later expiry here", token("b"), token("l", 9), token("r", 5), token("l", 9)},
        {"both changed, later expiry there", token("b"), token("l", 5), token("r", 9), token("r", 9)},
        {"both changed, equal expiries", token("b"), token("l", 5), token("r", 5), token("r", 5)},
        {"both changed, one expiry missing", token("b"), token("l", 9), token("r"), token("r")},
        {"no base: a failure here loses", std::nullopt, failure("x"), token("r"), token("r")},
        {"no base: a failure there loses", std::nullopt, token("l"), failure("x"), token("l")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::credentials(list(c.base), list(c.local), list(c.remote)), list(c.expected));
    }
}

TEST(AccountMergeRules, ExposedMacsPerDevice) {
    auto mac = [](const char* name, std::int64_t seen) {
        return std::optional(
            ExposedMac{identifier("bWFj"), name, {}, dateAt(seen), std::nullopt, std::nullopt, std::nullopt});
    };
    auto map = [](const std::optional<ExposedMac>& entry) {
        std::map<Identifier, ExposedMac> result;
        if (entry) result.emplace(entry->deviceID, *entry);
        return result;
    };
    struct Case {
        const char* label;
        std::optional<ExposedMac> base, local, remote, expected;
    };
    const Case cases[] = {
        {"gone on both sides", mac("b", 1), std::nullopt, std::nullopt, std::nullopt},
        {"the server dropped it: it stays", mac("b", 1), mac("b", 1), std::nullopt, mac("b", 1)},
        {"this device dropped it: it stays", mac("b", 1), std::nullopt, mac("b", 1), mac("b", 1)},
        {"only remote changed", mac("b", 1), mac("b", 1), mac("r", 2), mac("r", 2)},
        {"only local changed", mac("b", 1), mac("l", 2), mac("b", 1), mac("l", 2)},
        {"both changed: later seen", mac("b", 1), mac("l", 3), mac("r", 2), mac("l", 3)},
        {"no base, equal times keep local", std::nullopt, mac("l", 2), mac("r", 2), mac("l", 2)},
        {"no base, remote later", std::nullopt, mac("l", 2), mac("r", 4), mac("r", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::exposedMacs(map(c.base), map(c.local), map(c.remote)), map(c.expected));
    }
}

TEST(AccountMergeRules, MetadataPinsColourAndEmoji) {
    auto metadata = [](std::vector<const char*> pinned, std::optional<const char*> color,
                       std::optional<const char*> emoji, bool localOnly = false) {
        auto json = JSON::dictionary({{"version", 1}});
        JSON::Array ids;
        for (const char* id : pinned) ids.emplace_back(id);
        json.set("pinned_space_ids", JSON::array(ids));
        if (color) json.set("color", *color);
        if (emoji) json.set("emoji", *emoji);
        if (localOnly) json.set("local_only", true);
        return AccountMetadata(json);
    };
    auto base = metadata({"QQ", "Qg"}, "teal.1", "x");
    auto local = metadata({"QQ", "Qw"}, "teal.1", "y", true);
    auto remote = metadata({"QQ", "Qg", "RA"}, std::nullopt, "x");
    auto merged = Merge::accountMetadata(base, local, remote);
    auto pinned = merged.pinnedSpaceIDs();
    EXPECT_EQ(std::set<Identifier>(pinned.begin(), pinned.end()),
              (std::set<Identifier>{identifier("QQ"), identifier("Qw"), identifier("RA")}));
    EXPECT_FALSE(merged.color().has_value());  // the server removed the colour this device kept
    EXPECT_EQ(merged.emoji(), "y");
    EXPECT_EQ(merged.json().find("local_only"), nullptr);  // keys outside the merged fields come from the server

    // Without a base: the union of pins; the server's colour where it has one.
    auto unbased = Merge::accountMetadata(std::nullopt, metadata({"QQ"}, "teal.1", std::nullopt),
                                          metadata({"Qg"}, std::nullopt, "z"));
    pinned = unbased.pinnedSpaceIDs();
    EXPECT_EQ(std::set<Identifier>(pinned.begin(), pinned.end()),
              (std::set<Identifier>{identifier("QQ"), identifier("Qg")}));
    ASSERT_TRUE(unbased.color().has_value());
    EXPECT_EQ(unbased.color()->stringValue(), "teal.1");
    EXPECT_EQ(unbased.emoji(), "z");
}

TEST(AccountMergeRules, EncryptedMetadataWithoutBase) {
    auto local = AccountEncryptedMetadata::empty();
    local.setAdvancedAIModeEnabled(true);
    local.setCustomSystemPrompt("mine");
    local.setIgnoredSuggestionRawValues({"figma"});
    auto remote = AccountEncryptedMetadata::empty();
    remote.setIgnoredSuggestionRawValues({"slack"});
    auto merged = Merge::accountEncryptedMetadata(std::nullopt, local, remote);
    EXPECT_TRUE(merged.isAdvancedAIModeEnabled());
    EXPECT_EQ(merged.customSystemPrompt(), "mine");  // the server has none: the local one stays
    EXPECT_EQ(merged.ignoredSuggestionRawValues(), (std::set<std::string>{"figma", "slack"}));

    // With a base the field rule decides the flag: the server turned the mode off, this device left it on.
    auto base = local;
    remote.setAdvancedAIModeEnabled(false);
    remote.setCustomSystemPrompt(std::nullopt);
    merged = Merge::accountEncryptedMetadata(base, local, remote);
    EXPECT_FALSE(merged.isAdvancedAIModeEnabled());
    EXPECT_FALSE(merged.customSystemPrompt().has_value());
}

// An account with real key pairs, and the server form the server would send for it.
class AccountMerge : public ::testing::Test {
protected:
    void SetUp() override {
        auto sealing = Encryption::PublicBox::makeKeyPair();
        auto signing = Encryption::PublicSignature::makeKeyPair();
        local.name = "Ada";
        local.sealingKeyPair = Models::KeyPair(sealing.publicKey, sealing.privateKey);
        local.signingKeyPair = Models::KeyPair(signing.publicKey, signing.privateKey);
        local.metadata = AccountMetadata::empty();
        local.encryptedMetadata = AccountEncryptedMetadata::empty();
        local.compareBase = Models::CurrentAccount::CompareBase{"Ada", local.metadata, local.encryptedMetadata};
    }

    Models::RemoteCurrentAccount serverForm(const Models::CurrentAccount& account) const {
        std::string plaintext = account.encryptedMetadata.toJSON().encode();
        Data sealed =
            Encryption::PublicBox::seal(Data(plaintext.begin(), plaintext.end()), account.sealingKeyPair.publicKey);
        return account.remote(sealed, Encryption::Symmetric::encrypt(account.sealingKeyPair.privateKey, accountKey),
                              Encryption::Symmetric::encrypt(account.signingKeyPair.privateKey, accountKey));
    }

    Data accountKey = Encryption::Symmetric::makeKey();
    Models::CurrentAccount local = LocalEnvironment::Testing::sampleAccount();
};

TEST_F(AccountMerge, NameByTheFieldRule) {
    auto server = local;
    server.name = "Ada L.";
    auto merged = Merge::accounts(local, serverForm(server), accountKey);
    EXPECT_EQ(merged.value.name, "Ada L.");
    EXPECT_FALSE(merged.hasLocalChanges);
    EXPECT_EQ(merged.value.compareBase->name, "Ada L.");

    auto renamed = local;
    renamed.name = "Countess";
    merged = Merge::accounts(renamed, serverForm(local), accountKey);
    EXPECT_EQ(merged.value.name, "Countess");
    EXPECT_TRUE(merged.hasLocalChanges);

    merged = Merge::accounts(renamed, serverForm(server), accountKey);
    EXPECT_EQ(merged.value.name, "Ada L.");  // both changed: the server's
}

TEST_F(AccountMerge, UnchangedAccountHasNothingToSend) {
    auto merged = Merge::accounts(local, serverForm(local), accountKey);
    EXPECT_FALSE(merged.hasLocalChanges);
    EXPECT_EQ(merged.value.sealingKeyPair, local.sealingKeyPair);
    EXPECT_EQ(merged.value.compareBase, local.compareBase);
}

TEST_F(AccountMerge, RefusesSwappedOrMismatchedKeys) {
    // The server offers a fresh pair of its own making: a key substitution.
    auto swapped = local;
    auto fresh = Encryption::PublicBox::makeKeyPair();
    swapped.sealingKeyPair = Models::KeyPair(fresh.publicKey, fresh.privateKey);
    // The local public keys, but private keys that do not belong to them.
    auto mismatchedSealing = serverForm(local);
    mismatchedSealing.encryptedSealingPrivateKey =
        Encryption::Symmetric::encrypt(Encryption::PublicBox::makeKeyPair().privateKey, accountKey);
    auto mismatchedSigning = serverForm(local);
    mismatchedSigning.encryptedSigningPrivateKey =
        Encryption::Symmetric::encrypt(Encryption::PublicSignature::makeKeyPair().privateKey, accountKey);

    struct Case {
        const char* label;
        Models::RemoteCurrentAccount remote;
        Merge::AccountMergeErrorCode expected;
    };
    const Case cases[] = {
        {"swapped public keys", serverForm(swapped), Merge::AccountMergeErrorCode::publicKeyChanged},
        {"foreign sealing private key", mismatchedSealing, Merge::AccountMergeErrorCode::privateKeyMismatch},
        {"foreign signing private key", mismatchedSigning, Merge::AccountMergeErrorCode::privateKeyMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Merge::accounts(local, c.remote, accountKey);
            ADD_FAILURE() << "merged";
        } catch (const Merge::AccountMergeError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
