#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "EncryptionTestSupport.hpp"

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using namespace quoril::testing;

TEST(PublicBox, OpensABoxSealedByAnotherImplementation) {
    const auto& fixture = fixtures()["sealedBox"];
    const KeyPair keyPair{fixtureBytes(fixture["publicKey"]), fixtureBytes(fixture["privateKey"])};
    const auto box = fixtureBytes(fixture["box"]);
    EXPECT_EQ(PublicBox::open(box, keyPair), fixtureBytes(fixture["message"]));
    EXPECT_EQ(PublicBox::open(box, keyPair.publicKey, keyPair.privateKey), fixtureBytes(fixture["message"]));
}

TEST(PublicBox, SealsToAPublicKeyAndOpensOnlyWithItsKeyPair) {
    const auto keyPair = PublicBox::makeKeyPair();
    const auto other = PublicBox::makeKeyPair();
    const auto message = textBytes("a space key");
    const auto box = PublicBox::seal(message, keyPair.publicKey);

    EXPECT_EQ(keyPair.publicKey.size(), 32u);
    EXPECT_EQ(keyPair.privateKey.size(), 32u);
    EXPECT_NE(keyPair, other);
    EXPECT_EQ(box.size(), message.size() + 48);
    EXPECT_NE(PublicBox::seal(message, keyPair.publicKey), box);
    EXPECT_EQ(PublicBox::open(box, keyPair), message);

    auto damaged = box;
    damaged[50] ^= 1;
    const ByteString tooShort(box.begin(), box.begin() + 47);
    for (const auto& [name, call] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"other key pair", [&] { PublicBox::open(box, other); }},
             {"flipped bit", [&] { PublicBox::open(damaged, keyPair); }},
             {"47 bytes", [&] { PublicBox::open(tooShort, keyPair); }},
         }) {
        EXPECT_EQ(thrownError(call), EncryptionError(EncryptionErrorCase::couldNotDecryptMessage)) << name;
    }
}

TEST(PublicSignature, SignsRfc8032TestTwo) {
    const auto& fixture = fixtures()["signature"];
    const auto message = fixtureBytes(fixture["message"]);
    const auto signature = PublicSignature::sign(message, fixtureBytes(fixture["privateKey"]));
    EXPECT_EQ(signature, fixtureBytes(fixture["signature"]));
    EXPECT_TRUE(PublicSignature::verify(message, signature, fixtureBytes(fixture["publicKey"])));
}

TEST(PublicSignature, VerifiesOnlyTheSignedMessageUnderItsKey) {
    const auto keyPair = PublicSignature::makeKeyPair();
    const auto message = textBytes("a request token");
    const auto signature = PublicSignature::sign(message, keyPair.privateKey);

    EXPECT_EQ(keyPair.publicKey.size(), 32u);
    ASSERT_EQ(keyPair.privateKey.size(), 64u);
    EXPECT_TRUE(std::equal(keyPair.publicKey.begin(), keyPair.publicKey.end(), keyPair.privateKey.begin() + 32));
    EXPECT_NE(PublicSignature::makeKeyPair(), keyPair);
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(PublicSignature::sign(message, keyPair.privateKey), signature);
    EXPECT_TRUE(PublicSignature::verify(message, signature, keyPair.publicKey));

    auto changedMessage = message;
    changedMessage[0] ^= 1;
    auto changedSignature = signature;
    changedSignature[10] ^= 1;
    EXPECT_FALSE(PublicSignature::verify(changedMessage, signature, keyPair.publicKey));
    EXPECT_FALSE(PublicSignature::verify(message, changedSignature, keyPair.publicKey));
    EXPECT_FALSE(PublicSignature::verify(message, signature, PublicSignature::makeKeyPair().publicKey));
}

// Keys and signatures come from records of the server: a wrong length is refused before any copy into a
// fixed slot.
TEST(PublicKeyOperations, RefuseEmptyArgumentsFirstAndThenWrongLengths) {
    const auto box = PublicBox::makeKeyPair();
    const auto signing = PublicSignature::makeKeyPair();
    const ByteString message = textBytes("m"), empty, key31(31), key33(33), signature63(63), signature65(65);
    const ByteString signature(64);
    struct Case {
        const char* name;
        std::function<void()> call;
        EncryptionErrorCase expected;
    };
    const Case cases[] = {
        {"seal empty message", [&] { PublicBox::seal(empty, key31); }, EncryptionErrorCase::invalidArguments},
        {"seal empty key", [&] { PublicBox::seal(message, empty); }, EncryptionErrorCase::invalidArguments},
        {"seal short key", [&] { PublicBox::seal(message, key31); }, EncryptionErrorCase::incorrectKeySize},
        {"seal long key", [&] { PublicBox::seal(message, key33); }, EncryptionErrorCase::incorrectKeySize},
        {"open empty box", [&] { PublicBox::open(empty, empty, empty); }, EncryptionErrorCase::invalidArguments},
        {"open empty private key", [&] { PublicBox::open(ByteString(60), box.publicKey, empty); },
         EncryptionErrorCase::invalidArguments},
        {"open long public key", [&] { PublicBox::open(ByteString(60), key33, box.privateKey); },
         EncryptionErrorCase::incorrectKeySize},
        {"open short private key", [&] { PublicBox::open(ByteString(60), box.publicKey, key31); },
         EncryptionErrorCase::incorrectKeySize},
        {"sign empty message", [&] { PublicSignature::sign(empty, key31); }, EncryptionErrorCase::invalidArguments},
        {"sign 32-byte private key", [&] { PublicSignature::sign(message, signing.publicKey); },
         EncryptionErrorCase::incorrectKeySize},
        {"verify empty signature", [&] { PublicSignature::verify(message, empty, signing.publicKey); },
         EncryptionErrorCase::invalidArguments},
        {"verify empty key", [&] { PublicSignature::verify(message, signature63, empty); },
         EncryptionErrorCase::invalidArguments},
        {"verify short signature", [&] { PublicSignature::verify(message, signature63, key31); },
         EncryptionErrorCase::invalidArguments},
        {"verify long signature", [&] { PublicSignature::verify(message, signature65, signing.publicKey); },
         EncryptionErrorCase::invalidArguments},
        {"verify long key", [&] { PublicSignature::verify(message, signature, key33); },
         EncryptionErrorCase::incorrectKeySize},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownError(c.call), EncryptionError(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace quoril::Encryption
