#include "FileSystem/FileOperationsSupport.hpp"

#include "Identifier/Identifier.hpp"
#include "Platform/Error/Error.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace quoril::fileSupport {

void throwFileError(int errnoValue, const std::filesystem::path& path) {
    switch (errnoValue) {
        case EEXIST: throw CocoaError::make(CocoaError::Code::fileWriteFileExists, path.string());
        case ENOENT: throw CocoaError::make(CocoaError::Code::fileNoSuchFile, path.string());
        default: throw POSIXError::make(errnoValue, path.string());
    }
}

std::string_view checkedComponent(std::string_view name) {
    if (!Identifier::isSafePathComponent(name)) {
        throw Identifier::Error(Identifier::Error::Case::unsafePathComponent, std::string(name));
    }
    return name;
}

void createDirectories(const std::filesystem::path& path) {
    std::filesystem::path partial;
    for (const auto& component : path) {
        if (component.empty()) continue;
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            markExcludedFromBackup(partial);
            continue;
        }
        int error = errno;
        if (error != EEXIST) throwFileError(error, partial);
        struct stat status {};
        if (::stat(partial.c_str(), &status) != 0) throwFileError(errno, partial);
        if (!S_ISDIR(status.st_mode)) throwFileError(EEXIST, partial);
    }
    markExcludedFromBackup(path);
}

void removeIfPresent(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error && error.value() != ENOENT) throwFileError(error.value(), path);
}

namespace {

constexpr char backupAttribute[] = "user.xdg.robots.backup";
constexpr char excludedValue[] = "false";

void checkBackupMark(int result, const std::filesystem::path& path) {
    if (result == 0) return;
    int error = errno;
    // Volumes without user attributes (tmpfs on older kernels, some network file systems) keep no mark.
    if (error == ENOTSUP || error == EOPNOTSUPP) return;
    throwFileError(error, path);
}

}  // namespace

void markExcludedFromBackup(const std::filesystem::path& path) {
    checkBackupMark(::setxattr(path.c_str(), backupAttribute, excludedValue, sizeof excludedValue - 1, 0), path);
}

void markExcludedFromBackup(int fd, const std::filesystem::path& path) {
    checkBackupMark(::fsetxattr(fd, backupAttribute, excludedValue, sizeof excludedValue - 1, 0), path);
}

void secureItem(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throwFileError(errno, path);
    if (S_ISLNK(status.st_mode)) return;
    if (::chmod(path.c_str(), S_ISDIR(status.st_mode) ? 0700 : 0600) != 0) throwFileError(errno, path);
    markExcludedFromBackup(path);
}

namespace {

std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> result;
    for (const auto& component : path.lexically_normal()) {
        if (!component.empty()) result.push_back(component.string());
    }
    return result;
}

}  // namespace

bool isLexicallyInside(const std::filesystem::path& path, const std::filesystem::path& directory, bool orEqual) {
    std::vector<std::string> inner = components(path);
    std::vector<std::string> outer = components(directory);
    if (inner.size() < outer.size() || (!orEqual && inner.size() == outer.size())) return false;
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace quoril::fileSupport
