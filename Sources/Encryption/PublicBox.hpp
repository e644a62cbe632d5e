#pragma once

#include "Encryption/KeyPair.hpp"
#include "EncryptionPrimitives/Primitives.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <span>

// Sealed boxes (libsodium's crypto_box_seal: X25519 and XSalsa20-Poly1305), 48 bytes beyond the message.
namespace quoril::Encryption::PublicBox {

inline constexpr std::size_t publicKeySize = EncryptionPrimitives::public_box_public_key_size();
inline constexpr std::size_t privateKeySize = EncryptionPrimitives::public_box_private_key_size();
inline constexpr std::size_t sealSize = EncryptionPrimitives::public_box_seal_size();

KeyPair makeKeyPair();
// Keys of another length than 32 bytes throw incorrectKeySize.
Data seal(std::span<const std::uint8_t> message, std::span<const std::uint8_t> publicKey);
Data open(std::span<const std::uint8_t> sealedBox, std::span<const std::uint8_t> publicKey,
          std::span<const std::uint8_t> privateKey);
Data open(std::span<const std::uint8_t> sealedBox, const KeyPair& keyPair);

// The asynchronous twins: the same operations on the discrete encryption queue.
Task<KeyPair> makeKeyPairAsync();
Task<Data> sealAsync(Data message, Data publicKey);
Task<Data> openAsync(Data sealedBox, Data publicKey, Data privateKey);
Task<Data> openAsync(Data sealedBox, KeyPair keyPair);

}  // namespace quoril::Encryption::PublicBox
