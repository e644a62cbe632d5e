#include "Localization/ResourceDirectory.hpp"

#include <system_error>

namespace quoril::Localization {

namespace {

std::optional<std::filesystem::path> existingDirectory(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return path;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> resourceDirectory() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        if (auto beside = existingDirectory(executable.parent_path().parent_path() / "share" / "quoril")) return beside;
    }
    return existingDirectory(std::filesystem::path(QUORIL_INSTALL_PREFIX) / "share" / "quoril");
}

std::optional<std::filesystem::path> resourceFile(std::string_view module, std::string_view name) {
    auto directory = resourceDirectory();
    if (!directory) return std::nullopt;
    auto path = *directory / module / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

}  // namespace quoril::Localization
