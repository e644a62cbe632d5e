#include "Encryption/PasswordHash.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "EncryptionTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using namespace quoril::testing;

template <typename T>
T run(Task<T> task) {
    return MainLoop::runUntilComplete(std::move(task));
}

TEST(AsyncTwins, GiveTheResultsOfTheSynchronousOperations) {
    const auto message = textBytes("content");
    const auto key = run(Symmetric::makeKeyAsync());
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(Symmetric::decrypt(run(Symmetric::encryptAsync(message, key)), key), message);
    EXPECT_EQ(run(Symmetric::decryptAsync(Symmetric::encrypt(message, key), key)), message);

    const auto boxKeys = run(PublicBox::makeKeyPairAsync());
    const auto sealed = run(PublicBox::sealAsync(message, boxKeys.publicKey));
    EXPECT_EQ(run(PublicBox::openAsync(sealed, boxKeys)), message);
    EXPECT_EQ(run(PublicBox::openAsync(sealed, boxKeys.publicKey, boxKeys.privateKey)), message);

    const auto signingKeys = run(PublicSignature::makeKeyPairAsync());
    const auto signature = run(PublicSignature::signAsync(message, signingKeys.privateKey));
    EXPECT_EQ(signature, PublicSignature::sign(message, signingKeys.privateKey));
    EXPECT_TRUE(run(PublicSignature::verifyAsync(message, signature, signingKeys.publicKey)));
    EXPECT_FALSE(run(PublicSignature::verifyAsync(textBytes("other"), signature, signingKeys.publicKey)));

    const auto& fixture = fixtures()["passwordHash"];
    EXPECT_EQ(run(PasswordHash::expandAsync(fixtureBytes(fixture["password"]), fixtureBytes(fixture["salt"]))),
              fixtureBytes(fixture["key"]));
    EXPECT_EQ(run(PasswordHash::makeSaltAsync()).size(), 16u);
}

TEST(AsyncTwins, FailWithTheErrorsOfTheSynchronousOperations) {
    const ByteString empty, key(32);
    const std::pair<std::function<void()>, EncryptionErrorCase> cases[] = {
        {[&] { run(Symmetric::encryptAsync(empty, key)); }, EncryptionErrorCase::invalidArguments},
        {[&] { run(Symmetric::decryptAsync(ByteString(50), ByteString(31))); }, EncryptionErrorCase::incorrectKeySize},
        {[&] { run(Symmetric::decryptAsync(ByteString(50), key)); }, EncryptionErrorCase::couldNotDecryptMessage},
        {[&] { run(PublicBox::openAsync(ByteString(47), key, key)); }, EncryptionErrorCase::couldNotDecryptMessage},
        {[&] { run(PublicSignature::verifyAsync(textBytes("m"), empty, key)); }, EncryptionErrorCase::invalidArguments},
        {[&] { run(PasswordHash::expandAsync(textBytes("p"), empty)); }, EncryptionErrorCase::invalidArguments},
    };
    for (const auto& [call, expected] : cases) {
        EXPECT_EQ(thrownError(call), EncryptionError(expected));
    }
}

}  // namespace
}  // namespace quoril::Encryption
