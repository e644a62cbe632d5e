#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Accounts/AppIcon.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON accountObject = parse(R"({"id":"YWNj","name":"Bo","sealing_public_key":"AQI","signing_public_key":"AwQ",
    "inserted_at":"2024-03-05T07:08:09.123456Z","generation":4,"metadata":{"version":1,"emoji":"x"}})");

TEST(RemoteAccount, ServerFormTable) {
    const RemoteCodingError error = RemoteCodingError::invalidJSONObjectForType("RemoteAccount");
    const JSON defaultMetadata = parse(R"({"version":1})");
    struct Case {
        const char* name;
        JSON object;
        std::optional<JSON> metadata;  // the read metadata, or absent when reading fails with `error`
    };
    for (const Case& test : std::vector<Case>{
             {"as sent", accountObject, parse(R"({"version":1,"emoji":"x"})")},
             {"no metadata", with(accountObject, "metadata", std::nullopt), defaultMetadata},
             {"null metadata", with(accountObject, "metadata", JSON()), defaultMetadata},
             {"array metadata", with(accountObject, "metadata", JSON::array()), defaultMetadata},
             {"metadata without version", with(accountObject, "metadata", parse(R"({"a":1})")), parse(R"({"a":1})")},
             {"key not base64", with(accountObject, "signing_public_key", "a*"), std::nullopt},
             {"time not a date", with(accountObject, "inserted_at", "yesterday"), std::nullopt},
             {"time a number", with(accountObject, "inserted_at", 3), std::nullopt},
             {"generation as text", with(accountObject, "generation", "4"), std::nullopt},
             {"bad id and no name", with(with(accountObject, "id", "a*"), "name", std::nullopt), std::nullopt},
         }) {
        SCOPED_TRACE(test.name);
        if (test.metadata)
            EXPECT_EQ(RemoteAccount::fromWire(test.object).metadata, *test.metadata);
        else
            EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteAccount::fromWire(test.object); }), error);
    }
    EXPECT_EQ(RemoteAccount::fromWire(with(accountObject, "generation", 4.5)).generation, 4);
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([] { RemoteAccount::fromWire(with(accountObject, "id", "a*")); }), "a*"));
}

TEST(RemoteAccount, WrittenFormsReadBack) {
    RemoteAccount remote = RemoteAccount::fromWire(accountObject);
    EXPECT_EQ(remote.json(), accountObject);
    EXPECT_EQ(RemoteAccount::fromWire(remote.json()), remote);
    EXPECT_EQ(RemoteAccount::fromJSON(remote.toJSON()), remote);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { RemoteAccount::fromJSON(with(remote.toJSON(), "metadata", std::nullopt)); }),
        DecodingError::Case::keyNotFound));
    RemoteAccount arrayMetadata = remote;
    arrayMetadata.metadata = JSON::array();
    EXPECT_EQ(*arrayMetadata.json().find("metadata"), JSON::dictionary());
    // The coded form keeps the metadata as it is, null included.
    RemoteAccount nullMetadata = remote;
    nullMetadata.metadata = JSON();
    EXPECT_EQ(RemoteAccount::fromJSON(JSON::decode(nullMetadata.toJSON().encode())), nullMetadata);
}

TEST(Account, FromItsServerFormAndBack) {
    Account account = Account::fromRemote(RemoteAccount::fromWire(with(accountObject, "metadata", std::nullopt)));
    EXPECT_EQ(account.metadata.json(), parse(R"({"version":1})"));
    EXPECT_EQ(account.sealingPublicKey, (Data{1, 2}));
    EXPECT_EQ(account.createdAt, dateAt(1709622489123456));
    EXPECT_EQ(Account::fromRemote(account.remote()), account);

    Account older = account;
    older.generation = 3;
    EXPECT_NE(older, account);

    RemoteAccount noVersion = RemoteAccount::fromWire(with(accountObject, "metadata", parse(R"({"a":1})")));
    EXPECT_EQ(thrownError<AccountMetadata::DecodingError>([&] { Account::fromRemote(noVersion); }),
              AccountMetadata::DecodingError(JSONDocumentErrorCase::missingVersion));
}

TEST(AppIcon, RawValuesAndOrder) {
    EXPECT_EQ(AppIcons::fromRawValue("mars"), AppIcon::mars);
    EXPECT_EQ(AppIcons::fromRawValue("Mars"), std::nullopt);
    EXPECT_EQ(AppIcons::fromRawValue(""), std::nullopt);
    EXPECT_EQ(AppIcons::allCases().front(), AppIcon::defaultIcon);
    EXPECT_EQ(AppIcons::allCases().back(), AppIcon::retro);
    for (AppIcon icon : AppIcons::allCases()) {
        EXPECT_EQ(AppIcons::id(icon), AppIcons::rawValue(icon));
        EXPECT_EQ(AppIcons::fromRawValue(AppIcons::rawValue(icon)), icon);
    }
    EXPECT_EQ(AppIcons::rawValue(AppIcon::defaultIcon), "default");
}

CurrentDevice device(CurrentDevice::RegistrationState state) {
    return CurrentDevice{Identifier::fromBase64URLEncoded("ZGV2"),
                         "Phone",
                         DeviceColor{DeviceColor::V1::red},
                         std::nullopt,
                         KeyPair(Data{1}, Data{2}),
                         KeyPair(Data{3}, Data{4}),
                         std::move(state),
                         ""};
}

CurrentAccount account() {
    return CurrentAccount{Identifier::fromBase64URLEncoded("YWNj"),
                          0,
                          "Ada",
                          std::nullopt,
                          std::nullopt,
                          KeyPair(Data{5}, Data{6}),
                          KeyPair(Data{7}, Data{8}),
                          AccountMetadata::empty(),
                          AccountEncryptedMetadata::empty(),
                          {},
                          {},
                          1,
                          dateAt(0),
                          dateAt(0),
                          std::nullopt,
                          std::nullopt};
}

TEST(CurrentUser, SpeaksWithTheAccountWhenSignedIn) {
    CurrentDevice registered = device(CurrentDevice::RegistrationState::registered());
    CurrentUser signedIn = CurrentUser::account(account(), registered);
    CurrentUser anonymous = CurrentUser::device(registered);
    EXPECT_EQ(signedIn.id(), account().id);
    EXPECT_EQ(signedIn.name(), "Ada");
    EXPECT_EQ(signedIn.sealingKeyPair(), account().sealingKeyPair);
    EXPECT_EQ(signedIn.signingKeyPair(), account().signingKeyPair);
    EXPECT_EQ(anonymous.id(), registered.id);
    EXPECT_EQ(anonymous.name(), "Phone");
    EXPECT_EQ(anonymous.sealingKeyPair(), registered.sealingKeyPair);
    EXPECT_EQ(signedIn.maxFileSize(), 524'288'000);
    EXPECT_EQ(anonymous.maxFileSize(), 209'715'200);
    EXPECT_NE(signedIn, anonymous);
    EXPECT_EQ(signedIn, CurrentUser::account(account(), registered));

    EXPECT_TRUE(signedIn.isRegistered());
    EXPECT_TRUE(isRegistered(anonymous));
    CurrentDevice::Challenge challenge{Identifier::fromBase64URLEncoded("Yw"), Data{1}};
    EXPECT_FALSE(CurrentUser::account(account(), device(CurrentDevice::RegistrationState::awaitingChallenge(challenge)))
                     .isRegistered());
    EXPECT_FALSE(CurrentUser::device(device(CurrentDevice::RegistrationState::unregistered())).isRegistered());
    EXPECT_FALSE(isRegistered(std::nullopt));
}

}  // namespace
}  // namespace quoril::Models
