#include "FileSystem/FileOperationsSupport.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>

namespace quoril {

using fileSupport::throwFileError;

namespace {

namespace fs = std::filesystem;

// The platform's full read and write, with this layer's errors.
void writeAllOrThrow(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    if (writeAll(fd, bytes) != 0) throwFileError(errno, path);
}

std::size_t readFullyOrThrow(int fd, std::span<std::uint8_t> buffer, const fs::path& path) {
    ssize_t count = readFully(fd, buffer);
    if (count < 0) throwFileError(errno, path);
    return static_cast<std::size_t>(count);
}

void copyFileContents(const fs::path& source, const fs::path& destination) {
    UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) throwFileError(errno, source);
    // O_EXCL: an existing destination (or a link standing there) is never written through.
    UniqueFd output(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!output) throwFileError(errno, destination);
    try {
        std::array<std::uint8_t, 65536> buffer;
        while (std::size_t count = readFullyOrThrow(input.get(), buffer, source)) {
            writeAllOrThrow(output.get(), std::span(buffer).first(count), destination);
        }
        if (output.close() != 0) throwFileError(errno, destination);
    } catch (...) {
        // No half-copied file stays behind.
        ::unlink(destination.c_str());
        throw;
    }
}

// The platform copy: a file, a link as a link, or a folder with everything in it. Never replaces anything.
void copyPath(const fs::path& source, const fs::path& destination) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) throwFileError(errno, source);
    if (S_ISREG(status.st_mode)) {
        copyFileContents(source, destination);
    } else if (S_ISLNK(status.st_mode)) {
        std::error_code error;
        fs::path target = fs::read_symlink(source, error);
        if (error) throwFileError(error.value(), source);
        if (::symlink(target.c_str(), destination.c_str()) != 0) throwFileError(errno, destination);
    } else if (S_ISDIR(status.st_mode)) {
        if (::mkdir(destination.c_str(), 0700) != 0) throwFileError(errno, destination);
        std::error_code error;
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error) throwFileError(error.value(), destination);
    } else {
        throwFileError(ENOTSUP, source);
    }
}

bool sameFileContents(const fs::path& a, const fs::path& b) {
    UniqueFd first(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd second(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (!first || !second) return false;
    std::array<std::uint8_t, 65536> bufferA;
    std::array<std::uint8_t, 65536> bufferB;
    while (true) {
        std::size_t countA = readFullyOrThrow(first.get(), bufferA, a);
        std::size_t countB = readFullyOrThrow(second.get(), bufferB, b);
        if (countA != countB || !std::equal(bufferA.begin(), bufferA.begin() + countA, bufferB.begin())) return false;
        if (countA == 0) return true;
    }
}

std::vector<std::string> sortedNames(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether two items hold the same: equal bytes, equal link targets, or folders with equal names and contents.
bool contentsEqual(const fs::path& a, const fs::path& b) {
    struct stat statusA {};
    struct stat statusB {};
    if (::lstat(a.c_str(), &statusA) != 0 || ::lstat(b.c_str(), &statusB) != 0) return false;
    if ((statusA.st_mode & S_IFMT) != (statusB.st_mode & S_IFMT)) return false;
    if (S_ISREG(statusA.st_mode)) return statusA.st_size == statusB.st_size && sameFileContents(a, b);
    if (S_ISLNK(statusA.st_mode)) {
        std::error_code errorA, errorB;
        return fs::read_symlink(a, errorA) == fs::read_symlink(b, errorB) && !errorA && !errorB;
    }
    if (!S_ISDIR(statusA.st_mode)) return false;
    std::vector<std::string> names = sortedNames(a);
    if (names != sortedNames(b)) return false;
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return contentsEqual(a / name, b / name); });
}

// A move that never replaces the destination: a rename where the volume allows, else copy and remove.
void movePath(const fs::path& source, const fs::path& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error != EXDEV) throwFileError(error, error == EEXIST ? destination : source);
    copyPath(source, destination);
    fileSupport::removeIfPresent(source);
}

}  // namespace

namespace fileSupport {

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

bool moveAlreadyDone(const fs::path& from, const fs::path& to, std::optional<FileIdentity> sourceBefore) {
    std::optional<FileIdentity> source = identityOf(from);
    std::optional<FileIdentity> there = identityOf(to);
    if (source) {
        // One item under two names (the same path, a hard-link twin): the move is done, and removing the
        // source would remove the only copy.
        if (source == there) return true;
        // Someone put the same thing there already: the move is done once the source is gone.
        if (!there || !contentsEqual(from, to)) return false;
        removeIfPresent(from);
        return true;
    }
    // The source vanished: done only if another party moved this very item to the destination.
    return sourceBefore && there == sourceBefore;
}

}  // namespace fileSupport

namespace {

bool isRecoverableMoveError(const Error& error) {
    if (error.domain() == POSIXError::domain) return error.code() == EEXIST;
    return error.domain() == CocoaError::domain &&
           (error.code() == static_cast<std::int64_t>(CocoaError::Code::fileWriteFileExists) ||
            error.code() == static_cast<std::int64_t>(CocoaError::Code::fileNoSuchFile));
}

void writeAtomically(const fs::path& path, std::span<const std::uint8_t> data) {
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));  // 0600
    if (!file) throwFileError(errno, path);
    try {
        writeAllOrThrow(file.get(), data, path);
        if (::fsync(file.get()) != 0) throwFileError(errno, path);
        if (file.close() != 0) throwFileError(errno, path);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throwFileError(errno, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing that is not already in place.
    UniqueFd directory(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
}

std::string hashText(const FileURL& url) {
    return std::to_string(static_cast<std::int64_t>(std::hash<std::string>()(url.path().string())));
}

// The waiting side of a coordinated copy; the canceller's handler reaches it weakly.
struct Coordinator {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;

    void cancel() {
        {
            std::lock_guard guard(mutex);
            cancelled = true;
        }
        changed.notify_all();
    }

    // Takes the exclusive lock on fd, checking for cancellation between attempts. Another process may hold
    // the lock for long; flock cannot be interrupted, so the wait polls.
    void acquire(int fd, const fs::path& path) {
        std::unique_lock guard(mutex);
        while (true) {
            if (cancelled) throw CancellationError();
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) throwFileError(errno, path);
            changed.wait_for(guard, std::chrono::milliseconds(10), [this] { return cancelled; });
        }
    }
};

}  // namespace

void FileSystem::secureFile(const FileURL& url) const {
    fileSupport::secureItem(url.path());
}

void FileSystem::copyItem(const FileURL& source, const FileURL& destination) const {
    copyPath(source.path(), destination.path());
    fileSupport::secureItem(destination.path());
}

void FileSystem::moveItem(const FileURL& source, const FileURL& destination) const {
    fs::path from = source.path();
    fs::path to = destination.path();
    std::optional<fileSupport::FileIdentity> before = fileSupport::identityOf(from);
    try {
        movePath(from, to);
    } catch (const Error& error) {
        if (!isRecoverableMoveError(error) || !fileSupport::moveAlreadyDone(from, to, before)) throw;
    }
    fileSupport::secureItem(to);
}

void FileSystem::coordinatedCopyItem(const FileURL& source, const FileURL& destination,
                                     const std::shared_ptr<Canceller>& canceller) const {
    auto coordinator = std::make_shared<Coordinator>();
    if (canceller) {
        canceller->setOnCancel([weak = std::weak_ptr<Coordinator>(coordinator)] {
            if (auto live = weak.lock()) live->cancel();
        });
    }
    fs::path lockPath = baseDir_.path() / ".coordination";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) throwFileError(errno, lockPath);
    coordinator->acquire(lock.get(), lockPath);

    // Reading resolves a link at the source: the copy is of what it points at.
    fs::path from = source.path();
    std::error_code error;
    if (fs::is_symlink(from, error)) {
        from = fs::canonical(from, error);
        if (error) throwFileError(error.value(), source.path());
    }
    copyPath(from, destination.path());
    fileSupport::secureItem(destination.path());
}

void FileSystem::writeData(std::span<const std::uint8_t> data, const FileURL& url) const {
    writeAtomically(url.path(), data);
    fileSupport::markExcludedFromBackup(url.path());
}

void FileSystem::writeText(std::string_view text, const FileURL& url) const {
    writeAtomically(url.path(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    fileSupport::secureItem(url.path());
}

std::int64_t FileSystem::sizeOfFile(const FileURL& url) const {
    struct stat status {};
    if (::stat(url.path().c_str(), &status) != 0) throwFileError(errno, url.path());
    return static_cast<std::int64_t>(status.st_size);
}

FileURL FileSystem::urlForTemporaryCopy(const FileURL& url) const {
    FileURL directory = directoryURL("tmp").appending(hashText(url), true);
    FileURL copy = directory.appending(fileSupport::checkedComponent(repairedUTF8(url.lastPathComponent())), false);
    try {
        fileSupport::createDirectories(directory.path());
    } catch (const Error&) {
        // The caller's copy into it reports the problem.
    }
    return copy;
}

std::vector<FileURL> FileSystem::prepareURLsForImport(const std::vector<FileURL>& urls) const {
    std::vector<FileURL> copies;
    for (const FileURL& url : urls) {
        // A directory per preparation: preparing the same file twice never shares (or removes) a copy.
        std::string id = hashText(url) + "-" + Identifier::random(16).base64URLEncodedString();
        FileURL directory = directoryURL("tmp").appending(id, true);
        try {
            FileURL copy =
                directory.appending(fileSupport::checkedComponent(repairedUTF8(url.lastPathComponent())), false);
            createTemporaryDirectory(id);
            copyItem(url, copy);
            copies.push_back(copy);
        } catch (const Error&) {
            try {
                fileSupport::removeIfPresent(directory.path());
            } catch (const Error&) {
            }
        }
    }
    return copies;
}

void FileSystem::removeTemporaryItemsAfterImport(const std::vector<FileURL>& urls) const {
    fs::path temporary = directoryURL("tmp").path();
    for (const FileURL& url : urls) {
        // Judged and removed by the lexically normal path, so "tmp/../x" never counts as inside.
        fs::path path = url.path().lexically_normal();
        if (!fileSupport::isLexicallyInside(path, temporary, false)) continue;
        fs::path parent = path.parent_path();
        try {
            fileSupport::removeIfPresent(fileSupport::isLexicallyInside(parent, temporary, false) ? parent : path);
        } catch (const Error&) {
        }
    }
}

}  // namespace quoril
