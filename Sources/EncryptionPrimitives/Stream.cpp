#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

#include <algorithm>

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
    *ws = {detail::bytes(b[0]),
           detail::bytes(b[1]),
           detail::bytes(b[2]),
           detail::bytes(b[3]),
           detail::bytes(b[4]),
           detail::cell(b[5]),
           detail::cell(b[6]),
           detail::cell(b[7]),
           detail::cell(b[8]),
           detail::cell(b[9]),
           0,
           0};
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

namespace {

int toSodiumTag(std::uint64_t tag, unsigned char& sodiumTag) {
    if (tag > 1) return -2;
    sodiumTag =
        tag == 0 ? crypto_secretstream_xchacha20poly1305_TAG_MESSAGE : crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    return 0;
}

void noteWritten(std::uint64_t& mark, std::uint64_t size, std::uint64_t capacity) {
    mark = std::max(mark, std::min(size, capacity));
}

}  // namespace

int stream_encrypter_encrypt_into(StreamWorkingSet* ws, const std::uint8_t* message, std::uint64_t messageSize,
                                  std::uint64_t tag, std::uint8_t* cipher, std::uint64_t* cipherSize) {
    if (messageSize > *ws->maxMessageSize) return -3;
    unsigned char sodiumTag = 0;
    if (toSodiumTag(tag, sodiumTag) != 0) return -2;
    unsigned long long length = 0;
    if (crypto_secretstream_xchacha20poly1305_push(streamState(ws), cipher, &length, message, messageSize, nullptr, 0,
                                                   sodiumTag) != 0) {
        return -1;
    }
    *cipherSize = length;
    return 0;
}

int stream_decrypter_decrypt_into(StreamWorkingSet* ws, const std::uint8_t* cipher, std::uint64_t cipherSize,
                                  std::uint64_t tag, std::uint8_t* message, std::uint64_t* messageSize) {
    if (cipherSize > *ws->maxCipherSize) return -3;
    unsigned char expected = 0;
    if (toSodiumTag(tag, expected) != 0) return -2;
    unsigned long long length = 0;
    unsigned char sodiumTag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(streamState(ws), message, &length, &sodiumTag, cipher, cipherSize,
                                                   nullptr, 0) != 0) {
        return -1;
    }
    if (sodiumTag != expected) return -2;
    *messageSize = length;
    return 0;
}

int stream_encrypter_encrypt(StreamWorkingSet* ws) {
    // The caller wrote the message it hands over.
    noteWritten(ws->messageWritten, *ws->messageSize, *ws->maxMessageSize);
    std::uint64_t length = 0;
    const int status = stream_encrypter_encrypt_into(ws, ws->message, *ws->messageSize, *ws->tag, ws->cipher, &length);
    if (status != 0) return status;
    noteWritten(ws->cipherWritten, length, *ws->maxCipherSize);
    *ws->cipherSize = length;
    return 0;
}

int stream_decrypter_decrypt(StreamWorkingSet* ws) {
    noteWritten(ws->cipherWritten, *ws->cipherSize, *ws->maxCipherSize);
    if (*ws->cipherSize > *ws->maxCipherSize) return -3;
    // Plaintext lands in the message buffer even when the claimed tag then proves wrong.
    if (*ws->cipherSize >= macSize) noteWritten(ws->messageWritten, *ws->cipherSize - macSize, *ws->maxMessageSize);
    std::uint64_t length = 0;
    const int status = stream_decrypter_decrypt_into(ws, ws->cipher, *ws->cipherSize, *ws->tag, ws->message, &length);
    if (status != 0) return status;
    *ws->messageSize = length;
    return 0;
}

int stream_free(StreamWorkingSet* ws) {
    detail::wipeAndFree(ws->state, stateSize);
    detail::wipeAndFree(ws->key, keySize);
    detail::wipeAndFree(ws->header, headerSize);
    detail::wipeAndFree(ws->message, ws->messageWritten);
    detail::wipeAndFree(ws->cipher, ws->cipherWritten);
    detail::wipeAndFree(ws->tag, 8);
    detail::wipeAndFree(ws->messageSize, 8);
    detail::wipeAndFree(ws->cipherSize, 8);
    detail::wipeAndFree(ws->maxMessageSize, 8);
    detail::wipeAndFree(ws->maxCipherSize, 8);
    std::free(ws);
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
