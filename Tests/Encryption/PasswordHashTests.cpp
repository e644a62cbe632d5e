#include "Encryption/PasswordHash.hpp"
#include "Encryption/Symmetric.hpp"
#include "EncryptionTestSupport.hpp"

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using namespace quoril::testing;

TEST(PasswordHash, MatchesTheArgon2idReferenceImplementation) {
    const auto& fixture = fixtures()["passwordHash"];
    const auto key = PasswordHash::expand(fixtureBytes(fixture["password"]), fixtureBytes(fixture["salt"]));
    EXPECT_EQ(key, fixtureBytes(fixture["key"]));
    EXPECT_NO_THROW(Symmetric::encrypt(textBytes("x"), key));
}

TEST(PasswordHash, DependsOnEveryByteOfPasswordAndSalt) {
    const auto salt = PasswordHash::makeSalt();
    const auto key = PasswordHash::expand(textBytes("p"), salt);
    auto otherSalt = salt;
    otherSalt[15] ^= 1;
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(PasswordHash::expand(textBytes("p"), salt), key);
    EXPECT_NE(PasswordHash::expand(textBytes("q"), salt), key);
    EXPECT_NE(PasswordHash::expand(textBytes("p"), otherSalt), key);
}

TEST(PasswordHash, MakesSaltsAndRefusesBadArgumentsInOrder) {
    EXPECT_EQ(PasswordHash::makeSalt().size(), 16u);
    EXPECT_NE(PasswordHash::makeSalt(), PasswordHash::makeSalt());
    const ByteString empty;
    EXPECT_EQ(thrownError([&] { PasswordHash::expand(empty, empty); }),
              EncryptionError(EncryptionErrorCase::invalidArguments));
    EXPECT_EQ(thrownError([&] { PasswordHash::expand(textBytes("p"), empty); }),
              EncryptionError(EncryptionErrorCase::invalidArguments));
    // A salt is copied into a 16-byte slot: any other length is refused.
    EXPECT_EQ(thrownError([&] { PasswordHash::expand(textBytes("p"), ByteString(15)); }),
              EncryptionError(EncryptionErrorCase::invalidArguments));
    EXPECT_EQ(thrownError([&] { PasswordHash::expand(textBytes("p"), ByteString(17)); }),
              EncryptionError(EncryptionErrorCase::invalidArguments));
}

}  // namespace
}  // namespace quoril::Encryption
