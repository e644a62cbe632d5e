#include "Server/ConnectNonce.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/ServerTestSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::Server {
namespace {

using testing::TestDevice;

constexpr std::int64_t start = 1'700'000'000;

struct RegistryFixture : ::testing::Test {
    SQLiteServerStorage storage{":memory:"};
    std::int64_t clock = start;
    DeviceRegistry registry{storage, {"s3cret", 300, 600, [this] { return clock; }}};
    TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};

    JSON registerDevice(const TestDevice& which) {
        HTTPAnswer answer = registry.registerDevice(which.registerBody());
        EXPECT_EQ(answer.status, 201u) << answer.body.encode();
        return answer.body;
    }

    // Registers and answers the challenge as a real device would.
    void verify(const TestDevice& which) {
        JSON challenge = registerDevice(which);
        Data plaintext = which.open(*base64URLDecoded(*challenge.stringValue("encrypted_data")));
        ASSERT_EQ(plaintext.size(), 32u);
        HTTPAnswer answer =
            registry.answerChallenge(which.answerBody(*challenge.stringValue("id"), *challenge.stringValue("encrypted_data")));
        ASSERT_EQ(answer.status, 201u) << answer.body.encode();
        EXPECT_EQ(answer.body.encode(), R"({"id":")" + which.id + R"("})");
    }

    std::optional<std::string> connect(const std::string& nonce, std::string secret = "s3cret",
                                       std::string vsn = "2.0.0") {
        return registry.authorizeSocket({device.id, std::move(secret), nonce, std::move(vsn)});
    }
};

TEST_F(RegistryFixture, RegisterAnswerAndConnect) {
    verify(device);
    EXPECT_EQ(connect(device.nonce(clock)), device.id);
}

TEST_F(RegistryFixture, RegistrationStatuses) {
    std::string key = base64URLEncodedString(Data(32, 1));
    auto body = [&](std::string_view members) {
        return "{" + std::string(members) + R"(,"sealing_public_key":")" + key + R"(","signing_public_key":")" + key + R"("})";
    };
    const std::string id = R"("id":"AAECAwQFBgcICQoLDA0ODw")";
    const std::string named = id + R"(,"name":"a")";
    struct Case {
        const char* name;
        std::string body;
        unsigned status;
    } cases[] = {
        {"not JSON", "{", 400},
        {"not an object", "[]", 400},
        {"no id", body(R"("color":"blue.1","name":"a")"), 400},
        {"id not base64url", body(R"("color":"blue.1","id":"a b","name":"a")"), 400},
        {"id of 2 bytes", body(R"("color":"blue.1","id":"AAA","name":"a")"), 400},
        {"id of 15 bytes", body(R"("color":"blue.1","id":"AAECAwQFBgcICQoLDA0O","name":"a")"), 400},
        {"id of 17 bytes", body(R"("color":"blue.1","id":"AAECAwQFBgcICQoLDA0ODxA","name":"a")"), 400},
        {"padded id", body(R"("color":"blue.1","id":"AAECAwQFBgcICQoLDA0ODw==","name":"a")"), 400},
        {"id with stray low bits", body(R"("color":"blue.1","id":"AAECAwQFBgcICQoLDA0ODx","name":"a")"), 400},
        {"id of 23 characters", body(R"("color":"blue.1","id":"AAECAwQFBgcICQoLDA0ODwA","name":"a")"), 400},
        {"colour outside the twelve", body(named + R"(,"color":"blue")"), 400},
        {"colour in another case", body(named + R"(,"color":"Blue.1")"), 400},
        {"empty name", body(id + R"(,"color":"blue.1","name":"")"), 400},
        {"name over 256 bytes", body(id + R"(,"color":"blue.1","name":")" + std::string(257, 'n') + '"'), 400},
        {"name of 256 bytes", body(id + R"(,"color":"light-green.1","name":")" + std::string(256, 'n') + '"'), 201},
        {"short sealing key", R"({"color":"blue.1",)" + named + R"(,"sealing_public_key":"AAAA","signing_public_key":")" + key + R"("})", 400},
        {"sealing key nothing can be sealed to",
         R"({"color":"blue.1",)" + named + R"(,"sealing_public_key":")" + base64URLEncodedString(Data(32, 0)) +
             R"(","signing_public_key":")" + key + R"("})",
         400},
        {"numeric icon", body(named + R"(,"color":"blue.1","icon_name":3)"), 400},
        {"icon over 128 bytes", body(named + R"(,"color":"blue.1","icon_name":")" + std::string(129, 'i') + '"'), 400},
        {"icon accepted", body(named + R"(,"color":"teal.1","icon_name":"laptop")"), 201},
    };
    for (const auto& testCase : cases) {
        HTTPAnswer answer = registry.registerDevice(testCase.body);
        EXPECT_EQ(answer.status, testCase.status) << testCase.name;
        if (answer.status != 201) {
            EXPECT_EQ(answer.body.intValue("code"), static_cast<std::int64_t>(testCase.status)) << testCase.name;
            EXPECT_TRUE(answer.body.stringValue("reason")) << testCase.name;
        }
    }
    // Challenge ids are held to the same form.
    EXPECT_EQ(registry.answerChallenge(R"({"id":"AAECAwQFBgcICQoLDA0ODw==","signature":")" +
                                       base64URLEncodedString(Data(64, 1)) + R"("})")
                  .status,
              400u);
}

// A device that never answers its challenge is dropped a day after it registered, at a later registration;
// a verified one stays.
TEST_F(RegistryFixture, UnverifiedDevicesExpireAfterADay) {
    TestDevice silent("AQECAwQFBgcICQoLDA0ODw");
    TestDevice late("AgECAwQFBgcICQoLDA0ODw");
    verify(device);
    registerDevice(silent);
    clock += 86'399;
    registerDevice(late);
    EXPECT_TRUE(storage.device(silent.id)) << "kept until a full day has passed";
    clock += 1;
    registerDevice(TestDevice("AwECAwQFBgcICQoLDA0ODw"));
    EXPECT_FALSE(storage.device(silent.id));
    EXPECT_TRUE(storage.device(late.id));
    EXPECT_TRUE(storage.device(device.id));
    // It may register afresh, and its day starts again.
    registerDevice(silent);
    EXPECT_EQ(storage.device(silent.id)->registeredAt, clock);
}

TEST_F(RegistryFixture, ChallengeStatuses) {
    JSON first = registerDevice(device);
    std::string firstID = *first.stringValue("id");
    Data plaintext = device.open(*base64URLDecoded(*first.stringValue("encrypted_data")));
    auto answer = [&](const std::string& id, const Data& signature) {
        return registry.answerChallenge(R"({"id":")" + id + R"(","signature":")" + base64URLEncodedString(signature) + R"("})")
            .status;
    };

    EXPECT_EQ(registry.answerChallenge(R"({"id":")" + firstID + R"(","signature":"AAAA"})").status, 400u);
    EXPECT_EQ(answer("AAAAAAAAAAAAAAAAAAAAAA", device.sign(plaintext)), 404u);
    EXPECT_EQ(answer(firstID, device.sign(Data(32, 0))), 403u);

    // An unverified device registering again gets a fresh challenge; the earlier one is gone.
    JSON second = registerDevice(device);
    EXPECT_NE(*second.stringValue("id"), firstID);
    EXPECT_EQ(answer(firstID, device.sign(plaintext)), 404u);

    Data secondPlaintext = device.open(*base64URLDecoded(*second.stringValue("encrypted_data")));
    clock += 600;
    EXPECT_EQ(answer(*second.stringValue("id"), device.sign(secondPlaintext)), 410u);
    EXPECT_EQ(answer(*second.stringValue("id"), device.sign(secondPlaintext)), 404u) << "an expired challenge is dropped";

    clock = start;
    verify(device);
    EXPECT_EQ(registry.registerDevice(device.registerBody()).status, 409u);
}

TEST_F(RegistryFixture, ChallengeIsSingleUse) {
    JSON challenge = registerDevice(device);
    Data plaintext = device.open(*base64URLDecoded(*challenge.stringValue("encrypted_data")));
    std::string body = R"({"id":")" + *challenge.stringValue("id") + R"(","signature":")" +
                       base64URLEncodedString(device.sign(plaintext)) + R"("})";
    EXPECT_EQ(registry.answerChallenge(body).status, 201u);
    EXPECT_EQ(registry.answerChallenge(body).status, 404u);
}

TEST_F(RegistryFixture, SocketAuthorization) {
    EXPECT_FALSE(connect(device.nonce(clock))) << "an unknown device";
    registerDevice(device);
    EXPECT_FALSE(connect(device.nonce(clock))) << "an unverified device";
    verify(device);

    TestDevice stranger(device.id);
    Data tampered = Data(8, 9);
    std::string good = device.nonce(clock, Data(8, 1));
    struct Case {
        const char* name;
        std::string nonce;
        std::string secret;
        std::string vsn;
        bool accepted;
    } cases[] = {
        {"wrong secret", device.nonce(clock, Data(8, 2)), "s3creT", "2.0.0", false},
        {"empty secret", device.nonce(clock, Data(8, 2)), "", "2.0.0", false},
        {"other protocol", device.nonce(clock, Data(8, 2)), "s3cret", "1.0.0", false},
        {"signed by another key", stranger.nonce(clock, Data(8, 2)), "s3cret", "2.0.0", false},
        {"too old", device.nonce(clock - 301, Data(8, 2)), "s3cret", "2.0.0", false},
        {"too new", device.nonce(clock + 301, Data(8, 2)), "s3cret", "2.0.0", false},
        {"edge of the window", device.nonce(clock - 300, Data(8, 3)), "s3cret", "2.0.0", true},
        {"random of 9 bytes", device.nonce(clock, Data(9, 2)), "s3cret", "2.0.0", false},
        {"not a nonce", "abc", "s3cret", "2.0.0", false},
        {"good", good, "s3cret", "2.0.0", true},
        {"replayed", good, "s3cret", "2.0.0", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(connect(testCase.nonce, testCase.secret, testCase.vsn).has_value(), testCase.accepted) << testCase.name;
    }
    // A refused nonce is not remembered: the device may still use its random bytes once.
    EXPECT_TRUE(connect(device.nonce(clock, Data(8, 2))));
    // The device id is held to its one form before anything is looked up.
    EXPECT_FALSE(registry.authorizeSocket({device.id + "==", "s3cret", device.nonce(clock, Data(8, 4)), "2.0.0"}));
}

TEST(ConnectNonce, ParsesOnlyTheExactForm) {
    TestDevice device("AA");
    std::string good = device.nonce(1'700'000'000);
    auto parsed = ConnectNonce::parse(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->time, 1'700'000'000);
    EXPECT_TRUE(parsed->verify(device.signingPublic));
    EXPECT_FALSE(parsed->verify(TestDevice("AA").signingPublic));

    std::string signature = good.substr(good.rfind('.') + 1);
    for (std::string text : {std::string("BwcHBwcHBwc.01700000000.") + signature,  // leading zero
                             std::string("BwcHBwcHBwc.-1.") + signature,           // sign
                             std::string("BwcHBwcHBwc.+1700000000.") + signature,  // sign
                             std::string("BwcHBwcHBwc=.1700000000.") + signature,  // padding
                             std::string("BwcHBwcHBwc.1700000000"),                // two parts
                             std::string("BwcHBwcHBwc..") + signature,             // no time
                             good + ".x"}) {
        EXPECT_FALSE(ConnectNonce::parse(text)) << text;
    }
}

}  // namespace
}  // namespace quoril::Server
