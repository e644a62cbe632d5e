#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Database files of a benchmark run: one temporary directory per process, removed by the program's main.
namespace quoril::bench {

inline std::filesystem::path benchDirectory() {
    static const auto directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quoril-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        return std::filesystem::path(pattern);
    }();
    return directory;
}

// The path of a database file in that directory, with any earlier file of the name (and its companions) gone.
inline std::string freshPath(const char* name) {
    const auto path = benchDirectory() / name;
    for (const char* suffix : {"", "-wal", "-shm", "-change-tracker"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

}  // namespace quoril::bench
