#include "Encryption/Encryption.hpp"
#include "Encryption/Symmetric.hpp"
#include "EncryptionTestSupport.hpp"

#include <sodium.h>

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using namespace quoril::testing;

TEST(Symmetric, OpensABoxMadeByAnotherImplementation) {
    const auto& fixture = fixtures()["secretBox"];
    EXPECT_EQ(Symmetric::decrypt(fixtureBytes(fixture["box"]), fixtureBytes(fixture["key"])),
              fixtureBytes(fixture["message"]));
}

TEST(Symmetric, RoundTripsWithAFreshNonceForEveryBox) {
    const auto key = Symmetric::makeKey();
    const auto message = textBytes("a message of some length");
    const auto box = Symmetric::encrypt(message, key);
    const auto again = Symmetric::encrypt(message, key);

    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(box.size(), message.size() + 40);
    EXPECT_EQ(Symmetric::decrypt(box, key), message);
    EXPECT_FALSE(std::equal(box.begin(), box.begin() + 24, again.begin()));
    EXPECT_FALSE(std::equal(box.begin() + 24, box.end(), again.begin() + 24));
    EXPECT_NE(Symmetric::makeKey(), key);
}

TEST(Symmetric, RefusesEveryFlippedBitAndAForeignKey) {
    const auto key = Symmetric::makeKey();
    const auto box = Symmetric::encrypt(textBytes("secret"), key);
    for (std::size_t bit = 0; bit < box.size() * 8; ++bit) {
        auto damaged = box;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(thrownError([&] { Symmetric::decrypt(damaged, key); }),
                  EncryptionError(EncryptionErrorCase::couldNotDecryptMessage))
            << "bit " << bit;
    }
    EXPECT_EQ(thrownError([&] { Symmetric::decrypt(box, Symmetric::makeKey()); }),
              EncryptionError(EncryptionErrorCase::couldNotDecryptMessage));
}

TEST(Symmetric, TestsArgumentsInOrderEmptinessThenKeyThenBox) {
    const ByteString key(32, 7), shortKey(31, 7), longKey(33, 7), empty;
    const auto box = Symmetric::encrypt(textBytes("x"), key);
    struct Case {
        const char* name;
        std::function<void()> call;
        EncryptionErrorCase expected;
    };
    const Case cases[] = {
        {"encrypt empty message", [&] { Symmetric::encrypt(empty, shortKey); }, EncryptionErrorCase::invalidArguments},
        {"encrypt empty key", [&] { Symmetric::encrypt(textBytes("x"), empty); },
         EncryptionErrorCase::invalidArguments},
        {"encrypt short key", [&] { Symmetric::encrypt(textBytes("x"), shortKey); },
         EncryptionErrorCase::incorrectKeySize},
        {"encrypt long key", [&] { Symmetric::encrypt(textBytes("x"), longKey); },
         EncryptionErrorCase::incorrectKeySize},
        {"decrypt empty box", [&] { Symmetric::decrypt(empty, empty); }, EncryptionErrorCase::invalidArguments},
        {"decrypt empty key", [&] { Symmetric::decrypt(ByteString(10), empty); },
         EncryptionErrorCase::invalidArguments},
        {"key before box length", [&] { Symmetric::decrypt(ByteString(24), shortKey); },
         EncryptionErrorCase::incorrectKeySize},
        {"long key", [&] { Symmetric::decrypt(box, longKey); }, EncryptionErrorCase::incorrectKeySize},
        {"box of a nonce only", [&] { Symmetric::decrypt(ByteString(24), key); },
         EncryptionErrorCase::incorrectCipherSize},
        {"box shorter than its tag", [&] { Symmetric::decrypt(ByteString(30), key); },
         EncryptionErrorCase::couldNotDecryptMessage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownError(c.call), EncryptionError(c.expected)) << c.name;
    }
}

TEST(Symmetric, ABoxOfExactlyFortyBytesOpensToAnEmptyMessage) {
    const ByteString key(32, 9);
    ByteString box(40);
    randombytes_buf(box.data(), 24);
    ASSERT_EQ(crypto_secretbox_easy(box.data() + 24, nullptr, 0, box.data(), key.data()), 0);
    EXPECT_TRUE(Symmetric::decrypt(box, key).empty());
}

TEST(Encryption, InitializesOnceAndDrawsRandomBytes) {
    EXPECT_NO_THROW(initialize());
    EXPECT_NO_THROW(initialize());
    EXPECT_EQ(version(), (LibraryVersion{3, 0, 0}));
    EXPECT_TRUE(randomBytes(0).empty());
    EXPECT_EQ(randomBytes(32).size(), 32u);
    EXPECT_NE(randomBytes(32), randomBytes(32));
    EXPECT_EQ(thrownError([] { randomBytes(-1); }), EncryptionError(EncryptionErrorCase::invalidArguments));
}

}  // namespace
}  // namespace quoril::Encryption
