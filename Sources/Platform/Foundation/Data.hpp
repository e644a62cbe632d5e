#pragma once

#include <cstdint>
#include <vector>

namespace quoril {

// A byte buffer: what the system passes around as binary data (keys, payloads, file contents).
using Data = std::vector<std::uint8_t>;

}  // namespace quoril
