#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <span>

// Argon2id 1.3 key derivation (3 passes over 64 MiB) of a secret and a 16-byte salt into a 32-byte key.
namespace quoril::Encryption::PasswordHash {

inline constexpr std::size_t outSize = EncryptionPrimitives::pwhash_out_size();
inline constexpr std::size_t saltSize = EncryptionPrimitives::pwhash_salt_size();

// Works even when libsodium's initialisation failed.
Data makeSalt();
// The password is hashed as its raw bytes. A salt of another length than 16 bytes throws invalidArguments.
Data expand(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt);

// The asynchronous twins: the same operations on the discrete encryption queue.
Task<Data> makeSaltAsync();
Task<Data> expandAsync(Data password, Data salt);

}  // namespace quoril::Encryption::PasswordHash
