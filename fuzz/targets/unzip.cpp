// Unzipping any archive into a fresh folder: only the file layer's errors (UnzipError, POSIX and Cocoa file
// errors) on failure, nothing written outside the destination, no symbolic link made, and after success
// every file unpacked is owner-only.
#include "FileSystem/FileSystem.hpp"
#include "FileSystem/UnzipError.hpp"
#include "FuzzSupport.hpp"

#include <sys/stat.h>

#include <fstream>

using namespace quoril;
namespace fs = std::filesystem;

namespace {

// One folder per process: the archive, and "out" holding the destination, so that anything landing beside
// the destination shows.
const fs::path& sandbox() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "quoril-fuzz-unzip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(sandbox()); });
        return fs::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = sandbox() / "archive.zip";
    const fs::path out = sandbox() / "out";
    const fs::path destination = out / "destination";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directories(out);

    bool succeeded = false;
    try {
        FileSystem(sandbox()).unzipItem(FileURL::file(archive), FileURL::directory(destination));
        succeeded = true;
    } catch (const UnzipError&) {
    } catch (const Error& error) {
        FUZZ_REQUIRE(error.domain() == CocoaError::domain || error.domain() == POSIXError::domain);
    }

    for (auto entry = fs::recursive_directory_iterator(out); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path& path = entry->path();
        FUZZ_REQUIRE(!entry->is_symlink());
        auto relative = path.lexically_relative(destination);
        FUZZ_REQUIRE(path == destination || (!relative.empty() && *relative.begin() != ".."));
        if (succeeded && entry->is_regular_file()) {
            FUZZ_REQUIRE((fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all)) ==
                         fs::perms::none);
        }
    }
    for (const auto& entry : fs::directory_iterator(sandbox())) {
        FUZZ_REQUIRE(entry.path() == archive || entry.path() == out);
    }
    fs::remove_all(out);
    return 0;
}
