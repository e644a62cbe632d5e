#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace quoril::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::all;
}

// The backup attribute, or nothing when unset; "unsupported" where the volume has no user attributes.
inline std::optional<std::string> backupAttribute(const std::filesystem::path& path) {
    char value[16] = {};
    ssize_t size = ::getxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof value);
    if (size < 0) {
        if (errno == ENOTSUP) return "unsupported";
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(size));
}

// Whether the item carries the marks the file layer gives everything it stores.
inline bool isSecured(const std::filesystem::path& path) {
    auto expected = std::filesystem::is_directory(path)
                        ? std::filesystem::perms::owner_all
                        : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    auto mark = backupAttribute(path);
    return permissionsOf(path) == expected && mark && (*mark == "false" || *mark == "unsupported");
}

}  // namespace quoril::testing
