#include "EncryptionPrimitives/Primitives.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace quoril::EncryptionPrimitives {
namespace {

bool zeroed(const std::uint8_t* bytes, std::uint64_t size) {
    return std::all_of(bytes, bytes + size, [](std::uint8_t byte) { return byte == 0; });
}

class Reset : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Reset, WipesASealedBoxWorkingSetAndKeepsItUsable) {
    auto* ws = public_box_allocate(5);
    ASSERT_NE(ws, nullptr);
    for (int round = 0; round < 2; ++round) {
        crypto_box_keypair(ws->publicKey, ws->privateKey);
        std::memcpy(ws->message, "hello", 5);
        *ws->messageSize = 5;
        ASSERT_EQ(public_box_seal(ws), 0);
        ASSERT_EQ(public_box_open(ws), 0);
        EXPECT_EQ(std::memcmp(ws->message, "hello", 5), 0);

        ASSERT_EQ(public_box_reset(ws), 0);
        EXPECT_TRUE(zeroed(ws->publicKey, 32) && zeroed(ws->privateKey, 32));
        EXPECT_TRUE(zeroed(ws->message, 5) && zeroed(ws->cipher, 53));
        EXPECT_EQ(*ws->messageSize, 0u);
        EXPECT_EQ(*ws->cipherSize, 0u);
        EXPECT_EQ(*ws->maxMessageSize, 5u);
        EXPECT_EQ(*ws->maxCipherSize, 53u);
    }
    public_box_free(ws);
}

TEST_F(Reset, WipesASignatureWorkingSetAndKeepsItUsable) {
    auto* ws = public_signature_allocate(3);
    ASSERT_NE(ws, nullptr);
    for (int round = 0; round < 2; ++round) {
        crypto_sign_keypair(ws->publicKey, ws->privateKey);
        std::memcpy(ws->message, "abc", 3);
        *ws->messageSize = 3;
        ASSERT_EQ(public_signature_sign(ws), 0);
        ASSERT_EQ(public_signature_verify(ws), 0);

        ASSERT_EQ(public_signature_reset(ws), 0);
        EXPECT_TRUE(zeroed(ws->publicKey, 32) && zeroed(ws->privateKey, 64));
        EXPECT_TRUE(zeroed(ws->message, 3) && zeroed(ws->signature, 64));
        EXPECT_EQ(*ws->messageSize, 0u);
        EXPECT_EQ(*ws->maxMessageSize, 3u);
    }
    public_signature_free(ws);
}

TEST_F(Reset, WipesAPasswordHashWorkingSetAndKeepsItsCapacity) {
    auto* ws = pwhash_allocate(4);
    ASSERT_NE(ws, nullptr);
    std::memset(ws->out, 0xaa, 32);
    std::memcpy(ws->password, "pass", 4);
    *ws->passwordSize = 4;
    std::memset(ws->salt, 0x55, 16);

    ASSERT_EQ(pwhash_reset(ws), 0);
    EXPECT_TRUE(zeroed(ws->out, 32) && zeroed(ws->password, 4) && zeroed(ws->salt, 16));
    EXPECT_EQ(*ws->passwordSize, 0u);
    EXPECT_EQ(*ws->maxPasswordSize, 4u);
    pwhash_free(ws);
}

}  // namespace
}  // namespace quoril::EncryptionPrimitives
