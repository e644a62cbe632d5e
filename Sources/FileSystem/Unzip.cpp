#include "FileSystem/FileOperationsSupport.hpp"
#include "FileSystem/FileSystem.hpp"
#include "FileSystem/UnzipError.hpp"
#include "Platform/Log/Logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>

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

// Writes one file entry at target: never through an existing item or a link, and nothing half-written stays.
void extractFile(zip_t* archive, zip_uint64_t index, const fs::path& target, const std::string& name) {
    fileSupport::createDirectories(target.parent_path());
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fileSupport::throwFileError(errno, target);
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        ::unlink(target.c_str());
        throw UnzipError(UnzipErrorCode::cannotReadEntry, name, reason);
    };
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) fail(zip_strerror(archive));
    std::array<char, 16384> buffer;
    while (true) {
        zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) fail(zip_file_strerror(entry.get()));  // a damaged entry or a CRC-32 mismatch
        if (count == 0) break;
        const char* bytes = buffer.data();
        auto remaining = static_cast<std::size_t>(count);
        while (remaining > 0) {
            ssize_t written = ::write(fd, bytes, remaining);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                int error = errno;
                ::close(fd);
                ::unlink(target.c_str());
                fileSupport::throwFileError(error, target);
            }
            bytes += written;
            remaining -= static_cast<std::size_t>(written);
        }
    }
    if (zip_fclose(entry.release()) != 0) fail("checksum");
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(target.c_str());
        fileSupport::throwFileError(error, target);
    }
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
        if (name.empty() || name.back() == '/') {
            fileSupport::createDirectories(target);
        } else {
            extractFile(archive.get(), entryIndex, target, name);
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
