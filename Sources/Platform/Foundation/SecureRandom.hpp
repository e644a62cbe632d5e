#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quoril {

// Fills the buffer from the kernel's cryptographically secure source. A source that fails stops the
// process with "Cannot generate random bytes.": nothing may go on with predictable keys or identifiers.
void fillWithSecureRandomBytes(std::span<std::uint8_t> buffer) noexcept;
// The same, for callers that report the failure themselves: false when the source fails.
bool readSecureRandomBytes(std::span<std::uint8_t> buffer) noexcept;

// A uniform draw from [0, bound) by rejection sampling (no modulo bias); bound must be positive.
std::size_t secureRandomIndex(std::size_t bound) noexcept;

}  // namespace quoril
