#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::EncryptionPrimitives {

static_assert(stream_key_size() == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(stream_header_size() == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(stream_mac_size() == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(sizeof(crypto_secretstream_xchacha20poly1305_state) == 52);
static_assert(crypto_secretstream_xchacha20poly1305_TAG_MESSAGE == 0x00);
static_assert(crypto_secretstream_xchacha20poly1305_TAG_FINAL == 0x03);

namespace {

constexpr std::uint64_t stateSize = sizeof(crypto_secretstream_xchacha20poly1305_state);
constexpr std::uint64_t keySize = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr std::uint64_t headerSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::uint64_t macSize = crypto_secretstream_xchacha20poly1305_ABYTES;

crypto_secretstream_xchacha20poly1305_state* streamState(StreamWorkingSet* ws) {
    return reinterpret_cast<crypto_secretstream_xchacha20poly1305_state*>(ws->state);
}

}  // namespace

StreamWorkingSet* stream_allocate(std::uint64_t n) {
    if (n > maxCapacity) return nullptr;
    std::array<void*, 10> b{};
    if (!detail::allocateBuffers(b, {stateSize, keySize, headerSize, n, n + macSize, 8, 8, 8, 8, 8})) return nullptr;
    auto* ws = detail::allocateBlock<StreamWorkingSet>(b);
    if (ws == nullptr) return nullptr;
    *ws = {detail::bytes(b[0]), detail::bytes(b[1]), detail::bytes(b[2]), detail::bytes(b[3]), detail::bytes(b[4]),
           detail::cell(b[5]),  detail::cell(b[6]),  detail::cell(b[7]),  detail::cell(b[8]),  detail::cell(b[9])};
    *ws->maxMessageSize = n;
    *ws->maxCipherSize = n + macSize;
    return ws;
}

int stream_encrypter_initialize(StreamWorkingSet* ws) {
    return crypto_secretstream_xchacha20poly1305_init_push(streamState(ws), ws->header, ws->key) == 0 ? 0 : -1;
}

int stream_decrypter_initialize(StreamWorkingSet* ws) {
    return crypto_secretstream_xchacha20poly1305_init_pull(streamState(ws), ws->header, ws->key) == 0 ? 0 : -1;
}

int stream_encrypter_encrypt(StreamWorkingSet* ws) {
    if (*ws->messageSize > *ws->maxMessageSize) return -3;
    if (*ws->tag > 1) return -2;
    const unsigned char tag = *ws->tag == 0 ? crypto_secretstream_xchacha20poly1305_TAG_MESSAGE
                                            : crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    unsigned long long length = 0;
    if (crypto_secretstream_xchacha20poly1305_push(streamState(ws), ws->cipher, &length, ws->message, *ws->messageSize,
                                                   nullptr, 0, tag) != 0) {
        return -1;
    }
    if (length > *ws->maxCipherSize) return -3;
    *ws->cipherSize = length;
    return 0;
}

int stream_decrypter_decrypt(StreamWorkingSet* ws) {
    if (*ws->cipherSize > *ws->maxCipherSize) return -3;
    if (*ws->tag > 1) return -2;
    const unsigned char expected = *ws->tag == 0 ? crypto_secretstream_xchacha20poly1305_TAG_MESSAGE
                                                 : crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    unsigned long long length = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(streamState(ws), ws->message, &length, &tag, ws->cipher,
                                                   *ws->cipherSize, nullptr, 0) != 0) {
        return -1;
    }
    if (tag != expected) return -2;
    if (length > *ws->maxMessageSize) return -3;
    *ws->messageSize = length;
    return 0;
}

int stream_free(StreamWorkingSet* ws) {
    detail::wipeAndFree(ws->state, stateSize);
    detail::wipeAndFree(ws->key, keySize);
    detail::wipeAndFree(ws->header, headerSize);
    detail::wipeAndFree(ws->message, *ws->maxMessageSize);
    detail::wipeAndFree(ws->cipher, *ws->maxCipherSize);
    detail::wipeAndFree(ws->tag, 8);
    detail::wipeAndFree(ws->messageSize, 8);
    detail::wipeAndFree(ws->cipherSize, 8);
    detail::wipeAndFree(ws->maxMessageSize, 8);
    detail::wipeAndFree(ws->maxCipherSize, 8);
    std::free(ws);
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
