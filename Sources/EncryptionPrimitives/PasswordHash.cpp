#include "EncryptionPrimitives/Buffers.hpp"
#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::EncryptionPrimitives {

static_assert(pwhash_salt_size() == crypto_pwhash_SALTBYTES);
static_assert(crypto_pwhash_ALG_ARGON2ID13 == 2);
static_assert(crypto_pwhash_BYTES_MIN <= pwhash_out_size());

namespace {
constexpr std::uint64_t outSize = 32;
constexpr std::uint64_t saltSize = crypto_pwhash_SALTBYTES;
constexpr unsigned long long operationsLimit = 3;
constexpr std::size_t memoryLimit = 67'108'864;
}  // namespace

PasswordHashWorkingSet* pwhash_allocate(std::uint64_t n) {
    if (n > maxCapacity) return nullptr;
    std::array<void*, 5> b{};
    if (!detail::allocateBuffers(b, {outSize, n, 8, saltSize, 8})) return nullptr;
    auto* ws = detail::allocateBlock<PasswordHashWorkingSet>(b);
    if (ws == nullptr) return nullptr;
    *ws = {detail::bytes(b[0]), detail::bytes(b[1]), detail::cell(b[2]), detail::bytes(b[3]), detail::cell(b[4])};
    *ws->maxPasswordSize = n;
    return ws;
}

int pwhash_expand(PasswordHashWorkingSet* ws) {
    if (*ws->passwordSize > *ws->maxPasswordSize) return -2;
    if (crypto_pwhash(ws->out, outSize, reinterpret_cast<const char*>(ws->password), *ws->passwordSize, ws->salt,
                      operationsLimit, memoryLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return -1;
    }
    return 0;
}

int pwhash_reset(PasswordHashWorkingSet* ws) {
    sodium_memzero(ws->out, outSize);
    sodium_memzero(ws->password, *ws->maxPasswordSize);
    sodium_memzero(ws->passwordSize, 8);
    sodium_memzero(ws->salt, saltSize);
    return 0;
}

int pwhash_free(PasswordHashWorkingSet* ws) {
    detail::wipeAndFree(ws->out, outSize);
    detail::wipeAndFree(ws->password, *ws->maxPasswordSize);
    detail::wipeAndFree(ws->passwordSize, 8);
    detail::wipeAndFree(ws->salt, saltSize);
    detail::wipeAndFree(ws->maxPasswordSize, 8);
    std::free(ws);
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
