#include "FileSystem/FileOperationsSupport.hpp"
#include "FileSystem/FileSystem.hpp"
#include "FileSystem/UnzipError.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Log/Logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <span>

namespace quoril {

namespace {

namespace fs = std::filesystem;

const char* errorCaseName(UnzipErrorCode errorCase) {
    switch (errorCase) {
        case UnzipErrorCode::cannotOpenArchive: return "cannotOpenArchive";
        case UnzipErrorCode::cannotReadEntry: return "cannotReadEntry";
        case UnzipErrorCode::symbolicLinkEntry: return "symbolicLinkEntry";
    }
    return "unknown";
}

const Logger& log() {
    static const Logger logger("app.velmora.filesystem", "filesystem");
    return logger;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

bool isMetadata(const std::string& path) {
    return path.starts_with("__MACOSX/") || path.find("/._") != std::string::npos || path.starts_with("._");
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Opens the folder `relative` below the open destination folder, creating missing folders (0700, excluded
// from backup). Each step is taken from the descriptor of the step before and never follows a link, so a
// link already inside the destination cannot send an entry elsewhere.
UniqueFd openFolderBelow(const UniqueFd& destinationFolder, const fs::path& relative, const fs::path& destination) {
    UniqueFd current(::fcntl(destinationFolder.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) fileSupport::throwFileError(errno, destination);
    fs::path walked = destination;
    for (const auto& component : relative) {
        if (component.empty() || component == ".") continue;
        walked /= component;
        bool created = ::mkdirat(current.get(), component.c_str(), 0700) == 0;
        if (!created && errno != EEXIST) fileSupport::throwFileError(errno, walked);
        UniqueFd next(::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) fileSupport::throwFileError(errno, walked);
        if (created) fileSupport::markExcludedFromBackup(next.get(), walked);
        current = std::move(next);
    }
    return current;
}

// Writes one file entry as `leaf` in the open folder: never through an existing item or a link, and nothing
// half-written stays.
void extractFile(zip_t* archive, zip_uint64_t index, const UniqueFd& folder, const fs::path& target,
                 const std::string& name) {
    const std::string leaf = target.filename().string();
    UniqueFd file(::openat(folder.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) fileSupport::throwFileError(errno, target);
    auto discard = [&] {
        file.reset();
        ::unlinkat(folder.get(), leaf.c_str(), 0);
    };
    auto fail = [&](const std::string& reason) {
        discard();
        throw UnzipError(UnzipErrorCode::cannotReadEntry, name, reason);
    };
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) fail(zip_strerror(archive));
    std::array<std::uint8_t, 16384> buffer;
    while (true) {
        zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) fail(zip_file_strerror(entry.get()));  // a damaged entry or a CRC-32 mismatch
        if (count == 0) break;
        if (writeAll(file.get(), std::span(buffer).first(static_cast<std::size_t>(count))) != 0) {
            int error = errno;
            discard();
            fileSupport::throwFileError(error, target);
        }
    }
    if (zip_fclose(entry.release()) != 0) fail("checksum");
    if (file.close() != 0) {
        int error = errno;
        ::unlinkat(folder.get(), leaf.c_str(), 0);
        fileSupport::throwFileError(error, target);
    }
}

// Creates the destination (the caller's own path, which may pass through links) and opens it.
UniqueFd openDestination(const fs::path& destination) {
    fileSupport::createDirectories(destination);
    UniqueFd folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) fileSupport::throwFileError(errno, destination);
    return folder;
}

// Secures every file below the destination (hidden ones included) and reports how many there were.
void secureFilesBelow(const fs::path& destination) {
    std::error_code error;
    fs::recursive_directory_iterator entries(destination, error);
    if (error) {
        log().error("unzip no enumerator for directory:", {logPublic("dst", destination.string())});
        return;
    }
    std::int64_t fileCount = 0;
    for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (error) fileSupport::throwFileError(error.value(), destination);
        std::error_code statusError;
        fs::file_status status = entries->symlink_status(statusError);
        if (statusError || fs::is_directory(status)) continue;
        ++fileCount;
        fileSupport::secureItem(entries->path());
    }
    if (error) fileSupport::throwFileError(error.value(), destination);
    log().info("unzip set encryption/backup flags:",
               {logPublic("dst", destination.string()), logPublic("fileCount", fileCount)});
}

}  // namespace

UnzipError::UnzipError(UnzipErrorCode errorCase, const std::string& path, const std::string& reason)
    : CaseError("FileSystem.UnzipError", errorCase, errorCaseName(errorCase),
                {{"NSFilePath", path}, {"reason", reason}}) {}

void FileSystem::unzipItem(const FileURL& archiveURL, const FileURL& destinationURL) const {
    const fs::path source = archiveURL.path();
    const fs::path destination = destinationURL.path();
    log().debug("unzip start:", {logPublic("src", source.string()), logPublic("dst", destination.string())});

    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) {
        throw CocoaError::make(CocoaError::Code::fileReadNoSuchFile, source.string());
    }
    int openError = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(source.c_str(), ZIP_RDONLY, &openError));
    if (!archive) throw UnzipError(UnzipErrorCode::cannotOpenArchive, source.string(), zipErrorText(openError));

    std::int64_t extracted = 0;
    std::int64_t skipped = 0;
    UniqueFd destinationFolder;  // opened with the first entry written
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        auto entryIndex = static_cast<zip_uint64_t>(index);
        const char* rawName = zip_get_name(archive.get(), entryIndex, ZIP_FL_ENC_GUESS);
        if (!rawName) throw UnzipError(UnzipErrorCode::cannotReadEntry, source.string(), zip_strerror(archive.get()));
        std::string name = rawName;
        // An absolute name is taken as relative to the destination.
        std::size_t start = name.find_first_not_of('/');
        name = start == std::string::npos ? std::string() : name.substr(start);
        if (isMetadata(name)) {
            ++skipped;
            log().debug("unzip skip metadata file:", {logPublic("path", name)});
            continue;
        }
        fs::path target = destination / name;
        if (!fileSupport::isLexicallyInside(target, destination, true)) {
            log().error("unzip skip entry outside destination:", {logPublic("path", name)});
            continue;
        }
        target = target.lexically_normal();
        if (isSymbolicLink(archive.get(), entryIndex)) {
            throw UnzipError(UnzipErrorCode::symbolicLinkEntry, name, "symbolic links are not unpacked");
        }
        if (!destinationFolder) destinationFolder = openDestination(destination);
        // Inside the destination, so the normal form has no leading "..".
        fs::path relative = fs::path(name).lexically_normal();
        if (name.empty() || name.back() == '/') {
            openFolderBelow(destinationFolder, relative, destination);
        } else {
            UniqueFd folder = openFolderBelow(destinationFolder, relative.parent_path(), destination);
            extractFile(archive.get(), entryIndex, folder, target, name);
        }
        ++extracted;
    }
    log().info("unzip finish:", {logPublic("src", source.string()), logPublic("dst", destination.string()),
                                logPublic("extracted", extracted), logPublic("skipped", skipped)});

    if (destinationURL.isDirectory) {
        secureFilesBelow(destination);
    } else {
        fileSupport::secureItem(destination);
        log().info("unzip set encryption/backup flags:", {logPublic("dst", destination.string())});
    }
}

}  // namespace quoril
