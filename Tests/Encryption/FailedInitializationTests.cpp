#include "Encryption/Encryption.hpp"
#include "Encryption/PasswordHash.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "EncryptionTestSupport.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace {
std::atomic<bool> sodiumInitFails{false};
std::atomic<int> sodiumInitCalls{0};
}  // namespace

// Stands in for libsodium's sodium_init in this test program (the library resolves the symbol here first),
// so that a failed initialisation can be provoked; otherwise it forwards to the real one.
extern "C" int sodium_init() {
    ++sodiumInitCalls;
    if (sodiumInitFails) return -1;
    static const auto real = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "sodium_init"));
    return real();
}

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using namespace quoril::testing;

// Runs in a fresh process, where no operation has taken the initialisation token yet.
int runWithFailedInitialization() {
    sodiumInitFails = true;
    int failures = 0;
    const ByteString key(32, 1), message = textBytes("m");
    const auto expectNotInitialized = [&](const char* name, const std::function<void()>& call) {
        try {
            call();
        } catch (const EncryptionError& error) {
            if (error == EncryptionError(EncryptionErrorCase::couldNotInitializeLibsodium)) return;
        } catch (...) {
        }
        std::cerr << name << " did not report the failed initialisation\n";
        ++failures;
    };
    expectNotInitialized("initialize", [] { initialize(); });
    expectNotInitialized("initialize again", [] { initialize(); });
    expectNotInitialized("makeKey", [] { Symmetric::makeKey(); });
    expectNotInitialized("encrypt", [&] { Symmetric::encrypt(message, key); });
    expectNotInitialized("decrypt", [&] { Symmetric::decrypt(ByteString(50), key); });
    expectNotInitialized("box key pair", [] { PublicBox::makeKeyPair(); });
    expectNotInitialized("seal", [&] { PublicBox::seal(message, key); });
    expectNotInitialized("open", [&] { PublicBox::open(ByteString(50), key, key); });
    expectNotInitialized("signing key pair", [] { PublicSignature::makeKeyPair(); });
    expectNotInitialized("sign", [&] { PublicSignature::sign(message, ByteString(64)); });
    expectNotInitialized("verify", [&] { PublicSignature::verify(message, ByteString(64), key); });
    expectNotInitialized("expand", [&] { PasswordHash::expand(message, ByteString(16)); });
    // Emptiness is tested before the initialisation.
    try {
        Symmetric::encrypt(ByteString(), key);
        ++failures;
    } catch (const EncryptionError& error) {
        if (!(error == EncryptionError(EncryptionErrorCase::invalidArguments))) ++failures;
    }
    // The random source does not depend on libsodium.
    if (randomBytes(32).size() != 32 || PasswordHash::makeSalt().size() != 16) ++failures;
    if (sodiumInitCalls != 1) {
        std::cerr << "libsodium initialised " << sodiumInitCalls << " times\n";
        ++failures;
    }
    return failures;
}

TEST(EncryptionInitialization, AFailureIsFinalAndReportedByEveryOperationThatNeedsLibsodium) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runWithFailedInitialization()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quoril::Encryption
