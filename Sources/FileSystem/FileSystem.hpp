#pragma once

#include "FileSystem/Canceller.hpp"
#include "FileSystem/FileURL.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// The one place that knows where the system keeps its files: a value around one base directory (the shared
// container), below which every directory and file is a fixed path. Every URL it builds is relative to the
// base. Identifiers and names become single path components only after a check: empty, ".", "..", or text
// holding "/" or NUL is refused with Identifier::Error (unsafePathComponent) before any path is built.
// Directories it creates are 0700, files 0600, all marked excluded from backup where the volume allows.
// File errors are quoril::Error values of the POSIX or Cocoa domain. Copyable; usable from any thread.
class FileSystem {
public:
    explicit FileSystem(std::filesystem::path baseDirectory);

    const FileURL& baseDir() const { return baseDir_; }

    // General paths; no disk access. fileURL and directoryURL refuse (Identifier::Error, unsafePathComponent)
    // a stored path that is absolute or leaves the base through "..".
    std::string relativePath(const FileURL& url) const;
    FileURL fileURL(std::string_view relativePath) const;
    FileURL directoryURL(std::string_view relativePath) const;

    // Named locations; no disk access.
    FileURL databaseDirectory() const;
    FileURL accountsDirectory() const;
    FileURL localLLMsDirectory() const;
    FileURL directoryForLocalLLM(std::string_view name) const;
    FileURL urlForCurrentAccount(std::string_view id) const;
    FileURL urlForAttachment(std::string_view id, std::string_view itemID, std::string_view fileName) const;
    FileURL urlForInProgressDownload(std::string_view id) const;
    FileURL urlForUpload(std::string_view id, std::string_view attachmentID, std::string_view itemID) const;
    FileURL urlForTemporaryFile(std::string_view id, std::string_view fileExtension) const;
    FileURL urlForTemporaryFile(std::string_view name) const;

    // Directory operations. Creating includes missing parents and is not an error when the directory exists;
    // removing what does not exist is not an error.
    void createDatabaseDirectory() const;
    void createAccountsDirectory() const;
    void removeAccountsDirectory() const;
    void createDirectoryForCurrentAccount(std::string_view id) const;
    void removeDirectoryForCurrentAccount(std::string_view id) const;
    void createInProgressDownloadsDirectory() const;
    void removeInProgressDownloadsDirectory() const;
    void createDirectoryForInProgressDownload(std::string_view id) const;
    void removeDirectoryForInProgressDownload(std::string_view id) const;
    // Removes the downloaded file, then its directory when nothing visible is left in it. Fails with Cocoa
    // error 260 when nothing, or a directory, is at the URL.
    void removeDirectoryForInProgressDownload(const FileURL& url) const;
    void createItemsDirectory() const;
    void removeItemsDirectory() const;
    void createDirectoryForItem(std::string_view id) const;
    void removeDirectoryForItem(std::string_view id) const;
    void createDirectoryForAttachment(std::string_view id, std::string_view itemID) const;
    void removeDirectoryForAttachment(std::string_view id, std::string_view itemID) const;
    void removeAttachment(std::string_view id, std::string_view itemID, std::string_view fileName) const;
    void removeDirectoryForUploads(std::string_view attachmentID, std::string_view itemID) const;
    void createDirectoryForUpload(std::string_view id, std::string_view attachmentID, std::string_view itemID) const;
    void removeDirectoryForUpload(std::string_view id, std::string_view attachmentID, std::string_view itemID) const;
    void createLocalLLMsDirectory() const;
    void createDirectoryForLocalLLM(std::string_view name) const;
    void removeDirectoryForLocalLLM(std::string_view name) const;
    void createTmpDirectory() const;
    void removeTmpDirectory() const;
    void createTemporaryDirectory(std::string_view id) const;
    void removeTemporaryDirectory(std::string_view id) const;
    void removeTemporaryFile(std::string_view name) const;

    // The names of the directories in "velmora/llms", hidden entries left out, in listing order, each as
    // valid UTF-8 (a byte that is not is shown as U+FFFD); empty when the directory cannot be listed.
    std::vector<std::string> namesForLocalLLMs() const;
    // Free bytes on the volume that holds the base directory; 0 when unknown.
    std::int64_t availableBytes() const;

    // File operations; synchronous, blocking the calling thread. What they store is owner-only and marked
    // excluded from backup (the secure step); a failure while securing leaves the item in place.
    void secureFile(const FileURL& url) const;
    // Copies a file, or a folder with its contents; an existing destination fails with Cocoa error 516.
    void copyItem(const FileURL& source, const FileURL& destination) const;
    // Moves without ever replacing the destination (copy and remove across volumes). When the destination
    // exists, the move still counts as done if it holds what the source holds (the source is then removed),
    // or if the source vanished during the move and the destination is the very item that was moved.
    void moveItem(const FileURL& source, const FileURL& destination) const;
    // A copy under the container's coordination lock (shared by all processes). While it waits for the
    // lock, the canceller can stop it with CancellationError.
    void coordinatedCopyItem(const FileURL& source, const FileURL& destination,
                             const std::shared_ptr<Canceller>& canceller) const;
    // Writes atomically: a temporary file beside the target, flushed, then renamed over it.
    void writeData(std::span<const std::uint8_t> data, const FileURL& url) const;
    void writeText(std::string_view text, const FileURL& url) const;
    std::int64_t sizeOfFile(const FileURL& url) const;

    // Temporary copies of imported files. The place for a copy: tmp/{hash of the URL}/{its name}, with its
    // directory made (a failure there is left for the copy to report); a name that cannot be one path
    // component is refused with Identifier::Error. A copy's name is valid UTF-8 (a byte of the original
    // name that is not is replaced by U+FFFD), so that an imported name can always be written as JSON.
    FileURL urlForTemporaryCopy(const FileURL& url) const;
    // Copies each file into a directory of its own below tmp, under its name made valid UTF-8 as above; the
    // copies that succeeded, in input order.
    std::vector<FileURL> prepareURLsForImport(const std::vector<FileURL>& urls) const;
    // Removes copies made by prepareURLsForImport (with their directories); URLs outside tmp are left alone.
    void removeTemporaryItemsAfterImport(const std::vector<FileURL>& urls) const;

    // Unpacks a ZIP archive into destination, in archive order. Leaves out macOS metadata ("__MACOSX/",
    // "._" files), skips entries that would land outside the destination (a leading "/" is dropped first),
    // refuses symbolic-link entries and never writes through an existing item or link. Then secures every
    // file below a directory destination, or the destination itself. Stops at the first entry that fails,
    // keeping what was unpacked before; fails with Cocoa error 260 for a missing archive and UnzipError
    // otherwise. Logs under "filesystem".
    void unzipItem(const FileURL& archive, const FileURL& destination) const;

private:
    // The relative path, if it stays inside the base; otherwise throws Identifier::Error.
    std::filesystem::path containedPath(std::string_view relativePath) const;
    FileURL temporaryDirectory(std::string_view id) const;
    FileURL attachmentDirectory(std::string_view id, std::string_view itemID) const;
    FileURL uploadDirectory(std::string_view id, std::string_view attachmentID, std::string_view itemID) const;
    FileURL inProgressDownloadDirectory(std::string_view id) const;

    FileURL baseDir_;
};

}  // namespace quoril
