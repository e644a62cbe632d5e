#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::EncryptionPrimitives {

static_assert(public_box_public_key_size() == crypto_box_PUBLICKEYBYTES);
static_assert(public_box_private_key_size() == crypto_box_SECRETKEYBYTES);
static_assert(public_box_seal_size() == crypto_box_SEALBYTES);

namespace {
constexpr std::uint64_t publicKeySize = crypto_box_PUBLICKEYBYTES;
constexpr std::uint64_t privateKeySize = crypto_box_SECRETKEYBYTES;
constexpr std::uint64_t sealSize = crypto_box_SEALBYTES;
}  // namespace

PublicBoxKeyPair* public_box_keypair() {
    std::array<void*, 2> b{};
    if (!detail::allocateBuffers(b, {publicKeySize, privateKeySize})) return nullptr;
    auto* kp = detail::allocateBlock<PublicBoxKeyPair>(b);
    if (kp == nullptr) return nullptr;
    *kp = {detail::bytes(b[0]), detail::bytes(b[1])};
    crypto_box_keypair(kp->publicKey, kp->privateKey);
    return kp;
}

int public_box_keypair_free(PublicBoxKeyPair* kp) {
    detail::wipeAndFree(kp->publicKey, publicKeySize);
    detail::wipeAndFree(kp->privateKey, privateKeySize);
    std::free(kp);
    return 0;
}

PublicBoxWorkingSet* public_box_allocate(std::uint64_t n) {
    if (n > maxCapacity) return nullptr;
    std::array<void*, 8> b{};
    if (!detail::allocateBuffers(b, {publicKeySize, privateKeySize, n, n + sealSize, 8, 8, 8, 8})) return nullptr;
    auto* ws = detail::allocateBlock<PublicBoxWorkingSet>(b);
    if (ws == nullptr) return nullptr;
    *ws = {detail::bytes(b[0]), detail::bytes(b[1]), detail::bytes(b[2]), detail::bytes(b[3]),
           detail::cell(b[4]),  detail::cell(b[5]),  detail::cell(b[6]),  detail::cell(b[7])};
    *ws->maxMessageSize = n;
    *ws->maxCipherSize = n + sealSize;
    return ws;
}

int public_box_seal(PublicBoxWorkingSet* ws) {
    if (*ws->messageSize > *ws->maxMessageSize) return -2;
    if (crypto_box_seal(ws->cipher, ws->message, *ws->messageSize, ws->publicKey) != 0) return -1;
    *ws->cipherSize = *ws->messageSize + sealSize;
    return 0;
}

int public_box_open(PublicBoxWorkingSet* ws) {
    if (*ws->cipherSize > *ws->maxCipherSize) return -2;
    if (crypto_box_seal_open(ws->message, ws->cipher, *ws->cipherSize, ws->publicKey, ws->privateKey) != 0) {
        return -1;
    }
    *ws->messageSize = *ws->cipherSize - sealSize;
    return 0;
}

int public_box_reset(PublicBoxWorkingSet* ws) {
    sodium_memzero(ws->publicKey, publicKeySize);
    sodium_memzero(ws->privateKey, privateKeySize);
    sodium_memzero(ws->message, *ws->maxMessageSize);
    sodium_memzero(ws->cipher, *ws->maxCipherSize);
    sodium_memzero(ws->messageSize, 8);
    sodium_memzero(ws->cipherSize, 8);
    return 0;
}

int public_box_free(PublicBoxWorkingSet* ws) {
    detail::wipeAndFree(ws->publicKey, publicKeySize);
    detail::wipeAndFree(ws->privateKey, privateKeySize);
    detail::wipeAndFree(ws->message, *ws->maxMessageSize);
    detail::wipeAndFree(ws->cipher, *ws->maxCipherSize);
    detail::wipeAndFree(ws->messageSize, 8);
    detail::wipeAndFree(ws->cipherSize, 8);
    detail::wipeAndFree(ws->maxMessageSize, 8);
    detail::wipeAndFree(ws->maxCipherSize, 8);
    std::free(ws);
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
