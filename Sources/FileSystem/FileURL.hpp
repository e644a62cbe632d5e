#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quoril {

// A file URL: a path, optionally relative to a base directory, marked as naming a file or a directory.
// The file layer builds URLs relative to its base so that only the relative part is ever stored.
struct FileURL {
    std::filesystem::path base;      // empty for a URL without a base
    std::filesystem::path relative;  // the path below base, or the whole path when there is no base
    bool isDirectory = false;

    static FileURL file(std::filesystem::path path) { return {{}, std::move(path), false}; }
    static FileURL directory(std::filesystem::path path) { return {{}, std::move(path), true}; }

    // The full path on disk.
    std::filesystem::path path() const { return base.empty() ? relative : base / relative; }
    // The part below the base (the whole path without one), without a trailing separator.
    std::string relativePath() const { return relative.string(); }
    std::string lastPathComponent() const { return path().filename().string(); }
    FileURL deletingLastPathComponent() const { return {base, relative.parent_path(), true}; }
    FileURL appending(std::string_view component, bool componentIsDirectory) const {
        return {base, relative / component, componentIsDirectory};
    }

    bool operator==(const FileURL&) const = default;
};

}  // namespace quoril
