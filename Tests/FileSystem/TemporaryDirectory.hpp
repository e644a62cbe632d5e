#pragma once

#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace quoril::testing {

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quoril-files-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
