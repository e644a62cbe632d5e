#pragma once

#include <filesystem>
#include <string_view>

namespace quoril {

// The one directory that all of this system's processes share: "$XDG_DATA_HOME/<app group>" (or
// "~/.local/share/<app group>"), created on first use with mode 0700. Throws quoril::Error.
std::filesystem::path appGroupContainerDirectory();

// The same, under an explicit data home; used by tests and by processes given a data directory.
std::filesystem::path appGroupContainerDirectory(const std::filesystem::path& dataHome);

std::string_view appGroupIdentifier();

// What every executable does first: resolve the container and log that it started. Returns the
// process exit status (0, or 1 when the container cannot be made).
int announceProcessStart(std::string_view executable);

}  // namespace quoril
