#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

// A server account with one e-mail and one device; every optional member present.
const JSON serverAccount = parse(R"({
    "id":"YWNjb3VudA","activity_offset":12,"name":"Ada","salt":"AAECAwQFBgcICQoLDA0ODw","share_code":"share",
    "sealing_public_key":"AQ","encrypted_sealing_private_key":"Ag","signing_public_key":"Aw",
    "encrypted_signing_private_key":"BA","encrypted_metadata":"BQ","metadata":{"version":1,"color":"red.1"},
    "inserted_at":"2024-03-05T07:08:09.123456Z",
    "emails":[{"id":"ZW1haWw","email_address":"ada@example.com"}],
    "devices":[{"id":"ZGV2aWNl","name":"Office","color":"peach.1","sealing_public_key":"Bg","signing_public_key":"Bw"}],
    "generation":3,"account_timeline_id":"dGw","unknown":"ignored"})");

JSON without(std::initializer_list<const char*> keys, JSON object = serverAccount) {
    for (const char* key : keys) object.removeValue(key);
    return object;
}

TEST(RemoteCurrentAccount, ServerFormRoundTripsWithAndWithoutOptionals) {
    RemoteCurrentAccount account = RemoteCurrentAccount::fromWire(serverAccount);
    EXPECT_EQ(account.salt->size(), 16u);
    EXPECT_EQ(account.insertedAt, dateAt(1709622489123456));
    EXPECT_EQ(account.devices.at(0).color, "peach.1");
    EXPECT_EQ(RemoteCurrentAccount::fromWire(account.json()), account);
    EXPECT_EQ(account.json(), without({"unknown"}));

    RemoteCurrentAccount bare = RemoteCurrentAccount::fromWire(without({"salt", "share_code", "account_timeline_id"}));
    JSON written = bare.json();
    for (const char* key : {"salt", "share_code", "account_timeline_id"}) EXPECT_TRUE(written.find(key)->isNull());
    EXPECT_EQ(RemoteCurrentAccount::fromWire(written), bare);
    EXPECT_EQ(written.dictionaryValue()->size(), 16u);
}

TEST(RemoteCurrentAccount, ServerFormErrorsInCheckOrder) {
    const RemoteCodingError accountError = RemoteCodingError::invalidJSONObjectForType("RemoteCurrentAccount");
    struct Case {
        const char* name;
        JSON object;
    };
    for (const Case& test : std::vector<Case>{
             {"sealed metadata not base64", with(serverAccount, "encrypted_metadata", "a*b")},
             {"bad id and no generation", without({"generation"}, with(serverAccount, "id", "a*"))},
             {"no emails", without({"emails"})},
             {"an e-mail that is text", with(serverAccount, "emails", parse(R"(["x"])"))},
             {"metadata missing", without({"metadata"})},
             {"metadata null", with(serverAccount, "metadata", JSON())},
             {"generation as text", with(serverAccount, "generation", "3")},
             {"offset beyond 64 bits", with(serverAccount, "activity_offset", 1e300)},
         }) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteCurrentAccount::fromWire(test.object); }), accountError);
    }
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([] {
                                      RemoteCurrentAccount::fromWire(
                                          with(with(serverAccount, "account_timeline_id", "t*"), "id", "i*"));
                                  }),
                                  "t*"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([] { RemoteCurrentAccount::fromWire(with(serverAccount, "id", "i*")); }), "i*"));
    EXPECT_EQ(thrownError<RemoteCodingError>([] {
                  RemoteCurrentAccount::fromWire(with(serverAccount, "emails", parse(R"([{"id":"ZW1haWw"}])")));
              }),
              RemoteCodingError::invalidJSONObjectForType("Email"));
    EXPECT_EQ(thrownError<RemoteCodingError>([] {
                  RemoteCurrentAccount::fromWire(with(serverAccount, "devices", parse(R"([{"id":"ZGV2aWNl"}])")));
              }),
              RemoteCodingError::invalidJSONObjectForType("Device"));

    RemoteCurrentAccount lenient = RemoteCurrentAccount::fromWire(
        with(with(with(serverAccount, "salt", "a*"), "account_timeline_id", 5), "activity_offset", 7.9));
    EXPECT_EQ(lenient.salt, std::nullopt);
    EXPECT_EQ(lenient.timelineID, std::nullopt);
    EXPECT_EQ(lenient.activityOffset, 7);
    RemoteCurrentAccount empty =
        RemoteCurrentAccount::fromWire(with(with(serverAccount, "emails", JSON::array()), "devices", JSON::array()));
    EXPECT_TRUE(empty.emails.empty() && empty.devices.empty());
}

TEST(RemoteCurrentAccount, CodedFormLeavesAbsentOptionalsOut) {
    RemoteCurrentAccount account = RemoteCurrentAccount::fromWire(serverAccount);
    EXPECT_EQ(RemoteCurrentAccount::fromJSON(JSON::decode(account.toJSON().encode())), account);
    RemoteCurrentAccount bare = RemoteCurrentAccount::fromWire(without({"salt", "share_code", "account_timeline_id"}));
    JSON coded = bare.toJSON();
    for (const char* key : {"salt", "share_code", "account_timeline_id"}) EXPECT_EQ(coded.find(key), nullptr);
    EXPECT_EQ(RemoteCurrentAccount::fromJSON(coded), bare);

    RemoteCurrentAccount arrayMetadata = bare;
    arrayMetadata.metadata = JSON::array();
    EXPECT_EQ(*arrayMetadata.json().find("metadata"), JSON::dictionary());
    // The coded form keeps the metadata as it is, null included.
    RemoteCurrentAccount nullMetadata = bare;
    nullMetadata.metadata = JSON();
    EXPECT_EQ(RemoteCurrentAccount::fromJSON(JSON::decode(nullMetadata.toJSON().encode())), nullMetadata);
}

CurrentAccount localAccount() {
    return CurrentAccount::fromRemote(RemoteCurrentAccount::fromWire(serverAccount), Data{0x51}, Data{0x52},
                                      std::nullopt, std::nullopt, AccountEncryptedMetadata::empty(), std::nullopt);
}

TEST(CurrentAccount, BuiltFromTheServerForm) {
    CurrentAccount account = localAccount();
    EXPECT_EQ(account.name, "Ada");
    EXPECT_EQ(account.sealingKeyPair, KeyPair(Data{0x01}, Data{0x51}));
    EXPECT_EQ(account.signingKeyPair, KeyPair(Data{0x03}, Data{0x52}));
    EXPECT_EQ(account.createdAt, account.updatedAt);
    EXPECT_EQ(account.devices.at(0).color, DeviceColor{DeviceColor::V1::peach});
    EXPECT_EQ(account.metadata.color(), AccountColor{AccountColor::V1::red});

    RemoteCurrentAccount noVersion =
        RemoteCurrentAccount::fromWire(with(serverAccount, "metadata", JSON::dictionary()));
    EXPECT_EQ(thrownError<AccountMetadata::DecodingError>([&] {
                  CurrentAccount::fromRemote(noVersion, {}, {}, std::nullopt, std::nullopt,
                                             AccountEncryptedMetadata::empty(), std::nullopt);
              }),
              AccountMetadata::DecodingError(JSONDocumentErrorCase::missingVersion));
    CurrentAccount given = CurrentAccount::fromRemote(noVersion, {}, {}, std::string(), AccountMetadata::empty(),
                                                      AccountEncryptedMetadata::empty(), std::nullopt);
    EXPECT_EQ(given.name, "");
    EXPECT_EQ(given.metadata, AccountMetadata::empty());

    RemoteCurrentAccount greyDevice = RemoteCurrentAccount::fromWire(
        with(serverAccount, "devices",
             parse(R"([{"id":"ZA","name":"n","color":"violet.1","sealing_public_key":"","signing_public_key":""}])")));
    EXPECT_EQ(CurrentAccount::fromRemote(greyDevice, {}, {}, std::nullopt, std::nullopt,
                                         AccountEncryptedMetadata::empty(), std::nullopt)
                  .devices.at(0)
                  .color,
              DeviceColor{DeviceColor::V1::grey});
}

TEST(CurrentAccount, ServerFormAndBackKeepsTheRecord) {
    CurrentAccount account = localAccount();
    account.updatedAt = dateAt(1800000000000000);
    account.compareBase =
        CurrentAccount::CompareBase{"Ada", AccountMetadata::empty(), AccountEncryptedMetadata::empty()};
    RemoteCurrentAccount remote = account.remote(Data{0x05}, Data{0x02}, Data{0x04});
    EXPECT_EQ(remote, RemoteCurrentAccount::fromWire(serverAccount));

    CurrentAccount back = CurrentAccount::fromRemote(remote, Data{0x51}, Data{0x52}, std::nullopt, std::nullopt,
                                                     account.encryptedMetadata, std::nullopt);
    CurrentAccount expected = account;
    expected.updatedAt = expected.createdAt;
    expected.compareBase = std::nullopt;
    EXPECT_EQ(back, expected);
    EXPECT_NE(back, account);
}

TEST(CurrentAccount, StoredFormRoundTripsAndRefusesPaddedIdentifiers) {
    CurrentAccount account = localAccount();
    account.compareBase =
        CurrentAccount::CompareBase{"Base", AccountMetadata::empty(), AccountEncryptedMetadata::empty()};
    JSON stored = account.toJSON();
    EXPECT_EQ(CurrentAccount::fromJSON(JSON::decode(stored.encode())), account);
    EXPECT_EQ(stored.find("compare_base")->encode(),
              R"({"encryptedMetadata":{"version":1},"metadata":{"version":1},"name":"Base"})");

    CurrentAccount bare = account;
    bare.salt = std::nullopt;
    bare.shareCode = std::nullopt;
    bare.timelineID = std::nullopt;
    bare.compareBase = std::nullopt;
    JSON bareStored = without({"activity_offset"}, bare.toJSON());
    for (const char* key : {"salt", "share_code", "account_timeline_id", "compare_base"})
        EXPECT_EQ(bareStored.find(key), nullptr);
    CurrentAccount read = CurrentAccount::fromJSON(bareStored);
    EXPECT_EQ(read.activityOffset, 0);
    bare.activityOffset = 0;
    EXPECT_EQ(read, bare);

    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { CurrentAccount::fromJSON(with(stored, "id", "YWNjb3VudA==")); }),
        "YWNjb3VudA=="));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { CurrentAccount::fromJSON(with(stored, "account_timeline_id", "dA==")); }),
        "dA=="));
    // The stored form takes whole numbers only.
    EXPECT_TRUE(
        isDecodingError(thrownError<DecodingError>([&] { CurrentAccount::fromJSON(with(stored, "generation", 3.5)); }),
                        DecodingError::Case::dataCorrupted));
    auto missing = thrownError<DecodingError>([&] {
        CurrentAccount::fromJSON(without({"emails", "devices"}, stored));
    });
    ASSERT_TRUE(isDecodingError(missing, DecodingError::Case::keyNotFound));
    EXPECT_EQ(missing->debugDescription(), "No value associated with key \"emails\".");
}

TEST(CurrentAccount, EqualityCoversEveryFieldAndDescriptionHidesSecrets) {
    CurrentAccount account = localAccount();
    CurrentAccount later = account;
    later.updatedAt = dateAt(1);
    EXPECT_NE(account, later);
    CurrentAccount based = account;
    based.compareBase = CurrentAccount::CompareBase{"x", AccountMetadata::empty(), AccountEncryptedMetadata::empty()};
    EXPECT_NE(account, based);
    EXPECT_EQ(account.hash(), localAccount().hash());
    EXPECT_EQ(account.description(), "CurrentAccount(id: YWNjb3VudA, name: Ada, generation: 3)");
    EXPECT_EQ(KeyPairs::of(account).sealing, account.sealingKeyPair);
    EXPECT_EQ(KeyPairs::of(account).signing, account.signingKeyPair);
}

TEST(CurrentAccount, StaffFlagAndProviderTokens) {
    CurrentAccount account = localAccount();
    account.metadata = AccountMetadata(parse(R"({"version":1,"features":["velmora_employee "]})"));
    EXPECT_FALSE(account.isVelmoraEmployee());
    account.metadata = AccountMetadata(parse(R"({"version":1,"features":["beta","velmora_employee"]})"));
    EXPECT_TRUE(account.isVelmoraEmployee());

    EXPECT_FALSE(account.hasClaudeToken());
    account.encryptedMetadata.setCredential(
        IntegrationCredential(IntegrationCredential::Error{IntegrationType::claude, "revoked"}));
    EXPECT_TRUE(account.hasClaudeToken());
    EXPECT_FALSE(account.hasOpenAIToken() || account.hasPerplexityToken() || account.hasGeminiToken() ||
                 account.hasMistralToken());
}

}  // namespace
}  // namespace quoril::Models
