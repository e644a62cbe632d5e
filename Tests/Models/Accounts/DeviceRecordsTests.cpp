#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON deviceObject = parse(
    R"({"id":"ZGV2aWNl","name":"Office","color":"teal.1","sealing_public_key":"AQI","signing_public_key":"AwQ"})");

KeyPair pair(std::uint8_t first) {
    return KeyPair(Data{first}, Data{std::uint8_t(first + 1), 0xEE});
}

CurrentDevice sampleDevice(CurrentDevice::RegistrationState state) {
    return CurrentDevice{Identifier::fromBase64URLEncoded("ZGV2aWNl"),
                         "Office",
                         DeviceColor{DeviceColor::V1::teal},
                         std::nullopt,
                         pair(1),
                         pair(5),
                         std::move(state),
                         "INVITE"};
}

TEST(DeviceColor, MatchesItsTwelveStringsExactly) {
    for (DeviceColor::V1 color : DeviceColor::allV1Cases()) {
        DeviceColor value{color};
        EXPECT_EQ(DeviceColor::fromStringValue(value.stringValue()), value);
        EXPECT_EQ(DeviceColor::fromJSON(value.toJSON()), value);
    }
    EXPECT_EQ(DeviceColor::allV1Cases().front(), DeviceColor::V1::red);
    EXPECT_EQ(DeviceColor{DeviceColor::V1::lightGreen}.stringValue(), "light-green.1");
    for (const char* text : {"Teal.1", "teal", "", "violet.1"})
        EXPECT_EQ(DeviceColor::fromStringValue(text), std::nullopt);
    EXPECT_EQ(thrownError<DeviceColor::DecodingError>([] { DeviceColor::fromJSON("violet.1"); }),
              DeviceColor::DecodingError("violet.1"));

    std::set<std::string_view> drawn;
    for (int draw = 0; draw < 2000 && drawn.size() < 12; ++draw) drawn.insert(DeviceColor::random().stringValue());
    EXPECT_EQ(drawn.size(), 12u);
}

TEST(RemoteDevice, ReadsInItsCheckOrder) {
    const RemoteCodingError deviceError = RemoteCodingError::invalidJSONObjectForType("Device");
    RemoteDevice device = RemoteDevice::fromWire(deviceObject);
    EXPECT_EQ(device, (RemoteDevice{Identifier::fromBase64URLEncoded("ZGV2aWNl"), "Office", "teal.1", std::nullopt,
                                    Data{1, 2}, Data{3, 4}}));
    EXPECT_EQ(RemoteDevice::fromWire(with(deviceObject, "icon_name", 3)).iconName, std::nullopt);
    EXPECT_EQ(RemoteDevice::fromWire(with(deviceObject, "color", "no colour")).color, "no colour");

    JSON badID = with(deviceObject, "id", "a*b");
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { RemoteDevice::fromWire(badID); }), "a*b"));
    for (const JSON& object : {with(badID, "name", std::nullopt), with(deviceObject, "signing_public_key", "a*"),
                               JSON::dictionary(), with(deviceObject, "color", 1)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteDevice::fromWire(object); }), deviceError);
}

TEST(Device, ServerFormAndCodedFormRoundTrip) {
    RemoteDevice remote = RemoteDevice::fromWire(deviceObject);
    EXPECT_EQ(remote.json(), deviceObject);
    RemoteDevice withIcon = remote;
    withIcon.iconName = "laptop";
    EXPECT_EQ(withIcon.json().dictionaryValue()->size(), 6u);
    EXPECT_EQ(RemoteDevice::fromWire(withIcon.json()), withIcon);
    EXPECT_EQ(RemoteDevice::fromJSON(withIcon.toJSON()), withIcon);

    EXPECT_EQ(Device::fromRemote(RemoteDevice::fromWire(with(remote.json(), "color", "violet.1"))).color,
              DeviceColor{DeviceColor::V1::grey});
    Device device = Device::fromRemote(remote);
    EXPECT_EQ(device.color, DeviceColor{DeviceColor::V1::teal});
    EXPECT_EQ(device.remote(), remote);
    EXPECT_EQ(
        device.toJSON().encode(),
        R"({"color":"teal.1","id":"ZGV2aWNl","name":"Office","sealing_public_key":"AQI","signing_public_key":"AwQ"})");
    EXPECT_EQ(Device::fromJSON(device.toJSON()), device);
    EXPECT_EQ(device.description(), "id=ZGV2aWNl, name=Office, color=teal.1, iconName=nil");
    EXPECT_EQ(device.debugDescription(), device.description() + ", sealing public key=AQI, signing public key=AwQ");

    EXPECT_EQ(
        thrownError<DeviceColor::DecodingError>([&] { Device::fromJSON(with(device.toJSON(), "color", "violet.1")); }),
        DeviceColor::DecodingError("violet.1"));
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { Device::fromJSON(with(device.toJSON(), "sealing_public_key", "a*")); }),
        DecodingError::Case::typeMismatch, "should be Base64 URL-encoded"));
}

TEST(Email, ServerFormChecksAddressBeforeIdentifiersAndLeavesAnAbsentAccountOut) {
    JSON object = parse(R"({"id":"ZW1haWw","email_address":"a@b.c"})");
    RemoteEmail email = RemoteEmail::fromWire(object);
    EXPECT_EQ(email.json(), object);
    email.accountID = Identifier::fromBase64URLEncoded("YWNj");
    EXPECT_EQ(email.json().dictionaryValue()->size(), 3u);
    EXPECT_EQ(RemoteEmail::fromWire(email.json()), email);
    EXPECT_EQ(RemoteEmail::fromWire(with(object, "account_id", 4)).accountID, std::nullopt);
    EXPECT_EQ(RemoteEmail::fromWire(with(object, "account_id", JSON())).accountID, std::nullopt);
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      RemoteEmail::fromWire(with(with(object, "account_id", "x*"), "id", "y*"));
                                  }),
                                  "x*"));
    EXPECT_EQ(thrownError<RemoteCodingError>(
                  [&] { RemoteEmail::fromWire(with(with(object, "email_address", std::nullopt), "id", "y*")); }),
              RemoteCodingError::invalidJSONObjectForType("Email"));

    Email local = Email::fromRemote(RemoteEmail::fromWire(object));
    EXPECT_EQ(local.toJSON().encode(), R"({"account_id":null,"email_address":"a@b.c","id":"ZW1haWw"})");
    EXPECT_EQ(RemoteEmail::fromWire(object).toJSON().encode(), R"({"email_address":"a@b.c","id":"ZW1haWw"})");
    EXPECT_EQ(Email::fromJSON(local.toJSON()), local);
    EXPECT_EQ(Email::fromJSON(local.remote().toJSON()), local);
    EXPECT_EQ(RemoteEmail::fromJSON(local.toJSON()), local.remote());
}

TEST(KeyPairs, StoredFormIsFlatAndRefusesAMissingKey) {
    KeyPairs pairs{pair(1), pair(5)};
    JSON stored = pairs.toJSON();
    EXPECT_EQ(stored.encode(), R"({"sealing_private_key":"Au4","sealing_public_key":"AQ","signing_private_key":"Bu4",)"
                               R"("signing_public_key":"BQ"})");
    EXPECT_EQ(KeyPairs::fromJSON(stored), pairs);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { KeyPairs::fromJSON(with(stored, "signing_private_key", std::nullopt)); }),
        DecodingError::Case::keyNotFound));
    EXPECT_TRUE(
        isDecodingError(thrownError<DecodingError>([&] { KeyPairs::fromJSON(with(stored, "sealing_public_key", 1)); }),
                        DecodingError::Case::typeMismatch));
    EXPECT_EQ(KeyPair::fromJSON(pair(1).toJSON()), pair(1));
}

TEST(KeyPairs, DescriptionsNeverShowAPrivateKey) {
    KeyPair secret(Data{0x01}, Data(64, 0xAB));
    std::string description = KeyPairs{secret, secret}.description();
    EXPECT_EQ(secret.description(), "KeyPair(publicKey: AQ, privateKey: <redacted, 64 bytes>)");
    EXPECT_EQ(description.find("q6ur"), std::string::npos);  // base64 of the private key's bytes
    EXPECT_NE(sampleDevice(CurrentDevice::RegistrationState::registered()).description().find("registered"),
              std::string::npos);
}

TEST(RemoteKeyPair, EveryFaultIsTheOneKeypairError) {
    RemoteKeyPair remote{Data{1, 2, 3}, Data{4, 5}};
    EXPECT_EQ(RemoteKeyPair::fromWire(remote.json()), remote);
    EXPECT_EQ(remote.json().dictionaryValue()->size(), 2u);
    for (const JSON& object : {JSON::dictionary(), with(remote.json(), "public_key", 1),
                               with(remote.json(), "encrypted_private_key", "ab!")})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteKeyPair::fromWire(object); }),
                  RemoteCodingError::invalidJSONObjectForType("Keypair"));
}

TEST(CurrentDevice, EachStateRoundTripsThroughItsStoredForm) {
    CurrentDevice::Challenge challenge{Identifier::fromBase64URLEncoded("Y2hhbA"), Data{9, 9}};
    for (auto state : {CurrentDevice::RegistrationState::unregistered(), CurrentDevice::RegistrationState::registered(),
                       CurrentDevice::RegistrationState::awaitingChallenge(challenge)}) {
        CurrentDevice device = sampleDevice(state);
        JSON stored = device.toJSON();
        EXPECT_EQ(*stored.stringValue("id"), "ZGV2aWNl");
        EXPECT_EQ(stored.find("icon_name"), nullptr);
        EXPECT_EQ(CurrentDevice::fromJSON(JSON::decode(stored.encode())), device);
    }
    CurrentDevice awaiting = sampleDevice(CurrentDevice::RegistrationState::awaitingChallenge(challenge));
    EXPECT_EQ(awaiting.toJSON().find("registration_state")->encode(),
              R"({"challenge":{"encrypted_data":"CQk","id":"Y2hhbA"},"type":"awaitingChallenge"})");
    EXPECT_EQ(awaiting.description(), "ZGV2aWNl Office teal.1 awaitingChallenge");
    EXPECT_EQ(
        sampleDevice(CurrentDevice::RegistrationState::registered()).toJSON().encode(),
        R"({"color":"teal.1","id":"ZGV2aWNl","invite_code":"INVITE","name":"Office",)"
        R"("registration_state":{"type":"registered"},"sealing_key_pair":{"private_key":"Au4","public_key":"AQ"},)"
        R"("signing_key_pair":{"private_key":"Bu4","public_key":"BQ"}})");
}

TEST(CurrentDevice, StoredFormDefaultsAndStateErrors) {
    JSON stored = sampleDevice(CurrentDevice::RegistrationState::registered()).toJSON();
    EXPECT_EQ(CurrentDevice::fromJSON(with(stored, "invite_code", std::nullopt)).inviteCode,
              CurrentDevice::defaultInviteCode);
    EXPECT_EQ(CurrentDevice::fromJSON(stored).inviteCode, "INVITE");

    using State = CurrentDevice::RegistrationState;
    EXPECT_EQ(State::fromJSON(parse(R"({"type":"registered","challenge":7})")), State::registered());
    EXPECT_TRUE(
        isDecodingError(thrownError<DecodingError>([] { State::fromJSON(parse(R"({"type":"awaitingChallenge"})")); }),
                        DecodingError::Case::keyNotFound));
    EXPECT_EQ(thrownError<State::DecodingError>([] { State::fromJSON(parse(R"({"type":"Registered"})")); }),
              State::DecodingError("Registered"));
}

TEST(CurrentDevice, APaddedIdentifierComesBackAsWritten) {
    // The stored form codes the identifier through its bytes; a padded text must not come back shortened.
    CurrentDevice device = sampleDevice(CurrentDevice::RegistrationState::unregistered());
    device.id = Identifier::fromBase64URLEncoded("AA==");
    EXPECT_EQ(CurrentDevice::fromJSON(device.toJSON()), device);
    EXPECT_TRUE(
        isDecodingError(thrownError<DecodingError>([&] { CurrentDevice::fromJSON(with(device.toJSON(), "id", "a*")); }),
                        DecodingError::Case::typeMismatch, "should be Base64 URL-encoded"));
}

TEST(CurrentDevice, PublicFaceKeyPairsAndHashing) {
    CurrentDevice device = sampleDevice(CurrentDevice::RegistrationState::registered());
    Device face = device.device();
    EXPECT_EQ(face.sealingPublicKey, device.sealingKeyPair.publicKey);
    EXPECT_EQ(face.signingPublicKey, device.signingKeyPair.publicKey);
    EXPECT_EQ(Device::fromRemote(RemoteDevice::of(face)), face);
    KeyPairs pairs = KeyPairs::of(device);
    EXPECT_EQ(pairs.sealing, device.sealingKeyPair);
    EXPECT_EQ(pairs.signing, device.signingKeyPair);

    CurrentDevice other = device;
    other.inviteCode = "OTHER";
    std::unordered_set<CurrentDevice> set{device, device, other};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quoril::Models
