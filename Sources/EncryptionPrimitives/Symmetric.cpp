#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::EncryptionPrimitives {

static_assert(symmetric_key_size() == crypto_secretbox_KEYBYTES);
static_assert(symmetric_nonce_size() == crypto_secretbox_NONCEBYTES);
static_assert(symmetric_mac_size() == crypto_secretbox_MACBYTES);

namespace {
constexpr std::uint64_t keySize = crypto_secretbox_KEYBYTES;
constexpr std::uint64_t nonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::uint64_t macSize = crypto_secretbox_MACBYTES;
}  // namespace

SymmetricWorkingSet* symmetric_allocate(std::uint64_t n) {
    if (n > maxCapacity) return nullptr;
    std::array<void*, 8> b{};
    if (!detail::allocateBuffers(b, {keySize, nonceSize, n, n + macSize, 8, 8, 8, 8})) return nullptr;
    auto* ws = detail::allocateBlock<SymmetricWorkingSet>(b);
    if (ws == nullptr) return nullptr;
    *ws = {detail::bytes(b[0]), detail::bytes(b[1]), detail::bytes(b[2]), detail::bytes(b[3]),
           detail::cell(b[4]),  detail::cell(b[5]),  detail::cell(b[6]),  detail::cell(b[7])};
    *ws->maxMessageSize = n;
    *ws->maxCipherSize = n + macSize;
    return ws;
}

int symmetric_encrypt(SymmetricWorkingSet* ws) {
    if (*ws->messageSize > *ws->maxMessageSize) return -2;
    if (crypto_secretbox_easy(ws->cipher, ws->message, *ws->messageSize, ws->nonce, ws->key) != 0) return -1;
    *ws->cipherSize = *ws->messageSize + macSize;
    return 0;
}

int symmetric_decrypt(SymmetricWorkingSet* ws) {
    if (*ws->cipherSize > *ws->maxCipherSize) return -2;
    if (crypto_secretbox_open_easy(ws->message, ws->cipher, *ws->cipherSize, ws->nonce, ws->key) != 0) return -1;
    *ws->messageSize = *ws->cipherSize - macSize;
    return 0;
}

int symmetric_free(SymmetricWorkingSet* ws) {
    detail::wipeAndFree(ws->key, keySize);
    detail::wipeAndFree(ws->nonce, nonceSize);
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
