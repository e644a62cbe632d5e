#include "FileSystem/FileSystem.hpp"

#include "FileSystem/FileOperationsSupport.hpp"
#include "FileSystem/PathExtension.hpp"
#include "Identifier/Identifier.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace quoril {

using fileSupport::checkedComponent;

namespace {

constexpr std::string_view databasePath = "velmora/database";
constexpr std::string_view accountsPath = "velmora/accounts";
constexpr std::string_view inProgressDownloadsPath = "velmora/in-progress-downloads";
constexpr std::string_view itemsPath = "velmora/items";
constexpr std::string_view localLLMsPath = "velmora/llms";
constexpr std::string_view tmpPath = "tmp";
constexpr std::string_view uploadsComponent = "uploads";
constexpr std::string_view downloadSuffix = "velmora.download.binary.v1";
constexpr std::string_view uploadSuffix = "velmora.upload.binary.v1";

void create(const FileURL& url) {
    fileSupport::createDirectories(url.path());
}

void remove(const FileURL& url) {
    fileSupport::removeIfPresent(url.path());
}

// Closes a directory listing.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

FileSystem::FileSystem(std::filesystem::path baseDirectory)
    : baseDir_(FileURL::directory(std::filesystem::absolute(baseDirectory))) {}

std::string FileSystem::relativePath(const FileURL& url) const {
    return url.relativePath();
}

FileURL FileSystem::fileURL(std::string_view relativePath) const {
    return {baseDir_.path(), containedPath(relativePath), false};
}

FileURL FileSystem::directoryURL(std::string_view relativePath) const {
    return {baseDir_.path(), containedPath(relativePath), true};
}

std::filesystem::path FileSystem::containedPath(std::string_view relativePath) const {
    // A stored path comes from outside this process: one that is absolute, climbs out of the base or holds a
    // NUL (which would cut the path short at the system call) must not name a file elsewhere.
    std::filesystem::path relative(relativePath);
    if (relative.is_absolute() || relativePath.find('\0') != std::string_view::npos ||
        !fileSupport::isLexicallyInside(baseDir_.path() / relative, baseDir_.path(), true)) {
        throw Identifier::Error(Identifier::Error::Case::unsafePathComponent, std::string(relativePath));
    }
    return relative;
}

FileURL FileSystem::databaseDirectory() const {
    return directoryURL(databasePath);
}

FileURL FileSystem::accountsDirectory() const {
    return directoryURL(accountsPath);
}

FileURL FileSystem::localLLMsDirectory() const {
    return directoryURL(localLLMsPath);
}

FileURL FileSystem::directoryForLocalLLM(std::string_view name) const {
    return localLLMsDirectory().appending(checkedComponent(name), true);
}

FileURL FileSystem::urlForCurrentAccount(std::string_view id) const {
    return accountsDirectory().appending(checkedComponent(id), true).appending(id, false);
}

FileURL FileSystem::attachmentDirectory(std::string_view id, std::string_view itemID) const {
    return directoryURL(itemsPath).appending(checkedComponent(itemID), true).appending(checkedComponent(id), true);
}

FileURL FileSystem::urlForAttachment(std::string_view id, std::string_view itemID, std::string_view fileName) const {
    return attachmentDirectory(id, itemID).appending(checkedComponent(fileName), false);
}

FileURL FileSystem::inProgressDownloadDirectory(std::string_view id) const {
    return directoryURL(inProgressDownloadsPath).appending(checkedComponent(id), true);
}

FileURL FileSystem::urlForInProgressDownload(std::string_view id) const {
    return inProgressDownloadDirectory(id).appending(appendingPathExtension(id, downloadSuffix), false);
}

FileURL FileSystem::uploadDirectory(std::string_view id, std::string_view attachmentID, std::string_view itemID) const {
    return attachmentDirectory(attachmentID, itemID)
        .appending(uploadsComponent, true)
        .appending(checkedComponent(id), true);
}

FileURL FileSystem::urlForUpload(std::string_view id, std::string_view attachmentID, std::string_view itemID) const {
    return uploadDirectory(id, attachmentID, itemID).appending(appendingPathExtension(id, uploadSuffix), false);
}

FileURL FileSystem::temporaryDirectory(std::string_view id) const {
    return directoryURL(tmpPath).appending(checkedComponent(id), true);
}

FileURL FileSystem::urlForTemporaryFile(std::string_view id, std::string_view fileExtension) const {
    FileURL directory = temporaryDirectory(id);
    // The extension comes from outside too: the joined name must still be one component.
    std::string name = appendingPathExtension(id, fileExtension);
    return directory.appending(checkedComponent(name), false);
}

FileURL FileSystem::urlForTemporaryFile(std::string_view name) const {
    return directoryURL(tmpPath).appending(checkedComponent(name), false);
}

void FileSystem::createDatabaseDirectory() const {
    create(databaseDirectory());
}

void FileSystem::createAccountsDirectory() const {
    create(accountsDirectory());
}

void FileSystem::removeAccountsDirectory() const {
    remove(accountsDirectory());
}

void FileSystem::createDirectoryForCurrentAccount(std::string_view id) const {
    create(accountsDirectory().appending(checkedComponent(id), true));
}

void FileSystem::removeDirectoryForCurrentAccount(std::string_view id) const {
    remove(accountsDirectory().appending(checkedComponent(id), true));
}

void FileSystem::createInProgressDownloadsDirectory() const {
    create(directoryURL(inProgressDownloadsPath));
}

void FileSystem::removeInProgressDownloadsDirectory() const {
    remove(directoryURL(inProgressDownloadsPath));
}

void FileSystem::createDirectoryForInProgressDownload(std::string_view id) const {
    create(inProgressDownloadDirectory(id));
}

void FileSystem::removeDirectoryForInProgressDownload(std::string_view id) const {
    remove(inProgressDownloadDirectory(id));
}

void FileSystem::removeDirectoryForInProgressDownload(const FileURL& url) const {
    std::filesystem::path file = url.path();
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw CocoaError::make(CocoaError::Code::fileReadNoSuchFile);
    }
    std::filesystem::path parent = file.parent_path();
    fileSupport::removeIfPresent(file);

    std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(parent.c_str()));
    if (!listing) fileSupport::throwFileError(errno, parent);
    while (const dirent* entry = ::readdir(listing.get())) {
        if (entry->d_name[0] != '.') return;  // something visible is left
    }
    listing.reset();
    fileSupport::removeIfPresent(parent);
}

void FileSystem::createItemsDirectory() const {
    create(directoryURL(itemsPath));
}

void FileSystem::removeItemsDirectory() const {
    remove(directoryURL(itemsPath));
}

void FileSystem::createDirectoryForItem(std::string_view id) const {
    create(directoryURL(itemsPath).appending(checkedComponent(id), true));
}

void FileSystem::removeDirectoryForItem(std::string_view id) const {
    remove(directoryURL(itemsPath).appending(checkedComponent(id), true));
}

void FileSystem::createDirectoryForAttachment(std::string_view id, std::string_view itemID) const {
    create(attachmentDirectory(id, itemID));
}

void FileSystem::removeDirectoryForAttachment(std::string_view id, std::string_view itemID) const {
    remove(attachmentDirectory(id, itemID));
}

void FileSystem::removeAttachment(std::string_view id, std::string_view itemID, std::string_view fileName) const {
    remove(urlForAttachment(id, itemID, fileName));
}

void FileSystem::removeDirectoryForUploads(std::string_view attachmentID, std::string_view itemID) const {
    remove(attachmentDirectory(attachmentID, itemID).appending(uploadsComponent, true));
}

void FileSystem::createDirectoryForUpload(std::string_view id, std::string_view attachmentID,
                                          std::string_view itemID) const {
    create(uploadDirectory(id, attachmentID, itemID));
}

void FileSystem::removeDirectoryForUpload(std::string_view id, std::string_view attachmentID,
                                          std::string_view itemID) const {
    remove(uploadDirectory(id, attachmentID, itemID));
}

void FileSystem::createLocalLLMsDirectory() const {
    create(localLLMsDirectory());
}

void FileSystem::createDirectoryForLocalLLM(std::string_view name) const {
    create(directoryForLocalLLM(name));
}

void FileSystem::removeDirectoryForLocalLLM(std::string_view name) const {
    remove(directoryForLocalLLM(name));
}

void FileSystem::createTmpDirectory() const {
    create(directoryURL(tmpPath));
}

void FileSystem::removeTmpDirectory() const {
    remove(directoryURL(tmpPath));
}

void FileSystem::createTemporaryDirectory(std::string_view id) const {
    create(temporaryDirectory(id));
}

void FileSystem::removeTemporaryDirectory(std::string_view id) const {
    remove(temporaryDirectory(id));
}

void FileSystem::removeTemporaryFile(std::string_view name) const {
    remove(urlForTemporaryFile(name));
}

std::vector<std::string> FileSystem::namesForLocalLLMs() const {
    std::vector<std::string> names;
    std::filesystem::path directory = localLLMsDirectory().path();
    std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory.c_str()));
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        // A link is not a model folder, whatever it points at.
        if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A name that is not UTF-8 is passed over: a repaired name would point at another folder, or none.
        if (S_ISDIR(status.st_mode) && isValidUTF8(entry->d_name)) names.emplace_back(entry->d_name);
    }
    return names;
}

std::int64_t FileSystem::availableBytes() const {
    struct statvfs volume {};
    if (::statvfs(baseDir_.path().c_str(), &volume) != 0) return 0;
    unsigned __int128 bytes = static_cast<unsigned __int128>(volume.f_bavail) * volume.f_frsize;
    constexpr auto limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > limit ? limit : bytes);
}

}  // namespace quoril
