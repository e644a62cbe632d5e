#pragma once

// Helpers shared by the file layer's sources; not part of its interface.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::fileSupport {

// Throws the quoril::Error for errno (Cocoa file-exists and no-such-file for EEXIST and ENOENT, POSIX
// otherwise), naming the path.
[[noreturn]] void throwFileError(int errnoValue, const std::filesystem::path& path);

// The name, if it can be one path component; otherwise throws Identifier::Error (unsafePathComponent).
std::string_view checkedComponent(std::string_view name);

// Creates the directory and its missing parents with mode 0700, marking each new one excluded from backup.
void createDirectories(const std::filesystem::path& path);

// Removes the item (a directory with its contents); nothing there is not an error.
void removeIfPresent(const std::filesystem::path& path);

// Marks the item excluded from backup (the "user.xdg.robots.backup" attribute), where the volume supports it.
void markExcludedFromBackup(const std::filesystem::path& path);
// The same for an open item; path names it in errors.
void markExcludedFromBackup(int fd, const std::filesystem::path& path);

// The secure step: owner-only access (0600 for files, 0700 for directories), then the backup mark. A
// symbolic link is left alone: the marks belong to what the system wrote, not to what a link points at.
void secureItem(const std::filesystem::path& path);

// Whether path lies inside directory (or is it, when orEqual), comparing components after resolving "."
// and ".." lexically. Symbolic links are not consulted.
bool isLexicallyInside(const std::filesystem::path& path, const std::filesystem::path& directory, bool orEqual);

// The device and inode of an item (a link itself, not what it points at).
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// After a move from `from` to `to` failed because the destination was taken or the source gone: whether
// the move counts as done. It does when both names are one item (nothing is removed); when the
// destination already holds equal contents (the source is then removed); or when the source has gone and
// the destination is the item that stood at the source before the move (sourceBefore).
bool moveAlreadyDone(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::optional<FileIdentity> sourceBefore);

}  // namespace quoril::fileSupport
