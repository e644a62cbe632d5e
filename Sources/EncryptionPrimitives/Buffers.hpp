#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>

// Allocation shared by the working sets: every slot is a buffer of its own, allocated all or none, and
// wiped over its whole capacity before it is freed.
namespace quoril::EncryptionPrimitives::detail {

inline void* allocateBuffer(std::uint64_t size) {
    // malloc(0) may return null; a zero-capacity slot still needs an address of its own.
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

inline void wipeAndFree(void* buffer, std::uint64_t size) {
    if (buffer == nullptr) return;
    sodium_memzero(buffer, static_cast<std::size_t>(size));
    std::free(buffer);
}

// Fills `buffers` with buffers of the given sizes, or frees whatever was obtained and returns false.
template <std::size_t N>
bool allocateBuffers(std::array<void*, N>& buffers, const std::array<std::uint64_t, N>& sizes) {
    for (std::size_t i = 0; i < N; ++i) {
        buffers[i] = allocateBuffer(sizes[i]);
        if (buffers[i] != nullptr) continue;
        for (std::size_t j = 0; j < i; ++j) std::free(buffers[j]);
        return false;
    }
    return true;
}

// The slot block: allocated last, so that its failure frees the buffers already obtained.
template <typename Block, std::size_t N>
Block* allocateBlock(std::array<void*, N>& buffers) {
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (block == nullptr) {
        for (void* buffer : buffers) std::free(buffer);
    }
    return block;
}

inline std::uint64_t* cell(void* buffer) {
    return static_cast<std::uint64_t*>(buffer);
}

inline std::uint8_t* bytes(void* buffer) {
    return static_cast<std::uint8_t*>(buffer);
}

}  // namespace quoril::EncryptionPrimitives::detail
