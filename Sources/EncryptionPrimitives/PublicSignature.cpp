#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::EncryptionPrimitives {

static_assert(public_signature_public_key_size() == crypto_sign_PUBLICKEYBYTES);
static_assert(public_signature_private_key_size() == crypto_sign_SECRETKEYBYTES);
static_assert(public_signature_size() == crypto_sign_BYTES);

namespace {
constexpr std::uint64_t publicKeySize = crypto_sign_PUBLICKEYBYTES;
constexpr std::uint64_t privateKeySize = crypto_sign_SECRETKEYBYTES;
constexpr std::uint64_t signatureSize = crypto_sign_BYTES;
}  // namespace

PublicSignatureKeyPair* public_signature_keypair() {
    std::array<void*, 2> b{};
    if (!detail::allocateBuffers(b, {publicKeySize, privateKeySize})) return nullptr;
    auto* kp = detail::allocateBlock<PublicSignatureKeyPair>(b);
    if (kp == nullptr) return nullptr;
    *kp = {detail::bytes(b[0]), detail::bytes(b[1])};
    crypto_sign_keypair(kp->publicKey, kp->privateKey);
    return kp;
}

int public_signature_keypair_free(PublicSignatureKeyPair* kp) {
    detail::wipeAndFree(kp->publicKey, publicKeySize);
    detail::wipeAndFree(kp->privateKey, privateKeySize);
    std::free(kp);
    return 0;
}

PublicSignatureWorkingSet* public_signature_allocate(std::uint64_t n) {
    if (n > maxCapacity) return nullptr;
    std::array<void*, 6> b{};
    if (!detail::allocateBuffers(b, {publicKeySize, privateKeySize, n, signatureSize, 8, 8})) return nullptr;
    auto* ws = detail::allocateBlock<PublicSignatureWorkingSet>(b);
    if (ws == nullptr) return nullptr;
    *ws = {detail::bytes(b[0]), detail::bytes(b[1]), detail::bytes(b[2]),
           detail::bytes(b[3]), detail::cell(b[4]),  detail::cell(b[5])};
    *ws->maxMessageSize = n;
    return ws;
}

int public_signature_sign(PublicSignatureWorkingSet* ws) {
    if (*ws->messageSize > *ws->maxMessageSize) return -2;
    if (crypto_sign_detached(ws->signature, nullptr, ws->message, *ws->messageSize, ws->privateKey) != 0) return -1;
    return 0;
}

int public_signature_verify(PublicSignatureWorkingSet* ws) {
    if (*ws->messageSize > *ws->maxMessageSize) return -2;
    if (crypto_sign_verify_detached(ws->signature, ws->message, *ws->messageSize, ws->publicKey) != 0) return -1;
    return 0;
}

int public_signature_reset(PublicSignatureWorkingSet* ws) {
    sodium_memzero(ws->publicKey, publicKeySize);
    sodium_memzero(ws->privateKey, privateKeySize);
    sodium_memzero(ws->message, *ws->maxMessageSize);
    sodium_memzero(ws->signature, signatureSize);
    sodium_memzero(ws->messageSize, 8);
    return 0;
}

int public_signature_free(PublicSignatureWorkingSet* ws) {
    detail::wipeAndFree(ws->publicKey, publicKeySize);
    detail::wipeAndFree(ws->privateKey, privateKeySize);
    detail::wipeAndFree(ws->message, *ws->maxMessageSize);
    detail::wipeAndFree(ws->signature, signatureSize);
    detail::wipeAndFree(ws->messageSize, 8);
    detail::wipeAndFree(ws->maxMessageSize, 8);
    std::free(ws);
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
