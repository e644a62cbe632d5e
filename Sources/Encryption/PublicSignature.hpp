#pragma once

#include "Encryption/KeyPair.hpp"
#include "EncryptionPrimitives/Primitives.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <span>

// Ed25519 detached signatures over the message bytes exactly as given.
namespace quoril::Encryption::PublicSignature {

inline constexpr std::size_t publicKeySize = EncryptionPrimitives::public_signature_public_key_size();
inline constexpr std::size_t privateKeySize = EncryptionPrimitives::public_signature_private_key_size();
inline constexpr std::size_t signatureSize = EncryptionPrimitives::public_signature_size();

// The private key is libsodium's 64-byte form, whose last 32 bytes are the public key.
KeyPair makeKeyPair();
// A private key of another length than 64 bytes throws incorrectKeySize.
Data sign(std::span<const std::uint8_t> message, std::span<const std::uint8_t> privateKey);
// False for any rejected signature. A signature of another length than 64 bytes throws invalidArguments, a
// public key of another length than 32 bytes incorrectKeySize.
bool verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
            std::span<const std::uint8_t> publicKey);

// The asynchronous twins: the same operations on the discrete encryption queue.
Task<KeyPair> makeKeyPairAsync();
Task<Data> signAsync(Data message, Data privateKey);
Task<bool> verifyAsync(Data message, Data signature, Data publicKey);

}  // namespace quoril::Encryption::PublicSignature
