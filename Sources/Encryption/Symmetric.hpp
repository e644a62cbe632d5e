#pragma once

#include "EncryptionPrimitives/Primitives.hpp"

#include <cstdint>
#include <span>
#include <vector>

// The secret-key box (XSalsa20-Poly1305): nonce (24) | tag (16) | ciphertext, 40 bytes beyond the message.
namespace quoril::Encryption::Symmetric {

inline constexpr std::size_t keySize = EncryptionPrimitives::symmetric_key_size();
inline constexpr std::size_t nonceSize = EncryptionPrimitives::symmetric_nonce_size();
inline constexpr std::size_t macSize = EncryptionPrimitives::symmetric_mac_size();

std::vector<std::uint8_t> makeKey();
std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key);
std::vector<std::uint8_t> decrypt(std::span<const std::uint8_t> box, std::span<const std::uint8_t> key);

}  // namespace quoril::Encryption::Symmetric
