#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>

// The encryption library over libsodium. Every operation takes and returns owned byte strings, throws a
// Shared::EncryptionError and never logs.
namespace quoril::Encryption {

struct LibraryVersion {
    int major;
    int minor;
    int patch;
    friend bool operator==(const LibraryVersion&, const LibraryVersion&) = default;
};

// Runs libsodium's one-time initialisation if it has not run; throws couldNotInitializeLibsodium unless it
// succeeded. The outcome is final for the process.
void initialize();

LibraryVersion version();

// `length` bytes from the system's secure random source (getrandom), which works even when libsodium's
// initialisation failed. Throws couldNotGenerateRandomBytes when the source fails, invalidArguments for a
// negative length.
Data randomBytes(std::int64_t length);

}  // namespace quoril::Encryption
