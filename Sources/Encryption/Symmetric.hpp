#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <span>

// The secret-key box (XSalsa20-Poly1305): nonce (24) | tag (16) | ciphertext, 40 bytes beyond the message.
namespace quoril::Encryption::Symmetric {

inline constexpr std::size_t keySize = EncryptionPrimitives::symmetric_key_size();
inline constexpr std::size_t nonceSize = EncryptionPrimitives::symmetric_nonce_size();
inline constexpr std::size_t macSize = EncryptionPrimitives::symmetric_mac_size();

Data makeKey();
Data encrypt(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key);
Data decrypt(std::span<const std::uint8_t> box, std::span<const std::uint8_t> key);

// The asynchronous twins: the same operations on the discrete encryption queue.
Task<Data> makeKeyAsync();
Task<Data> encryptAsync(Data message, Data key);
Task<Data> decryptAsync(Data box, Data key);

}  // namespace quoril::Encryption::Symmetric
