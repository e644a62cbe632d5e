#pragma once

#include <filesystem>

namespace quoril {

// Loads the bridge plug-in "Ostrel.so" from beside the executable and starts it. A missing or
// broken plug-in is logged and the application goes on without it; returns whether it loaded.
bool loadOstrel(const std::filesystem::path& executableDirectory);

}  // namespace quoril
