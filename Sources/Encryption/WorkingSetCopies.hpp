#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Shared/EncryptionError.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

// Shared steps of the operations over working sets (internal to the module).
namespace quoril::Encryption::detail {

using Bytes = std::span<const std::uint8_t>;

// Arguments are tested in order; the first empty one fails the call.
inline void requireNonEmpty(std::initializer_list<Bytes> arguments) {
    for (Bytes argument : arguments) {
        if (argument.empty()) throw Shared::EncryptionError(Shared::EncryptionErrorCase::invalidArguments);
    }
}

inline void requireSize(Bytes argument, std::size_t size, Shared::EncryptionErrorCase failure) {
    if (argument.size() != size) throw Shared::EncryptionError(failure);
}

inline void copyIn(std::uint8_t* slot, Bytes bytes) {
    if (!bytes.empty()) std::memcpy(slot, bytes.data(), bytes.size());
}

inline Data copyOut(const std::uint8_t* slot, std::uint64_t size) {
    return Data(slot, slot + size);
}

}  // namespace quoril::Encryption::detail
