#include "Platform/Foundation/SecureRandom.hpp"

#include <sys/random.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quoril {

bool readSecureRandomBytes(std::span<std::uint8_t> buffer) noexcept {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t count = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        filled += static_cast<std::size_t>(count);
    }
    return true;
}

void fillWithSecureRandomBytes(std::span<std::uint8_t> buffer) noexcept {
    if (readSecureRandomBytes(buffer)) return;
    std::fputs("Cannot generate random bytes.\n", stderr);
    std::abort();
}

std::size_t secureRandomIndex(std::size_t bound) noexcept {
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;  // draws at or above it would favour small indices
    while (true) {
        std::uint64_t draw;
        fillWithSecureRandomBytes(std::span(reinterpret_cast<std::uint8_t*>(&draw), sizeof draw));
        if (draw < limit) return static_cast<std::size_t>(draw % bound);
    }
}

}  // namespace quoril
